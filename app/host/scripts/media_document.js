// An audio or video document (a media address opened directly) is stopped and handed to the media window,
// while the host hands media over (window.__wickMediaHandOver); otherwise it plays in the page.
(() => {
  if (window.top !== window || window.__wickMediaDoc) return;
  window.__wickMediaDoc = true;
  let done = false;
  const stop = () => {
    for (const el of document.querySelectorAll('video,audio')) {
      try {
        el.dataset.wickPage = '1';
        el.pause();
        el.removeAttribute('src');
        for (const s of el.querySelectorAll('source')) s.remove();
        el.load();
      } catch (e) {}
    }
  };
  const check = () => {
    if (done || !window.__wickMediaHandOver) return;
    const type = String(document.contentType || '').toLowerCase();
    if (!type.startsWith('audio/') && !type.startsWith('video/')) return;
    done = true;
    stop();
    setTimeout(stop, 50);
    setTimeout(stop, 400);
    try { window.chrome.webview.postMessage(JSON.stringify({ t: 'medianav', url: location.href })); } catch (e) {}
  };
  check();
  document.addEventListener('readystatechange', check);
  document.addEventListener('DOMContentLoaded', check);
})();
