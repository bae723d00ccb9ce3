// The generate page: checks the form's fields with the library's own rules, then streams the
// instance's text from the package into a download that this site's service worker (sw.js)
// answers, one chunk per pull, so that the text is never held whole.
import {ready} from './instgen-loader.js';

const $ = (id) => document.getElementById(id);
const form = $('generate-form');
const fields = {type: $('g-type'), n: $('g-n'), instance: $('g-instance'), seed: $('g-seed'), eol: $('g-eol')};
const progress = $('g-progress');
const status = $('g-status');
const start = $('g-start');
const cancel = $('g-cancel');

// A whole number as typed, or an error that says what the field needs.
function wholeNumber(text, what) {
  const t = text.trim();
  if (!/^[0-9]+$/.test(t)) throw new RangeError(`${what} must be a whole number, e.g. ${what === 'the seed' ? '42' : '3000'}`);
  return Number(t);
}

function setError(field, message) {
  const error = $(`${field.id}-error`);
  error.textContent = message;
  if (message) field.setAttribute('aria-invalid', 'true');
  else field.removeAttribute('aria-invalid');
}

// Each field is checked alone (the others at known good values) by the library, so that its
// message lands on the field it is about; nothing is drawn. Returns the arguments, or null with
// the fields marked.
function readForm(instgen) {
  const type = fields.type.value;
  const good = {n: 3000, instance: 1};
  const checks = {
    n: () => {
      const n = wholeNumber(fields.n.value, 'N');
      instgen.textSize(type, n, good.instance, {bound: true});
      return n;
    },
    instance: () => {
      const instance = wholeNumber(fields.instance.value, 'the instance');
      // Opening the text checks the instance number; cancelled at once, it draws nothing.
      instgen.text(type, good.n, instance).cancel();
      return instance;
    },
    seed: () => {
      if (fields.seed.value.trim() === '') return undefined;
      const seed = wholeNumber(fields.seed.value, 'the seed');
      instgen.textSize(type, good.n, good.instance, {seed, bound: true});
      return seed;
    },
  };
  const values = {};
  let ok = true;
  for (const [name, check] of Object.entries(checks)) {
    try {
      values[name] = check();
      setError(fields[name], '');
    } catch (e) {
      setError(fields[name], e.message);
      if (ok) fields[name].focus();
      ok = false;
    }
  }
  return ok ? {type, ...values, eol: fields.eol.value} : null;
}

async function downloadWorker() {
  if (!('serviceWorker' in navigator)) throw new Error('this browser runs no service worker here: serve the site over HTTP(S) or from localhost');
  const registration = await navigator.serviceWorker.register('sw.js');
  await navigator.serviceWorker.ready;
  return registration.active;
}

let running = null;

async function generate(instgen, args) {
  const {type, n, instance, seed, eol} = args;
  const options = seed === undefined ? {eol} : {seed, eol};
  const name = instgen.fileName(type, n, instance, options);
  const total = instgen.textSize(type, n, instance, {...options, bound: true});
  const worker = await downloadWorker();
  const reader = instgen.text(type, n, instance, options).getReader();
  const channel = new MessageChannel();
  const id = crypto.randomUUID();
  let written = 0;
  progress.max = total;
  progress.value = 0;
  status.textContent = `${name}: writing`;
  start.disabled = true;
  cancel.disabled = false;
  const frame = document.createElement('iframe');
  frame.hidden = true;
  // The worker is stopped when idle; a message now and then keeps it while the file goes out.
  const keepAlive = setInterval(() => worker.postMessage({type: 'ping'}), 10000);
  const finish = (text) => {
    clearInterval(keepAlive);
    status.textContent = text;
    start.disabled = false;
    cancel.disabled = true;
    running = null;
    setTimeout(() => frame.remove(), 60000);
  };
  running = {
    cancel: () => {
      reader.cancel();
      channel.port1.postMessage({type: 'error', message: 'cancelled'});
      finish(`${name}: cancelled`);
    },
  };
  channel.port1.onmessage = async (event) => {
    const message = event.data;
    if (message.type === 'registered') {
      frame.src = `download/${id}/${encodeURIComponent(name)}`;
      document.body.appendChild(frame);
    } else if (message.type === 'pull') {
      try {
        const {value, done} = await reader.read();
        if (done) {
          channel.port1.postMessage({type: 'end'});
          progress.value = progress.max = written;
          finish(`${name}: saved, ${written} bytes`);
          return;
        }
        // A chunk may be a view into a larger buffer (the module's memory): only a buffer of
        // its own is handed over.
        const own = value.byteOffset === 0 && value.byteLength === value.buffer.byteLength ? value : value.slice();
        written += own.byteLength;
        progress.value = Math.min(written, total);
        channel.port1.postMessage({type: 'chunk', chunk: own}, [own.buffer]);
      } catch (e) {
        channel.port1.postMessage({type: 'error', message: e.message});
        finish(`${name}: ${e.message}`);
      }
    } else if (message.type === 'cancel') {
      reader.cancel();
      finish(`${name}: the download was cancelled`);
    }
  };
  worker.postMessage({type: 'download', id, name, port: channel.port2}, [channel.port2]);
}

cancel.addEventListener('click', () => running?.cancel());

ready.then((instgen) => {
  for (const tag of instgen.types()) fields.type.add(new Option(`type ${tag}`, tag));
  for (const field of [fields.n, fields.instance, fields.seed]) field.addEventListener('input', () => setError(field, ''));
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    if (running) return;
    const args = readForm(instgen);
    if (!args) return;
    generate(instgen, args).catch((e) => {
      status.textContent = e.message;
      start.disabled = false;
      cancel.disabled = true;
      running = null;
    });
  });
  form.dataset.ready = 'true';
}, (e) => {
  status.textContent = `the instgen module did not load: ${e.message}`;
});
