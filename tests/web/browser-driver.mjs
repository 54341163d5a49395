// Drives Debian's Chromium for the web remote's tests and benchmark. One JSON request a line on
// standard input, one JSON answer a line on standard output ({"id", "ok", "value"|"error"});
// requests run concurrently, so a test can wait on several pages at once. The browser gets a
// fresh profile folder and is closed on "quit" or when standard input ends.
//
// Environment: NV_CHROMIUM (default /usr/bin/chromium), NV_PROFILE (the profile folder).
import { chromium } from 'playwright-core';
import readline from 'node:readline';

const browser = await chromium.launchPersistentContext(process.env.NV_PROFILE, {
  executablePath: process.env.NV_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  viewport: { width: 390, height: 844 },
});
const pages = [];

function page(n) {
  const p = pages[n];
  if (!p) throw new Error('no page ' + n);
  return p;
}

// When the page's active row last changed to `row`, in ms since the epoch (this machine's clock).
async function installWatch(p) {
  await p.evaluate(() => {
    window.nvActiveTimes = {};
    // Waiters are woken by the observer itself: polling 50 pages every few milliseconds would
    // take the very processor time the pages need to show the selection.
    window.nvActiveWaiters = [];
    const grid = document.querySelector('#grid tbody');
    new MutationObserver(() => {
      const active = grid.querySelector('tr.active');
      if (!active) return;
      const row = active.dataset.row;
      window.nvActiveTimes[row] = performance.timeOrigin + performance.now();
      window.nvActiveWaiters = window.nvActiveWaiters.filter((w) => {
        if (String(w.row) !== row) return true;
        w.resolve(window.nvActiveTimes[row]);
        return false;
      });
    }).observe(grid, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });
  });
}

