// The page's pointer: hidden while the kit draws its own, and reported as a cursor code
// (0 default, 1 pointer, 2 text, 3 move, 4 ew, 5 ns, 6 nwse, 7 nesw resize, 8 not allowed).
(() => {
  if (window.__wickCur) return;
  window.__wickCur = true;
  const CODES = new Map(Object.entries({
    'pointer': 1, 'text': 2, 'vertical-text': 2,
    'move': 3, 'grab': 3, 'grabbing': 3, 'all-scroll': 3,
    'ew-resize': 4, 'col-resize': 4, 'e-resize': 4, 'w-resize': 4,
    'ns-resize': 5, 'row-resize': 5, 'n-resize': 5, 's-resize': 5,
    'nwse-resize': 6, 'nw-resize': 6, 'se-resize': 6,
    'nesw-resize': 7, 'ne-resize': 7, 'sw-resize': 7,
    'not-allowed': 8, 'no-drop': 8,
  }));
  const CLICKABLE = 'a[href],button,summary,select,label[for],[role=button],[role=link],[role=tab],[role=menuitem],' +
    'input[type=button],input[type=submit],input[type=checkbox],input[type=radio],input[type=range],input[type=file]';
  const TEXTUAL = 'textarea,input:not([type]),input[type=text],input[type=search],input[type=email],input[type=url],' +
    'input[type=password],input[type=number],input[type=tel]';
  const EDITABLE = '[contenteditable=""],[contenteditable="true" i]';
  let style = null, lastEl = null, lastCode = -1, off = false;

  const place = () => {
    if (!style) {
      style = document.createElement('style');
      style.id = 'wick-cursor';
      style.textContent = '*,*::before,*::after{cursor:none!important}';
    }
    if (!style.isConnected) {
      const parent = document.head || document.documentElement;
      if (!parent) return false;
      parent.appendChild(style);
    }
    style.disabled = off;
    return true;
  };

  const post = (code) => {
    try { window.chrome.webview.postMessage(JSON.stringify({ t: 'cur', k: String(code) })); } catch (e) {}
  };

  const read = (el) => {
    if (!el || el.nodeType !== 1) return 0;
    let cursor = '', select = '';
    const was = style ? style.disabled : true;
    try {
      if (style) style.disabled = true;
      const cs = getComputedStyle(el);
      cursor = cs.cursor || '';
      select = cs.userSelect || cs.webkitUserSelect || '';
    } catch (e) {
    } finally {
      if (style) style.disabled = was;
    }
    const item = cursor.split(',').pop().trim();
    if (item === '') return 0;
    if (CODES.has(item)) return CODES.get(item);
    try {
      if (el.closest(CLICKABLE)) return 1;
      if (el.closest(TEXTUAL) || el.closest(EDITABLE)) return 2;
      for (const n of el.childNodes) {
        if (n.nodeType === 3 && n.nodeValue.trim() !== '') return select === 'none' ? 0 : 2;
      }
    } catch (e) {}
    return 0;
  };

  const set = (on) => {
    off = !on;
    place();
    for (let i = 0; i < window.frames.length; i++) {
      try { window.frames[i].postMessage({ __wickCur: on }, '*'); } catch (e) {}
    }
  };
  window.__wickCurSet = set;

  window.addEventListener('message', (e) => {
    if (window.parent === window || e.source !== window.parent) return;
    const d = e.data;
    if (!d || typeof d !== 'object' || typeof d.__wickCur !== 'boolean') return;
    set(d.__wickCur);
  });

  const look = (e) => {
    if (off) return;
    place();
    const t = e.target;
    if (t === lastEl) return;
    lastEl = t;
    const code = read(t);
    if (code !== lastCode) {
      lastCode = code;
      post(code);
    }
  };
  document.addEventListener('mousemove', look, true);
  document.addEventListener('mouseover', (e) => { lastEl = null; look(e); }, true);

  if (!place()) {
    const mo = new MutationObserver(() => { if (document.documentElement) { mo.disconnect(); place(); } });
    mo.observe(document, { childList: true });
  }
  document.addEventListener('DOMContentLoaded', () => { if (!style || !style.isConnected) place(); });
})();
