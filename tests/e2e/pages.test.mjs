// End-to-end: the sign-in page, the dashboard and sign-out, in headless Chromium through the
// client's browser host, against the service simulator. Everything runs on loopback; every
// process is started here and stopped by its pid.
//
//   node --test tests/e2e/pages.test.mjs
// Binaries: KORVANE_CLIENT_BIN and KORVANE_DEVSERVICE_BIN, else those of build/.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { admin, freePort, inventoryEnv, signIn, waitForDashboard } from './harness.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const CLIENT_BIN = process.env.KORVANE_CLIENT_BIN || path.join(ROOT, 'build/src/korvane-client');
const DEVSERVICE_BIN =
  process.env.KORVANE_DEVSERVICE_BIN || path.join(ROOT, 'build/tools/devservice/korvane-devservice');
const CHROMIUM = process.env.KORVANE_CHROMIUM || '/usr/bin/chromium';
const WAIT = 60_000;

// ---- processes ------------------------------------------------------------------------------

// Starts `bin` and resolves with the first stdout line matching `pattern` (its first group).
function startProcess(bin, args, env, pattern) {
  const child = spawn(bin, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stderr.on('data', (d) => { err += d; });
  const ready = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${path.basename(bin)} did not start:\n${out}\n${err}`)), WAIT);
    child.stdout.on('data', (d) => {
      out += d;
      const m = pattern.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`${path.basename(bin)} ended (${code ?? signal}):\n${out}\n${err}`));
    });
  });
  return { child, ready, stderr: () => err };
}

function stopProcess(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const kill = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', () => {
      clearTimeout(kill);
      resolve();
    });
    child.kill('SIGTERM');
  });
}

class Service {
  async start() {
    const env = { PATH: process.env.PATH, HOME: process.env.HOME ?? os.tmpdir() };
    this.proc = startProcess(DEVSERVICE_BIN, ['--port', '0'], env, /DEVSERVICE: (http:\/\/127\.0\.0\.1:\d+)/);
    this.base = await this.proc.ready;
    // The external address lookup is answered here, so nothing leaves the machine.
    await this.admin('POST', '/admin/reply', {
      method: 'GET', path: '/whatismyip', status: 200, body: '198.51.100.23', content_type: 'text/plain', times: -1,
    });
    return this;
  }
  admin(method, p, body) {
    return admin(this.base, method, p, body);
  }
  async requests(p) {
    const all = await this.admin('GET', '/admin/requests');
    const list = Array.isArray(all) ? all : all.requests ?? [];
    return list.filter((r) => r.path === p);
  }
  stop() { return stopProcess(this.proc?.child); }
}

// One client process with its own configuration, home and temporary folders.
class Client {
  constructor(dirs, baseUrl, ipUrl) {
    this.dirs = dirs;
    this.baseUrl = baseUrl;
    this.ipUrl = ipUrl;
  }
  async start() {
    const env = {
      ...inventoryEnv('macos'),
      HOME: this.dirs.home,
      XDG_CONFIG_HOME: this.dirs.config,
      TMPDIR: this.dirs.tmp,
      KORVANE_API_BASE_URL: this.baseUrl,
      KORVANE_EXTERNAL_IP_URLS: this.ipUrl,
      KORVANE_INSTANCE_PORT: String(await freePort()),
    };
    this.proc = startProcess(CLIENT_BIN, ['--serve-ui=0'], env, /UI: (http:\/\/127\.0\.0\.1:\d+\/\?token=\w+)/);
    this.url = await this.proc.ready;
    return this;
  }
  stop() { return stopProcess(this.proc?.child); }
  get sessionFile() { return path.join(this.dirs.config, 'korvane-customer-desktop', 'session.json'); }
  session() {
    try {
      return JSON.parse(fs.readFileSync(this.sessionFile, 'utf8'));
    } catch {
      return null;
    }
  }
}

function makeDirs() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'korvane-pages-'));
  const dirs = { root, config: path.join(root, 'config'), home: path.join(root, 'home'), tmp: path.join(root, 'tmp') };
  for (const d of [dirs.config, dirs.home, dirs.tmp]) fs.mkdirSync(d);
  return dirs;
}

// ---- fixture --------------------------------------------------------------------------------

let browser;
const cleanups = [];

before(async () => {
  for (const bin of [CLIENT_BIN, DEVSERVICE_BIN]) assert.ok(fs.existsSync(bin), `missing ${bin}: build it first`);
  browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
});

after(async () => {
  for (const c of cleanups.reverse()) await c();
  await browser?.close();
});

// A simulator, a client against `baseUrl` (default: the simulator) and a page showing it.
async function open({ service, dirs, baseUrl } = {}) {
  if (!service) {
    service = await new Service().start();
    cleanups.push(() => service.stop());
  }
  if (!dirs) {
    dirs = makeDirs();
    cleanups.push(() => fs.rmSync(dirs.root, { recursive: true, force: true }));
  }
  const client = await new Client(dirs, baseUrl ?? service.base, service.base + '/whatismyip').start();
  cleanups.push(() => client.stop());
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  cleanups.push(() => page.close());
  await page.goto(client.url);
  return { service, dirs, client, page };
}

// ---- tests ----------------------------------------------------------------------------------

test('first start shows the sign-in page with remember-me checked', async () => {
  const { page, client } = await open();
  await page.waitForSelector('#login', { timeout: WAIT });
  assert.equal(await page.isChecked('#remember-me'), true);
  assert.equal(await page.inputValue('#username'), '');
  assert.match(await page.textContent('#login-card'), /客戶登入/);
  assert.match(await page.textContent('#login-submit'), /登入系統/);
  assert.equal(await page.isVisible('#login-brand'), true);  // 1200 px wide: both columns
  assert.equal(client.session()?.session_cookie ?? null, null);
  await page.setViewportSize({ width: 900, height: 800 });
  assert.equal(await page.isVisible('#login-brand'), false);  // narrow: the card only
  assert.equal(await page.isVisible('#login-card'), true);
});

test('empty fields send nothing and the required-field hint stops the form', async () => {
  const { page, service } = await open();
  await page.waitForSelector('#login', { timeout: WAIT });
  await page.fill('#password', 'demo');
  await page.click('#login-submit');
  assert.equal(await page.$eval('#username', (el) => el.validity.valueMissing), true);
  await page.fill('#username', 'demo');
  await page.fill('#password', '');
  await page.click('#login-submit');
  assert.equal(await page.$eval('#password', (el) => el.validity.valueMissing), true);
  // Give a stray request every chance to arrive: the page round trip below is ordered after it.
  await page.fill('#password', 'x');
  await page.fill('#password', '');
  assert.equal((await service.requests('/login')).length, 0);
  assert.equal(await page.$('#login-error'), null);
});

test('a wrong password shows the service\'s text and enables the button again', async () => {
  const { page, service } = await open();
  await signIn(page, { password: 'not-the-password', expect: 'error' });
  const sent = await service.requests('/login');
  assert.equal(sent.length, 1);
  // The simulator's refusal text, shown as the service sent it.
  assert.equal((await page.textContent('#login-error')).trim(), '⚠️帳號或密碼錯誤');
  await page.waitForFunction(() => !document.getElementById('login-submit').disabled, null, { timeout: WAIT });
  assert.match(await page.textContent('#login-submit'), /登入系統/);
  assert.equal(await page.inputValue('#username'), 'demo');
  assert.equal(await page.inputValue('#password'), 'not-the-password');
});

test('the service down shows the network error', async () => {
  const closed = `http://127.0.0.1:${await freePort()}`;
  const { page } = await open({ baseUrl: closed });
  await signIn(page, { expect: 'error' });
  assert.match(await page.textContent('#login-error'), /無法連接到伺服器: 網路錯誤: ./);
  await page.waitForFunction(() => !document.getElementById('login-submit').disabled, null, { timeout: WAIT });
});

