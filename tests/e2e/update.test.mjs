// The update page in headless Chromium through the browser host, against the simulator's version
// record and package: nothing is fetched on opening; a mandatory version; a later check that finds
// nothing newer keeps the notes; a platform missing from the record; a slow package without
// Content-Length. Installation is tested below the page (tests/unit/views/linux/update_test.cpp).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startClient, eventually, signIn, admin } from './harness.mjs';

const SHOTS = process.env.KORVANE_SHOTS_DIR;

let app;
before(async () => { app = await startClient(); });
after(async () => { await app?.close(); });

const versionRequests = async () => (await admin(app.api, 'GET', '/admin/requests?path=/api/client/version')).length;
const text = (sel) => app.page.locator(sel).innerText();
async function shot(name) {
  if (SHOTS) await app.page.screenshot({ path: `${SHOTS}/${name}.png` });
}

async function signInAndOpenUpdate() {
  const page = app.page;
  await page.goto(app.url);
  await signIn(page);
  // The dashboard asks once (the browser host never updates by itself); only after that answer
  // is a newer record offered, so the dashboard's badge does not race the test's steering.
  await eventually(async () => (await versionRequests()) >= 1, { timeoutMs: 30000 });
  await page.click('#nav-update');
  await page.waitForSelector('#nav-update[aria-current="page"]');
}

test('the update page from opening to a finished download', async () => {
  const page = app.page;
  await signInAndOpenUpdate();

  // Opening: not checked yet, and nothing fetched.
  const before = await versionRequests();
  await page.waitForSelector('#update-status');
  assert.match(await text('#update-status'), /尚未檢查/);
  assert.equal(await text('#update-check'), '檢查更新');
  assert.equal(await text('#update-platform-tile'), 'linux');
  await shot('update-idle');

  // A mandatory version: red message, pill, two buttons, the notes.
  await admin(app.api, 'POST', '/admin/update/record', {
    latest_version: '0.8.0', minimum_version: '0.8.0', release_notes: '新增功能\n修正錯誤',
  });
  await page.click('#update-check');
  await page.waitForSelector('#update-download');
  // The click's check is the page's first: a check made on opening went out before it.
  assert.equal(await versionRequests(), before + 1);
  assert.match(await text('#update-message'), /此版本為強制更新，請立即更新以繼續使用/);
  assert.match(await text('#update-offer'), /發現新版本 0\.8\.0/);
  assert.match(await text('#update-offer'), /強制更新/);
  assert.equal(await text('#update-check'), '重新檢查');
  assert.equal(await text('#update-download'), '下載更新');
  assert.match(await text('#update-notes'), /版本 0\.8\.0 更新內容/);
  await shot('update-mandatory');

  // A later check that finds nothing newer keeps the old notes.
  await admin(app.api, 'POST', '/admin/update/record', {});
  await page.click('#update-check');
  await page.waitForSelector('#update-up-to-date');
  assert.match(await text('#update-status'), /您的軟體已是最新版本/);
  assert.equal(await text('#update-up-to-date'), '✓ 已是最新');
  assert.match(await text('#update-notes'), /新增功能\n修正錯誤/);
  await shot('update-up-to-date');

  // This platform missing from download_url.
  await admin(app.api, 'POST', '/admin/update/record', { latest_version: '0.8.0', platforms: ['windows', 'macos'] });
  await page.click('#update-check');
  await page.waitForSelector('#update-download');
  await page.click('#update-download');
  await page.waitForSelector('#update-message');
  await eventually(async () => /不支援的作業系統平台/.test(await text('#update-message')));
  assert.match(await text('#update-status'), /檢查更新失敗/);
  assert.equal(await text('#update-check'), '檢查更新');

  // A slow package without Content-Length: the total reads 0 bytes and 0.0% while the
  // downloaded size grows; the bar stays empty.
  await admin(app.api, 'POST', '/admin/update/package?size=1048576', {});
  await admin(app.api, 'POST', '/admin/update/record', {
    latest_version: '0.8.0', content_length: false, chunk_bytes: 32768, chunk_delay_ms: 60,
  });
  await page.click('#update-check');
  await page.waitForSelector('#update-download');
  await page.click('#update-download');
  const seen = new Set();
  await eventually(async () => {
    const t = await page.locator('#update-progress-text').innerText().catch(() => '');
    if (t) {
      assert.match(t, / \/ 0 bytes \(0\.0%\)$/);
      seen.add(t);
      const width = await page.locator('#update-progress-bar').getAttribute('style');
      assert.equal(width, 'width: 0%');
    }
    return seen.size >= 3;
  }, { timeoutMs: 20000, intervalMs: 100 });
  await shot('update-downloading');
  await page.waitForSelector('#update-downloaded', { timeout: 30000 });
  assert.match(await text('#update-downloaded'), /版本 0\.8\.0 已下載完成，點擊「安裝更新」將關閉程式並執行更新。/);
  assert.equal(await text('#update-install'), '安裝更新');
  await shot('update-downloaded');
});
