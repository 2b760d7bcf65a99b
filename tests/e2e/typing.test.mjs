// End-to-end: what the user types is never undone by a render. First the page runtime alone in
// Chromium, fed renders by hand so that a late one can be placed exactly; then the real client,
// typed into at machine speed on every text field it has, checked on the form and in what the
// app and the service received.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { CHROMIUM, startClient, signIn, caughtUp } from './harness.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// ---- the page runtime alone -----------------------------------------------------------------

// A bare page with the runtime; its events go to a stand-in of the window host's message
// handler, so every event is seen in order and renders come only when the test applies them.
async function bareRuntime(browser) {
  const page = await browser.newPage();
  await page.setContent('<!doctype html><div id="korvane-root"></div>');
  await page.evaluate(() => {
    window.__sent = [];
    window.webkit = { messageHandlers: { korvane: { postMessage: (m) => window.__sent.push(JSON.parse(m)) } } };
  });
  await page.addScriptTag({ content: readFileSync(path.join(ROOT, 'node_modules/morphdom/dist/morphdom-umd.min.js'), 'utf8') });
  await page.addScriptTag({ content: readFileSync(path.join(ROOT, 'assets/page-runtime.js'), 'utf8') });
  return page;
}

// The body of a render of a small form: a text field, a password field and a checkbox, as the
// form pieces write them. `seen`: the last of the page's events the render had handled.
function form({ render, seen, user, remember }) {
  const stamp = `<template data-render="${render}"${seen ? ` data-seen="${seen}"` : ''}></template>`;
  return stamp + '<form id="f" data-on-submit="0">' +
    `<input id="user" name="user" type="text" value="${user}" data-on-input="1">` +
    '<input id="pass" name="pass" type="password" data-keep-value="" data-on-input="2">' +
    `<input id="remember" name="remember" type="checkbox"${remember ? ' checked' : ''} data-on-input="3">` +
    '</form>';
}

test('a render made before the latest keystrokes leaves the field as the user left it', async () => {
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox', '--disable-gpu'] });
  try {
    const page = await bareRuntime(browser);
    const apply = (body) => page.evaluate((b) => window.korvane.apply(b), body);
    const state = () => page.evaluate(() => ({
      user: document.getElementById('user').value,
      pass: document.getElementById('pass').value,
      remember: document.getElementById('remember').checked,
      focused: document.activeElement?.id ?? null,
      caret: document.getElementById('user').selectionStart,
    }));
    await apply(form({ render: 1, user: '', remember: true }));

    await page.click('#user');
    await page.keyboard.type('demo');
    await page.keyboard.press('Tab');
    await page.keyboard.type('secret');
    const sent = await page.evaluate(() => window.__sent);
    assert.deepEqual(sent.map((m) => m.value).slice(0, 4), ['d', 'de', 'dem', 'demo']);
    assert.deepEqual(sent.map((m) => m.seq), sent.map((_, i) => i + 1), 'events are numbered in order');
    const name = sent[0].page;

    // Late renders of the account field, made after its first keystroke and after its second:
    // focus has left it, and neither may undo what was typed.
    await apply(form({ render: 2, seen: `${name}:1`, user: 'd', remember: true }));
    await apply(form({ render: 3, seen: `${name}:2`, user: 'de', remember: true }));
    assert.deepEqual(await state(), { user: 'demo', pass: 'secret', remember: true, focused: 'pass', caret: 4 });

    // The user unticks the box; a render made before that still says ticked.
    await page.click('#remember');
    const untick = (await page.evaluate(() => window.__sent)).at(-1).seq;
    await apply(form({ render: 4, seen: `${name}:${untick - 1}`, user: 'demo', remember: true }));
    assert.equal((await state()).remember, false);

    // A render from another page's events (the app served this one anew) knows none of ours.
    await page.click('#user');
    await page.keyboard.press('End');
    await page.keyboard.type('!');
    await page.keyboard.press('Tab');
    await apply(form({ render: 5, seen: 'other:999', user: 'demo', remember: false }));
    assert.equal((await state()).user, 'demo!');

    // Once the app has handled every event, a new value it sets is taken, and the password
    // field, never rendered with its value, keeps what was typed.
    const last = (await page.evaluate(() => window.__sent)).at(-1).seq;
    await apply(form({ render: 6, seen: `${name}:${last}`, user: 'admin', remember: true }));
    assert.deepEqual(await state(), { user: 'admin', pass: 'secret', remember: true, focused: 'pass', caret: 5 });
    // ...and a render that only echoes it again changes nothing the user did since.
    await page.click('#user');
    await page.keyboard.press('End');
    await page.keyboard.type('2');
    await apply(form({ render: 7, seen: `${name}:${last}`, user: 'admin', remember: true }));
    assert.equal((await state()).user, 'admin2');
  } finally {
    await browser.close();
  }
});

