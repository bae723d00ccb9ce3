// Answers the generate page's downloads (download/ID/NAME) with a stream that the page feeds:
// each pull asks the page, over the message port it registered for ID, for its next chunk, so
// that the file is saved as it is made and never held whole.
const downloads = new Map();

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('message', (event) => {
  const message = event.data;
  if (message?.type !== 'download') return;
  downloads.set(message.id, message);
  message.port.postMessage({type: 'registered'});
});

function feed(port) {
  let waiting = null;
  port.onmessage = (event) => {
    const resolve = waiting;
    waiting = null;
    resolve?.(event.data);
  };
  return new ReadableStream({
    pull(controller) {
      return new Promise((resolve) => {
        waiting = resolve;
        port.postMessage({type: 'pull'});
      }).then((message) => {
        if (message.type === 'chunk') controller.enqueue(message.chunk);
        else if (message.type === 'end') controller.close();
        else controller.error(new Error(message.message));
      });
    },
    cancel() {
      port.postMessage({type: 'cancel'});
    },
  }, {highWaterMark: 0});
}

self.addEventListener('fetch', (event) => {
  const match = new URL(event.request.url).pathname.match(/\/download\/([^/]+)\/[^/]+$/);
  const download = match && downloads.get(match[1]);
  if (!download) return;
  downloads.delete(match[1]);
  const name = download.name.replace(/["\\]/g, '_');
  event.respondWith(new Response(feed(download.port), {
    headers: {
      'Content-Type': 'application/octet-stream',
      'Content-Disposition': `attachment; filename="${name}"`,
      'X-Content-Type-Options': 'nosniff',
    },
  }));
});
