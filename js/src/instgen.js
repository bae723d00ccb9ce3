// The package's API over the WebAssembly module (js/glue.cpp): arguments checked and turned
// into the module's, the library's errors into exceptions, its objects copied out and freed.
// The entries (node.js, browser.js) say how the module is loaded.
import { loader } from './loader.js';
import { version } from './version.js';

export { version };

let m = null;
let loading = null;
let scratch = 0; // room for the module's out-parameters
const scratchBytes = 256;

/** Loads the module; every other function needs it done. */
export function init() {
  if (loading === null) {
    loading = loader().then((module) => {
      m = module;
      scratch = m._malloc(scratchBytes);
      m.igRead = readSource;
      readTables();
    });
  }
  return loading;
}

function need() {
  if (m === null) throw new Error('instgen: call `await init()` first');
  return m;
}

let tags = [];
let codecList = [];
let limits = null;
const kinds = ['ok', 'differs', 'truncated', 'repeated', 'unreadable'];

function readTables() {
  tags = [];
  for (let p = m._ig_type_tags(); m.HEAPU8[p] !== 0; ) {
    const t = m.UTF8ToString(p);
    tags.push(t);
    p += t.length + 1;
  }
  codecList = [];
  for (let c = 0; c < m._ig_codec_count(); ++c) {
    const suffix = m.UTF8ToString(m._ig_codec_suffix(c));
    codecList.push({ name: suffix === '' ? 'none' : suffix.slice(1), suffix, available: m._ig_codec_available(c) === 1 });
  }
  limits = { minN: m._ig_limit(0), maxN: m._ig_limit(1), maxInstance: m._ig_limit(2) };
  if (m._ig_verdict_kinds() !== kinds.length) throw new Error('instgen: the module has other verdicts than this package');
}

// Throws the error of the library's status, with its message.
function check(status) {
  if (status === 0) return;
  const message = m.UTF8ToString(m._ig_error());
  if (status === 1) throw new TypeError(message);
  if (status === 2) throw new RangeError(message);
  throw new Error(message);
}

function typeIndex(type) {
  const i = tags.indexOf(type);
  if (i < 0) throw new TypeError(`unknown instance type ${JSON.stringify(type)}: one of ${tags.join(', ')}`);
  return i;
}

function integer(x, what) {
  if (!Number.isInteger(x)) throw new TypeError(`${what} must be an integer, not ${JSON.stringify(x)}`);
  return x;
}

function seedOf(opts, n) {
  if (opts.seed === undefined) return n;
  const s = integer(opts.seed, 'seed');
  if (s < 0 || s > 0xffffffff) throw new RangeError(`seed ${s} is out of range 0..4294967295`);
  return s;
}

function eolOf(opts) {
  const e = opts.eol === undefined ? 'crlf' : opts.eol;
  if (e === 'crlf') return 0;
  if (e === 'lf') return 1;
  throw new TypeError(`eol must be "crlf" or "lf", not ${JSON.stringify(e)}`);
}

// The arguments every instance takes, checked: [type index, n, instance, seed].
function instanceArgs(type, n, instance, opts) {
  need();
  const t = typeIndex(type);
  integer(n, 'n');
  integer(instance, 'instance');
  return [t, n, instance, seedOf(opts, n)];
}

function f64(ptr, count) {
  return m.HEAPF64.slice(ptr / 8, ptr / 8 + count);
}

// Copies an instance out of the module and frees it there.
function takeInstance(handle) {
  try {
    const n = m._ig_instance_n(handle);
    return {
      n,
      weights: f64(m._ig_instance_weights(handle), n),
      pairs: f64(m._ig_instance_pairs(handle), (n * (n - 1)) / 2),
    };
  } finally {
    m._ig_instance_free(handle);
  }
}

export function types() {
  need();
  return tags.slice();
}

export function codecs() {
  need();
  return codecList.map((c) => ({ ...c }));
}

export function range() {
  need();
  return { ...limits };
}

export function generate(type, n, instance, opts = {}) {
  const a = instanceArgs(type, n, instance, opts);
  const values = opts.values === undefined ? 'file' : opts.values;
  if (values !== 'file' && values !== 'exact')
    throw new TypeError(`values must be "file" or "exact", not ${JSON.stringify(values)}`);
  check(m._ig_generate(...a, values === 'exact' ? 1 : 0, scratch));
  return takeInstance(m.HEAPU32[scratch / 4]);
}

function openText(type, n, instance, opts) {
  const a = instanceArgs(type, n, instance, opts);
  check(m._ig_text_open(...a, eolOf(opts), scratch));
  return m.HEAPU32[scratch / 4];
}

