// The toolbox in headless Chromium: the Windows tool is greyed out and inert on this system.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startClient, signIn } from './harness.mjs';

const SHOTS = process.env.KORVANE_SHOTS_DIR;

let app;
before(async () => { app = await startClient(); });
after(async () => { await app?.close(); });

test('the Windows card is greyed and does nothing here', async () => {
  const page = app.page;
  await page.goto(app.url);
  await signIn(page);
  await page.click('#nav-toolbox');
  await page.waitForSelector('#tool-fix_smb');

  const card = page.locator('#tool-fix_smb');
  assert.equal(await card.isDisabled(), true);
  assert.match(await card.innerText(), /修復 WIN10\/WIN11 網路芳鄰/);
  assert.match(await card.innerText(), /不支援當前系統/);
  assert.equal(await card.evaluate((e) => getComputedStyle(e).cursor), 'not-allowed');
  assert.equal(await card.evaluate((e) => getComputedStyle(e).opacity), '0.6');

  // A click on it sends the app nothing at all.
  const sent = await page.evaluate(() => window.korvane.sent());
  await card.click({ force: true });
  assert.equal(await page.evaluate(() => window.korvane.sent()), sent);
  assert.equal(await page.locator('[data-result]').count(), 0);
  assert.equal(await page.locator('text=執行中...').count(), 0);
  if (SHOTS) await page.screenshot({ path: `${SHOTS}/toolbox.png` });
});
