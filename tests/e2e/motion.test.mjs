// Motion end to end, in headless Chromium through the client's browser host against the service
// simulator: on every page in each of its resting states, whatever pulses plays a few times and
// stops (the browser's own list of animations ends up empty of running ones, and none repeats for
// ever); and with the system's "reduce motion" asked for, no page animates at all.
//
//   node --test tests/e2e/motion.test.mjs
// Binaries: KORVANE_CLIENT_BIN and KORVANE_DEVSERVICE_BIN, else those of build/.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { startClient, signIn, admin } from './harness.mjs';

let app;

function entry(id, title, read) {
  return { notification_id: id, title, content: '內容', notification_type: 'system',
           created_at: '2024-05-01T09:30:15Z', is_read: read };
}

function seedSoftware() {
  const software = [];
  for (let i = 0; i < 30; i++) software.push({ name: `Application ${i}`, version: `2.${i}.0` });
  const file = path.join(app.home, '.config', 'korvane_client', 'software_list.json');
  mkdirSync(path.dirname(file), { recursive: true });
  writeFileSync(file, JSON.stringify({
    collected_at: '2026-12-16T09:00:00+08:00', os_type: 'macos', software, total_count: software.length,
  }));
}

async function open(id) {
  await app.page.click(`#nav-${id}`);
  await app.page.waitForSelector(`#nav-${id}[aria-current="page"]`);
}

// Each page in the state it rests in, reached from the page before it: the setup returns once
// the state is on screen.
const STATES = [
  ['dashboard with a mandatory version found', async () => {
    await open('dashboard');
    await app.page.waitForSelector('#update-badge[data-badge="mandatory"]');
  }],
  ['notification centre with unread entries', async () => {
    await open('notifications');
    await app.page.waitForSelector('[data-notification-id="u-1"] [data-badge="new"]');
  }],
  ['software list with a list', async () => {
    await open('software');
    await app.page.waitForSelector('#software-rows tr[data-row]');
  }],
  ['toolbox', async () => {
    await open('toolbox');
    await app.page.waitForSelector('#tool-fix_smb');
  }],
  ['device information', async () => {
    await open('device_info');
    await app.page.waitForSelector('text=載入中...', { state: 'detached' });
  }],
  ['update page with a version found', async () => {
    await open('update');
    await app.page.click('#update-check');
    await app.page.waitForSelector('#update-download');
  }],
  ['update page with the package downloaded', async () => {
    await app.page.click('#update-download');
    await app.page.waitForSelector('#update-install');
  }],
];

// What the page still animates once every animation with an end has reached it; one that repeats
// for ever is reported at once, as its end never comes. Waits for the ends, never for a time.
function animationsLeft() {
  return app.page.evaluate(async () => {
    const describe = (a) => {
      const el = a.effect?.target;
      const where = el ? `${el.tagName.toLowerCase()}${a.effect.pseudoElement ?? ''}` +
        `[${el.id || el.getAttribute('data-badge') || el.className}]` : '?';
      return `${a.animationName ?? a.transitionProperty ?? 'animation'} on ${where}`;
    };
    for (;;) {
      const all = document.getAnimations();
      const endless = all.filter((a) => a.effect?.getComputedTiming().iterations === Infinity);
      if (endless.length) return endless.map((a) => `endless ${describe(a)}`);
      const running = all.filter((a) => a.playState === 'running');
      if (!running.length) return [];
      await Promise.all(running.map((a) => a.finished.catch(() => {})));
    }
  });
}

before(async () => {
  app = await startClient({ env: { KORVANE_EXTERNAL_IP_URLS: 'http://127.0.0.1:9/ip' } });
  seedSoftware();
  await admin(app.api, 'PUT', '/admin/notifications', {
    notifications: [entry('u-1', '硬碟空間不足', false), entry('u-2', '系統維護通知', false),
                    entry('r-1', '每週報告', true)],
  });
  // Found by the dashboard's own check after sign-in: the sidebar's mandatory badge.
  await admin(app.api, 'POST', '/admin/update/record', {
    latest_version: '0.8.0', minimum_version: '0.8.0', release_notes: '新增功能',
  });
  await app.page.goto(app.url);
  await signIn(app.page);
});
after(async () => { await app?.close(); });

test('every page at rest: its pulses end, nothing keeps animating', async () => {
  for (const [name, reach] of STATES) {
    await reach();
    assert.deepEqual(await animationsLeft(), [], name);
  }
});

test('reduced motion asked for: no page slides, fades or pulses', async () => {
  await app.page.emulateMedia({ reducedMotion: 'reduce' });
  // Each page is opened anew, when its entrance and its pulses would start.
  for (const [name, reach] of STATES) {
    await reach();
    const animations = await app.page.evaluate(() => document.getAnimations()
      .map((a) => `${a.animationName ?? a.transitionProperty} on ${a.effect?.target?.tagName}`));
    assert.deepEqual(animations, [], name);
  }
});
