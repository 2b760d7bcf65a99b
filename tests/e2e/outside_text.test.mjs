// Text that comes from outside (here a refusal text of the service) is shown as text: markup in
// it is neither rendered nor run.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startClient, signIn } from './harness.mjs';

const HOSTILE = '<img src=x onerror="window.__pwned=1"><script>window.__pwned=2</script>"&\'';

let app;
before(async () => { app = await startClient(); });
after(async () => { await app?.close(); });

test('a refusal text holding markup is shown as text and runs nothing', async () => {
  const canned = await fetch(`${app.api}/admin/reply`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({
      method: 'POST',
      path: '/login',
      status: 200,
      body: JSON.stringify({ success: false, error: HOSTILE }),
    }),
  });
  assert.equal(canned.status, 200);
  await app.page.goto(app.url);
  await signIn(app.page, { password: 'wrong', expect: 'error' });
  const box = app.page.locator('#login-error');
  assert.ok((await box.innerText()).includes(HOSTILE));
  assert.equal(await box.locator('img, script').count(), 0);
  assert.equal(await app.page.evaluate(() => window.__pwned), undefined);
});