const ops = {
  async open({ url, width, height, colorScheme }) {
    const p = await browser.newPage();
    if (width && height) await p.setViewportSize({ width, height });
    if (colorScheme) await p.emulateMedia({ colorScheme });
    await p.goto(url, { waitUntil: 'load' });
    await installWatch(p);
    pages.push(p);
    return pages.length - 1;
  },
  // Opens a page and answers how long it took until it had loaded: { page, ms }.
  async openTimed({ url, timeoutMs }) {
    const p = await browser.newPage();
    const start = Date.now();
    await p.goto(url, { waitUntil: 'load', timeout: timeoutMs || 30000 });
    const ms = Date.now() - start;
    await installWatch(p);
    pages.push(p);
    return { page: pages.length - 1, ms };
  },
  // A row the page shows although the program's list no longer has it (a list from before a
  // change): tapping it sends a goto for a line that is gone.
  async staleRow({ page: n, line }) {
    return page(n).evaluate((l) => {
      const tr = document.createElement('tr');
      tr.dataset.row = String(l - 1);
      tr.innerHTML = '<td class="line">' + l + '</td><td class="name">gone</td>';
      document.querySelector('#grid tbody').appendChild(tr);
      return true;
    }, line);
  },
  // The page's message line: its text while shown, else empty.
  async message({ page: n }) {
    return page(n).$eval('#message', (m) => (m.hidden ? '' : m.textContent));
  },
  async waitMessage({ page: n, text, timeoutMs }) {
    await page(n).waitForFunction((t) => {
      const m = document.getElementById('message');
      return !m.hidden && m.textContent.includes(t);
    }, text, { timeout: timeoutMs });
    return true;
  },
  // Whether the page shows itself offline (buttons greyed and disabled).
  async offline({ page: n }) {
    return page(n).evaluate(() => document.body.classList.contains('offline') &&
      [...document.querySelectorAll('.controls button')].every((b) => b.disabled));
  },
  async playing({ page: n }) {
    return page(n).$$eval('#playing .cue', (cues) => cues.map((c) => c.textContent));
  },
  async rows({ page: n }) {
    return page(n).$$eval('#grid td.name', (cells) => cells.map((c) => c.textContent));
  },
  async active({ page: n }) {
    return page(n).$eval('#grid tbody', (g) => {
      const a = g.querySelector('tr.active');
      return a ? Number(a.dataset.row) : -1;
    });
  },
  async log({ page: n }) {
    return page(n).$eval('#log', (l) => l.value);
  },
  async waitRows({ page: n, count, timeoutMs }) {
    await page(n).waitForFunction((c) => document.querySelectorAll('#grid td.name').length === c, count,
      { timeout: timeoutMs });
    return true;
  },
  async waitLog({ page: n, text, timeoutMs }) {
    await page(n).waitForFunction((t) => document.getElementById('log').value.includes(t), text,
      { timeout: timeoutMs });
    return true;
  },
  // Waits until the row is active; answers when that happened (ms since the epoch).
  async waitActive({ page: n, row, timeoutMs }) {
    return page(n).evaluate(({ r, ms }) => new Promise((resolve, reject) => {
      if (window.nvActiveTimes[r] !== undefined) {
        resolve(window.nvActiveTimes[r]);
        return;
      }
      const waiter = { row: r, resolve };
      window.nvActiveWaiters.push(waiter);
      setTimeout(() => {
        window.nvActiveWaiters = window.nvActiveWaiters.filter((w) => w !== waiter);
        reject(new Error('row ' + r + ' not active after ' + ms + ' ms'));
      }, ms);
    }), { r: row, ms: timeoutMs });
  },
  async forgetActive({ page: n }) {
    await page(n).evaluate(() => { window.nvActiveTimes = {}; });
    return true;
  },
  // Taps a button (by caption) or a row; answers the moment of the tap (ms since the epoch).
  async tap({ page: n, button, row }) {
    const p = page(n);
    const target = button !== undefined
      ? p.locator('.controls button', { hasText: new RegExp('^' + button.replace(/[<>]/g, '\\$&') + '$') })
      : p.locator('#grid tbody tr').nth(row);
    await target.waitFor({ state: 'visible', timeout: 5000 });
    await target.scrollIntoViewIfNeeded({ timeout: 5000 });
    const box = await target.boundingBox();
    const at = Date.now();
    await p.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    return at;
  },
  async screenshot({ page: n, path }) {
    await page(n).screenshot({ path });
    return true;
  },
  async layout({ page: n }) {
    return page(n).evaluate(() => {
      const r = (s) => document.querySelector(s).getBoundingClientRect();
      const vis = (b) => b.width > 0 && b.height > 0 && b.right <= window.innerWidth + 1 &&
        b.bottom <= window.innerHeight + 1 && b.left >= -1 && b.top >= -1;
      const buttons = [...document.querySelectorAll('.controls button')].map((b) => b.getBoundingClientRect());
      return {
        buttonsVisible: buttons.every(vis),
        smallestButton: Math.min(...buttons.map((b) => Math.min(b.width, b.height))),
        listVisible: vis(r('#upper')),
        logVisible: vis(r('#log')),
      };
    });
  },
  // How many lines of every open page's log start with `text`.
  async countLog({ text }) {
    let n = 0;
    for (const p of pages) {
      if (!p) continue;
      const log = await p.$eval('#log', (l) => l.value);
      n += log.split('\n').filter((line) => line.startsWith(text)).length;
    }
    return n;
  },
  async viewport({ page: n, width, height }) {
    await page(n).setViewportSize({ width, height });
    return true;
  },
  async closePage({ page: n }) {
    await page(n).close();
    pages[n] = null;
    return true;
  },
};

function answer(obj) {
  process.stdout.write(JSON.stringify(obj) + '\n');
}

const lines = readline.createInterface({ input: process.stdin });
lines.on('line', async (line) => {
  let req;
  try {
    req = JSON.parse(line);
  } catch (e) {
    answer({ id: -1, ok: false, error: 'not JSON: ' + line });
    return;
  }
  if (req.op === 'quit') {
    await browser.close();
    answer({ id: req.id, ok: true, value: true });
    process.exit(0);
  }
  try {
    const fn = ops[req.op];
    if (!fn) throw new Error('unknown op ' + req.op);
    answer({ id: req.id, ok: true, value: await fn(req) });
  } catch (e) {
    answer({ id: req.id, ok: false, error: String(e && e.message ? e.message : e) });
  }
});
lines.on('close', async () => {
  await browser.close();
  process.exit(0);
});
answer({ id: 0, ok: true, value: 'ready' });
