// A link opened in a new window (middle button, Ctrl or Shift with the left) opens in this page:
// the browser has one page a window, and the engine would open it where nothing shows it.
(() => {
  if (window.__wickLinks) return;
  window.__wickLinks = true;
  const linkOf = (e) => {
    for (const n of e.composedPath()) {
      if ((n instanceof HTMLAnchorElement || n instanceof HTMLAreaElement) && n.href) return n;
    }
    return null;
  };
  const open = (e, wanted) => {
    if (!wanted || e.defaultPrevented) return;
    const a = linkOf(e);
    if (!a || a.hasAttribute('download')) return;
    e.preventDefault();
    const href = a.href;
    // The page's own rules apply: a script address runs as it would on a plain click.
    if (/^javascript:/i.test(href)) return;
    // A new window opens in the page itself, as a frame's pop-up would; a frame that may not
    // lead the page opens it in place.
    try {
      window.top.location.href = href;
    } catch (err) {
      location.href = href;
    }
  };
  // Listeners on the window run after the page's own on the link, which may take the click first.
  addEventListener('auxclick', (e) => open(e, e.button === 1));
  addEventListener('click', (e) => open(e, e.button === 0 && (e.ctrlKey || e.shiftKey || e.metaKey)));
})();