// A text stream dropped unread and uncancelled frees its text in the module when collected.
const unread = typeof FinalizationRegistry === 'undefined' ? null : new FinalizationRegistry((h) => m._ig_text_free(h));

export function text(type, n, instance, opts = {}) {
  let handle = openText(type, n, instance, opts);
  const chunks = m._ig_text_chunks(handle);
  let c = 0;
  let stream = null;
  const close = () => {
    if (handle !== 0) {
      m._ig_text_free(handle);
      if (unread) unread.unregister(stream);
    }
    handle = 0;
  };
  stream = new ReadableStream(
    {
      pull(controller) {
        if (handle === 0) return;
        // A chunk (a few hundred KB) at a time, copied out: the reader may keep it.
        const len = m._ig_text_format(handle, c++);
        const p = m._ig_text_buffer(handle);
        controller.enqueue(m.HEAPU8.slice(p, p + len));
        if (c === chunks) {
          close();
          controller.close();
        }
      },
      cancel: close,
    },
    { highWaterMark: 0 },
  );
  if (unread) unread.register(stream, handle, stream);
  return stream;
}

export function textSize(type, n, instance, opts = {}) {
  if (opts.bound) {
    const [t, nn] = instanceArgs(type, n, instance, opts);
    check(m._ig_text_bound(t, nn, eolOf(opts), scratch));
    return m.HEAPF64[scratch / 8];
  }
  const handle = openText(type, n, instance, opts);
  try {
    return m._ig_text_size(handle);
  } finally {
    m._ig_text_free(handle);
  }
}

function valueStats(v) {
  const [count, sum, min, max, mean, std, negative, zero, positive] = v;
  return { count, sum: sum / 100, min: min / 100, max: max / 100, mean, std, negative, zero, positive };
}

export function stats(type, n, instance, opts = {}) {
  const a = instanceArgs(type, n, instance, opts);
  check(m._ig_stats(...a, scratch));
  const f = f64(scratch, 19);
  return { N: f[0], weights: valueStats(f.subarray(1, 10)), pairs: valueStats(f.subarray(10, 19)) };
}

export function canonical() {
  need();
  const files = [];
  for (let i = 0; i < m._ig_canonical_count(); ++i) {
    files.push({
      name: m.UTF8ToString(m._ig_canonical_name(i)),
      bytes: m._ig_canonical_bytes(i),
      sha256: m.UTF8ToString(m._ig_canonical_sha256(i)),
    });
  }
  return files;
}

export function fileName(type, n, instance, opts = {}) {
  const a = instanceArgs(type, n, instance, opts);
  const name = opts.compression === undefined ? 'none' : opts.compression;
  const c = codecList.findIndex((k) => k.name === name);
  if (c < 0) throw new TypeError(`unknown compression ${JSON.stringify(name)}: one of ${codecList.map((k) => k.name).join(', ')}`);
  check(m._ig_file_name(...a, c));
  return m.UTF8ToString(m._ig_error());
}

function cString(s) {
  const size = m.lengthBytesUTF8(s) + 1;
  const p = m._malloc(size);
  m.stringToUTF8(s, p, size);
  return p;
}

function withString(s, f) {
  const p = cString(s);
  try {
    return f(p);
  } finally {
    m._free(p);
  }
}

async function withStringAsync(s, f) {
  const p = cString(s);
  try {
    return await f(p);
  } finally {
    m._free(p);
  }
}

export function parseName(path) {
  need();
  if (typeof path !== 'string') throw new TypeError('parseName takes a string');
  return withString(path, (p) => {
    if (m._ig_parse_name(p, scratch) === 0) return null;
    const f = f64(scratch, 5);
    return { type: tags[f[0]], n: f[1], instance: f[2], seed: f[3], compression: codecList[f[4]].name };
  });
}

// Content being read by the module, by the id it knows it by.
const sources = new Map();
let nextSource = 1;

