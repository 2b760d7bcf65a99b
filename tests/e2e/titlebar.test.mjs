// The title bar through the browser host: caption, the three buttons with their tooltips, and
// the window actions they ask for.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startClient, eventually } from './harness.mjs';

const CAPTION = 'Korvane資訊客戶端';
const TOOLTIPS = ['縮小', '最大化', '關閉到系統托盤'];

let app;
before(async () => {
  app = await startClient();
  await app.page.goto(app.url);
  await app.page.waitForSelector('#titlebar');
});
after(async () => { await app?.close(); });

test('caption and three buttons with their tooltips', async () => {
  const bar = app.page.locator('#titlebar');
  assert.equal((await bar.innerText()).trim(), CAPTION);
  assert.equal(Math.round((await bar.boundingBox()).height), 46);
  const buttons = app.page.locator('#titlebar button');
  assert.equal(await buttons.count(), 3);
  const titles = await buttons.evaluateAll((els) => els.map((e) => e.getAttribute('title')));
  assert.deepEqual(titles, TOOLTIPS);
  for (let i = 0; i < 3; i++) assert.equal(Math.round((await buttons.nth(i).boundingBox()).width), 46);
  await app.page.screenshot({ path: `${app.home}/titlebar.png` });
});

test('buttons ask for their window actions and only the caption starts a drag', async () => {
  const seen = (await app.windowCommands()).length;
  const buttons = app.page.locator('#titlebar button');
  for (let i = 0; i < 3; i++) await buttons.nth(i).click();
  await app.page.locator('#titlebar').click({ position: { x: 40, y: 20 } });
  const commands = await eventually(async () => {
    const all = (await app.windowCommands()).slice(seen);
    return all.length >= 4 ? all : null;
  });
  assert.deepEqual(commands, ['Minimize', 'ToggleMaximize', 'Hide', 'StartDrag']);
});
