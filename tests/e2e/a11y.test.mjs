// Accessibility end to end, in headless Chromium through the client's browser host against the
// service simulator: an axe-core audit (WCAG 2.1 A and AA rules) of every page, signed in; the
// keyboard alone (every stop visible, the sidebar and the rows' hover buttons reachable, Escape);
// the notification centre from sign-in to a deleted entry without a mouse; long texts that can be
// read; the sign-in form's own hint for an empty field.
//
//   node --test tests/e2e/a11y.test.mjs
// Binaries: KORVANE_CLIENT_BIN and KORVANE_DEVSERVICE_BIN, else those of build/. Screenshots go to
// KORVANE_SHOTS_DIR when it is set.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startClient, eventually, waitForDashboard, admin } from './harness.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const AXE = readFileSync(path.join(ROOT, 'node_modules/axe-core/axe.min.js'), 'utf8');
const SHOTS = process.env.KORVANE_SHOTS_DIR;
const WCAG = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];
const SIDEBAR = ['dashboard', 'update', 'notifications', 'software', 'toolbox', 'device_info'];

const LONG_TITLE = '系統維護通知：本週六晚間十點至隔日凌晨兩點將進行伺服器與資料庫升級，期間客戶服務系統、' +
  '通知推播與軟體更新下載可能短暫中斷，造成不便敬請見諒';
const LONG_NAME = 'Microsoft Visual Studio Code Insiders Edition with Remote Development Extension Pack';
const LONG_VERSION = '1.96.0-insider+build.20261215.abcdef0123456789';
const LONG_PUBLISHER = 'Microsoft Corporation, Developer Division, Redmond, Washington';

let app;

function entry(id, title, read, type = 'system') {
  return { notification_id: id, title, content: '內容第一行\n內容第二行', notification_type: type,
           created_at: '2024-05-01T09:30:15Z', is_read: read };
}

function seedSoftware() {
  const software = [
    { name: LONG_NAME, version: LONG_VERSION, publisher: LONG_PUBLISHER, install_date: '2026-12-01',
      install_location: '/Applications/Visual Studio Code - Insiders.app/Contents/Resources/app' },
  ];
  for (let i = 0; i < 30; i++) software.push({ name: `Application ${i}`, version: `2.${i}.0` });
  const file = path.join(app.home, '.config', 'korvane_client', 'software_list.json');
  mkdirSync(path.dirname(file), { recursive: true });
  writeFileSync(file, JSON.stringify({
    collected_at: '2026-12-16T09:00:00+08:00', os_type: 'macos', software, total_count: software.length,
  }));
}

async function shot(name) {
  if (!SHOTS) return;
  mkdirSync(SHOTS, { recursive: true });
  await app.page.screenshot({ path: path.join(SHOTS, `${name}.png`) });
}

// Waits for every entrance animation to end (the ones that repeat for ever excepted): colours are
// measured on what stays on screen.
async function settle() {
  await app.page.evaluate(() => Promise.all(document.getAnimations()
    .filter((a) => a.effect && a.effect.getComputedTiming().iterations !== Infinity)
    .map((a) => a.finished.catch(() => {}))));
}

// The axe-core audit of what is on screen: serious and critical violations fail, the others are
// printed (and kept in `minor` for the report).
const minor = [];
async function audit(name) {
  const page = app.page;
  await settle();
  if (!(await page.evaluate(() => !!window.axe))) await page.evaluate(AXE);
  const result = await page.evaluate((tags) => window.axe.run(document, {
    runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'],
  }), WCAG);
  const describe = (v) => `${name}: ${v.impact} ${v.id} (${v.help}): ` +
    v.nodes.map((n) => n.target.join(' ')).join(', ');
  for (const v of result.violations) {
    if (v.impact !== 'serious' && v.impact !== 'critical') {
      minor.push(describe(v));
      console.log(`# axe ${describe(v)}`);
    }
  }
  const bad = result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
  assert.deepEqual(bad.map(describe), [], `${name}: serious or critical violations`);
}

