// The page's service worker: it keeps the files a visit loads, so that the
// next visit runs with the network off. The build writes BUILD, its id, and
// FILES, each file the page loads with its SHA-256 (platform/web/pack.py); a
// new build is a new worker and a cache of its own, filled from what the
// browser already holds wherever the bytes are the same, so a visit
// downloads each byte once.
"use strict";
const BUILD = "@BUILD_ID@";
const FILES = @FILES@;
const PAGE = "index.html";

// Copies of the page in other folders of the same origin have workers and
// caches of their own: a cache is named by its worker's scope and build, and
// a worker removes only its own scope's.
const OURS = "skerry " + self.registration.scope + " ";
const CACHE = OURS + BUILD;

async function sha256(response) {
  const digest = await crypto.subtle.digest("SHA-256", await response.clone().arrayBuffer());
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("");
}

// The file as this build has it: from the browser's HTTP cache when that
// holds these bytes (the visit that registered the worker just loaded them),
// else from the server. A .gz a host sent with Content-Encoding arrives
// inflated, which FILES lists too.
async function fetchExactly(name) {
  for (const cache of ["force-cache", "reload"]) {
    const response = await fetch(name, { cache });
    if (response.ok && FILES[name].includes(await sha256(response))) return response;
  }
  throw new Error(name + " on the server is not the one this build lists");
}

// A cache of this scope: named so, or one of the first workers', named by a
// hash alone, which holds this scope's page.
async function ours(name) {
  if (name.startsWith(OURS)) return true;
  if (!name.startsWith("skerry-")) return false;
  const cache = await caches.open(name);
  return !!(await cache.match(new URL("skerry.html", self.registration.scope).href));
}

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    for (const name of Object.keys(FILES)) await cache.put(name, await fetchExactly(name));
    await self.skipWaiting();
  })());
});

// Once active, the pages of this scope hear which build the worker keeps: a
// page of another build offers to reload into it.
self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name !== CACHE && await ours(name)) await caches.delete(name);
    await self.clients.claim();
    for (const client of await self.clients.matchAll({ type: "window" }))
      client.postMessage({ build: BUILD });
  })());
});

self.addEventListener("message", (event) => {
  if (event.data === "build" && event.source) event.source.postMessage({ build: BUILD });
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
