// Shared harness of the end-to-end tests: starts the service simulator and the client's browser
// host as real processes in a temporary home, and a headless Chromium driven by Playwright.
// Everything stays on loopback; every process started here is stopped by its pid.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const here = path.dirname(new URL(import.meta.url).pathname);
const root = path.resolve(here, '../..');

export const CLIENT_BIN = process.env.KORVANE_CLIENT_BIN ?? path.join(root, 'build/src/korvane-client');
export const DEVSERVICE_BIN =
  process.env.KORVANE_DEVSERVICE_BIN ?? path.join(root, 'build/tools/devservice/korvane-devservice');
export const CHROMIUM = process.env.KORVANE_CHROMIUM ?? '/usr/bin/chromium';

const START_TIMEOUT_MS = 30000;

// The inventory the client collects in a test: by default the macOS collectors against the
// recorded tools (so the pages show one known machine wherever the tests run); 'linux' runs the
// native Linux collectors on this machine.
export const RECORDED_MACOS_TOOLS = path.join(root, 'tests/fixtures/macos-tools');
export function inventoryEnv(platform = 'macos', basePath = process.env.PATH ?? '/usr/bin:/bin') {
  if (platform !== 'macos') return { PATH: basePath, KORVANE_INVENTORY_PLATFORM: platform };
  return { PATH: `${RECORDED_MACOS_TOOLS}:${basePath}`, KORVANE_INVENTORY_PLATFORM: 'macos' };
}

// Listens on 127.0.0.1:port (0: any) and closes again; the port it got, or null.
function listenOnce(port) {
  return new Promise((resolve) => {
    const server = createServer();
    server.once('error', () => resolve(null));
    server.listen(port, '127.0.0.1', () => {
      const got = server.address().port;
      server.close(() => resolve(got));
    });
  });
}

// The lowest port the system hands out to a server that asks for any port.
function lowestAssignedPort() {
  try {
    const low = Number(readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').split(/\s+/)[0]);
    if (low > 0 && low < 65536) return low;
  } catch {}
  return 32768;
}

// A free port on 127.0.0.1 for a process to bind soon after (the client's single-instance port:
// runs of several work trees, or a client the developer keeps open, never turn each other away),
// below the range the system assigns to "any port": another test's simulator or page server
// asking for any port can then never take it first. Random within that stretch, so that two pickers rarely meet.
export async function freePort() {
  const low = lowestAssignedPort();
  for (let attempt = 0; attempt < 200 && low > 11000; attempt++) {
    const port = await listenOnce(10000 + Math.floor(Math.random() * (low - 10000)));
    if (port !== null) return port;
  }
  const port = await listenOnce(0);
  if (port === null) throw new Error('no free port on 127.0.0.1');
  return port;
}

// Starts a process in a process group of its own (so that what it starts in turn, such as the
// simulator's MQTT broker, is stopped with it) and resolves with the first standard-output line
// starting with `prefix`.
function startAndWaitForLine(bin, args, env, prefix) {
  return new Promise((resolve, reject) => {
    const child = spawn(bin, args, { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
    let out = '';
    let err = '';
    let done = false;
    const finish = (fn, value) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      fn(value);
    };
    const timer = setTimeout(() => {
      stopProcess(child);
      finish(reject, new Error(`${path.basename(bin)} printed no "${prefix}" line: ${err}`));
    }, START_TIMEOUT_MS);
    child.stdout.setEncoding('utf8');
    child.stderr.setEncoding('utf8');
    child.stdout.on('data', (chunk) => {
      out += chunk;
      for (const line of out.split('\n')) {
        if (line.startsWith(prefix)) finish(resolve, { child, value: line.slice(prefix.length).trim(), stdout: () => out, stderr: () => err });
      }
    });
    child.stderr.on('data', (chunk) => { err += chunk; });
    child.on('exit', (code, signal) => {
      finish(reject, new Error(`${path.basename(bin)} ended (${code ?? signal}) before "${prefix}": ${err}`));
    });
    child.on('error', (e) => finish(reject, e));
  });
}

// Stops a process we started, with the process group it leads: SIGTERM, then SIGKILL if it
// lingers.
export async function stopProcess(child) {
  if (!child) return;
  const signalGroup = (sig) => {
    try { process.kill(-child.pid, sig); } catch {}
  };
  const running = child.exitCode === null && child.signalCode === null;
  const exited = running ? new Promise((resolve) => child.once('exit', resolve)) : Promise.resolve();
  signalGroup('SIGTERM');
  const timer = setTimeout(() => signalGroup('SIGKILL'), 3000);
  await exited;
  clearTimeout(timer);
  // Whatever the leader left behind in its group (a helper that ignored SIGTERM) goes too.
  signalGroup('SIGKILL');
  child.stdout?.destroy();
  child.stderr?.destroy();
}

// One client in the browser host against its own simulator, with a fresh browser page.
// `inventory`: see inventoryEnv; `env`: further variables for the client.
export async function startClient({ devservice = true, inventory = 'macos', env: extraEnv = {} } = {}) {
  const home = mkdtempSync(path.join(tmpdir(), 'korvane-e2e-'));
  const cleanups = [];
  const cleanup = async () => {
    for (const fn of cleanups.reverse()) {
      try { await fn(); } catch {}
    }
    rmSync(home, { recursive: true, force: true });
  };
  try {
    const env = {
      ...inventoryEnv(inventory),
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, '.config'),
      TMPDIR: home,
      LANG: 'C.UTF-8',
      KORVANE_INSTANCE_PORT: String(await freePort()),
    };
    let api = null;
    if (devservice) {
      const svc = await startAndWaitForLine(DEVSERVICE_BIN, ['--port', '0'], env, 'DEVSERVICE: ');
      cleanups.push(() => stopProcess(svc.child));
      api = svc.value;
      env.KORVANE_API_BASE_URL = api;
      // The address lookups stay on loopback too.
      env.KORVANE_EXTERNAL_IP_URLS = `${api}/whatismyip`;
    }
    const client = await startAndWaitForLine(CLIENT_BIN, ['--serve-ui=0'], { ...env, ...extraEnv }, 'UI: ');
    cleanups.push(() => stopProcess(client.child));
    const url = new URL(client.value);

    const profile = mkdtempSync(path.join(home, 'chromium-'));
    const context = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM,
      headless: true,
      viewport: { width: 1200, height: 800 },
      args: [
        '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
      ],
    });
    cleanups.push(() => context.close());
    const page = context.pages()[0] ?? (await context.newPage());
    // Every request the page makes must stay on this client's loopback address.
    await context.route('**/*', (route) => {
      const u = new URL(route.request().url());
      if (u.protocol === 'data:' || u.host === url.host) return route.continue();
      return route.abort();
    });
    return {
      url: url.toString(),
      origin: url.origin,
      token: url.searchParams.get('token'),
      api,
      home,
      page,
      context,
      process: client.child,
      // What the client has logged so far (its standard error).
      log: client.stderr,
      close: cleanup,
      // The window commands the page asked for so far.
      async windowCommands() {
        const res = await fetch(`${url.origin}/window-commands?token=${url.searchParams.get('token')}`);
        return res.json();
      },
    };
  } catch (e) {
    await cleanup();
    throw e;
  }
}