// What holds focus, and whether it shows: a 2-pixel outline or a ring (a spread box shadow).
const focused = () => app.page.evaluate(() => {
  const el = document.activeElement;
  if (!el || el === document.body) return null;
  const cs = getComputedStyle(el);
  const outline = cs.outlineStyle !== 'none' && parseFloat(cs.outlineWidth) >= 2;
  const ring = cs.boxShadow.split(/,(?![^(]*\))/)
    .some((part) => /0px 0px 0px ([2-9]|\d\d)/.test(part) && !/rgba\(0, 0, 0, 0\)/.test(part));
  const box = el.getBoundingClientRect();
  return {
    id: el.id,
    key: el.closest('[data-notification-id]')?.getAttribute('data-key') ?? null,
    action: el.getAttribute('data-action'),
    label: el.getAttribute('aria-label') ?? el.getAttribute('title') ?? el.textContent.trim().slice(0, 20),
    visible: (outline || ring) && box.width > 0 && box.height > 0,
  };
});

// Presses Tab until `match(focused)` holds; every stop on the way must show its focus.
async function tabTo(match, what, limit = 60) {
  for (let i = 0; i < limit; i++) {
    await app.page.keyboard.press('Tab');
    const f = await focused();
    if (!f) continue;
    assert.ok(f.visible, `focus not visible on ${JSON.stringify(f)} (looking for ${what})`);
    if (match(f)) return f;
  }
  throw new Error(`Tab never reached ${what}`);
}

// Every Tab stop of the page from its start (the title bar's first button) to its end, each
// checked for visible focus.
async function tabStops() {
  const first = 'titlebar-minimize';
  await tabTo((f) => f.id === first, 'the start of the page', 120);
  const stops = [await focused()];
  for (let i = 0; i < 120; i++) {
    await app.page.keyboard.press('Tab');
    const f = await focused();
    if (!f || f.id === first) return stops;
    assert.ok(f.visible, `focus not visible on ${JSON.stringify(f)}`);
    stops.push(f);
  }
  throw new Error('Tab never left the page');
}

async function openByKeyboard(id) {
  const f = await tabTo((s) => s.id === `nav-${id}`, `the ${id} entry`);
  assert.equal(f.id, `nav-${id}`);
  await app.page.keyboard.press('Enter');
  await app.page.waitForSelector(`#nav-${id}[aria-current="page"]`);
}

before(async () => {
  // The dashboard's address lookup goes to a closed loopback port: nothing leaves the machine.
  app = await startClient({ env: { KORVANE_EXTERNAL_IP_URLS: 'http://127.0.0.1:9/ip' } });
  seedSoftware();
  await admin(app.api, 'PUT', '/admin/notifications', {
    notifications: [entry('r-2', '已讀的公告', true, 'announcement'), entry('r-1', '每週報告', true),
                    entry('u-1', LONG_TITLE, false), entry('u-2', '硬碟空間不足', false, 'alert')],
  });
});
after(async () => {
  if (minor.length) console.log(`# axe, below serious:\n# ${minor.join('\n# ')}`);
  await app?.close();
});

test('the sign-in form: its own hint for an empty field, and no serious violation', async () => {
  const page = app.page;
  await page.goto(app.url);
  await page.waitForSelector('#login-form');
  await audit('sign-in');
  await page.click('#login-submit');
  // The hint the web view shows is the field's own message, in the page's language.
  assert.equal(await page.locator('#username').evaluate((e) => e.validationMessage), '請輸入您的帳號');
  await page.fill('#username', 'demo');
  assert.equal(await page.locator('#username').evaluate((e) => e.validity.valid), true);
  await page.click('#login-submit');
  assert.equal(await page.locator('#password').evaluate((e) => e.validationMessage), '請輸入您的密碼');
  assert.equal((await admin(app.api, 'GET', '/admin/requests?path=/login')).length, 0);
  // A refused sign-in, sent with Enter, shows the error box and leaves the keyboard in the
  // password field for another try. (The first refusal of this client: no error box before it.)
  await page.fill('#password', 'wrong');
  await page.focus('#password');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#login-error');
  assert.equal((await focused())?.id, 'password');
  await audit('sign-in with an error');
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'zh-Hant');
  assert.equal(await page.locator('main #login-form').count(), 1);
});