test('a good sign-in shows the dashboard, a restart skips the sign-in page, sign-out returns to it', async () => {
  const first = await open();
  const { page, client, service, dirs } = first;
  // The dashboard complete: the inventory and the external address are in.
  await signIn(page);
  assert.equal(await page.$('#data-loading'), null);
  const cards = await page.textContent('#info-cards');
  assert.match(cards, /處理器資訊/);
  assert.match(cards, /198\.51\.100\.23/);
  assert.ok(await page.$('#disk-table'));
  assert.ok((await service.requests('/whatismyip')).length >= 1);
  const stored = client.session();
  assert.ok(stored?.session_cookie, 'session cookie stored');
  assert.equal(stored.remember_me, true);
  assert.equal(fs.statSync(client.sessionFile).mode & 0o777, 0o600);

  // Restart with the stored session: straight to the dashboard.
  await client.stop();
  const second = await open({ service, dirs });
  await waitForDashboard(second.page);
  assert.equal(await second.page.$('#login'), null);

  // Sign out: back to the sign-in page, session gone, device id kept.
  await second.page.click('#logout-button');
  await second.page.waitForSelector('#login', { timeout: WAIT });
  const after = second.client.session();
  assert.equal(after.session_cookie, null);
  assert.equal(after.device_id, stored.device_id);
  assert.ok((await service.requests('/logout')).length >= 1);
});

test('a forced sign-out pushed by the service returns to the sign-in page', async () => {
  const { page, client, service } = await open();
  await signIn(page);
  const deviceId = client.session()?.device_id;
  assert.ok(deviceId);
  const message = { type: 'ForceLogout', payload: { reason: 'e2e' } };
  // The push connection comes up a little after sign-in; repeat the push until it lands.
  const deadline = Date.now() + WAIT;
  while (!(await page.$('#login'))) {
    assert.ok(Date.now() < deadline, 'the forced sign-out never arrived');
    await service.admin('POST', '/admin/mqtt/publish', { device_id: deviceId, payload: message }).catch(() => {});
    await page.waitForSelector('#login', { timeout: 1000 }).catch(() => {});
  }
});
