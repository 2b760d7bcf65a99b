// End-to-end: the notification centre in headless Chromium through the client's browser host,
// against the service simulator (list, filter, push reload over the simulator's broker, row
// actions, a failing mark-all).
//
//   node --test tests/e2e/notifications.test.mjs
// Binaries: KORVANE_CLIENT_BIN and KORVANE_DEVSERVICE_BIN, else those of build/.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startClient, eventually, signIn, admin } from './harness.mjs';

const SHOTS = process.env.KORVANE_SHOTS_DIR;
let app;

const listRequests = async () =>
  (await admin(app.api, 'GET', '/admin/requests?path=/api/notifications')).map((r) => r.target);

function entry(id, type, read, created = '2024-05-01T09:30:15Z') {
  return { notification_id: id, title: `標題 ${id}`, content: '第一行\n第二行', notification_type: type,
           created_at: created, is_read: read };
}
// Oldest first; the service lists newest first.
const THREE = [entry('r-1', 'system', true, '2024-04-30'), entry('r-2', 'announcement', true), entry('u-1', 'alert', false)];

async function openNotifications() {
  const page = app.page;
  await page.click('#nav-dashboard');
  await page.waitForSelector('#nav-dashboard[aria-current="page"]');
  await admin(app.api, 'DELETE', '/admin/requests');
  await page.click('#nav-notifications');
  await page.waitForSelector('#notifications');
  await page.waitForSelector('#notifications-loading', { state: 'detached' });
}

before(async () => {
  // The dashboard's address lookup goes to a closed loopback port: nothing leaves the machine.
  app = await startClient({ env: { KORVANE_EXTERNAL_IP_URLS: 'http://127.0.0.1:9/ip', KORVANE_LOG: 'debug' } });
  await admin(app.api, 'PUT', '/admin/notifications', { notifications: THREE });
  const page = app.page;
  await page.goto(app.url);
  await signIn(page);
});
after(async () => { await app?.close(); });

test('three entries, one unread: blue box, badge and mark-read button', async () => {
  await openNotifications();
  const page = app.page;
  assert.equal(await page.textContent('#notifications-unread'), '您有 1 條未讀通知');
  const ids = await page.$$eval('[data-notification-id]', (els) => els.map((e) => e.dataset.notificationId));
  assert.deepEqual(ids, ['u-1', 'r-2', 'r-1']);
  const unread = page.locator('[data-notification-id="u-1"]');
  assert.equal(await unread.locator('[data-badge="new"]').textContent(), 'New');
  assert.equal(await unread.locator('button[title="標為已讀"]').count(), 1);
  assert.equal(await page.locator('[data-notification-id="r-1"] button[title="標為已讀"]').count(), 0);
  const bg = async (id) => page.$eval(`[data-notification-id="${id}"]`, (e) => getComputedStyle(e).backgroundColor);
  assert.notEqual(await bg('u-1'), await bg('r-1'));
  // Line breaks of the content are kept, the time is shortened, the icons follow the type.
  assert.equal(await unread.locator('p').evaluate((e) => getComputedStyle(e).whiteSpace), 'pre-line');
  assert.equal(await unread.locator('[data-time]').textContent(), '2024-05-01 09:30');
  assert.equal(await page.locator('[data-notification-id="r-1"] [data-time]').textContent(), '2024-04-30');
  assert.equal(await page.locator('[data-notification-id="r-2"] [data-icon]').textContent(), '📢');
  // The row buttons appear on hover, and also when the row holds keyboard focus.
  const actions = unread.locator('button[title="刪除"]');
  assert.equal(await actions.evaluate((e) => getComputedStyle(e.parentElement).opacity), '0');
  await unread.focus();
  await eventually(async () => (await actions.evaluate((e) => getComputedStyle(e.parentElement).opacity)) === '1');
  if (SHOTS) await page.screenshot({ path: `${SHOTS}/notifications.png` });
});

test('the filter sends exactly one request with include_read=false and relabels the button', async () => {
  await openNotifications();
  const page = app.page;
  assert.equal(await page.textContent('#notifications-filter'), '只顯示未讀');
  await admin(app.api, 'DELETE', '/admin/requests');
  await page.click('#notifications-filter');
  await eventually(async () => (await page.textContent('#notifications-filter')) === '顯示全部');
  await eventually(async () => (await page.$$('[data-notification-id]')).length === 1);
  // Back to all and to unread again: each click's load comes after any the one before made, so
  // a second load of the first click would be in the list by the time the last one is shown.
  await page.click('#notifications-filter');
  await eventually(async () => (await page.$$('[data-notification-id]')).length === 3);
  await page.click('#notifications-filter');
  await eventually(async () => (await page.$$('[data-notification-id]')).length === 1);
  assert.equal(await page.textContent('#notifications-filter'), '顯示全部');
  assert.deepEqual(await listRequests(), ['/api/notifications?include_read=false&limit=100',
    '/api/notifications?include_read=true&limit=100', '/api/notifications?include_read=false&limit=100']);
});

test('a push notification while filtered reloads with read entries included', async () => {
  const page = app.page;
  assert.equal(await page.textContent('#notifications-filter'), '顯示全部');
  await admin(app.api, 'DELETE', '/admin/requests');
  // The push connection starts a little after sign-in: publish until the page has reloaded.
  await eventually(async () => {
    await admin(app.api, 'POST', '/admin/mqtt/broadcast', {
      payload: { type: 'Notification', payload: { title: '維護通知', message: '今晚維護', action_url: null } },
    });
    await new Promise((r) => setTimeout(r, 500));
    return (await listRequests()).length > 0;
  }, { timeoutMs: 30000, intervalMs: 200 });
  const sent = await listRequests();
  assert.ok(sent.every((t) => t === '/api/notifications?include_read=true&limit=100'), sent.join());
  await eventually(async () => (await page.$$('[data-notification-id]')).length === 3);
  assert.equal(await page.textContent('#notifications-filter'), '顯示全部');
});

test('mark-all that fails changes nothing; delete removes the row', async () => {
  await openNotifications();
  const page = app.page;
  await admin(app.api, 'POST', '/admin/notifications/steer', { mark_all_status: 500 });
  const before = await page.innerHTML('#notifications');
  await page.click('#notifications-mark-all');
  // The client has the refusal once it says so in its log.
  await eventually(() => app.log().includes('mark all notifications as read failed'));
  assert.equal(await page.innerHTML('#notifications'), before);
  assert.equal(await page.textContent('#notifications-unread'), '您有 1 條未讀通知');
  await admin(app.api, 'POST', '/admin/notifications/steer', { mark_all_status: 0 });

  const row = page.locator('[data-notification-id="r-2"]');
  await row.hover();
  await row.locator('button[title="刪除"]').click();
  await page.waitForSelector('[data-notification-id="r-2"]', { state: 'detached' });
  const ids = await page.$$eval('[data-notification-id]', (els) => els.map((e) => e.dataset.notificationId));
  assert.deepEqual(ids, ['u-1', 'r-1']);
});
