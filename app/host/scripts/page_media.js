// Media the user starts on a page (audible, http or https) is paused and handed to the media window,
// while the host hands media over (window.__wickMediaHandOver); otherwise the page plays it.
(() => {
  if (window.__wickMedia) return;
  window.__wickMedia = true;
  let last = null;
  document.addEventListener('play', (e) => {
    if (!window.__wickMediaHandOver) return;
    const el = e.target;
    if (!(el instanceof HTMLMediaElement)) return;
    if (el.dataset.wickPage) return;
    if (el.muted || !(el.volume > 0)) return;
    const src = el.currentSrc || el.src || '';
    if (!/^https?:/i.test(src)) return;
    const ua = navigator.userActivation;
    if (ua && !ua.hasBeenActive) return;
    try { el.pause(); } catch (err) {}
    last = el;
    try { window.chrome.webview.postMessage(JSON.stringify({ t: 'media', url: src })); } catch (err) {}
  }, true);
  // The host calls this when the media window does not take the media: the page plays it itself.
  window.__wickMediaBack = () => {
    const el = last;
    if (!el) return;
    el.dataset.wickPage = '1';
    try {
      const p = el.play();
      if (p && p.catch) p.catch(() => {});
    } catch (err) {}
  };
})();
