// How long headless Chromium takes to open report pages from disk and to
// run the table tools on them: open (until the load event and the first
// layout, the browser script's start included), a search, a date filter
// change and a sort of the largest table. Used to choose how many exposure
// rows one page holds.
//
//   node bench/page_open.mjs PAGE.html [PAGE.html ...]
//   CHROMIUM=/usr/bin/chromium node bench/page_open.mjs ...
//
// Needs the browser tests' npm package (bash scripts/install-deps.sh).
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from '../tests/browser/node_modules/playwright-core/index.mjs';

const RUNS = Number(process.env.KESSALO_PAGE_RUNS || 3);

async function timed(action) {
  const start = performance.now();
  await action();
  return performance.now() - start;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
});
console.log('| Page | Rows | Open | Search | Date filter | Sort |');
console.log('|---|---|---|---|---|---|');
for (const file of process.argv.slice(2)) {
  const figures = { open: [], search: [], date: [], sort: [] };
  let rows = 0;
  for (let run = 0; run < RUNS; run += 1) {
    const context = await browser.newContext();
    const page = await context.newPage();
    page.setDefaultTimeout(600000);
    // Until the load event and the page laid out: a user sees nothing of
    // a table before its first layout, which Chromium may leave until
    // after the load event.
    figures.open.push(await timed(async () => {
      await page.goto(pathToFileURL(path.resolve(file)).href, { waitUntil: 'load', timeout: 600000 });
      await page.evaluate(() => void document.body.offsetHeight);
    }));
    rows = await page.locator('tr[data-search-row]').count();
    figures.search.push(await timed(async () => {
      await page.locator('#localSearchInput').fill('no such text');
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done())));
    }));
    await page.locator('#localSearchInput').fill('');
    if (await page.locator('#filterTo').count()) {
      figures.date.push(await timed(async () => {
        await page.evaluate(() => {
          const input = document.getElementById('filterTo');
          input.value = input.min;
          input.dispatchEvent(new Event('change'));
        });
        await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done())));
      }));
    }
    figures.sort.push(await timed(async () => {
      // The largest table's fifth column, clicked as a user would.
      await page.evaluate(() => {
        const tables = Array.from(document.querySelectorAll('table.sortable'));
        const largest = tables.reduce((a, b) => (b.rows.length > a.rows.length ? b : a));
        largest.tHead.rows[0].cells[4].click();
      });
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done())));
    }));
    await context.close();
  }
  const ms = (values) => (values.length ? `${(median(values) / 1000).toFixed(2)} s` : '-');
  console.log(`| ${path.basename(path.dirname(path.dirname(file)))}/${path.basename(file)} | ${rows} | ${ms(figures.open)} | ${ms(figures.search)} | ${ms(figures.date)} | ${ms(figures.sort)} |`);
}
await browser.close();
