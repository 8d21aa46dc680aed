// The page's part of the context menu and the clipboard: what lies under a right-click, and the
// text a copy or cut puts on the clipboard, reported to the host (which shows its own menu and
// keeps the desktop clipboard). Top frame only: the host takes messages from it alone.
// The host puts a fresh key in place of KEY below; the page never sees this source, and the
// functions used to send are taken before any page script runs, so the page cannot forge a report.
(() => {
  if (window.__wickCtx || window.top !== window) return;
  window.__wickCtx = true;
  const KEY = '@@KEY@@';
  const bridge = window.chrome && window.chrome.webview;
  const send = bridge && bridge.postMessage, stringify = JSON.stringify, later = setTimeout;
  const post = (o) => { o.k = KEY; try { send(stringify(o)); } catch (e) {} };
  const TEXTUAL = /^(text|search|url|tel|password|email|number)$/;
  const isField = (n) => n.tagName === 'TEXTAREA' || (n.tagName === 'INPUT' && TEXTUAL.test(n.type));
  const focused = () => {
    let a = document.activeElement;
    while (a && a.shadowRoot && a.shadowRoot.activeElement) a = a.shadowRoot.activeElement;
    return a;
  };
  // The selected text: inside a focused field its own selection (a password's stays hidden).
  const selected = () => {
    const a = focused();
    if (a && isField(a) && typeof a.selectionStart === 'number') {
      return a.type === 'password' ? '' : a.value.substring(a.selectionStart, a.selectionEnd);
    }
    return String(window.getSelection() || '');
  };
  const clip = (ev) => {
    // A page that fills the clipboard itself has the last word.
    const text = ev.defaultPrevented && ev.clipboardData ? ev.clipboardData.getData('text/plain') : selected();
    if (text) post({ t: 'clip', text });
  };
  addEventListener('copy', clip);
  addEventListener('cut', clip);
  // Copy buttons that write the clipboard themselves reach the desktop's clipboard too (on a
  // user's action, as a browser allows).
  const cb = navigator.clipboard;
  if (cb && typeof cb.writeText === 'function') {
    const own = cb.writeText.bind(cb);
    const active = () => !navigator.userActivation || navigator.userActivation.isActive;
    cb.writeText = (text) => {
      if (!active()) return own(text);
      post({ t: 'clip', text: String(text) });
      return Promise.resolve();
    };
  }
  addEventListener('contextmenu', (ev) => {
    let link = '', img = '', edit = false;
    for (const n of (ev.composedPath ? ev.composedPath() : [ev.target])) {
      if (!(n instanceof Element)) continue;
      if (!link && (n.tagName === 'A' || n.tagName === 'AREA') && n.href) link = String(n.href);
      if (!img && n.tagName === 'IMG' && (n.currentSrc || n.src)) img = String(n.currentSrc || n.src);
      if (!edit && (n.isContentEditable || isField(n))) edit = !n.disabled && !n.readOnly;
    }
    const sel = selected() !== '';
    // After every listener ran: a page that shows its own menu (prevented) keeps it.
    const x = ev.clientX, y = ev.clientY;
    later(() => post({ t: 'ctx', link, img, sel, edit, x, y, own: ev.defaultPrevented }), 0);
  });
})();
