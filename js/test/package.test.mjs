// The npm package under Node against independent oracles: the canonical sums recorded in
// lib/canonical.sha256, and the native instgen command (its files, its verdicts, its figures
// and its errors) for the same instances and inputs.
// Run by ctest with INSTGEN_PACKAGE (the package's folder), INSTGEN_COMMAND (the native
// instgen) and INSTGEN_SUMS (lib/canonical.sha256).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { execFile, execFileSync, spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, statSync, writeFileSync, rmSync } from 'node:fs';
import { open } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const ig = await import(join(process.env.INSTGEN_PACKAGE, 'node.js'));
const command = process.env.INSTGEN_COMMAND;
const sums = new Map(
  readFileSync(process.env.INSTGEN_SUMS, 'utf8')
    .trim()
    .split('\n')
    .map((l) => l.split('  ').reverse()),
);
await ig.init();

const dir = mkdtempSync(join(tmpdir(), 'instgen-npm-'));
process.on('exit', () => rmSync(dir, { recursive: true, force: true }));

function native(args, input) {
  return execFileSync(command, args, { input, maxBuffer: 1 << 30 });
}
// What the native command makes of a file: its verify verdict, or its load error.
function nativeVerdict(file, args = []) {
  const r = spawnSync(command, ['verify', '--format', 'json', ...args, file], { encoding: 'utf8' });
  return JSON.parse(r.stdout)[0];
}
// Runs f on a FileHandle of the file at path, then checks that the handle is still open and
// reads from where it did (the package must leave a caller's handle as it was).
async function withHandle(path, f) {
  const h = await open(path);
  try {
    const r = await f(h);
    const b = new Uint8Array(1);
    assert.equal((await h.read(b, 0, 1, 0)).bytesRead, Math.min(1, statSync(path).size), 'the handle is still open');
    return r;
  } finally {
    await h.close();
  }
}
async function bytesOf(stream) {
  const pieces = [];
  for await (const c of stream) pieces.push(c);
  return Buffer.concat(pieces);
}
// The bytes as a stream of chunks of varied sizes, so that reads meet every kind of boundary.
function chunked(bytes, seed = 1) {
  let at = 0;
  let x = seed;
  return new ReadableStream({
    pull(c) {
      if (at >= bytes.length) return c.close();
      x = (x * 1103515245 + 12345) % 2147483648;
      const k = 1 + (x % 7000);
      c.enqueue(new Uint8Array(bytes.subarray(at, at + k)));
      at += k;
    },
  });
}
const typeArgs = (t, n, i, seed, eol) => ['-t', t, '-n', String(n), '-i', String(i), ...(seed === undefined ? [] : ['-s', String(seed)]), ...(eol ? ['--eol', eol] : [])];

test('text() of canonical files has their recorded SHA-256 and textSize() their size', async () => {
  for (const [type, n, i] of [['I', 3000, 1], ['IV', 5000, 10]]) {
    const name = ig.fileName(type, n, i);
    const h = createHash('sha256');
    let size = 0;
    for await (const c of ig.text(type, n, i)) {
      h.update(c);
      size += c.length;
    }
    assert.equal(h.digest('hex'), sums.get(name), name);
    assert.equal(ig.textSize(type, n, i), size);
    assert.ok(ig.textSize(type, n, i, { bound: true }) <= size);
  }
});

test('text() equals the native command\'s file for every type, line end and another seed', async () => {
  for (const type of ig.types()) {
    for (const eol of ['crlf', 'lf']) {
      const [n, i, seed] = [57, 3, 9];
      const expected = native(['generate', ...typeArgs(type, n, i, seed, eol), '-o', '-']);
      const got = await bytesOf(ig.text(type, n, i, { seed, eol }));
      assert.ok(got.equals(expected), `${type} ${eol}`);
      assert.equal(ig.textSize(type, n, i, { seed, eol }), expected.length);
    }
  }
});

