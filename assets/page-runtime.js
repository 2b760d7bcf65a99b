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
    window.morphdom(el, next, {
      childrenOnly: true,
      onBeforeElUpdated: function (fromEl, toEl) {
        if (fromEl.isEqualNode(toEl)) return false;
        // The field being typed in keeps what the user typed; the app learns it through input
        // events and a render built from an older value must not undo keystrokes.
        // A field marked data-keep-value (the password) is never rendered with its value, so it
        // always keeps what the page holds.
        if ((fromEl === document.activeElement || fromEl.hasAttribute('data-keep-value')) &&
            (fromEl.tagName === 'INPUT' || fromEl.tagName === 'TEXTAREA') &&
            fromEl.type !== 'checkbox' && fromEl.type !== 'radio') {
          toEl.value = fromEl.value;
          if (toEl.hasAttribute('value')) toEl.setAttribute('value', fromEl.value);
        }
        return true;
      }
    });
    checkScrollHeights();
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
  if (webkitHandler()) {
    transport = {
      send: function (msg) { webkitHandler().postMessage(JSON.stringify(msg)); },
      start: function () {}
    };
  } else {
    var token = pageToken();
    transport = {
      send: function (msg) {
        fetch('/event', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Korvane-Token': token },
          body: JSON.stringify(msg),
          credentials: 'omit'
        }).catch(function () {});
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
      transport.send(msg);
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
        transport.send({ id: id, type: 'scroll', value: e.scrollTop + ',' + e.clientHeight,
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

  EVENT_TYPES.forEach(listen);
  window.korvane = { apply: apply };
  transport.start();
  checkScrollHeights();
})();
