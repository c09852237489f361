// The log selection: chosen on the logs page, kept in local storage for
// every page of both languages, and applied to the overview metrics, the
// finding rows and the timeline.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import { BRAVO_WARNINGS, CATEGORIES, LOGS } from './fixture_tree.mjs';
import { browserSuite } from './support.mjs';

const suite = browserSuite(import.meta.url);

function checkBox(page, log) {
  return page.locator(`.log-select-input[data-log-id$="${log.name}"]`);
}

function metrics(page) {
  return page.locator('[data-metric]').evaluateAll((boxes) =>
    Object.fromEntries(boxes.map((box) => [box.dataset.metric, box.querySelector('b').textContent])));
}

function findingRow(page, category) {
  return page.locator(`tr.finding-row[data-category="${category}"]`);
}

async function findingState(page, category) {
  const row = findingRow(page, category);
  return row.evaluate((element) => ({
    hidden: element.classList.contains('hidden-by-selection'),
    total: element.querySelector('.finding-total').textContent,
    totalSort: element.querySelector('.finding-total').dataset.sort,
    count: element.querySelector('.finding-log-count .count').textContent,
    countSort: element.querySelector('.finding-log-count').closest('td').dataset.sort,
    hoverRows: Array.from(element.querySelectorAll('.finding-log-count tbody tr'), (tr) => ({
      date: tr.querySelector('.date-badge').textContent,
      name: tr.cells[1].textContent,
      linked: tr.cells[1].querySelector('a.source-link') !== null,
      markup: tr.cells[1].querySelectorAll('*').length,
    })),
  }));
}

function tickTitles(page) {
  return page.locator('#timelineTrack .timeline-tick').evaluateAll((ticks) => ticks.map((tick) => tick.title));
}

it('leaves a log deselected on the German logs page out of the English overview', async () => {
  const overview = await suite.open('en/index.html');
  assert.deepEqual(await metrics(overview),
    { active_logs: '4', errors: '6', warnings: '2,400', hints: '1' });

  const logs = await suite.open('de/logs.html');
  await checkBox(logs, LOGS.charlie).uncheck();
  const row = logs.locator('tr.log-row', { has: checkBox(logs, LOGS.charlie) });
  assert.match(await row.getAttribute('class'), /\blog-unselected\b/);
  assert.doesNotMatch(await row.getAttribute('class'), /hidden-by/);
  assert.equal(await row.locator('.log-selection-status').textContent(), 'Abgewählt');

  await overview.reload();
  assert.deepEqual(await metrics(overview),
    { active_logs: '3', errors: '2', warnings: '2,400', hints: '0' });

  // Autofocus and cooling occur in charlie alone, so their rows go.
  assert.equal((await findingState(overview, CATEGORIES.autofocus)).hidden, true);
  assert.equal((await findingState(overview, CATEGORIES.cooling)).hidden, true);
  assert.deepEqual(await findingState(overview, CATEGORIES.plateSolving), {
    hidden: false,
    total: '2',
    totalSort: '2',
    count: '2',
    countSort: '2',
    hoverRows: [
      { date: LOGS.delta.date, name: LOGS.delta.name, linked: true, markup: 1 },
      { date: LOGS.alpha.date, name: LOGS.alpha.name, linked: true, markup: 1 },
    ],
  });
  const polling = await findingState(overview, CATEGORIES.cameraPolling);
  assert.deepEqual([polling.total, polling.totalSort], ['2,400', String(BRAVO_WARNINGS)]);

  const titles = await tickTitles(overview);
  assert.equal(titles.length, 3);
  assert.ok(!titles.some((title) => title.includes(LOGS.charlie.name)), titles.join('\n'));

  // The same choice shows on the English logs page.
  const englishLogs = await suite.open('en/logs.html');
  assert.equal(await checkBox(englishLogs, LOGS.charlie).isChecked(), false);
  assert.equal(await englishLogs.locator('tr.log-unselected .log-selection-status').textContent(), 'Deselected');
});

it('counts a log as selected again once it is ticked again', async () => {
  const logs = await suite.open('en/logs.html');
  await checkBox(logs, LOGS.charlie).uncheck();
  await checkBox(logs, LOGS.charlie).check();
  assert.equal(await logs.locator('tr.log-unselected').count(), 0);
  const findings = await suite.open('de/befunde.html');
  assert.equal((await findingState(findings, CATEGORIES.autofocus)).hidden, false);
  assert.equal((await findingState(findings, CATEGORIES.plateSolving)).total, '3');
});

it('reads a stored selection that is not JSON as every log selected', async () => {
  const page = await suite.open('de/index.html');
  await page.evaluate(() => localStorage.setItem('kessalo-selected-logs-v1', '{not json'));
  await page.reload();
  assert.deepEqual(await metrics(page),
    { active_logs: '4', errors: '6', warnings: '2.400', hints: '1' });
  assert.equal((await tickTitles(page)).length, 4);
});