// A call to the admin API of the simulator at `base` (`app.api` of a client started by
// `startClient`): anything but success fails the test; the reply's JSON, or null when empty.
export async function admin(base, method, path, body) {
  const res = await fetch(`${base}${path}`, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

// Waits until `fn` returns a truthy value (polling; for state that arrives asynchronously).
export async function eventually(fn, { timeoutMs = 10000, intervalMs = 50 } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await fn();
    if (last) return last;
    if (Date.now() > deadline) throw new Error('condition not reached');
    await new Promise((r) => setTimeout(r, intervalMs));
  }
}

const SIGN_IN_TIMEOUT_MS = 60000;

// Waits until the render on screen was made after the app had handled every event the page has
// sent so far (keystrokes, clicks, submits): what the page shows then answers all of them.
// Only for events that change what the page shows (a render must follow them).
export async function caughtUp(page, { timeoutMs = SIGN_IN_TIMEOUT_MS } = {}) {
  const sent = await page.evaluate(() => window.korvane.sent());
  await page.waitForFunction((n) => window.korvane.handled() >= n, sent, { timeout: timeoutMs });
}

// The dashboard as a user sees it once it has loaded: inventory and external address in.
export async function waitForDashboard(page, { timeoutMs = SIGN_IN_TIMEOUT_MS } = {}) {
  await page.waitForSelector('#nav-dashboard[aria-current="page"]', { timeout: timeoutMs });
  await page.waitForSelector('#dashboard[aria-busy="false"]', { timeout: timeoutMs });
}

// Signs in through the sign-in page as a user would. Each field is checked to hold what was
// typed before the form goes. `expect`: 'dashboard' (the default) waits until the dashboard is
// really there (see waitForDashboard); 'error' until the sign-in page shows its error box; null
// returns once the form is sent.
export async function signIn(page, { user = 'demo', password = 'demo', expect = 'dashboard', timeoutMs = SIGN_IN_TIMEOUT_MS } = {}) {
  await page.waitForSelector('#login-form', { timeout: timeoutMs });
  await page.fill('#username', user);
  await page.fill('#password', password);
  const held = await page.evaluate(() => [document.getElementById('username').value,
                                          document.getElementById('password').value]);
  if (held[0] !== user || held[1] !== password) {
    throw new Error(`the sign-in form holds ${JSON.stringify(held[0])} and a password of ${held[1].length} characters`);
  }
  await page.click('#login-submit');
  if (expect === 'dashboard') await waitForDashboard(page, { timeoutMs });
  else if (expect === 'error') await page.waitForSelector('#login-error', { timeout: timeoutMs });
}
