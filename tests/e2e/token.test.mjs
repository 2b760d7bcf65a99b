// The browser host serves and listens only to the page it handed its token to.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startClient, caughtUp } from './harness.mjs';

let app;
before(async () => {
  app = await startClient();
  await app.page.goto(app.url);
  await app.page.waitForSelector('#titlebar');
});
after(async () => { await app?.close(); });

async function closeButtonEvent() {
  const id = await app.page.locator('#titlebar button').nth(2).getAttribute('data-on-click');
  return JSON.stringify({ id, type: 'click', value: '', checked: false });
}

test('events without the token or from another origin are refused', async () => {
  const body = await closeButtonEvent();
  const json = { 'Content-Type': 'application/json' };
  const refused = [
    ['no token', `${app.origin}/event`, json],
    ['token in the address only', `${app.origin}/event?token=${app.token}`, json],
    ['wrong token', `${app.origin}/event`, { ...json, 'X-Korvane-Token': '0'.repeat(64) }],
    ['other origin', `${app.origin}/event`, { ...json, 'X-Korvane-Token': app.token, Origin: 'http://127.0.0.2:9' }],
  ];
  for (const [what, url, headers] of refused) {
    const res = await fetch(url, { method: 'POST', headers, body });
    assert.equal(res.status, 403, what);
  }
  assert.deepEqual(await app.windowCommands(), []);
  // The same event with the token and the page's origin is taken.
  const ok = await fetch(`${app.origin}/event`, {
    method: 'POST', headers: { ...json, 'X-Korvane-Token': app.token, Origin: app.origin }, body,
  });
  assert.equal(ok.status, 204);
});

test('the page and its update stream need the token', async () => {
  for (const path of ['/', '/updates', '/window-commands']) {
    const res = await fetch(`${app.origin}${path}`);
    assert.equal(res.status, 403, path);
  }
  const res = await fetch(app.url);
  assert.equal(res.status, 200);
});

test('a page of another origin cannot post events', async () => {
  // A second loopback origin (another port) stands for any other site.
  const other = await app.context.newPage();
  await other.goto('about:blank');
  const status = await other.evaluate(async ({ origin, token }) => {
    try {
      const r = await fetch(`${origin}/event`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Korvane-Token': token },
        body: '{"id":"h0","type":"click"}',
      });
      return r.status;
    } catch (e) {
      return 'blocked';
    }
  }, { origin: app.origin, token: app.token });
  assert.ok(status === 'blocked' || status === 403, String(status));
  await other.close();
});

test('no other server on the loopback address ever learns the token or the password', async () => {
  // Browsers send loopback cookies to every port: any cookie here would reach any local server.
  const otherPort = Number(new URL(app.origin).port) === 9 ? 10 : 9;
  assert.deepEqual(await app.context.cookies(`http://127.0.0.1:${otherPort}/`), []);
  assert.deepEqual(await app.context.cookies(app.origin), []);

  // The typed password stays in the field across renders but never enters the document.
  const secret = 'pw-' + Math.random().toString(36).slice(2);
  await app.page.fill('#password', secret);
  await app.page.fill('#username', 'someone');
  await app.page.locator('#username').press('End');
  await caughtUp(app.page);
  assert.equal(await app.page.inputValue('#password'), secret);
  const doc = await (await fetch(app.url)).text();
  assert.ok(!doc.includes(secret));
  assert.ok(doc.includes('someone'));
});
