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
})();