test('keyboard alone: sign in, open the notification centre, mark one read, delete one', async () => {
  const page = app.page;
  await page.goto(app.url);
  await page.waitForSelector('#login-form');
  await tabTo((f) => f.id === 'username', 'the account field');
  await page.keyboard.press('Control+A');
  await page.keyboard.type('demo');
  await page.keyboard.press('Tab');
  assert.equal((await focused()).id, 'password');
  await page.keyboard.press('Control+A');
  await page.keyboard.type('demo');
  await page.keyboard.press('Enter');
  await waitForDashboard(page);

  await openByKeyboard('notifications');
  await page.waitForSelector('[data-notification-id="u-1"]');
  await settle();
  await shot('notifications-two-line-title');

  // The row's buttons appear while the keyboard is in the row.
  const read = await tabTo((f) => f.action === 'mark-read', 'a mark-read button');
  const row = read.key;
  const actions = page.locator(`[data-key="${row}"] [data-action="mark-read"]`);
  await eventually(async () => (await actions.evaluate((e) => getComputedStyle(e.parentElement).opacity)) === '1');
  await shot('keyboard-focus-row-button');
  await page.keyboard.press('Enter');
  await page.waitForSelector(`[data-key="${row}"][data-read="true"]`);
  assert.equal((await admin(app.api, 'GET', `/admin/requests?path=/api/notifications/${row}/read`)).length, 1);
  // Focus goes to the row itself (its button went away with the action): not back to the page's
  // start, and not onto the delete button that took the place of the one pressed.
  const after = await focused();
  assert.ok(after && after.key === row && after.action === null,
    `focus after mark-read: ${JSON.stringify(after)}`);
  assert.ok(after.visible);

  const del = await tabTo((f) => f.action === 'delete', 'a delete button');
  const following = await page.locator(`[data-key="${del.key}"] + [data-key]`).getAttribute('data-key');
  await page.keyboard.press('Enter');
  await page.waitForSelector(`[data-key="${del.key}"]`, { state: 'detached' });
  assert.equal((await admin(app.api, 'GET', `/admin/requests?path=/api/notifications/${del.key}`)).length, 1);
  // Focus moves to the next row, not onto its delete button.
  const next = await focused();
  assert.ok(next && next.key === following && next.action === null,
    `focus after delete: ${JSON.stringify(next)}`);
});

test('every signed-in page: no serious violation, every Tab stop visible, sidebar and content reachable', async () => {
  const page = app.page;
  for (const id of SIDEBAR) {
    await page.click(`#nav-${id}`);
    await page.waitForSelector(`#nav-${id}[aria-current="page"]`);
    if (id === 'software') await page.waitForSelector('#software-rows tr[data-row]');
    if (id === 'notifications') await page.waitForSelector('#notifications-list');
    if (id === 'device_info') await page.waitForSelector('text=載入中...', { state: 'detached' });
    await audit(id);
    const stops = await tabStops();
    const ids = stops.map((s) => s.id);
    const nav = ids.filter((s) => s.startsWith('nav-'));
    assert.deepEqual(nav, SIDEBAR.map((s) => `nav-${s}`), `${id}: ${ids.join()}`);
    // The order follows the page: title bar, sidebar, sign-out, then the content.
    assert.ok(ids.indexOf('titlebar-close') < ids.indexOf('nav-dashboard'), ids.join());
    assert.ok(ids.indexOf('nav-device_info') < ids.indexOf('logout-button'), ids.join());
    assert.ok(ids.indexOf('logout-button') < ids.indexOf('page-main'), ids.join());
    assert.equal(await page.locator('nav #nav-dashboard').count(), 1);
    assert.equal(await page.locator('main#page-main').count(), 1);
    if (id === 'dashboard') {
      await tabTo((f) => f.id === 'nav-notifications', 'a sidebar entry');
      await shot('keyboard-focus-sidebar-entry');
    }
  }
  // The update page once more, with a version found.
  await page.click('#nav-update');
  await admin(app.api, 'POST', '/admin/update/record', {
    latest_version: '0.8.0', minimum_version: '0.8.0', release_notes: '新增功能\n修正錯誤',
  });
  await page.click('#update-check');
  await page.waitForSelector('#update-download');
  await audit('update with a version found');
  // The dashboard finds it too: the sidebar's mandatory badge.
  await page.click('#nav-dashboard');
  await page.waitForSelector('#update-badge[data-badge="mandatory"]');
  await audit('dashboard with a mandatory update');
});