test('generate() equals load() of the native file, plain, gzip and zstd, and exact values round to it', async () => {
  for (const type of ig.types()) {
    const [n, i] = [64, 2];
    const g = ig.generate(type, n, i);
    assert.equal(g.n, n);
    assert.equal(g.pairs.length, (n * (n - 1)) / 2);
    for (const compress of ['none', 'gz', 'zst']) {
      const file = native(['generate', ...typeArgs(type, n, i), '--compress', compress, '-o', '-', '-f']);
      const fileName = ig.fileName(type, n, i, { compression: compress });
      const path = join(dir, fileName);
      writeFileSync(path, file);
      for (const l of [
        await ig.load(chunked(file), { name: fileName }),
        await withHandle(path, (h) => ig.load(h, { name: fileName })),
      ]) {
        assert.equal(l.n, n);
        for (const key of ['weights', 'pairs'])
          assert.ok(l[key].every((x, k) => Object.is(x, g[key][k])), `${type} ${compress} ${key}`);
      }
    }
    const exact = ig.generate(type, n, i, { values: 'exact' });
    for (const key of ['weights', 'pairs'])
      assert.ok(exact[key].every((x, k) => Math.abs(x - g[key][k]) <= 0.005 + 1e-12), `${type} exact ${key}`);
  }
});

const valueDigest = process.env.INSTGEN_VALUE_DIGEST;
test('generate() gives the native library\'s arrays bit for bit (value_digest)', { skip: !valueDigest && 'no value_digest in this build' }, () => {
  const sha = (a) => createHash('sha256').update(new Uint8Array(a.buffer, a.byteOffset, a.byteLength)).digest('hex');
  for (const type of ig.types()) {
    for (const [n, i] of [[2, 1], [97, 5], [3000, 1]]) {
      const g = ig.generate(type, n, i);
      const expected = execFileSync(valueDigest, [type, String(n), String(i)]).toString();
      assert.equal(`weights ${sha(g.weights)}\npairs ${sha(g.pairs)}\n`, expected, `${type} ${n} ${i}`);
    }
  }
});

test('stats() gives the figures of the native command', () => {
  for (const type of ig.types()) {
    const [n, i, seed] = [80, 4, 11];
    const row = JSON.parse(native(['stats', '--format', 'json', ...typeArgs(type, n, i, seed)]).toString())[0];
    const s = ig.stats(type, n, i, { seed });
    const got = {
      N: s.N, weight_sum: s.weights.sum, weight_min: s.weights.min, weight_max: s.weights.max,
      weight_mean: +s.weights.mean.toFixed(6), pair_min: s.pairs.min, pair_max: s.pairs.max,
      pair_mean: +s.pairs.mean.toFixed(6), pair_std: +s.pairs.std.toFixed(6),
      negative: s.pairs.negative, zero: s.pairs.zero, positive: s.pairs.positive,
    };
    delete row.name;
    assert.deepEqual(got, row, type);
    assert.equal(s.weights.count, n);
    assert.equal(s.pairs.count, (n * (n - 1)) / 2);
  }
});

// Inputs made from one small instance's file, each verified here and by the native command.
const base = { type: 'III', n: 50, i: 2 };
const plain = native(['generate', ...typeArgs(base.type, base.n, base.i), '-o', '-']);
const lf = native(['generate', ...typeArgs(base.type, base.n, base.i, undefined, 'lf'), '-o', '-']);
function gzipOf(bytes) {
  return execFileSync('gzip', ['-c', '-n'], { input: bytes, maxBuffer: 1 << 30 });
}
function zstdOf(bytes) {
  return execFileSync('zstd', ['-c', '-q'], { input: bytes, maxBuffer: 1 << 30 });
}
const changed = (bytes, at, value = 0x39) => {
  const b = Buffer.from(bytes);
  b[at] = b[at] === value ? value - 1 : value;
  return b;
};
const nativeGz = native(['generate', ...typeArgs(base.type, base.n, base.i), '--compress', 'gz', '-o', '-', '-f']);
const nativeZst = native(['generate', ...typeArgs(base.type, base.n, base.i), '--compress', 'zst', '-o', '-', '-f']);
const name = 'III_50_2.txt';
const verifyCases = [
  ['intact', name, plain],
  ['LF line ends', name, lf],
  ['a byte of the header', name, changed(plain, 1)],
  ['a byte of a weight line', name, changed(plain, 30)],
  ['a byte of a pair line', name, changed(plain, 5000)],
  ['a line end', name, changed(plain, plain.indexOf('\r\n', 2000) + 1, 0x20)],
  ['the last byte cut', name, plain.subarray(0, plain.length - 1)],
  ['cut in a line', name, plain.subarray(0, 4321)],
  ['two copies', name, Buffer.concat([plain, plain])],
  ['junk after it', name, Buffer.concat([plain, Buffer.from('x\r\n')])],
  ['empty', name, Buffer.alloc(0)],
  ['zeros', name, Buffer.alloc(3 << 20)],
  ['text', name, Buffer.from('hello\n')],
  ['another instance', name, native(['generate', ...typeArgs('III', 50, 3), '-o', '-'])],
  ['gzip', name + '.gz', nativeGz],
  ['gzip of a changed byte', name + '.gz', gzipOf(changed(plain, 7000))],
  ['gzip cut short', name + '.gz', nativeGz.subarray(0, nativeGz.length >> 1)],
  ['gzip corrupt', name + '.gz', changed(nativeGz, nativeGz.length >> 1, 0x00)],
  ['gzip of zeros', name + '.gz', gzipOf(Buffer.alloc(1 << 20))],
  ['zstd', name + '.zst', nativeZst],
  ['zstd of a changed byte', name + '.zst', zstdOf(changed(plain, 7000))],
  ['zstd cut short', name + '.zst', nativeZst.subarray(0, nativeZst.length >> 1)],
  // The reason is zstd's own words, which differ between its versions (the module's is Linux's).
  ['zstd corrupt', name + '.zst', changed(nativeZst, nativeZst.length >> 1, 0x00), 'the codec words the reason'],
  ['zstd of two copies', name + '.zst', zstdOf(Buffer.concat([plain, plain]))],
];

