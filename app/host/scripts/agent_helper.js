// An agent's view of the page: visible interactive elements, pointing at one, filling one, the text and
// the page's facts. Results are plain objects; element references live until the next els().
(() => {
  if (window.top !== window || window.__wickAgent) return;
  const INTERACTIVE = 'a[href],button,input,textarea,select,summary,[role=button],[role=link],[role=tab],[role=menuitem],' +
    '[contenteditable=true],[onclick]';
  const BY_TEXT = 'a,button,[role=button],[role=link],[role=tab],input,summary,label';
  const MAX_ELEMENTS = 300;
  let refs = [];

  const visible = (el) => {
    const r = el.getBoundingClientRect();
    if (!(r.width > 0 && r.height > 0)) return false;
    try { if (getComputedStyle(el).visibility === 'hidden') return false; } catch (e) {}
    return true;
  };
  const squeeze = (v, max) => String(v == null ? '' : v).trim().replace(/\s+/g, ' ').slice(0, max);
  const label = (el) => {
    const tries = [el.innerText, el.value, el.getAttribute('placeholder'), el.getAttribute('aria-label'), el.getAttribute('title')];
    for (const v of tries) {
      const t = squeeze(v, 80);
      if (t) return t;
    }
    return '';
  };
  const hrefOf = (el) => {
    const h = typeof el.href === 'string' ? el.href : (el.getAttribute('href') || '');
    return h.slice(0, 200);
  };

  const find = (a) => {
    if (!a || typeof a !== 'object') return null;
    if (a.ref != null) {
      const el = refs[Number(a.ref)];
      return el && el.isConnected ? el : null;
    }
    if (a.sel) {
      try { return document.querySelector(String(a.sel)); } catch (e) { return null; }
    }
    if (a.text) {
      const want = String(a.text).toLowerCase();
      for (const el of document.querySelectorAll(BY_TEXT)) {
        if (!visible(el)) continue;
        for (const v of [el.innerText, el.value, el.getAttribute('aria-label')]) {
          if (v != null && String(v).trim().toLowerCase().includes(want)) return el;
        }
      }
    }
    return null;
  };

  const agent = {
    els() {
      refs = [];
      const out = [];
      const vh = window.innerHeight;
      for (const el of document.querySelectorAll(INTERACTIVE)) {
        if (out.length >= MAX_ELEMENTS) break;
        if (!visible(el)) continue;
        const r = el.getBoundingClientRect();
        out.push({
          ref: refs.length,
          tag: el.tagName.toLowerCase(),
          type: typeof el.type === 'string' ? el.type : (el.getAttribute('type') || ''),
          text: label(el),
          href: hrefOf(el),
          x: Math.round(r.left + r.width / 2),
          y: Math.round(r.top + r.height / 2),
          on: r.bottom > 0 && r.top < vh,
        });
        refs.push(el);
      }
      return out;
    },
    at(a) {
      const el = find(a);
      if (!el) return { ok: false };
      try { el.scrollIntoView({ behavior: 'instant', block: 'center', inline: 'center' }); } catch (e) {}
      const r = el.getBoundingClientRect();
      const x = r.left + r.width / 2, y = r.top + r.height / 2;
      if (x < 0 || y < 0 || x >= window.innerWidth || y >= window.innerHeight) return { ok: false, off_screen: true };
      return { ok: true, x: Math.round(x), y: Math.round(y) };
    },
    fill(a) {
      const el = find(a);
      if (!el) return { ok: false };
      const value = a.value == null ? '' : String(a.value);
      try { el.focus(); } catch (e) {}
      if (el.isContentEditable) {
        el.textContent = value;
      } else {
        const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype
          : el instanceof HTMLSelectElement ? HTMLSelectElement.prototype
          : el instanceof HTMLInputElement ? HTMLInputElement.prototype : null;
        const desc = proto && Object.getOwnPropertyDescriptor(proto, 'value');
        if (desc && desc.set) desc.set.call(el, value);
        else el.value = value;
      }
      el.dispatchEvent(new Event('input', { bubbles: true }));
      el.dispatchEvent(new Event('change', { bubbles: true }));
      return { ok: true };
    },
    text() {
      return document.body ? document.body.innerText : '';
    },
    info() {
      const de = document.documentElement;
      return {
        url: location.href, title: document.title, w: window.innerWidth, h: window.innerHeight,
        scroll_x: Math.round(window.scrollX), scroll_y: Math.round(window.scrollY),
        height: de ? de.scrollHeight : 0, ready: document.readyState,
      };
    },
  };
  // Fixed in place, so a page cannot swap the helper for its own after it is defined.
  Object.defineProperty(window, '__wickAgent', { value: Object.freeze(agent), writable: false, configurable: false });
})();
