// Find in page, run in the host's isolated world: (text, step) -> [count, current (1-based)].
// The visible text nodes are joined, so a match may cross inline elements; matches are painted
// with highlights (the document is not changed) and the current one is scrolled into view.
// step 0 starts from the first match, +1 / -1 move on from the current one, wrapping around.
(text, step) => {
  const MAX = 1000;
  const s = globalThis.__wickFind || (globalThis.__wickFind = { text: '', index: -1, sheet: null });
  const reg = typeof CSS !== 'undefined' && CSS.highlights ? CSS.highlights : null;
  if (reg) {
    reg.delete('wick-find');
    reg.delete('wick-find-current');
  }
  if (!text) {
    s.text = '';
    s.index = -1;
    return [0, 0];
  }
  const skip = { SCRIPT: 1, STYLE: 1, NOSCRIPT: 1, TEMPLATE: 1, TITLE: 1, HEAD: 1 };
  const shown = new Map();
  const visible = (el) => {
    if (!el || skip[el.tagName]) return false;
    let v = shown.get(el);
    if (v === undefined) {
      v = el.checkVisibility ? el.checkVisibility({ visibilityProperty: true }) : el.getClientRects().length > 0;
      shown.set(el, v);
    }
    return v;
  };
  const nodes = [], starts = [];
  let joined = '';
  const root = document.body || document.documentElement;
  if (root) {
    const walk = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let n = walk.nextNode(); n; n = walk.nextNode()) {
      if (!n.data || !visible(n.parentElement)) continue;
      const low = n.data.toLowerCase();
      nodes.push(n);
      starts.push(joined.length);
      joined += low.length === n.data.length ? low : n.data;
    }
  }
  const needle = text.toLowerCase();
  const at = (pos) => {
    let lo = 0, hi = starts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (starts[mid] <= pos) lo = mid; else hi = mid - 1;
    }
    return lo;
  };
  const ranges = [];
  for (let i = joined.indexOf(needle); i >= 0 && ranges.length < MAX; i = joined.indexOf(needle, i + needle.length)) {
    const a = at(i), b = at(i + needle.length - 1);
    const r = document.createRange();
    r.setStart(nodes[a], i - starts[a]);
    r.setEnd(nodes[b], i + needle.length - starts[b]);
    ranges.push(r);
  }
  const n = ranges.length;
  if (!n) {
    s.text = text;
    s.index = -1;
    return [0, 0];
  }
  if (step === 0 || text !== s.text || s.index < 0) s.index = step < 0 ? n - 1 : 0;
  else s.index = (s.index + step + n) % n;
  if (s.index >= n) s.index = n - 1;
  s.text = text;
  if (reg && typeof Highlight === 'function') {
    if (!s.sheet) {
      s.sheet = new CSSStyleSheet();
      s.sheet.replaceSync('::highlight(wick-find){background-color:#f5d547;color:#111}' +
                          '::highlight(wick-find-current){background-color:#ff8a1f;color:#111}');
    }
    if (!document.adoptedStyleSheets.includes(s.sheet)) document.adoptedStyleSheets = [...document.adoptedStyleSheets, s.sheet];
    reg.set('wick-find', new Highlight(...ranges));
    const cur = new Highlight(ranges[s.index]);
    cur.priority = 1;
    reg.set('wick-find-current', cur);
  }
  const box = ranges[s.index].getBoundingClientRect();
  if (box.top < 0 || box.bottom > innerHeight || box.left < 0 || box.right > innerWidth) {
    const el = ranges[s.index].startContainer.parentElement;
    if (el) el.scrollIntoView({ block: 'center', inline: 'nearest' });
  }
  return [n, s.index + 1];
}
