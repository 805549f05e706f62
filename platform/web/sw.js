// The page's service worker: it keeps the files a visit loads, so that the
// next visit runs with the network off. The build writes FILES, each file the
// page loads with its SHA-256 (platform/web/pack.py); a new build is a new
// worker and a cache of its own, filled from what the browser already holds
// wherever the bytes are the same, so a visit downloads each byte once.
"use strict";
const FILES = @FILES@;
const PAGE = "skerry.html";

// One cache per build: its name follows from every file's hash.
const CACHE = "skerry-" + Object.keys(FILES).sort().reduce((h, name) => {
  for (const c of name + FILES[name]) h = Math.imul(h ^ c.charCodeAt(0), 16777619) >>> 0;
  return h;
}, 2166136261).toString(16);

async function sha256(response) {
  const digest = await crypto.subtle.digest("SHA-256", await response.clone().arrayBuffer());
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("");
}

// The file as this build has it: from the browser's HTTP cache when that
// holds these bytes (the visit that registered the worker just loaded them),
// else from the server.
async function fetchExactly(name) {
  for (const cache of ["force-cache", "reload"]) {
    const response = await fetch(name, { cache });
    if (response.ok && (await sha256(response)) === FILES[name]) return response;
  }
  throw new Error(name + " on the server is not the one this build lists");
}

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    for (const name of Object.keys(FILES)) await cache.put(name, await fetchExactly(name));
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith("skerry-") && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

// The page's own files come from the cache, whatever the address's query (a
// shared link's); anything else goes to the network as it would without us.
self.addEventListener("fetch", (event) => {
  const url = new URL(event.request.url);
  const scope = new URL(self.registration.scope);
  if (event.request.method !== "GET" || url.origin !== scope.origin ||
      !url.pathname.startsWith(scope.pathname))
    return;
  const name = url.pathname.substring(scope.pathname.length) || PAGE;
  if (!(name in FILES)) return;
  event.respondWith((async () => {
    const cached = await caches.open(CACHE).then((cache) => cache.match(name));
    return cached || fetch(event.request);
  })());
});
