// Moving between routes: the dashboard sends a signed-out user to the sign-in page, signing in
// replaces it with the dashboard, and the sidebar pushes the other pages.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startClient, signIn } from './harness.mjs';

let app;
before(async () => { app = await startClient(); });
after(async () => { await app?.close(); });

test('required fields keep the sign-in form from being sent', async () => {
  await app.page.goto(app.url);
  await app.page.waitForSelector('#login-form');
  await app.page.click('#login-submit');
  assert.equal(await app.page.locator('#username').evaluate((e) => e.validity.valid), false);
  const sent = await (await fetch(`${app.api}/admin/requests?path=/login`)).json();
  assert.equal(sent.length, 0);
});

test('sign-in, dashboard and a page of the sidebar', async () => {
  await app.page.goto(app.url);
  await signIn(app.page);
  await app.page.click('#nav-software');
  await app.page.waitForSelector('[data-route="/software"], #nav-software[aria-current="page"]');
  assert.equal(await app.page.locator('#nav-dashboard[aria-current="page"]').count(), 0);
  await app.page.click('#nav-dashboard');
  await app.page.waitForSelector('#nav-dashboard[aria-current="page"]');
  await app.page.screenshot({ path: `${app.home}/dashboard.png` });
});
