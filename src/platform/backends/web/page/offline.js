// Offline play: the service worker keeps the site once the page has been opened. Where the
// browser has none (or a page not from a server), the page plays on as it is.
if ('serviceWorker' in navigator && window.isSecureContext) {
  window.addEventListener('load', () => {
    navigator.serviceWorker.register('service-worker.js').catch((e) => {
      console.warn('quazzles: the page will not play offline (' + e.message + ')');
    });
  });
}
