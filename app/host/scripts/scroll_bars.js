// Thin scroll bars: a 10px track whose thumb is a 2px line along the far edge, 6px under the pointer.
(() => {
  const ID = 'wick-scroll';
  const CSS =
    '*{scrollbar-color:auto!important;scrollbar-width:auto!important}' +
    '::-webkit-scrollbar{width:10px!important;height:10px!important;background:transparent!important}' +
    '::-webkit-scrollbar-track,::-webkit-scrollbar-track-piece{background:transparent!important;border:0!important;box-shadow:none!important}' +
    '::-webkit-scrollbar-track:hover{background:rgba(190,193,198,.10)!important}' +
    '::-webkit-scrollbar-thumb{background:rgba(190,193,198,.55)!important;background-clip:content-box!important;border-radius:0!important;' +
      'border:0 solid transparent!important;border-left-width:6px!important;border-right-width:2px!important;box-shadow:none!important;min-height:24px}' +
    '::-webkit-scrollbar-thumb:horizontal{border-left-width:0!important;border-right-width:0!important;border-top-width:6px!important;' +
      'border-bottom-width:2px!important;min-width:24px}' +
    '::-webkit-scrollbar-thumb:hover{background-color:rgba(226,229,233,.9)!important;border-left-width:2px!important}' +
    '::-webkit-scrollbar-thumb:horizontal:hover{border-left-width:0!important;border-top-width:2px!important}' +
    '::-webkit-scrollbar-thumb:active{background-color:rgb(246,247,249)!important;border-left-width:2px!important}' +
    '::-webkit-scrollbar-thumb:horizontal:active{border-left-width:0!important;border-top-width:2px!important}' +
    '::-webkit-scrollbar-button{display:none!important;width:0!important;height:0!important}' +
    '::-webkit-scrollbar-corner{background:transparent!important}';
  if (document.getElementById(ID)) return;
  const style = document.createElement('style');
  style.id = ID;
  style.textContent = CSS;
  const place = () => {
    const parent = document.head || document.documentElement;
    if (parent && style.parentNode !== parent) parent.appendChild(style);
    return !!parent;
  };
  if (!place()) {
    const mo = new MutationObserver(() => { if (document.documentElement) { mo.disconnect(); place(); } });
    mo.observe(document, { childList: true });
  }
  document.addEventListener('DOMContentLoaded', place, { once: true });
})();