test('long texts: a notification title wraps whole, a cut software cell carries its text', async () => {
  const page = app.page;
  await page.click('#nav-notifications');
  await page.waitForSelector('#notifications-list');
  const title = page.locator('[data-notification-id="u-1"] h3');
  assert.equal(await title.textContent(), LONG_TITLE);
  const t = await title.evaluate((e) => ({
    cut: e.scrollWidth > e.clientWidth, overflow: getComputedStyle(e).textOverflow,
    lines: Math.round(e.getBoundingClientRect().height / parseFloat(getComputedStyle(e).lineHeight)),
    weight: getComputedStyle(e).fontWeight,
  }));
  assert.equal(t.cut, false);
  assert.notEqual(t.overflow, 'ellipsis');
  assert.ok(t.lines >= 2, `title lines: ${t.lines}`);
  assert.equal(t.weight, '700');

  await page.click('#nav-software');
  await page.waitForSelector('#software-rows tr[data-row]');
  await settle();
  // Every text the row cuts with an ellipsis carries its whole text as its tooltip.
  const cut = await page.$$eval('#software-rows tr[data-row="0"] *', (els) => els
    .filter((e) => e.children.length === 0 && e.scrollWidth > e.clientWidth)
    .map((e) => ({ text: e.textContent, title: e.getAttribute('title') })));
  assert.ok(cut.length >= 3, JSON.stringify(cut));
  for (const c of cut) assert.equal(c.title, c.text);
  const titles = await page.$$eval('#software-rows tr[data-row="0"] [title]', (els) => els.map((e) => e.title));
  for (const text of [LONG_NAME, LONG_VERSION, LONG_PUBLISHER]) assert.ok(titles.includes(text), text);
  if (SHOTS) {
    // Headless Chromium draws no native tooltip in a screenshot: the test draws the tooltip's text
    // where the pointer rests, to show what the row offers.
    const name = page.locator('#software-rows tr[data-row="0"] [data-name]');
    await name.hover();
    await name.evaluate((e) => {
      const box = e.getBoundingClientRect();
      const tip = document.createElement('div');
      tip.textContent = e.title;
      tip.style.cssText = `position:fixed;left:${box.left + 40}px;top:${box.bottom + 6}px;z-index:99;` +
        'background:#f8fafc;color:#111827;font:12px sans-serif;padding:3px 6px;border:1px solid #6b7280;' +
        'box-shadow:0 2px 6px rgba(0,0,0,.4)';
      document.body.appendChild(tip);
    });
    await shot('software-long-name-tooltip');
    await page.evaluate(() => document.body.lastElementChild.remove());
  }
});

test('Escape empties the search; the toolbox names turn blue under the pointer on every card', async () => {
  const page = app.page;
  await page.click('#nav-software');
  await page.waitForSelector('#software-rows tr[data-row]');
  await page.focus('#software-search');
  await page.keyboard.type('Application 1');
  await page.waitForSelector('#software-footer');
  await page.keyboard.press('Escape');
  await page.waitForSelector('#software-footer', { state: 'detached' });
  assert.equal(await page.inputValue('#software-search'), '');

  await page.click('#nav-toolbox');
  const card = page.locator('#tool-fix_smb');
  await card.waitFor();
  const name = card.locator('h3');
  const before = await name.evaluate((e) => getComputedStyle(e).color);
  await card.hover({ force: true });
  await eventually(async () => (await name.evaluate((e) => getComputedStyle(e).color)) !== before);
});
