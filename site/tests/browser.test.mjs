// The built site in headless Chromium and Firefox ESR (the system's browsers, driven by
// puppeteer-core): every page loads without a console error, fetching nothing from elsewhere;
// the instances table has a row per canonical file and sorts; generating I_3000_1 saves the
// canonical bytes; a dropped copy with one changed byte, a truncated one, one of zeros and
// others that are no instance get what `instgen verify` says of them; chosen copies in each
// compressed format the package reads (.zst, .gz) verify OK; every control is labelled;
// invalid form values start nothing and say why at their field.
//
// Env: INSTGEN_SITE (the built site), INSTGEN_BIN (the command, which makes the files
// dropped here and says what verify must report), INSTGEN_SOURCE_DIR, INSTGEN_SITE_NPM (the
// folder of site/package.json's packages), CHROMIUM, FIREFOX.
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {createHash} from 'node:crypto';
import {createReadStream, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync,
  writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {browsers, puppeteer, serve} from './harness.mjs';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};
const site = env('INSTGEN_SITE');
const instgenBin = env('INSTGEN_BIN');
const source = env('INSTGEN_SOURCE_DIR');
const canonical = new Map(readFileSync(join(source, 'lib/canonical.sha256'), 'utf8').trim().split('\n')
  .map((line) => line.split(/\s+/)).map(([sum, name]) => [name, sum]));

const work = mkdtempSync(join(tmpdir(), 'instgen-site-'));
const served = join(work, 'served');
const files = join(served, 'files');
mkdirSync(files, {recursive: true});
symlinkSync(site, join(served, 'site'));

// The files the verify tests give the page, made by the command: I_3000_1 in every
// compressed format the package reads (zstd and gzip where it has both), chosen; and, dropped,
// a copy with one changed byte and the bad inputs below.
const NAME = 'I_3000_1.txt';
execFileSync(instgenBin, ['generate', '-t', 'I', '-n', '3000', '-i', '1,2', '-o', join(work, 'plain')]);
const pkg = await import(join(site, '_static/instgen/node.js'));
await pkg.init();
const compressed = pkg.codecs().filter((c) => c.available && c.suffix !== '');
assert.ok(compressed.length > 0, 'the package reads no compressed format');
for (const codec of compressed) {
  execFileSync(instgenBin, ['generate', '-t', 'I', '-n', '3000', '-i', '1', '--compress', codec.name, '-o', files]);
}
const plain = (name) => readFileSync(join(work, 'plain', name));
const changed = plain(NAME);
changed[5_000_000] = changed[5_000_000] === 0x37 ? 0x38 : 0x37;
// Each dropped file: its name, its bytes, and whether the command judges it (a file named as
// no instance is refused by the command before it reads it, in the command's own words).
const dropped = [
  {name: NAME, bytes: changed},
  {name: 'I_3000_2.txt', bytes: plain('I_3000_2.txt').subarray(0, 1_000_003)},  // cut inside a line
  {name: 'I_3000_3.txt', bytes: Buffer.from('not an instance\r\n')},
  {name: 'I_3000_4.txt', bytes: Buffer.alloc(1 << 20)},  // zeros
  {name: 'II_3000_1.txt', bytes: Buffer.concat([plain(NAME), plain(NAME).subarray(0, 100)])},  // another type's name
  {name: 'notes.txt', bytes: Buffer.from('3000\r\n'), verdict: /not an instance name/},
];
mkdirSync(join(work, 'dropped'));
for (const file of dropped) {
  writeFileSync(join(work, 'dropped', file.name), file.bytes);
  writeFileSync(join(files, file.name), file.bytes);
  if (file.verdict) continue;
  // What the command says of the file, after its name: the page must say the same.
  try {
    execFileSync(instgenBin, ['verify', join(work, 'dropped', file.name)], {encoding: 'utf8'});
    file.verdict = 'OK';
  } catch (e) {
    file.verdict = e.stdout.trim().split('\n')[0].slice(join(work, 'dropped', file.name).length + 2);
  }
}
assert.equal(dropped.filter((f) => f.verdict === 'OK').length, 0, 'a dropped file is an instance');

let server;
before(async () => {
  server = await serve(served);
});
after(() => {
  server?.stop();
  rmSync(work, {recursive: true, force: true});
});

const sha256 = (path) => new Promise((resolve, reject) => {
  const hash = createHash('sha256');
  createReadStream(path).on('data', (d) => hash.update(d)).on('end', () => resolve(hash.digest('hex'))).on('error', reject);
});