test('verify() gives the native command\'s verdict and message, from bytes, streams and file handles', async () => {
  const codecReason = (m) => m.replace(/(: zstd: ).*/, '$1...');
  for (const [what, file, bytes, codecWords] of verifyCases) {
    const path = join(dir, file);
    writeFileSync(path, bytes);
    const expected = nativeVerdict(path);
    const said = codecWords ? codecReason : (m) => m;
    const verdicts = [];
    for (const input of [bytes, chunked(bytes, bytes.length), new Blob([bytes])]) verdicts.push(await ig.verify(input, { name: file }));
    verdicts.push(await withHandle(path, (h) => ig.verify(h, { name: file })));
    for (const v of verdicts) {
      assert.deepEqual({ result: v.kind, message: said(v.message) }, { result: expected.result, message: said(expected.message) }, what);
      const line = /line (\d+)/.exec(v.message);
      if (line && v.kind !== 'ok') assert.equal(v.line, Number(line[1]), what);
    }
  }
});

test('verify() of a canonical file, intact and damaged, gives native verify\'s verdict', async () => {
  const file = 'I_3000_1.txt';
  const bytes = native(['generate', ...typeArgs('I', 3000, 1), '-o', '-']);
  assert.equal(createHash('sha256').update(bytes).digest('hex'), sums.get(file));
  const window = 1 << 20; // what the module takes at a time: faults on and beside its edges
  const cases = [
    ['intact', bytes, 'ok'],
    ['one changed byte', changed(bytes, 60_000_123), 'differs'],
    ['a changed byte ending a window', changed(bytes, 3 * window - 1), 'differs'],
    ['a changed byte starting a window', changed(bytes, 3 * window), 'differs'],
    ['cut at a window\'s end', bytes.subarray(0, 5 * window), 'truncated'],
    ['cut in its last line', bytes.subarray(0, bytes.length - 3), 'truncated'],
    ['an extra line', Buffer.concat([bytes, Buffer.from('1\r\n')]), 'differs'],
  ];
  const path = join(dir, file);
  for (const [what, b, kind] of cases) {
    writeFileSync(path, b);
    const expected = nativeVerdict(path);
    assert.equal(expected.result, kind, what);
    const inputs = [(h) => ig.verify(h, { name: file })];
    if (what === 'one changed byte') inputs.push(() => ig.verify(chunked(b), { name: file }));
    for (const run of inputs) {
      const v = await withHandle(path, run);
      assert.deepEqual({ result: v.kind, message: v.message }, { result: expected.result, message: expected.message }, what);
    }
  }
});

