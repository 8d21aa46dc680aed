// The page's way to the host: window.chrome.webview.postMessage(text) over the host's Runtime binding.
// Only strings go through; the host takes them from the top-level frame alone.
(() => {
  const bind = window.__wickHostPost;
  if (typeof bind !== 'function') return;
  const chrome = window.chrome || (window.chrome = {});
  if (chrome.webview && chrome.webview.__wickBridge) return;
  const post = (m) => { if (typeof m === 'string') { try { bind(m); } catch (e) {} } };
  const webview = Object.freeze({ postMessage: post, __wickBridge: true });
  try {
    Object.defineProperty(chrome, 'webview', { value: webview, writable: false, configurable: false, enumerable: true });
  } catch (e) {
    chrome.webview = webview;
  }
  // The engine has no event for a page entering or leaving fullscreen; the top document reports it.
  if (window.top === window) {
    document.addEventListener('fullscreenchange', () => {
      post(JSON.stringify({ t: 'fullscreen', on: !!document.fullscreenElement }));
    }, true);
  }
})();
