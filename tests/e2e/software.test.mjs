// End-to-end: the software list page in headless Chromium through the client's browser host:
// first use without a cache, collection with the macOS tools of tests/fixtures (recorded
// outputs, first on PATH), and search over a cache file seeded in the client's configuration
// folder.
//
//   node --test tests/e2e/software.test.mjs
// Binaries: KORVANE_CLIENT_BIN and KORVANE_DEVSERVICE_BIN, else those of build/.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startClient, eventually, signIn } from './harness.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const FAKE_TOOLS = path.join(ROOT, 'tests/fixtures/macos-tools');
const SHOTS = process.env.KORVANE_SHOTS_DIR;

let app;

function cacheFile() {
  return path.join(app.home, '.config', 'korvane_client', 'software_list.json');
}

function seedCache(count) {
  const software = [];
  for (let i = 0; i < count; i++) {
    software.push(i === 7
      ? { name: 'zoom.us', version: '6.1.1', install_location: '/Applications/zoom.us.app' }
      : { name: `Application ${String(i).padStart(2, '0')}`, version: `2.${i}.0`,
          install_location: `/Applications/Application ${i}.app` });
  }
  mkdirSync(path.dirname(cacheFile()), { recursive: true });
  writeFileSync(cacheFile(), JSON.stringify({
    collected_at: '2026-01-02T10:20:30.123+08:00', os_type: 'macos', software, total_count: count,
  }, null, 2));
}

async function openSoftware() {
  const page = app.page;
  await page.click('#nav-dashboard');
  await page.waitForSelector('#nav-dashboard[aria-current="page"]');
  await page.click('#nav-software');
  await page.waitForSelector('#software');
  await page.waitForSelector('[data-state="loading"]', { state: 'detached' });
}

before(async () => {
  app = await startClient({
    env: {
      PATH: `${FAKE_TOOLS}:${process.env.PATH ?? '/usr/bin:/bin'}`,
      KORVANE_INVENTORY_PLATFORM: 'macos',
      KORVANE_EXTERNAL_IP_URLS: 'http://127.0.0.1:9/ip',
    },
  });
  const page = app.page;
  await page.goto(app.url);
  await signIn(page);
});
after(async () => { await app?.close(); });

test('first use without a cache shows the missing-cache error and the collect button', async () => {
  await openSoftware();
  const page = app.page;
  await page.waitForSelector('[data-state="error"]');
  assert.equal(await page.textContent('[data-state="error"] h3'), '載入失敗');
  assert.equal(await page.textContent('#software-error'),
    '尚未收集軟體清單，管理員可透過後台觸發收集。(緩存文件不存在)');
  assert.equal((await page.textContent('#software-collect')).trim(), '重新收集');
  assert.equal(await page.isDisabled('#software-collect'), false);
});

test('collect again shows the spinner, then the table', async () => {
  const page = app.page;
  await page.click('#software-collect');
  await page.waitForSelector('#software-rows tr[data-row]', { timeout: 60000 });
  const names = await page.$$eval('#software-rows tr[data-row] td:first-child div:first-child',
    (els) => els.map((e) => e.textContent));
  assert.ok(names.includes('Safari'), names.join());
  assert.match(await page.textContent('#software-summary'), /^作業系統: macos · 收集時間: .+ · 共 \d+ 個軟體$/);
});

test('search ignores case, counts what it hides, and row 21 starts at 0 ms', async () => {
  seedCache(45);
  await openSoftware();
  const page = app.page;
  await page.waitForSelector('#software-rows tr[data-row]');
  assert.equal(await page.textContent('#software-summary'),
    '作業系統: macos · 收集時間: 2026-01-02T10:20:30.123+08:00 · 共 45 個軟體');
  assert.equal(await page.getAttribute('#software-search', 'placeholder'), '搜尋軟體名稱、版本或發行商...');
  assert.equal(await page.locator('#software-footer').count(), 0);
  const delay = (i) => page.$eval(`tr[data-row="${i}"]`, (e) => getComputedStyle(e).animationDelay);
  assert.equal(await delay(20), '0s');
  assert.equal(await delay(1), '0.02s');
  const zoom = page.locator('tr[data-row="7"]');
  assert.equal(await zoom.locator('[data-location]').getAttribute('title'), '/Applications/zoom.us.app');
  assert.equal(await zoom.locator('td').nth(2).textContent(), '-');
  assert.equal(await zoom.locator('td').nth(3).textContent(), '-');
  if (SHOTS) await page.screenshot({ path: `${SHOTS}/software.png` });

  await page.fill('#software-search', '');
  await page.type('#software-search', 'ZOOM');
  await eventually(async () => (await page.$$('#software-rows tr[data-row]')).length === 1);
  assert.equal(await page.textContent('#software-rows tr[data-row] td div'), 'zoom.us');
  assert.equal(await page.textContent('#software-footer'), '顯示 1 / 45 個軟體');

  await page.fill('#software-search', 'no such application');
  // Read without waiting: the footer may go away between a look and a read.
  const footer = () => page.evaluate(
    () => document.getElementById('software-footer')?.textContent ?? null);
  await eventually(async () => (await footer()) === '顯示 0 / 45 個軟體');
  assert.equal((await page.$$('#software-rows tr[data-row]')).length, 0);
  if (SHOTS) await page.screenshot({ path: `${SHOTS}/software-no-match.png` });
  await page.fill('#software-search', '');
  // Back to every entry: the table shows the rows in view (and a margin), no footer.
  await eventually(async () => (await footer()) === null);
  assert.ok((await page.$$('#software-rows tr[data-row]')).length > 20);
});
