// The verify page: each dropped or chosen file is read as it comes (never whole) by the
// package's verify, which says what `instgen verify` says of it, one file after another; a
// bar shows how much of each has been read.
import {ready} from './instgen-loader.js';

const drop = document.getElementById('v-drop');
const input = document.getElementById('v-files');
const results = document.getElementById('v-results');
let queue = Promise.resolve();

async function check(instgen, file) {
  const item = document.createElement('li');
  const bar = document.createElement('progress');
  bar.max = Math.max(file.size, 1);
  bar.value = 0;
  bar.setAttribute('aria-label', `${file.name}: read`);
  const verdict = document.createElement('span');
  verdict.className = 'verdict';
  item.append(`${file.name}: `, verdict, document.createElement('br'), bar);
  results.append(item);
  let text;
  let ok = false;
  try {
    const result = await instgen.verify(file, {onProgress: (read) => { bar.value = read; }});
    ok = result.kind === 'ok';
    text = result.message;
  } catch (e) {
    text = e.message;
  }
  verdict.textContent = text;
  verdict.classList.add(ok ? 'ok' : 'bad');
  bar.value = bar.max;
  item.dataset.done = ok ? 'ok' : 'bad';
}

function add(files) {
  for (const file of files) queue = queue.then(() => ready).then((instgen) => check(instgen, file));
}

input.addEventListener('change', () => {
  add([...input.files]);
  input.value = '';
});
drop.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  add([...event.dataTransfer.files]);
});
ready.then((instgen) => {
  const has = instgen.codecs().filter((c) => c.available).map((c) => (c.suffix ? c.suffix : 'plain'));
  const lacks = instgen.codecs().filter((c) => !c.available).map((c) => c.suffix);
  document.getElementById('v-formats').textContent = `This build reads ${has.join(', ')}`
    + (lacks.length ? ` (not ${lacks.join(', ')}: verify those with the instgen command).` : '.');
  drop.dataset.ready = 'true';
}, (e) => {
  results.append(Object.assign(document.createElement('li'), {textContent: `the instgen module did not load: ${e.message}`}));
});
