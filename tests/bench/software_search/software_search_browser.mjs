// Browser half of the software_search benchmark: 2,000 entries in the cache, the software page
// open in headless Chromium through the client's browser host; a 10-character search typed one
// key at a time and deleted again, several rounds. For each key: the time from the input event
// to the end of the first frame that shows the new result. The reference is the same table as a
// static page in the same browser, filtered by a plain hand-written script that hides the rows
// that do not match. Prints `key: value` lines (milliseconds).
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { startClient, signIn } from '../../e2e/harness.mjs';

const COUNT = 2000;
const SEARCH = 'visual stu';
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);
// Every prefix of SEARCH matches a different number of entries, so each key has a visible
// result to wait for.
const WORDS = ['Visual Studio Code', 'Zoom', 'Slack', 'Notes', 'Google Chrome', 'Vivaldi',
  'Visio Viewer', 'VLC', 'Visum Tool', 'Visua Edit', 'Visualizer', 'Visual Paradigm',
  'Visual SourceSafe', 'Visual Styler', 'Terminal'];

function entries() {
  const out = [];
  for (let i = 0; i < COUNT; i++) {
    const name = `${WORDS[i % WORDS.length]} ${i}`;
    out.push({ name, version: `${i % 17}.${i % 9}.${i}`, install_location: `/Applications/${name}.app` });
  }
  return out;
}

const lower = (s) => s.toLowerCase();
function expected(list, search) {
  if (!search) return list.length;
  const n = lower(search);
  return list.filter((e) => lower(e.name).includes(n) || lower(e.version).includes(n)).length;
}

function percentile(values, p) {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.min(v.length - 1, Math.floor((p / 100) * v.length))];
}

// Installed in each page: records the input event's time and resolves, at the end of the first
// frame whose DOM shows the expected result, with the elapsed milliseconds.
const PROBE = `
  window.__probe = { start: 0 };
  document.addEventListener('input', (e) => { window.__probe.start = e.timeStamp; }, true);
  window.__waitFor = (check) => new Promise((resolve) => {
    const armed = performance.now();
    const frame = () => {
      if (window.__probe.start <= armed || !check()) { requestAnimationFrame(frame); return; }
      // Runs after this frame's style, layout and paint.
      const ch = new MessageChannel();
      ch.port1.onmessage = () => resolve(performance.now() - window.__probe.start);
      ch.port2.postMessage(0);
    };
    requestAnimationFrame(frame);
  });`;

function referenceHtml(list) {
  const esc = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/"/g, '&quot;');
  const rows = list.map((e) => `<tr><td><div class="n">${esc(e.name)}</div>` +
    `<div class="l" title="${esc(e.install_location)}">${esc(e.install_location)}</div></td>` +
    `<td><span class="v">${esc(e.version)}</span></td><td>-</td><td>-</td></tr>`).join('');
  return `<!doctype html><html><head><meta charset="utf-8"><style>
    body { background: #111827; color: #fff; font-family: sans-serif; margin: 0; padding: 32px; }
    input { width: 100%; padding: 10px; background: #1f2937; color: #fff; border: 1px solid #374151; }
    .scroll { height: calc(100vh - 330px); overflow-y: auto; }
    table { width: 100%; table-layout: fixed; border-collapse: collapse; font-size: 14px; }
    th { position: sticky; top: 0; background: #1f2937; text-align: left; padding: 12px 16px; }
    td { padding: 4px 16px; height: 48px; overflow: hidden; white-space: nowrap; text-overflow: ellipsis; }
    .n { font-weight: bold; } .l { font-size: 12px; color: #6b7280; overflow: hidden; text-overflow: ellipsis; }
    .v { background: #374151; border-radius: 9999px; padding: 2px 8px; font-size: 12px; }
  </style></head><body>
    <input id="q" placeholder="search"><div class="scroll"><table><thead><tr><th>Name</th><th>Version</th>
    <th>Publisher</th><th>Date</th></tr></thead><tbody id="rows">${rows}</tbody></table></div>
    <p id="footer"></p>
    <script>
      const rows = Array.from(document.getElementById('rows').rows);
      const texts = rows.map((r) => (r.cells[0].firstChild.textContent + '\\u0000' +
                                     r.cells[1].textContent).toLowerCase());
      document.getElementById('q').addEventListener('input', (e) => {
        const q = e.target.value.toLowerCase();
        let shown = 0;
        for (let i = 0; i < rows.length; i++) {
          const match = !q || texts[i].includes(q);
          rows[i].style.display = match ? '' : 'none';
          if (match) shown++;
        }
        document.getElementById('footer').textContent =
          shown < rows.length ? 'showing ' + shown + ' / ' + rows.length : '';
      });
    </script></body></html>`;
}

