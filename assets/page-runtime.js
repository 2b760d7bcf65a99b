// Page runtime: applies each render of the app to the DOM with morphdom (which keeps focus, caret,
// input values and running animations) and reports the events the app listens to.
//
// Elements carry data-on-<type>="<id>" for the events they handle; one delegated listener per
// type finds the nearest such element and posts {id, type, value, checked} to the host. The host
// is either a WebKit view (script message handler "korvane") or the loopback browser host (POST
// with the page's token, updates as server-sent events). Updates arrive through
// window.korvane.apply(body).
(function () {
  'use strict';

  var ROOT_ID = 'korvane-root';
  var EVENT_TYPES = ['click', 'input', 'change', 'submit', 'mousedown'];

  function root() {
    return document.getElementById(ROOT_ID);
  }

  // --- applying renders
  function apply(body) {
    var el = root();
    if (!el || typeof body !== 'string') return;
    var next = document.createElement('div');
    next.id = ROOT_ID;
    next.innerHTML = body;
    var seen = seenBy(next);
    lastSeen = seen;
    var focus = rememberFocus();
    window.morphdom(el, next, {
      childrenOnly: true,
      getNodeKey: nodeKey,
      onBeforeElUpdated: function (fromEl, toEl) {
        if (fromEl.isEqualNode(toEl)) return false;
        if (isField(fromEl)) keepUserEdit(fromEl, toEl, seen);
        return true;
      },
      onNodeAdded: function (node) {
        if (isField(node)) node.__korvaneRendered = renderedValue(node);
        return node;
      }
    });
    restoreFocus(focus);
    focusAfterNavigation();
    checkScrollHeights();
  }

  // --- what the user typed is never undone by a render. A render is built from the events the
  // app had handled when it was made; it may reach the page after the user typed more, or after
  // focus left the field. A field the user changed since that render was made keeps what the
  // page holds (value, caret, checked); a field the app set to something new since its last
  // render takes the app's value. A field marked data-keep-value (the password) is never
  // rendered with its value, so it always keeps what the page holds.
  function isField(el) {
    return el.nodeType === 1 && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA');
  }
  function isCheckable(el) {
    return el.tagName === 'INPUT' && (el.type === 'checkbox' || el.type === 'radio');
  }
  // What a render gave the field: its markup, not what the user has done to it since.
  function renderedValue(el) {
    if (isCheckable(el)) return el.hasAttribute('checked');
    if (el.tagName === 'TEXTAREA') return el.defaultValue;
    var v = el.getAttribute('value');
    return v == null ? '' : v;
  }
  function keepUserEdit(fromEl, toEl, seen) {
    var before = fromEl.__korvaneRendered;
    if (before === undefined) before = renderedValue(fromEl);
    var after = renderedValue(toEl);
    fromEl.__korvaneRendered = after;
    var editedSinceRender = (fromEl.__korvaneEdit || 0) > seen;
    var appChanged = after !== before;
    if (!fromEl.hasAttribute('data-keep-value') && appChanged && !editedSinceRender) return;
    if (isCheckable(fromEl)) {
      // morphdom copies the property and the attribute from toEl: give it what the page holds.
      toEl.checked = fromEl.checked;
      if (fromEl.checked) toEl.setAttribute('checked', ''); else toEl.removeAttribute('checked');
    } else {
      toEl.value = fromEl.value;
    }
  }

  // This page's own events are numbered in the order they happen; each render says the last
  // number the app had handled when it was made ("<page>:<number>"). The page name tells this
  // page's numbers from those of a page that the same app served before (a reload, a web view
  // made again).
  var PAGE_ID = (function () {
    var a = new Uint32Array(2);
    window.crypto.getRandomValues(a);
    return a[0].toString(36) + a[1].toString(36);
  })();
  var eventSeq = 0;
  var lastSeen = 0;  // what the render on screen had handled
  function seenBy(rendered) {
    var stamp = rendered.firstElementChild;
    if (!stamp || stamp.tagName !== 'TEMPLATE') return 0;
    var m = /^([a-z0-9]+):([0-9]+)$/.exec(stamp.getAttribute('data-seen') || '');
    return m && m[1] === PAGE_ID ? parseInt(m[2], 10) : 0;
  }

  // Elements are matched across renders by id, else by the key the app gave them (data-key), so
  // a row that stays keeps its element (and focus) when rows before it come or go.
  function nodeKey(node) {
    if (node.nodeType !== 1) return undefined;
    return node.id || node.getAttribute('data-key') || undefined;
  }

  // --- keyboard focus across renders: when the focused element goes away with a render (a
  // row's button that the action removed, a deleted row), focus moves to what was around it
  // instead of falling back to the document, where the next Tab would start over.
  var FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]), ' +
      'select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

  // The keyed elements around the focused one, innermost first (a row's button, the row).
  function rememberFocus() {
    var active = document.activeElement;
    var r = root();
    if (!active || !r || active === document.body || !r.contains(active)) return null;
    var keyed = [];
    for (var el = active.closest('[data-key]'); el && r.contains(el);
         el = el.parentElement && el.parentElement.closest('[data-key]')) {
      keyed.push({ el: el, next: el.nextElementSibling, previous: el.previousElementSibling });
    }
    var selection = null;
    try {
      if (typeof active.selectionStart === 'number') {
        selection = [active.selectionStart, active.selectionEnd, active.selectionDirection];
      }
    } catch (e) {}  // inputs without a caret (checkboxes, ...) throw instead of answering null
    return { active: active, keyed: keyed, selection: selection };
  }

  function focusWithin(el) {
    if (!el || !el.isConnected) return false;
    var target = el.matches(FOCUSABLE) ? el : el.querySelector(FOCUSABLE);
    if (!target) return false;
    target.focus({ preventScroll: false });
    return document.activeElement === target;
  }

  // An element that stayed but was moved (morphdom moves a keyed element when one is inserted
  // before it, as the error box above a form) loses focus on the way: it gets it back, with its
  // caret. Else focus goes to the innermost keyed element still there (the row whose button went
  // away); when all of them went (a deleted row), to the next one, else the previous one.
  function restoreFocus(before) {
    if (!before) return;
    var now = document.activeElement;
    if (now && now !== document.body) return;
    if (before.active.isConnected) {
      if (!before.active.matches(FOCUSABLE)) return;
      before.active.focus({ preventScroll: true });
      if (before.selection && document.activeElement === before.active) {
        try {
          before.active.setSelectionRange(before.selection[0], before.selection[1], before.selection[2]);
        } catch (e) {}
      }
      return;
    }
    if (!before.keyed.length) return;
    for (var i = 0; i < before.keyed.length; i++) {
      if (before.keyed[i].el.isConnected) {
        if (focusWithin(before.keyed[i].el)) return;
      }
    }
    var outer = before.keyed[before.keyed.length - 1];
    if (outer.el.isConnected) return;
    if (focusWithin(outer.next)) return;
    focusWithin(outer.previous);
  }

  // --- keyboard focus after a page is opened from the sidebar by keyboard (Enter on an entry:
  // a click with no pointer, detail 0): once the render showing that page arrives, focus moves
  // from the entry to the page's main heading (else its main area), so the next Tab goes on into
  // the page instead of starting again at the title bar. A pointer click leaves focus alone.
  var navigatingFrom = null;
  document.addEventListener('click', function (e) {
    var entry = e.target && e.target.closest ? e.target.closest('nav a[href]') : null;
    navigatingFrom = entry && e.detail === 0 && entry.getAttribute('aria-current') !== 'page'
        ? entry : null;
  }, true);

  function focusAfterNavigation() {
    var entry = navigatingFrom;
    if (!entry || !entry.isConnected || entry.getAttribute('aria-current') !== 'page') return;
    navigatingFrom = null;
    if (document.activeElement !== entry) return;  // the keyboard has moved on meanwhile
    var main = document.getElementById('page-main');
    var target = main && (main.querySelector('[data-page-heading]') || main);
    if (target) target.focus({ preventScroll: true });
  }

  // The number of the render on screen, stamped by the app on each body; sent back with every
  // event so that the app can tell an event from a render that has since moved.
  function currentRender() {
    var el = root();
    var stamp = el && el.firstElementChild;
    if (!stamp || stamp.tagName !== 'TEMPLATE') return 0;
    var n = parseInt(stamp.getAttribute('data-render'), 10);
    return n > 0 ? n : 0;
  }

  // --- transports
  function webkitHandler() {
    var w = window.webkit;
    return w && w.messageHandlers && w.messageHandlers.korvane ? w.messageHandlers.korvane : null;
  }

  function pageToken() {
    var m = /[?&]token=([^&#]*)/.exec(window.location.search);
    return m ? decodeURIComponent(m[1]) : '';
  }

  var transport;
  // Every message carries this page's name and its place in the order of events.
  function post(msg) {
    msg.page = PAGE_ID;
    msg.seq = ++eventSeq;
    transport.send(msg);
    return msg.seq;
  }
  if (webkitHandler()) {
    transport = {
      send: function (msg) { webkitHandler().postMessage(JSON.stringify(msg)); },
      start: function () {}
    };
  } else {
    var token = pageToken();
    // One event at a time: parallel requests may reach the host in another order than the
    // user's keystrokes, and the app would end up with an older value of a field.
    var queued = [];
    var sending = false;
    var sendNext = function () {
      var msg = queued.shift();
      if (!msg) { sending = false; return; }
      sending = true;
      fetch('/event', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Korvane-Token': token },
        body: JSON.stringify(msg),
        credentials: 'omit'
      }).catch(function () {}).then(sendNext);
    };
    transport = {
      send: function (msg) {
        queued.push(msg);
        if (!sending) sendNext();
      },
      start: function () {
        if (!window.EventSource) return;
        var source = new EventSource('/updates?token=' + encodeURIComponent(token));
        source.addEventListener('render', function (e) { apply(e.data); });
        source.addEventListener('title', function (e) { document.title = e.data; });
      }
    };
  }

  // --- events
  function formFields(form) {
    var out = {};
    var data = new FormData(form);
    data.forEach(function (value, key) {
      if (typeof value === 'string') out[key] = value;
    });
    return JSON.stringify(out);
  }

  function handlerFor(target, type) {
    var attr = 'data-on-' + type;
    for (var el = target; el && el.nodeType === 1; el = el.parentElement) {
      if (el.hasAttribute(attr)) return el;
      var stop = el.getAttribute('data-stop');
      if (stop && stop.split(' ').indexOf(type) >= 0) return null;
      if (el.id === ROOT_ID) return null;
    }
    return null;
  }

  function listen(type) {
    document.addEventListener(type, function (e) {
      if (type === 'submit') e.preventDefault(); // the app decides; the page never reloads
      if (type === 'mousedown' && e.button !== 0) return;
      var el = handlerFor(e.target, type);
      if (!el) return;
      if (el.disabled) return;
      var msg = { id: el.getAttribute('data-on-' + type), type: type, value: '', checked: false,
                  render: currentRender() };
      if (type === 'submit') {
        // Submit only fires once the web view's own required-field check has passed.
        if (el.checkValidity && !el.checkValidity()) return;
        msg.value = formFields(el);
      } else {
        var src = ('value' in e.target) ? e.target : el;
        msg.value = src.value == null ? '' : String(src.value);
        msg.checked = !!src.checked;
      }
      if (type === 'click' && el.tagName === 'A') e.preventDefault();
      var seq = post(msg);
      if ((type === 'input' || type === 'change') && isField(e.target)) e.target.__korvaneEdit = seq;
    }, true);
  }

  // --- scroll reports of virtual lists: "top,height" of the container, at most once per frame
  // per element, and again when its height changes (first appearance, resize), so the app can
  // render just the rows in view.
  var scrollPending = [];
  function reportScroll(el) {
    if (scrollPending.indexOf(el) >= 0) return;
    scrollPending.push(el);
    if (scrollPending.length > 1) return;
    window.requestAnimationFrame(function () {
      var els = scrollPending;
      scrollPending = [];
      els.forEach(function (e) {
        var id = e.isConnected && e.getAttribute('data-on-scroll');
        if (!id) return;
        e.__korvaneHeight = e.clientHeight;
        post({ id: id, type: 'scroll', value: e.scrollTop + ',' + e.clientHeight,
                         checked: false, render: currentRender() });
      });
    });
  }
  function checkScrollHeights() {
    var r = root();
    if (!r) return;
    var els = r.querySelectorAll('[data-on-scroll]');
    for (var i = 0; i < els.length; i++) {
      if (els[i].__korvaneHeight !== els[i].clientHeight) reportScroll(els[i]);
    }
  }
  document.addEventListener('scroll', function (e) {
    var el = e.target;
    if (el && el.nodeType === 1 && el.hasAttribute('data-on-scroll')) reportScroll(el);
  }, true);
  window.addEventListener('resize', checkScrollHeights);

  // --- Escape closes what the page opened: the handler of the focused element or its
  // ancestors, else the last open one on the page (focus may have left it). In a search field
  // it first empties the field, as an input the app hears like any other.
  function onEscape(e) {
    if (e.key !== 'Escape' && e.key !== 'Esc') return;
    var t = e.target;
    if (t && t.tagName === 'INPUT' && t.type === 'search' && t.value !== '') {
      e.preventDefault();
      t.value = '';
      t.dispatchEvent(new Event('input', { bubbles: true }));
      return;
    }
    var el = t && t.nodeType === 1 ? handlerFor(t, 'escape') : null;
    if (!el) {
      var r = root();
      var open = r ? r.querySelectorAll('[data-on-escape]') : [];
      el = open.length ? open[open.length - 1] : null;
    }
    if (!el) return;
    e.preventDefault();
    var msg = { id: el.getAttribute('data-on-escape'), type: 'escape', value: '', checked: false };
    var render = currentRender();
    if (render) msg.render = render;
    post(msg);
  }
  document.addEventListener('keydown', onEscape, true);

  // --- the page's own texts for a required field left empty (data-missing-text), so the hint
  // the web view shows speaks the page's language whatever the web view's own is.
  function onInvalid(e) {
    var el = e.target;
    if (!el || !el.setCustomValidity) return;
    var text = el.getAttribute('data-missing-text');
    if (!text) return;
    el.setCustomValidity('');
    if (el.validity.valueMissing) el.setCustomValidity(text);
  }
  function onFieldInput(e) {
    var el = e.target;
    if (el && el.setCustomValidity && el.hasAttribute('data-missing-text')) el.setCustomValidity('');
  }
  document.addEventListener('invalid', onInvalid, true);
  document.addEventListener('input', onFieldInput, true);

  EVENT_TYPES.forEach(listen);
  // sent() and handled() tell whether the render on screen came after every event this page
  // sent (for tools and tests that wait for the app to catch up).
  window.korvane = {
    apply: apply,
    sent: function () { return eventSeq; },
    handled: function () { return lastSeen; }
  };
  transport.start();
  checkScrollHeights();
})();
