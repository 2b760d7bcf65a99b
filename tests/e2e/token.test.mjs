// The browser host serves and listens only to the page it handed its token to.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startClient } from './harness.mjs';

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
    ['wrong token', `${app.origin}/event?token=${'0'.repeat(64)}`, json],
    ['other origin', `${app.origin}/event?token=${app.token}`, { ...json, Origin: 'http://127.0.0.2:9' }],
  ];
  for (const [what, url, headers] of refused) {
    const res = await fetch(url, { method: 'POST', headers, body });
    assert.equal(res.status, 403, what);
  }
  assert.deepEqual(await app.windowCommands(), []);
  // The same event with the token and the page's origin is taken.
  const ok = await fetch(`${app.origin}/event?token=${app.token}`, {
    method: 'POST', headers: { ...json, Origin: app.origin }, body,
  });
  assert.equal(ok.status, 204);
});

test('the page and its update stream need the token', async () => {
  for (const path of ['/', '/updates', '/favicon.ico', '/window-commands']) {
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
      const r = await fetch(`${origin}/event?token=${token}`, {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"id":"h0","type":"click"}',
      });
      return r.status;
    } catch (e) {
      return 'blocked';
    }
  }, { origin: app.origin, token: app.token });
  assert.ok(status === 'blocked' || status === 403, String(status));
  await other.close();
});
