// The native Linux inventory end to end: a client with the build's own collectors signs in and
// its dashboard shows this machine's processor, operating system and system type.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { arch } from 'node:os';
import { startClient, signIn } from './harness.mjs';

// What the machine says about itself, read here independently of the client.
function cpuModel() {
  const line = readFileSync('/proc/cpuinfo', 'utf8').split('\n').find((l) => l.startsWith('model name'));
  return line ? line.slice(line.indexOf(':') + 1).trim() : null;
}
function osName() {
  const fields = {};
  for (const line of readFileSync('/etc/os-release', 'utf8').split('\n')) {
    const m = /^([A-Z_]+)=(.*)$/.exec(line);
    if (m) fields[m[1]] = m[2].replace(/^"(.*)"$/, '$1');
  }
  return fields.PRETTY_NAME ?? `${fields.NAME} ${fields.VERSION ?? fields.VERSION_ID ?? ''}`.trim();
}

let app;
before(async () => { app = await startClient({ inventory: 'linux' }); });
after(async () => { await app?.close(); });

test('the dashboard shows this machine\'s processor and operating system', { skip: process.platform !== 'linux' }, async () => {
  const { page } = app;
  await page.goto(app.url);
  await signIn(page);
  const cards = await page.textContent('#info-cards');
  const model = cpuModel();
  if (model) assert.ok(cards.includes(model), `processor ${model} not in: ${cards}`);
  assert.ok(cards.includes(osName()), `${osName()} not in: ${cards}`);
  if (arch() === 'x64') assert.match(cards, /x64-based PC/);
  if (arch() === 'arm64') assert.match(cards, /ARM64-based PC/);
  assert.doesNotMatch(cards, /Apple Inc\./);
});
