// The site's memory in the browser while it generates and verifies a large instance: the page's
// JavaScript heap (Chromium's own figure) and the WebAssembly module's memory, sampled every
// 200 ms, against a bound of 128 MB for the two together. The file is streamed both ways (a
// download fed chunk by chunk; a chosen file read as it comes), so neither grows with the file.
// Chromium only: Firefox gives no heap figure to a driver.
// Usage: node bench/site_memory.mjs [BUILD] [NAME]  (BUILD: build; NAME: I_5000_1.txt) after
//        cmake --build BUILD --target site
import {execFileSync} from 'node:child_process';
import {mkdirSync, mkdtempSync, rmSync, statSync, symlinkSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';

const build = resolve(process.argv[2] || 'build');
const name = process.argv[3] || 'I_5000_1.txt';
const [, type, n, instance] = name.match(/^([IVX]+)_(\d+)_(\d+)\.txt$/) || [];
if (!type) throw new Error(`${name}: give a canonical name such as I_5000_1.txt`);
process.env.INSTGEN_SITE_NPM ||= join(build, 'site-work/npm');
const {browsers, puppeteer, serve} = await import(new URL('../site/tests/harness.mjs', import.meta.url));
const BOUND = 128 * 2 ** 20;

const work = mkdtempSync(join(tmpdir(), 'instgen-site-bench-'));
const served = join(work, 'served');
mkdirSync(join(served, 'files'), {recursive: true});
symlinkSync(join(build, 'site'), join(served, 'site'));
execFileSync(join(build, 'bin/instgen'), ['generate', '-t', type, '-n', n, '-i', instance, '-o', join(served, 'files')]);
const server = await serve(served);
const entry = browsers.find((b) => b.name === 'chromium');
const downloads = join(work, 'downloads');
mkdirSync(downloads);
const browser = await puppeteer().launch({headless: true, ...entry.launch(downloads)});

// Runs start() on a fresh page of the site and samples until done() holds.
async function measure(path, start, done) {
  const page = await browser.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  await page.goto(`${server.origin}/site/${path}`, {waitUntil: 'load'});
  await page.waitForSelector('[data-ready]');
  const t0 = Date.now();
  await start(page);
  let peak = {heap: 0, wasm: 0, sum: 0};
  for (;;) {
    const {metrics} = await cdp.send('Performance.getMetrics');
    const heap = metrics.find((m) => m.name === 'JSHeapUsedSize').value;
    const wasm = await page.evaluate(async () => (await import('./_static/instgen/browser.js')).memoryBytes());
    if (heap + wasm > peak.sum) peak = {heap, wasm, sum: heap + wasm};
    if (await page.evaluate(done)) break;
    await new Promise((r) => setTimeout(r, 200));
  }
  const seconds = (Date.now() - t0) / 1000;
  const result = await page.evaluate(() => document.querySelector('#g-status, #v-results')?.textContent.trim());
  await page.close();
  return {seconds, peak, result};
}

const mb = (x) => (x / 2 ** 20).toFixed(1);
const rows = [];
rows.push(['generate', await measure('generate.html', async (page) => {
  await page.$eval('#g-n', (e, v) => { e.value = v; }, n);
  await page.$eval('#g-instance', (e, v) => { e.value = v; }, instance);
  await page.click('#g-start');
}, () => /saved|error|cancel/.test(document.getElementById('g-status').textContent))]);
rows.push(['verify', await measure('verify.html', async (page) => {
  await (await page.$('#v-files')).uploadFile(join(served, 'files', name));
}, () => document.querySelector('#v-results li[data-done]') !== null)]);

const bytes = statSync(join(served, 'files', name)).size;
console.log(`${name}, ${mb(bytes)} MB, Chromium; the bound: JS heap + WebAssembly memory <= ${mb(BOUND)} MB`);
console.log('what       seconds   MB/s  JS heap MB  wasm MB  sum MB  within  result');
for (const [what, r] of rows) {
  console.log(`${what.padEnd(9)} ${r.seconds.toFixed(1).padStart(8)} ${(bytes / 2 ** 20 / r.seconds).toFixed(0).padStart(6)}`
    + ` ${mb(r.peak.heap).padStart(11)} ${mb(r.peak.wasm).padStart(8)} ${mb(r.peak.sum).padStart(7)}`
    + `  ${r.peak.sum <= BOUND ? 'yes' : 'NO '}     ${r.result}`);
}
await browser.close();
server.stop();
rmSync(work, {recursive: true, force: true});
