// Keyboard focus after navigation, in headless Chromium through the client's browser host
// against the service simulator: a page opened from the sidebar with Enter takes the focus to its
// main heading, so the next Tab goes on into the page; a page opened with the pointer leaves
// focus where the click put it.
//
//   node --test tests/e2e/nav_focus.test.mjs
// Binaries: KORVANE_CLIENT_BIN and KORVANE_DEVSERVICE_BIN, else those of build/.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startClient, signIn } from './harness.mjs';

let app;

// Where focus is: inside the main area's heading, the sidebar, or elsewhere (with its id).
const focusPlace = () => app.page.evaluate(() => {
  const el = document.activeElement;
  if (!el || el === document.body) return { place: 'none' };
  const place = el.matches('#page-main [data-page-heading]') ? 'heading'
    : el.closest('#page-main') ? 'page' : el.closest('nav') ? 'sidebar' : 'other';
  return { place, id: el.id, visible: el.matches(':focus-visible') };
});

before(async () => {
  app = await startClient({ env: { KORVANE_EXTERNAL_IP_URLS: 'http://127.0.0.1:9/ip' } });
  await app.page.goto(app.url);
  await signIn(app.page);
});
after(async () => { await app?.close(); });

// Each page, opened from the one before; `more`: whether the page holds something to focus after
// its heading (the dashboard and the device information hold none, nor does the toolbox where
// its tools do not run).
const PAGES = [
  ['notifications', true], ['software', true], ['toolbox', false], ['device_info', false],
  ['update', true], ['dashboard', false],
];

test('Enter on a sidebar entry: focus on the new page\'s heading, the next Tab inside the page', async () => {
  const page = app.page;
  for (const [id, more] of PAGES) {
    await page.focus(`#nav-${id}`);
    await page.keyboard.press('Enter');
    await page.waitForSelector(`#nav-${id}[aria-current="page"]`);
    await page.waitForFunction(() => document.activeElement?.matches('#page-main [data-page-heading]'));
    const f = await focusPlace();
    assert.equal(f.place, 'heading', id);
    assert.ok(f.visible, `${id}: the heading shows its focus`);
    if (more) {
      await page.keyboard.press('Tab');
      const next = await focusPlace();
      assert.equal(next.place, 'page', `${id}: the Tab after the heading: ${JSON.stringify(next)}`);
    }
  }
});

test('a pointer click on a sidebar entry leaves focus with the entry', async () => {
  const page = app.page;
  await page.click('#nav-notifications');
  // The list comes with a later render, which must not move focus either.
  await page.waitForSelector('#notifications-list');
  assert.deepEqual(await focusPlace(), { place: 'sidebar', id: 'nav-notifications', visible: false });
});