async function typeAndMeasure(page, list, selector, check) {
  // Installed as a string: the client's page allows no eval of its own.
  await page.evaluate(`window.__check = ${check}`);
  const times = [];
  for (let round = 0; round < ROUNDS; round++) {
    const steps = [];
    for (let i = 1; i <= SEARCH.length; i++) steps.push({ key: SEARCH[i - 1], text: SEARCH.slice(0, i) });
    for (let i = SEARCH.length - 1; i >= 0; i--) steps.push({ key: 'Backspace', text: SEARCH.slice(0, i) });
    for (const step of steps) {
      const want = expected(list, step.text);
      const waiting = page.evaluate((w) => window.__waitFor(() => window.__check(w)), want);
      await page.press(selector, step.key);
      times.push(await waiting);
      await new Promise((r) => setTimeout(r, 40));
    }
  }
  return times;
}

const app = await startClient({ env: { KORVANE_EXTERNAL_IP_URLS: 'http://127.0.0.1:9/ip' } });
try {
  const list = entries();
  const cache = path.join(app.home, '.config', 'korvane_client', 'software_list.json');
  mkdirSync(path.dirname(cache), { recursive: true });
  writeFileSync(cache, JSON.stringify({ collected_at: '2026-01-02T10:20:30+08:00', os_type: 'macos',
    software: list, total_count: list.length }, null, 2));

  const page = app.page;
  await page.goto(app.url);
  await signIn(page);
  await page.click('#nav-software');
  await page.waitForSelector('#software-rows tr[data-row]', { timeout: 60000 });
  await page.evaluate(PROBE);
  await page.focus('#software-search');
  await new Promise((r) => setTimeout(r, 500));
  const oursCheck = `(w) => {
    const f = document.getElementById('software-footer');
    if (w === ${COUNT}) return !f && !!document.querySelector('#software-rows tr[data-row]');
    return !!f && f.textContent === '顯示 ' + w + ' / ${COUNT} 個軟體';
  }`;
  const ours = await typeAndMeasure(page, list, '#software-search', oursCheck);

  const ref = await app.context.newPage();
  await ref.setContent(referenceHtml(list));
  await ref.evaluate(PROBE);
  await ref.focus('#q');
  await new Promise((r) => setTimeout(r, 500));
  const refCheck = `(w) => {
    const f = document.getElementById('footer').textContent;
    return w === ${COUNT} ? f === '' : f === 'showing ' + w + ' / ${COUNT}';
  }`;
  const reference = await typeAndMeasure(ref, list, '#q', refCheck);

  const f = (x) => x.toFixed(2);
  console.log(`keystrokes: ${ours.length}`);
  console.log(`ours_p50_ms: ${f(percentile(ours, 50))}`);
  console.log(`ours_p95_ms: ${f(percentile(ours, 95))}`);
  console.log(`reference_p50_ms: ${f(percentile(reference, 50))}`);
  console.log(`reference_p95_ms: ${f(percentile(reference, 95))}`);
} finally {
  await app.close();
}
