// Offline play: the service worker keeps the site once the page has been opened. Where the
// browser has none (or a page not from a server), the page plays on as it is. It is registered
// once the page has loaded, or at once where it already has (WebKit may have loaded the page
// before its modules run).
if ('serviceWorker' in navigator && window.isSecureContext) {
  const register = () => {
    navigator.serviceWorker.register('service-worker.js').catch((e) => {
      console.warn('quazzles: the page will not play offline (' + e.message + ')');
    });
  };
  if (document.readyState === 'complete') register();
  else window.addEventListener('load', register);
}
