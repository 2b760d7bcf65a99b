// The device information page in headless Chromium against the simulator's contract replies:
// two bindings show only the first; a city alone; "未提供" and "尚未指派"; the service down.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startClient, signIn } from './harness.mjs';

const SHOTS = process.env.KORVANE_SHOTS_DIR;

let app;
before(async () => { app = await startClient(); });
after(async () => { await app?.close(); });

async function preset(name) {
  const res = await fetch(`${app.api}/admin/contract-status/preset`, {
    method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ preset: name }),
  });
  assert.equal(res.status, 200);
}

// Shows the page afresh (the fetch runs once per display) and waits for the card to settle.
async function showDeviceInfo() {
  const page = app.page;
  await page.click('#nav-dashboard');
  await page.waitForSelector('#nav-dashboard[aria-current="page"]');
  await page.click('#nav-device_info');
  await page.waitForSelector('#customer-card [data-state]:not([data-state="loading"])', { timeout: 30000 });
  return page.locator('#customer-card');
}
const row = (card, label) => card.locator(`[data-label="${label}"] [data-value]`).innerText();

test('the bound customer in each of its states', async () => {
  const page = app.page;
  await page.goto(app.url);
  await signIn(page);

  await preset('two_bindings');
  let card = await showDeviceInfo();
  assert.equal(await row(card, '公司名稱'), '示範科技股份有限公司');
  assert.equal(await row(card, '公司地址'), '台北市信義區松高路 1 號');
  assert.equal(await row(card, '負責工程師'), '王工程師');
  assert.doesNotMatch(await card.innerText(), /第二客戶有限公司|李工程師/);
  assert.equal(await page.locator('#contact-card [data-label]').count(), 6);
  assert.equal(await page.locator('#line-qr').getAttribute('alt'), 'Line 官方帳號 QR Code');
  // The picture loads on its own after the card: it is there once the browser is done with it.
  await page.waitForFunction(() => document.getElementById('line-qr')?.complete);
  assert.equal(await page.locator('#line-qr').evaluate((img) => img.naturalWidth > 0), true);
  if (SHOTS) await page.screenshot({ path: `${SHOTS}/device-info.png`, fullPage: true });

  await preset('partial');
  card = await showDeviceInfo();
  assert.equal(await row(card, '公司地址'), '台中市');
  assert.equal(await row(card, '負責工程師'), '尚未指派');

  await preset('bare');
  card = await showDeviceInfo();
  assert.equal(await row(card, '公司地址'), '未提供');
  assert.equal(await row(card, '負責工程師'), '尚未指派');

  await preset('empty');
  card = await showDeviceInfo();
  assert.match(await card.innerText(), /目前沒有綁定的客戶資訊/);

  await preset('unauthorized');
  card = await showDeviceInfo();
  assert.match(await card.innerText(), /獲取資料失敗: 網路錯誤: HTTP 401 Unauthorized/);
});

test('the service not answering', async () => {
  // The simulator closes the connection without a reply: the HTTP client's own error text.
  const res = await fetch(`${app.api}/admin/reply`, {
    method: 'POST', headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ method: 'GET', path: '/api/customer/contract-status', drop: true }),
  });
  assert.equal(res.status, 200);
  const card = await showDeviceInfo();
  assert.match(await card.innerText(), /獲取資料失敗: 網路錯誤: \S/);
  if (SHOTS) await app.page.screenshot({ path: `${SHOTS}/device-info-down.png` });
});