// What the module reads: bytes, a Blob, a ReadableStream or any async iterable of bytes, as
// a function giving the next chunk (null at the end), and its size where known; a FileHandle,
// as a function reading into the module's memory.
function chunksOf(input) {
  const bytes = (x) => (x instanceof Uint8Array ? x : ArrayBuffer.isView(x) ? new Uint8Array(x.buffer, x.byteOffset, x.byteLength) : new Uint8Array(x));
  if (input instanceof ArrayBuffer || ArrayBuffer.isView(input)) {
    let done = false;
    const all = bytes(input);
    return { size: all.length, next: async () => (done ? null : ((done = true), all)), cancel() {} };
  }
  if (typeof Blob !== 'undefined' && input instanceof Blob) return chunksOf(input.stream());
  if (input && typeof input.read === 'function' && typeof input.fd === 'number') return fileChunks(input);
  if (input && typeof input.getReader === 'function') {
    const reader = input.getReader();
    return {
      size: undefined,
      next: async () => {
        const r = await reader.read();
        return r.done ? null : bytes(r.value);
      },
      cancel: () => reader.cancel().catch(() => {}),
    };
  }
  if (input && typeof input[Symbol.asyncIterator] === 'function') {
    const it = input[Symbol.asyncIterator]();
    return {
      size: undefined,
      next: async () => {
        const r = await it.next();
        return r.done ? null : bytes(r.value);
      },
      cancel: () => (it.return ? Promise.resolve(it.return()).catch(() => {}) : undefined),
    };
  }
  throw new TypeError('expected bytes, a Blob, a ReadableStream, an async iterable of bytes or a FileHandle');
}

// A Node FileHandle, read from its start (at its own offsets, leaving the handle's position
// as it was) straight into the module's memory where the module wants the bytes (into), so
// that no chunk is made or copied in JavaScript. The caller's handle: never closed here. The
// view is made at each read, as a memory that grew since has a new buffer; V8 grows a 64-bit
// host's WebAssembly memory in place, so a read in flight while another call grows it still
// lands in it.
function fileChunks(handle) {
  let at = 0;
  return {
    size: undefined,
    sizeOf: async () => (await handle.stat()).size,
    into: async (p, n) => {
      const { bytesRead } = await handle.read(new Uint8Array(m.HEAPU8.buffer, p, n), 0, n, at);
      at += bytesRead;
      return bytesRead;
    },
    cancel() {},
  };
}

// Counts k bytes read from source s (none: its end), and tells its progress.
function took(s, k) {
  if (k === 0) {
    s.ended = true;
    return;
  }
  s.read += k;
  if (s.onProgress) s.onProgress(s.read, s.size);
}

// Reads up to n bytes of source s into the module's memory at p (a source that can, see
// fileChunks); 0 at its end.
async function readInto(s, p, n) {
  if (s.ended) return 0;
  const k = await s.chunks.into(p, n);
  took(s, k);
  return k;
}

// The next chunk of source s, or null at its end.
async function nextChunk(s) {
  if (s.ended) return null;
  const c = await s.chunks.next();
  took(s, c === null ? 0 : c.length);
  return c;
}

async function readSource(id, buf, n) {
  const s = sources.get(id);
  try {
    if (s.chunks.into && (s.chunk === null || s.at === s.chunk.length)) return await readInto(s, buf, n);
    while (s.chunk === null || s.at === s.chunk.length) {
      const c = await nextChunk(s);
      if (c === null) return 0;
      s.chunk = c;
      s.at = 0;
    }
    const k = Math.min(n, s.chunk.length - s.at);
    m.HEAPU8.set(s.chunk.subarray(s.at, s.at + k), buf);
    s.at += k;
    return k;
  } catch (e) {
    s.error = e;
    return -1;
  }
}

// One call that reads JavaScript content at a time: the module has one stack to suspend.
let queue = Promise.resolve();
function serial(f) {
  const run = queue.then(f);
  queue = run.catch(() => {});
  return run;
}

// Runs call(id) with the content registered under id; a failure of the content rejects with
// its own error.
function withSource(input, opts, call) {
  need();
  const chunks = chunksOf(input);
  let size = opts.size !== undefined ? opts.size : input && typeof input.size === 'number' ? input.size : chunks.size;
  return serial(async () => {
    if (size === undefined && opts.onProgress && chunks.sizeOf) size = await chunks.sizeOf();
    const id = nextSource++;
    const s = { chunks, chunk: null, at: 0, read: 0, size, ended: false, error: null, onProgress: opts.onProgress };
    sources.set(id, s);
    try {
      const status = await call(id);
      if (s.error !== null) throw s.error;
      return status;
    } catch (e) {
      // The library's error over a failed read is only that the read failed: the reason is the input's.
      throw s.error !== null ? s.error : e;
    } finally {
      sources.delete(id);
      if (!s.ended) chunks.cancel();
    }
  });
}

