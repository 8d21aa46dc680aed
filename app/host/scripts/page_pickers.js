// The engine draws the pop-ups of <select>, date, time and colour inputs and <datalist> outside the
// page, where nothing shows them. This script stops them opening and posts the rows they would
// list ({t:'pick'}); the browser shows a menu and calls __wickPicked(token, row) with the choice
// (-1 for none), which is applied here as the person's own: the value, then input and change.
// Frames of the top document's own origin show their lists through the top document's script; the
// lists of other sites' frames stay the engine's.
(() => {
  if (window.__wickPickers) return;
  let host = null;  // (rect, rows, hover, apply) => posts one opening
  if (window.top === window) {
    let open = null;  // {token, apply}
    // Tokens differ from one document to the next, so an answer meant for the last page is ignored.
    let token = Math.floor(Math.random() * 1e9);
    host = (r, rows, hover, apply) => {
      open = { token: ++token, apply };
      const m = { t: 'pick', n: token, x: r.x, y: r.y, w: r.w, h: r.h, hover, rows };
      try { window.chrome.webview.postMessage(JSON.stringify(m)); } catch (e) {}
    };
    window.__wickPicked = (n, row) => {
      if (!open || open.token !== n) return;
      const o = open;
      open = null;
      if (row >= 0) o.apply(row);
    };
    Object.defineProperty(window, '__wickPickerShow', { value: host });
  } else {
    try { host = window.top.__wickPickerShow || null; } catch (e) {}
    if (!host) return;
  }
  window.__wickPickers = true;
  const ROWS = 24;  // what one menu list holds
  const DATES = ['date', 'time', 'datetime-local', 'month', 'week'];

  // The menu's font has plain letters only.
  const plain = (s) => String(s || '').normalize('NFKD').replace(/[\u0300-\u036f]/g, '').replace(/\s+/g, ' ').trim();
  const fire = (el) => {
    el.dispatchEvent(new Event('input', { bubbles: true, composed: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
  };
  // The control's rectangle in the top viewport, through every frame around it (none when a frame
  // between is another site's).
  const placed = (el) => {
    const r = el.getBoundingClientRect();
    let x = r.left, y = r.top;
    for (let w = el.ownerDocument.defaultView; w !== w.top; w = w.parent) {
      const f = w.frameElement;
      if (!f) return null;
      const fr = f.getBoundingClientRect(), cs = getComputedStyle(f);
      x += fr.left + f.clientLeft + parseFloat(cs.paddingLeft);
      y += fr.top + f.clientTop + parseFloat(cs.paddingTop);
    }
    return { x, y, w: r.width, h: r.height };
  };
  const show = (el, rows, hover, apply) => {
    const r = placed(el);
    if (!r) return false;
    host(r, rows.map((row) => ({ l: plain(row.l).slice(0, 39) || ' ', d: !!row.d })), hover, apply);
    return true;
  };

  // <select>: its options, a window of them when there are more than a list holds.
  const popupSelect = (el) => el instanceof HTMLSelectElement && !el.multiple && el.size <= 1 && !el.disabled;
  const showSelect = (el, first) => {
    const shown = [];
    Array.from(el.options).forEach((o, i) => { if (!o.hidden) shown.push(i); });
    if (!shown.length) return false;
    const at = Math.max(0, shown.indexOf(el.selectedIndex));
    let start = 0, room = shown.length;
    if (shown.length > ROWS) {
      start = first === undefined ? Math.max(0, Math.min(at - 8, shown.length - (ROWS - 1))) : Math.max(0, first);
      room = ROWS - (start > 0 ? 1 : 0);
      if (start + room < shown.length) room--;
    }
    const rows = [], act = [];
    if (start > 0) { rows.push({ l: '... EARLIER' }); act.push(() => showSelect(el, Math.max(0, start - (ROWS - 2)))); }
    for (const i of shown.slice(start, start + room)) {
      const o = el.options[i];
      const group = o.parentElement instanceof HTMLOptGroupElement ? o.parentElement : null;
      rows.push({ l: o.label || o.text, d: o.disabled || (group && group.disabled) });
      act.push(() => {
        if (el.selectedIndex === i) return;
        el.selectedIndex = i;
        fire(el);
      });
    }
    if (start + room < shown.length) { rows.push({ l: '... LATER' }); act.push(() => showSelect(el, start + room)); }
    const hover = shown.slice(start, start + room).indexOf(el.selectedIndex);
    return show(el, rows, hover < 0 ? -1 : hover + (start > 0 ? 1 : 0), (row) => act[row] && act[row]());
  };

  // Date and time inputs: a small picker of steps from the value, which stays open while stepping.
  const pad = (n, w = 2) => String(n).padStart(w, '0');
  const now = (type) => {
    const d = new Date();
    const day = `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
    const time = `${pad(d.getHours())}:${pad(d.getMinutes())}`;
    if (type === 'date') return day;
    if (type === 'time') return time;
    if (type === 'datetime-local') return `${day}T${time}`;
    if (type === 'month') return day.slice(0, 7);
    const t = new Date(Date.UTC(d.getFullYear(), d.getMonth(), d.getDate()));
    const wd = t.getUTCDay() || 7;
    t.setUTCDate(t.getUTCDate() + 4 - wd);
    const week = Math.ceil(((t - Date.UTC(t.getUTCFullYear(), 0, 1)) / 86400000 + 1) / 7);
    return `${t.getUTCFullYear()}-W${pad(week)}`;
  };
  const STEPS = {
    date: [[1, '1 DAY'], [7, '1 WEEK'], [30, '30 DAYS'], [365, '365 DAYS']],
    time: [[1, '1 MINUTE'], [15, '15 MINUTES'], [60, '1 HOUR']],
    'datetime-local': [[1, '1 MINUTE'], [60, '1 HOUR'], [1440, '1 DAY']],
    month: [[1, '1 MONTH'], [12, '1 YEAR']],
    week: [[1, '1 WEEK'], [4, '4 WEEKS']],
  };
  const showDate = (el) => {
    const type = el.type;
    const custom = el.getAttribute('step') && el.getAttribute('step') !== 'any';
    const steps = custom ? [[1, '1 STEP'], [10, '10 STEPS']] : STEPS[type];
    const rows = [{ l: el.value ? 'KEEP ' + el.value : 'KEEP EMPTY' }, { l: type === 'date' || type === 'month' || type === 'week' ? 'TODAY' : 'NOW' }];
    const act = [() => {}, () => { el.value = now(type); fire(el); }];
    for (const [n, unit] of steps) {
      for (const dir of [1, -1]) {
        rows.push({ l: (dir > 0 ? '+' : '-') + unit });
        act.push(() => {
          const before = el.value;
          if (!el.value) el.value = now(type);
          try { dir > 0 ? el.stepUp(n) : el.stepDown(n); } catch (e) {}
          if (el.value !== before) fire(el);
          showDate(el);
        });
      }
    }
    if (!el.required) { rows.push({ l: 'CLEAR' }); act.push(() => { if (el.value) { el.value = ''; fire(el); } }); }
    return show(el, rows, 0, (row) => act[row] && act[row]());
  };

  // Colour inputs: a palette, with the value first.
  const COLOURS = [['#000000', 'BLACK'], ['#ffffff', 'WHITE'], ['#808080', 'GREY'], ['#c0c0c0', 'SILVER'],
    ['#ff0000', 'RED'], ['#800000', 'MAROON'], ['#ffa500', 'ORANGE'], ['#ffff00', 'YELLOW'], ['#008000', 'GREEN'],
    ['#00ff00', 'LIME'], ['#008080', 'TEAL'], ['#00ffff', 'CYAN'], ['#0000ff', 'BLUE'], ['#000080', 'NAVY'],
    ['#800080', 'PURPLE'], ['#ff00ff', 'MAGENTA'], ['#a52a2a', 'BROWN'], ['#ffc0cb', 'PINK']];
  const showColour = (el) => {
    const rows = [{ l: 'KEEP ' + el.value.toUpperCase() }], act = [() => {}];
    for (const [hex, name] of COLOURS) {
      rows.push({ l: hex.toUpperCase() + ' ' + name });
      act.push(() => { if (el.value !== hex) { el.value = hex; fire(el); } });
    }
    return show(el, rows, 0, (row) => act[row] && act[row]());
  };

  // <datalist> suggestions that match what is typed. The engine's own list would open while typing
  // and take the arrow keys where nothing shows it, so a focused input lends its list attribute
  // here until it loses the focus.
  const lent = new WeakMap();
  const listOf = (el) => {
    if (!(el instanceof HTMLInputElement)) return null;
    const l = lent.has(el) ? document.getElementById(lent.get(el)) : el.list;
    return l instanceof HTMLDataListElement ? l : null;
  };
  addEventListener('focusin', (e) => {
    const el = e.target;
    if (!(el instanceof HTMLInputElement) || !el.hasAttribute('list') || lent.has(el)) return;
    lent.set(el, el.getAttribute('list'));
    el.removeAttribute('list');
  }, true);
  addEventListener('focusout', (e) => {
    const el = e.target;
    if (!lent.has(el)) return;
    el.setAttribute('list', lent.get(el));
    lent.delete(el);
  }, true);
  const showList = (el) => {
    const typed = el.value.toLowerCase();
    const opts = Array.from(listOf(el).options).filter((o) => !o.disabled && o.value &&
      (o.value.toLowerCase().includes(typed) || (o.label || '').toLowerCase().includes(typed)));
    if (!opts.length) return false;
    const shown = opts.slice(0, ROWS);
    return show(el, shown.map((o) => ({ l: o.label && o.label !== o.value ? o.value + ' ' + o.label : o.value })), -1, (row) => {
      const v = shown[row].value;
      if (el.value !== v) { el.value = v; fire(el); }
    });
  };

  const kind = (el) => {
    if (popupSelect(el)) return 'select';
    if (!(el instanceof HTMLInputElement) || el.disabled || el.readOnly) return '';
    if (el.type === 'color') return 'colour';
    if (DATES.includes(el.type)) return 'date';
    return listOf(el) ? 'list' : '';
  };
  // True when the list is shown (the engine's must then stay shut).
  const showFor = (el) => {
    const k = kind(el);
    if (k === 'select') return showSelect(el);
    if (k === 'colour') return showColour(el);
    if (k === 'date') return showDate(el);
    if (k === 'list') return showList(el);
    return false;
  };
  const target = (e) => {
    let el = e.composedPath()[0];
    if (el instanceof HTMLOptionElement || el instanceof HTMLOptGroupElement) el = el.closest('select');
    return el;
  };
  // The engine's own picker button sits at the right end of date and list inputs.
  const onIndicator = (el, e) => e.clientX >= el.getBoundingClientRect().right - 24;

  // Listeners on the window run after the page's own, which may have taken the event already.
  addEventListener('mousedown', (e) => {
    if (e.button !== 0 || e.defaultPrevented) return;
    const el = target(e), k = kind(el);
    if (k === 'select' || ((k === 'date' || k === 'list') && onIndicator(el, e))) {
      el.focus();
      if (showFor(el)) e.preventDefault();
    }
  });
  addEventListener('click', (e) => {
    if (e.defaultPrevented) return;
    const el = target(e), k = kind(el);
    if (k === 'colour') {
      if (showFor(el)) e.preventDefault();
    } else if ((k === 'date' || k === 'list') && e.detail > 0 && onIndicator(el, e) && placed(el)) {
      e.preventDefault();  // shown on the press
    }
  });
  addEventListener('keydown', (e) => {
    if (e.defaultPrevented || e.ctrlKey || e.metaKey) return;
    const el = target(e), k = kind(el);
    if (!k) return;
    const alt = e.altKey && (e.key === 'ArrowDown' || e.key === 'ArrowUp');
    const opens = alt || e.key === 'F4' ||
      (k === 'select' && !e.altKey && (e.key === ' ' || e.key === 'Enter')) ||
      (k === 'list' && !e.altKey && e.key === 'ArrowDown');
    if (!opens) return;
    if (showFor(el)) e.preventDefault();
  });
  // Scripts that open the picker themselves.
  const own = (proto) => {
    const native = proto.showPicker;
    if (typeof native !== 'function') return;
    proto.showPicker = function () {
      if (!kind(this)) return native.call(this);
      if (navigator.userActivation && !navigator.userActivation.isActive)
        throw new DOMException("showPicker() requires a user gesture", 'NotAllowedError');
      showFor(this);
    };
  };
  own(HTMLSelectElement.prototype);
  own(HTMLInputElement.prototype);
})();