test('verify() takes the instance from the options, and refuses a file that names none', async () => {
  const path = join(dir, 'renamed.txt');
  writeFileSync(path, plain);
  const expected = nativeVerdict(path, ['-t', 'III', '-n', '50', '-i', '2']);
  const v = await ig.verify(plain, { type: 'III', n: 50, instance: 2 });
  assert.equal(v.message, expected.message);
  assert.equal((await ig.verify(plain, { name: 'III_50_3.txt', instance: 2 })).kind, 'ok');
  assert.equal((await ig.verify(plain, { name: name, seed: 51 })).kind, 'differs');
  assert.equal((await ig.verify(lf, { name, eol: 'crlf' })).kind, 'differs');
  await assert.rejects(ig.verify(plain, { name: 'renamed.txt' }), { name: 'TypeError', message: 'not an instance name' });
  await assert.rejects(ig.verify(plain), TypeError);
});

test('the module has every codec the native command has', () => {
  assert.deepEqual(ig.codecs().map((c) => [c.name, c.suffix, c.available]), [['none', '', true], ['zst', '.zst', true], ['gz', '.gz', true]]);
});

test('load() refuses what is not an instance with the native command\'s message', async () => {
  for (const [what, file, bytes] of [
    ['text', 'junk.txt', Buffer.from('hello\n')],
    ['cut', name, plain.subarray(0, 4321)],
    ['empty', name, Buffer.alloc(0)],
    ['zeros', name, Buffer.alloc(1 << 20)],
    ['two copies', name, Buffer.concat([plain, plain])],
    ['gzip cut short', name + '.gz', nativeGz.subarray(0, nativeGz.length >> 1)],
    ['zstd cut short', name + '.zst', nativeZst.subarray(0, nativeZst.length >> 1)],
  ]) {
    const path = join(dir, file);
    writeFileSync(path, bytes);
    const r = spawnSync(command, ['stats', path], { encoding: 'utf8' });
    const expected = r.stderr.trim().replace(/^instgen: /, '').replace(path, file);
    await assert.rejects(ig.load(chunked(bytes), { name: file }), (e) => {
      assert.equal(e.message, expected, what);
      return true;
    });
  }
});

test('a stream that fails rejects with its own error, and the next call works', async () => {
  const boom = new Error('boom');
  let sent = false;
  const failing = new ReadableStream({
    pull(c) {
      if (sent) return c.error(boom);
      sent = true;
      c.enqueue(new Uint8Array(plain.subarray(0, 1000)));
    },
  });
  await assert.rejects(ig.verify(failing, { name }), boom);
  assert.equal((await ig.verify(plain, { name })).kind, 'ok');
  // A handle closed before it is read: its own error, at the start and past the first piece.
  const path = join(dir, 'closed.txt');
  writeFileSync(path, plain);
  const closed = await open(path);
  await closed.close();
  for (const f of [ig.verify, ig.load]) {
    await assert.rejects(f(closed, { name }), { code: 'EBADF' });
    assert.equal((await ig.verify(plain, { name })).kind, 'ok');
  }
});

test('calls at once: verifies wait their turn, and text() streams while one waits', async () => {
  let release;
  const held = new Promise((r) => (release = r));
  const slow = new ReadableStream({
    async pull(c) {
      await held;
      c.enqueue(new Uint8Array(plain));
      c.close();
    },
  });
  const first = ig.verify(slow, { name });
  const second = ig.verify(changed(plain, 5000), { name });
  const during = await bytesOf(ig.text('II', 30, 1));
  assert.ok(during.equals(native(['generate', ...typeArgs('II', 30, 1), '-o', '-'])));
  assert.equal(ig.stats('I', 20, 1).N, 20);
  release();
  assert.equal((await first).kind, 'ok');
  assert.equal((await second).kind, 'differs');
});

test('progress is reported up to the whole size', async () => {
  const seen = [];
  await ig.verify(new Blob([plain]), { name, onProgress: (read, size) => seen.push([read, size]) });
  assert.deepEqual(seen.at(-1), [plain.length, plain.length]);
  // A file handle's size is the file's.
  const path = join(dir, 'progress.txt');
  writeFileSync(path, plain);
  const fromHandle = [];
  await withHandle(path, (h) => ig.verify(h, { name, onProgress: (read, size) => fromHandle.push([read, size]) }));
  assert.deepEqual(fromHandle.at(-1), [plain.length, plain.length]);
});

