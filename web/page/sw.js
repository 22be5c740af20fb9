// Keeps the game playable offline: the page's files are cached when it is installed and served
// from the cache; the level service (the community) always goes to the network.
const VERSION = '{{VERSION}}';
const FILES = {{FILES}};
const CACHE = 'tessaly-' + VERSION;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith('tessaly-') && k !== CACHE).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()));
});

const scope = new URL(self.registration.scope);
const cached = new Set(FILES.map((f) => new URL(f, scope).pathname));
const start = new URL('./', scope).pathname;

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== scope.origin) return;
  if (url.pathname === start || url.pathname === start + 'index.html') {
    // The start page names the current build: the network's when there is one, else the cached one.
    event.respondWith(fetch(request).then((answer) => {
      if (answer.ok) caches.open(CACHE).then((cache) => cache.put(start, answer.clone()));
      return answer;
    }).catch(() => caches.match(start)));
    return;
  }
  if (cached.has(url.pathname)) {
    event.respondWith(caches.match(url.pathname).then((hit) => hit || fetch(request)));
  }
});