for (const entry of browsers) {
  describe(entry.name, () => {
    let browser;
    const downloads = join(work, `downloads-${entry.name}`);
    mkdirSync(downloads);
    const errors = [];
    before(async () => {
      browser = await puppeteer().launch({headless: true, ...entry.launch(downloads)});
    });
    after(async () => {
      await browser?.close();
    });
    async function open(path) {
      const page = await browser.newPage();
      // A failed load is reported by its URL below; the browser's own look for /favicon.ico
      // at the server's top (above the site, here) is no fault of the site.
      page.on('console', (m) => {
        if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) errors.push(`${path}: ${m.text()}`);
      });
      page.on('response', (r) => {
        if (r.status() >= 400 && new URL(r.url()).pathname !== '/favicon.ico') errors.push(`${path}: ${r.status()} ${r.url()}`);
      });
      page.on('pageerror', (e) => errors.push(`${path}: ${e.message}`));
      // The site works offline: nothing is fetched from anywhere but the server.
      page.on('request', (r) => {
        if (!/^(data|blob):/.test(r.url()) && !r.url().startsWith(`${server.origin}/`)) errors.push(`${path}: fetched ${r.url()}`);
      });
      await page.goto(`${server.origin}/site/${path}`, {waitUntil: 'load'});
      return page;
    }

    test('the pages load without a console error, from the server alone', async () => {
      for (const path of ['index.html', 'instances-table.html', 'generate.html', 'verify.html', 'api/index.html',
        'api/python.html', 'api/cpp/index.html', 'docs/format.html']) {
        const page = await open(path);
        await page.close();
      }
      assert.deepEqual(errors, []);
    });

    test('the table has a row per canonical file and sorts by a column', async () => {
      const page = await open('instances-table.html');
      const names = await page.$$eval('#instances tbody tr', (rows) => rows.map((r) => r.cells[0].textContent));
      assert.deepEqual([...names].sort(), [...canonical.keys()].sort());
      const column = await page.$$eval('#instances thead th', (ths) => ths.findIndex((th) => th.textContent === 'weight_sum'));
      const buttons = await page.$$('#instances thead th button');
      for (const order of ['ascending', 'descending']) {
        await buttons[column].click();
        const values = await page.$$eval('#instances tbody tr', (rows, c) => rows.map((r) => Number(r.cells[c].textContent)), column);
        const sorted = [...values].sort((a, b) => (order === 'ascending' ? a - b : b - a));
        assert.deepEqual(values, sorted, order);
      }
      await page.close();
    });

    test('every control of the forms is labelled', async () => {
      for (const path of ['generate.html', 'verify.html']) {
        const page = await open(path);
        // The page's own controls (the theme's search box is Sphinx's).
        const controls = await page.$$eval('[role=main] :is(input, select, button, progress)', (all) => all.map((c) => ({
          html: c.outerHTML.slice(0, 80),
          label: (c.labels?.[0]?.textContent.trim() || c.getAttribute('aria-label') || c.textContent.trim()) !== '',
        })));
        assert.ok(controls.length >= (path === 'generate.html' ? 8 : 1), path);
        assert.deepEqual(controls.filter((c) => !c.label).map((c) => c.html), [], path);
        await page.close();
      }
    });

    test('invalid values say why at their field and start nothing', async () => {
      const page = await open('generate.html');
      await page.waitForSelector('#generate-form[data-ready]');
      for (const [field, value] of [['g-n', '1'], ['g-instance', '0'], ['g-seed', 'forty-two'], ['g-n', '']]) {
        await page.$eval('#generate-form', (form) => form.reset());
        const input = await page.$(`#${field}`);
        await input.click({count: 3});
        await page.keyboard.press('Backspace');
        if (value) await input.type(value);
        await page.keyboard.press('Enter');
        const error = await page.$eval(`#${field}-error`, (e) => e.textContent);
        assert.notEqual(error, '', `${field}=${value}`);
        const state = await page.evaluate(() => ({status: document.getElementById('g-status').textContent,
          frames: document.querySelectorAll('iframe').length, invalid: document.activeElement.id}));
        assert.deepEqual(state, {status: '', frames: 0, invalid: field}, `${field}=${value}`);
      }
      await page.close();
    });

    test('generating I_3000_1 saves the canonical file', async () => {
      const page = await open('generate.html');
      await page.waitForSelector('#generate-form[data-ready]');
      // By keyboard: Enter in a field submits the form.
      await page.focus('#g-instance');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => /saved|error|cancel/.test(document.getElementById('g-status').textContent),
        {timeout: 240_000});
      const status = await page.$eval('#g-status', (e) => e.textContent);
      assert.match(status, /saved/);
      const path = join(downloads, NAME);
      // The browser moves the finished file into place after the stream ends.
      for (let i = 0; i < 600 && !(existsSync(path) && readdirSync(downloads).length === 1); i++) {
        await new Promise((r) => setTimeout(r, 100));
      }
      assert.deepEqual(readdirSync(downloads), [NAME]);
      assert.equal(await sha256(path), canonical.get(NAME));
      await page.close();
    });

    test('dropped files get the verdict of instgen verify; chosen compressed copies are OK', async () => {
      const page = await open('verify.html');
      await page.waitForSelector('#v-drop[data-ready]');
      await page.evaluate(async (names) => {
        const data = new DataTransfer();
        for (const name of names) data.items.add(new File([await (await fetch(`../files/${name}`)).blob()], name));
        document.getElementById('v-drop').dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
      }, dropped.map((f) => f.name));
      const input = await page.$('#v-files');
      await input.uploadFile(...compressed.map((c) => join(files, NAME + c.suffix)));
      const count = dropped.length + compressed.length;
      await page.waitForFunction((n) => document.querySelectorAll('#v-results li[data-done]').length === n,
        {timeout: 240_000}, count);
      const verdicts = await page.$$eval('#v-results li', (items) => items.map((li) => li.textContent.trim()));
      assert.equal(verdicts.length, count);
      dropped.forEach((file, i) => {
        const [name, ...rest] = verdicts[i].split(': ');
        assert.equal(name, file.name);
        if (file.verdict instanceof RegExp) assert.match(rest.join(': '), file.verdict);
        else assert.equal(rest.join(': '), file.verdict, file.name);
      });
      assert.deepEqual(verdicts.slice(dropped.length), compressed.map((c) => `${NAME}${c.suffix}: OK`));
      await page.close();
    });
  });
}