// ---- the real client, typed into at machine speed -------------------------------------------

let app;

before(async () => {
  app = await startClient({ env: { KORVANE_EXTERNAL_IP_URLS: 'http://127.0.0.1:9/ip' } });
  // A software list for the search field.
  const cache = path.join(app.home, '.config', 'korvane_client', 'software_list.json');
  mkdirSync(path.dirname(cache), { recursive: true });
  const software = Array.from({ length: 40 }, (_, i) => ({
    name: `Application ${i}`, version: `1.${i}`, install_location: `/Applications/Application ${i}.app`,
  }));
  writeFileSync(cache, JSON.stringify({ collected_at: '2026-01-02T10:20:30+08:00', os_type: 'macos', software, total_count: software.length }));
  await app.page.goto(app.url);
});
after(async () => { await app?.close(); });

async function loginRequests() {
  const res = await fetch(`${app.api}/admin/requests?path=/login`);
  return (await res.json()).map((r) => Object.fromEntries(new URLSearchParams(r.body)));
}

test('the sign-in fields: every character typed at machine speed is on the form and in the request', async () => {
  const page = app.page;
  await page.waitForSelector('#login-form');
  const user = 'someone.typing-fast_0123456789@example';
  const password = 'p4ss w0rd, typed at machine speed!';
  for (const round of [1, 2, 3]) {
    await page.focus('#username');
    await page.keyboard.press('Control+A');
    await page.keyboard.type(user);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Control+A');
    await page.keyboard.type(password);
    await page.keyboard.press('Enter');
    // The render after the submit is the busy one: once the button is enabled again after it,
    // the refusal is in.
    await caughtUp(page);
    await page.waitForFunction(() => !document.getElementById('login-submit').disabled);
    const sent = await loginRequests();
    assert.equal(sent.length, round);
    assert.equal(sent.at(-1).username, user, `round ${round}`);
    assert.equal(sent.at(-1).password, password, `round ${round}`);
    assert.equal(await page.inputValue('#username'), user);
    assert.equal(await page.inputValue('#password'), password);
  }
  await signIn(page);
});

test('the software search: every character typed at machine speed is in the field and in the app', async () => {
  const page = app.page;
  await page.click('#nav-software');
  await page.waitForSelector('#software-rows tr[data-row]');
  const typed = 'application 1';
  await page.focus('#software-search');
  await page.keyboard.type(typed);
  await page.keyboard.press('Tab');
  // Once the app has caught up, its render carries the whole text; the field kept it all along.
  await caughtUp(page);
  assert.equal(await page.getAttribute('#software-search', 'value'), typed);
  assert.equal(await page.inputValue('#software-search'), typed);
  const rows = await page.$$eval('#software-rows tr[data-row]', (trs) => trs.map((tr) => tr.textContent));
  assert.ok(rows.length > 0 && rows.every((r) => /Application 1/.test(r)), rows.join('|'));
});