export function verify(input, opts = {}) {
  need();
  const name = opts.name !== undefined ? opts.name : input && typeof input.name === 'string' ? input.name : '';
  if (typeof name !== 'string') throw new TypeError('name must be a string');
  let have = 0;
  let t = 0;
  if (opts.type !== undefined) (have |= 1), (t = typeIndex(opts.type));
  if (opts.n !== undefined) (have |= 2), integer(opts.n, 'n');
  if (opts.instance !== undefined) (have |= 4), integer(opts.instance, 'instance');
  let seed = 0;
  if (opts.seed !== undefined) (have |= 8), (seed = seedOf(opts, 0));
  const eol = opts.eol === undefined ? -1 : eolOf(opts);
  const verdict = () => {
    const f = f64(scratch, 3);
    return { kind: kinds[f[0]], line: f[1], copies: f[2], message: m.UTF8ToString(m._ig_error()) };
  };
  // The check of the file, its first `bytes` bytes at h.
  const open = (h, bytes) => {
    check(withString(name, (p) => m._ig_check_open(p, have, t, opts.n || 0, opts.instance || 0, seed, eol, h, bytes, scratch)));
    return m.HEAPU32[scratch / 4];
  };
  return withSource(input, opts, async (id) => {
    // The chunks go to the module's check as they come; only a file that is not one copy of
    // the text is read further by the library's verify, from where the check stopped.
    const s = sources.get(id);
    if (s.chunks.into) return verifyInPlace(s, id, open, verdict);
    let chunk = await nextChunk(s);
    const head = chunk === null ? new Uint8Array(0) : chunk.subarray(0, m._ig_check_head());
    const h = m._malloc(Math.max(head.length, 1));
    m.HEAPU8.set(head, h);
    let handle = 0;
    try {
      handle = open(h, head.length);
    } finally {
      m._free(h);
    }
    try {
      const room = m._ig_check_room();
      let at = 0;
      feeding: while (chunk !== null) {
        for (at = 0; at < chunk.length; ) {
          const k = Math.min(room, chunk.length - at);
          // The module's memory may have grown since the last chunk: its view is taken anew.
          m.HEAPU8.set(chunk.subarray(at, at + k), m._ig_check_input(handle));
          const same = m._ig_check_feed(handle, k);
          at += same;
          if (same < k) break feeding;
        }
        chunk = await nextChunk(s);
      }
      s.chunk = chunk;
      s.at = at;
      return await checked(handle, id, chunk === null, verdict);
    } finally {
      m._ig_check_free(handle);
    }
  });
}

// verify() of a source read straight into the module's memory: each piece lands in the check's
// input, as much as it takes at a time, and is fed from there.
async function verifyInPlace(s, id, open, verdict) {
  const headRoom = m._ig_check_head();
  const h = m._malloc(headRoom);
  let handle = 0;
  let len = 0;
  try {
    for (let k = 1; len < headRoom && k > 0; len += k) k = await readInto(s, h + len, headRoom - len);
    handle = open(h, len);
    m.HEAPU8.copyWithin(m._ig_check_input(handle), h, h + len);
  } finally {
    m._free(h);
  }
  try {
    const input = m._ig_check_input(handle);
    const room = m._ig_check_room();
    if (len > 0) len += await readInto(s, input + len, room - len);
    while (len > 0) {
      const same = m._ig_check_feed(handle, len);
      if (same < len) {
        // The rest goes to the library's verify: these bytes first, then the file's.
        s.chunk = m.HEAPU8.slice(input + same, input + len);
        s.at = 0;
        break;
      }
      len = await readInto(s, input, room);
    }
    return await checked(handle, id, len === 0, verdict);
  } finally {
    m._ig_check_free(handle);
  }
}

// The verdict once the check has taken what it will of source id: its own where the content
// ended as one copy of the text, otherwise the library's verify, reading on from where the
// check stopped (the source's chunk and position).
async function checked(handle, id, ended, verdict) {
  if (ended && m._ig_check_whole(handle, scratch) === 1) return verdict();
  check(await m.ccall('ig_check_rest', 'number', ['number', 'number', 'number'], [handle, id, scratch], { async: true }));
  return verdict();
}

export function load(input, opts = {}) {
  need();
  const name = opts.name !== undefined ? opts.name : input && typeof input.name === 'string' ? input.name : '<stream>';
  return withSource(input, opts, async (id) => {
    const status = await withStringAsync(name, (p) =>
      m.ccall('ig_load', 'number', ['number', 'number', 'number'], [id, p, scratch], { async: true }),
    );
    check(status);
    return takeInstance(m.HEAPU32[scratch / 4]);
  });
}

/** Bytes of the module's memory now (it grows as needed and never shrinks). */
export function memoryBytes() {
  need();
  return m.HEAPU8.length;
}
