// The exposures page: no timeline, a date filter over the exposure days,
// sorting of cells without sort keys, the search over both tables, and the
// integration summary that opens it.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import { LOGS } from './fixture_tree.mjs';
import { browserSuite } from './support.mjs';

const suite = browserSuite(import.meta.url);

const BAD_RANGE = 'Der Zeitraum liegt außerhalb der vorhandenen Logs.';

async function setDates(page, from, to) {
  await page.locator('#filterFrom').fill(from);
  await page.locator('#filterTo').fill(to);
}

function visibleDates(page) {
  return page.locator('tr.filter-row:not(.hidden-by-date)').evaluateAll((rows) => rows.map((row) => row.dataset.date));
}

it('filters by exposure days and names them in the range message', async () => {
  const page = await suite.open('de/belichtungen.html');
  assert.equal(await page.locator('#timelineTrack').count(), 0);
  assert.equal(await page.locator('#filterFrom').inputValue(), LOGS.bravo.date);
  assert.equal(await page.locator('#filterTo').inputValue(), LOGS.charlie.date);

  await setDates(page, LOGS.alpha.date, LOGS.charlie.date);
  assert.equal(await page.locator('#dateFilterError').textContent(),
    `${BAD_RANGE} ${LOGS.bravo.date} - ${LOGS.charlie.date}`);
  assert.deepEqual(await page.locator('input.invalid').evaluateAll((inputs) => inputs.map((i) => i.id)), ['filterFrom']);

  await setDates(page, '2024-01-21', LOGS.charlie.date);
  // Charlie's summary row and its two exposures remain; bravo's go.
  assert.deepEqual(await visibleDates(page), [LOGS.charlie.date, LOGS.charlie.date, LOGS.charlie.date]);
  assert.equal(await page.locator('tr.filter-row.hidden-by-date').count(), 2);
});

it('sorts German number text in cells without data-sort as numbers', async () => {
  const page = await suite.open('de/belichtungen.html');
  const gainHeader = page.locator('table.sortable > thead > tr > th:text-is("Gain")');
  const gains = () => page.locator('table.sortable').last().locator('tbody tr')
    .evaluateAll((rows) => rows.map((row) => row.cells[5].textContent.trim()));
  await gainHeader.click();
  assert.deepEqual(await gains(), ['80', '139,5', '1.200']);
  await gainHeader.click();
  assert.deepEqual(await gains(), ['1.200', '139,5', '80']);
});

it('searches the per-log summary and the exposure table together', async () => {
  const page = await suite.open('en/belichtungen.html');
  await page.locator('#localSearchInput').fill('ngc7000');
  const shown = await page.locator('tr[data-search-row]:not(.hidden-by-search)')
    .evaluateAll((rows) => rows.map((row) => row.dataset.date));
  // Bravo's one image; its summary row names the log, not the image.
  assert.deepEqual(shown, [LOGS.bravo.date]);
  await page.locator('#localSearchInput').fill(LOGS.charlie.name.slice(0, 8));
  assert.equal(await page.locator('tr[data-search-row]:not(.hidden-by-search)').count(), 1);
});

// Bravo's Ha light of 120 s in its night and charlie's two L lights of
// 300 s in its night: two bars, no slots for the nights between them.
function integrationRows(section) {
  return section.locator('table.integration-table tbody tr:visible').evaluateAll((rows) => rows.map((row) => [...row.cells].map((cell) => cell.textContent)));
}

it('opens with the integration summary, which the date filter leaves whole as it says', async () => {
  const page = await suite.open('de/belichtungen.html');
  const section = page.locator('main > section.integration').first();
  assert.equal(await section.locator('h3').textContent(), 'Integrationszeit');
  assert.match(await section.locator('p.table-help').textContent(), /der Datumsfilter ändert sie nicht\.$/);
  const all = [
    [LOGS.charlie.date, 'LIGHT', 'L', '2', '0:10:00'],
    [LOGS.bravo.date, 'LIGHT', 'Ha', '1', '0:02:00'],
  ];
  assert.deepEqual(await integrationRows(section), all);
  assert.deepEqual(await section.locator('tfoot tr').evaluateAll((rows) => rows.map((row) => [...row.cells].map((cell) => cell.textContent))),
    [['Summe', 'LIGHT', 'Ha', '1', '0:02:00'], ['Summe', 'LIGHT', 'L', '2', '0:10:00']]);
  assert.deepEqual(await section.locator('table.integration-targets tbody tr').evaluateAll((rows) => rows.map((row) => [...row.cells].map((cell) => cell.textContent))),
    [['ohne Ziel', 'LIGHT', 'Ha', '1', '0:02:00'], ['ohne Ziel', 'LIGHT', 'L', '2', '0:10:00']], 'no target was started');

  const chart = section.locator('figure.integration-chart');
  assert.ok((await chart.locator('svg').boundingBox()).width > 100, 'the chart is drawn');
  assert.deepEqual(await chart.locator('g.integration-night').evaluateAll((bars) => bars.map((bar) => bar.dataset.night)),
    [LOGS.bravo.date, LOGS.charlie.date]);
  assert.deepEqual(await chart.locator('.integration-legend li').allTextContents(), ['Ha', 'L']);

  await setDates(page, '2024-01-21', LOGS.charlie.date);
  assert.equal(await page.locator('tr.filter-row.hidden-by-date').count(), 2, 'the filter acts on the tables below');
  assert.deepEqual(await integrationRows(section), all);
  assert.equal(await chart.locator('g.integration-night:visible').count(), 2);
});

it('names the summary in English on the English page', async () => {
  const page = await suite.open('en/belichtungen.html');
  const section = page.locator('main > section.integration').first();
  assert.equal(await section.locator('h3').textContent(), 'Integration time');
  assert.deepEqual(await section.locator('table.integration-table thead th').allTextContents(), ['Night', 'Image type', 'Filter', 'Exposures', 'Exposure time']);
  assert.deepEqual(await section.locator('tfoot th').allTextContents(), ['Total', 'Total']);
  assert.equal(await section.locator('svg').getAttribute('aria-label'), 'Light frames per night and filter');
  assert.match(await section.locator('p.table-help').textContent(), /the date filter does not change them\.$/);
});