test('invalid arguments throw the error of their kind before anything starts', () => {
  const cases = [
    [() => ig.text('I', 1, 1), RangeError, 'number of items 1 is out of range 2..99999'],
    [() => ig.text('I', 100000, 1), RangeError, 'number of items 100000 is out of range 2..99999'],
    [() => ig.text('I', 30, 0), RangeError, 'instance number 0 is out of range 1..1000000'],
    [() => ig.generate('I', 30, 0), RangeError, 'instance numbers start at 1'],
    [() => ig.generate('I', 1, 1), RangeError, 'number of items 1 is out of range 2..99999'],
    [() => ig.stats('II', 30, 0), RangeError, 'instance numbers start at 1'],
    [() => ig.textSize('I', 1, 1, { bound: true }), RangeError, 'number of items 1 is out of range 2..99999'],
    [() => ig.text('V', 30, 1), TypeError, 'unknown instance type "V": one of I, II, III, IV'],
    [() => ig.text('i', 30, 1), TypeError, 'unknown instance type "i": one of I, II, III, IV'],
    [() => ig.text('I', 30.5, 1), TypeError, 'n must be an integer, not 30.5'],
    [() => ig.text('I', '30', 1), TypeError, 'n must be an integer, not "30"'],
    [() => ig.text('I', 30, 1, { seed: 'x' }), TypeError, 'seed must be an integer, not "x"'],
    [() => ig.text('I', 30, 1, { seed: -1 }), RangeError, 'seed -1 is out of range 0..4294967295'],
    [() => ig.text('I', 30, 1, { eol: 'cr' }), TypeError, 'eol must be "crlf" or "lf", not "cr"'],
    [() => ig.generate('I', 30, 1, { values: 'rounded' }), TypeError, 'values must be "file" or "exact", not "rounded"'],
    [() => ig.fileName('I', 30, 1, { compression: 'xz' }), TypeError, 'unknown compression "xz": one of none, zst, gz'],
    [() => ig.verify(42, { name }), TypeError, 'expected bytes, a Blob, a ReadableStream, an async iterable of bytes or a FileHandle'],
  ];
  for (const [f, kind, message] of cases) assert.throws(f, (e) => e instanceof kind && e.message === message, message);
});

test('the canonical list is the recorded one, and every name reads back as itself', () => {
  const files = ig.canonical();
  assert.deepEqual(files.map((f) => [f.name, f.sha256]), [...sums].map(([n, s]) => [n, s]));
  for (const f of files) {
    const p = ig.parseName('some/folder/' + f.name + '.gz');
    assert.equal(ig.fileName(p.type, p.n, p.instance, { seed: p.seed, compression: p.compression }), f.name + '.gz');
    assert.equal(p.seed, p.n);
  }
  assert.equal(ig.fileName('II', 40, 3, { seed: 7 }), 'II_40_3_s7.txt');
  for (const s of ['I_3000_1.csv', 'V_3000_1.txt', 'I_3000_0.txt', 'notes.txt', '']) assert.equal(ig.parseName(s), null, s);
});

test('the version is the native command\'s', () => {
  assert.equal(`instgen ${ig.version}`, native(['--version']).toString().trim());
});

test('the browser entry fetches the module from beside itself, over HTTP', async () => {
  const types = { '.js': 'text/javascript', '.mjs': 'text/javascript', '.wasm': 'application/wasm' };
  const server = createServer((req, res) => {
    const file = join(process.env.INSTGEN_PACKAGE, new URL(req.url, 'http://x').pathname);
    try {
      const body = readFileSync(file);
      res.writeHead(200, { 'content-type': types[file.slice(file.lastIndexOf('.'))] || 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const url = `http://127.0.0.1:${server.address().port}/browser.js`;
  // Node imports from HTTP only with this flag, as a page does: import.meta.url is then the
  // module's address, as in a browser.
  const script = `const ig = await import(${JSON.stringify(url)}); await ig.init();
    const h = (await import('node:crypto')).createHash('sha256');
    for await (const c of ig.text('II', 40, 3)) h.update(c);
    console.log(h.digest('hex'));`;
  try {
    const out = await new Promise((resolve, reject) =>
      execFile(process.execPath, ['--experimental-network-imports', '--no-warnings', '--input-type=module', '-e', script], (e, stdout, stderr) =>
        e ? reject(new Error(stderr)) : resolve(stdout)),
    );
    const expected = createHash('sha256').update(native(['generate', ...typeArgs('II', 40, 3), '-o', '-'])).digest('hex');
    assert.equal(out.trim(), expected);
  } finally {
    server.close();
  }
});
