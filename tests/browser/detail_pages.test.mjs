// The log detail pages: tabs, the additive filter buttons with the search
// narrowing them, the section pages of a long log and the confirmation
// question in front of the all-sections page.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import { BRAVO_WARNINGS, CATEGORIES, LOGS } from './fixture_tree.mjs';
import { browserSuite } from './support.mjs';

const suite = browserSuite(import.meta.url);

const ALL_SECTIONS_QUESTION = 'Diese Ansicht kann sehr groß werden und den Browser spürbar verlangsamen. ' +
  'Alle Abschnitte dieses Logs werden gleichzeitig geladen. Fortfahren?';

function detailPage(log, suffix = '.html') {
  return `de/logs/${log.name.replace(/\.log$/, '')}${suffix}`;
}

// Charlie's thirteen lines: five problems (the cooling hint, the plate
// solving error, three autofocus errors), three stack trace lines under
// the autofocus errors, and five plain records.
const CHARLIE_ROWS = 13;
const CHARLIE_PROBLEMS = 5;

function shownRecordRows(page) {
  return page.locator('tr.detail-record-row:not(.hidden-by-detail)').count();
}

function activeButtons(page) {
  return page.locator('.detail-controls button.active').evaluateAll((buttons) =>
    buttons.map((button) => button.dataset.mode ?? button.dataset.category ?? button.dataset.heading));
}

function modeButton(page, mode) {
  return page.locator(`.detail-mode-button[data-mode="${mode}"]`);
}

function categoryButton(page, category) {
  return page.locator(`.detail-category-button[data-category="${category}"]`);
}

function headingButton(page, heading) {
  return page.locator(`.detail-heading-button[data-heading="${heading}"]`);
}

async function visiblePanels(page) {
  return page.locator('.tab-panel:not([hidden])').evaluateAll((panels) => panels.map((panel) => panel.dataset.panel));
}

it('switches between the log rows tab and the exposures tab', async () => {
  const page = await suite.open(detailPage(LOGS.charlie));
  assert.deepEqual(await visiblePanels(page), ['logs']);
  await page.locator('.tab-button[data-tab="exposures"]').click();
  assert.deepEqual(await visiblePanels(page), ['exposures']);
  assert.deepEqual(await page.locator('.tab-button.active').evaluateAll((b) => b.map((x) => x.dataset.tab)), ['exposures']);
  await page.locator('.tab-button[data-tab="logs"]').click();
  assert.deepEqual(await visiblePanels(page), ['logs']);
});

it('adds up the rows of the active filter buttons and falls back to all when none is left', async () => {
  const page = await suite.open(detailPage(LOGS.charlie));
  assert.equal(await shownRecordRows(page), CHARLIE_ROWS);

  await modeButton(page, 'error').click();
  assert.deepEqual(await activeButtons(page), ['error']);
  assert.equal(await shownRecordRows(page), CHARLIE_PROBLEMS);
  await modeButton(page, 'noerror').click();
  assert.equal(await shownRecordRows(page), CHARLIE_ROWS);
  await modeButton(page, 'error').click();
  assert.equal(await shownRecordRows(page), CHARLIE_ROWS - CHARLIE_PROBLEMS);
  await modeButton(page, 'noerror').click();
  assert.deepEqual(await activeButtons(page), ['all']);
  assert.equal(await shownRecordRows(page), CHARLIE_ROWS);

  // A category and a heading: the three autofocus errors and the three
  // stack trace lines under them.
  await categoryButton(page, CATEGORIES.autofocus).click();
  assert.equal(await shownRecordRows(page), 3);
  await headingButton(page, 'Logtext').click();
  assert.equal(await shownRecordRows(page), 6);
  assert.deepEqual((await activeButtons(page)).sort(), [CATEGORIES.autofocus, 'Logtext'].sort());

  await modeButton(page, 'all').click();
  assert.deepEqual(await activeButtons(page), ['all']);
  assert.equal(await shownRecordRows(page), CHARLIE_ROWS);

  await categoryButton(page, CATEGORIES.autofocus).click();
  await categoryButton(page, CATEGORIES.autofocus).click();
  assert.deepEqual(await activeButtons(page), ['all']);
});

it('narrows the filtered rows and the exposure rows by the search text', async () => {
  const page = await suite.open(detailPage(LOGS.charlie));
  await modeButton(page, 'error').click();
  await page.locator('#localSearchInput').fill('AUTOFOCUS');
  // The stack trace lines hold the word too but are no problem rows.
  assert.equal(await shownRecordRows(page), 3);
  const exposureRows = page.locator('.tab-panel[data-panel="exposures"] tr[data-search-row]');
  const hiddenExposures = () => exposureRows.evaluateAll((rows) =>
    rows.filter((row) => row.classList.contains('hidden-by-search')).length);
  assert.equal(await hiddenExposures(), await exposureRows.count());

  await page.locator('#localSearchInput').fill('ic1396_0002');
  assert.equal(await shownRecordRows(page), 0);
  // Of the two exposure rows and the log's summary row only the one image
  // remains.
  assert.equal(await exposureRows.count() - await hiddenExposures(), 1);

  await page.locator('#localSearchInput').fill('');
  assert.equal(await shownRecordRows(page), CHARLIE_PROBLEMS);
});

it('brings the log rows into view when a filter button is used on the exposures tab', async () => {
  const page = await suite.open(detailPage(LOGS.charlie));
  await page.locator('.tab-button[data-tab="exposures"]').click();
  await page.locator('.detail-controls').evaluate((controls) =>
    controls.querySelector('.detail-mode-button[data-mode="error"]').click());
  assert.deepEqual(await visiblePanels(page), ['logs']);
  assert.equal(await shownRecordRows(page), CHARLIE_PROBLEMS);
});

it('keeps everything of the log inside its own bounds and draws one tick per problem line', async () => {
  const page = await suite.open(detailPage(LOGS.charlie));
  assert.equal(await page.locator('.hidden-by-date').count(), 0);
  const heights = await page.locator('#timelineTrack .timeline-tick').evaluateAll((ticks) =>
    ticks.map((tick) => parseFloat(tick.style.height)));
  assert.equal(heights.length, CHARLIE_PROBLEMS);
  assert.ok(heights.every((height) => Math.abs(height - 12.8) < 0.05), heights.join(' '));
  const titles = await page.locator('#timelineTrack .timeline-tick').evaluateAll((ticks) => ticks.map((t) => t.title));
  assert.equal(titles[0], '2024-02-05T20:05:00.1000: INFO CameraVM.cs - 1');
});

it('leaves the detail pages of a deselected log unchanged', async () => {
  const logs = await suite.open('de/logs.html');
  await logs.locator(`.log-select-input[data-log-id$="${LOGS.charlie.name}"]`).uncheck();
  const detail = await suite.open(detailPage(LOGS.charlie));
  assert.equal(await detail.locator('#timelineTrack .timeline-tick').count(), CHARLIE_PROBLEMS);
});

it('filters a section page of a long log with the buttons of the whole log', async () => {
  const page = await suite.open(detailPage(LOGS.bravo, '--abschnitt-001.html'));
  assert.equal(await page.locator('tr.detail-record-row').count(), 10000);
  // The timeline spans the whole log: its warnings, those close in time
  // merged into one tick that says how many it stands for.
  const titles = await page.locator('#timelineTrack .timeline-tick')
    .evaluateAll((ticks) => ticks.map((tick) => tick.title));
  assert.ok(titles.length <= 500, `${titles.length} ticks`);
  assert.equal(titles[0], '2024-01-20T20:00:04.0000 \u2013 2024-01-20T20:00:24.0000: WARN CameraVM.cs - 5');
  const counted = titles.reduce((sum, title) => sum + Number(title.slice(title.lastIndexOf(' - ') + 3)), 0);
  assert.equal(counted, BRAVO_WARNINGS);
  await modeButton(page, 'error').click();
  assert.equal(await shownRecordRows(page), 2000);
  await modeButton(page, 'noerror').click();
  await modeButton(page, 'error').click();
  assert.equal(await shownRecordRows(page), 8000);
});

it('asks before opening all sections at once and follows the link only when the user agrees', async () => {
  const page = await suite.open(detailPage(LOGS.bravo));
  assert.equal(await page.locator('tr.detail-record-row').count(), 0);
  const detailUrl = page.url();
  const questions = [];
  const answer = (accept) => page.once('dialog', async (dialog) => {
    questions.push([dialog.type(), dialog.message()]);
    await (accept ? dialog.accept() : dialog.dismiss());
  });

  answer(false);
  await page.locator('a.section-all').click();
  assert.equal(page.url(), detailUrl);

  answer(true);
  await Promise.all([page.waitForURL(/--alle-abschnitte\.html$/), page.locator('a.section-all').click()]);
  assert.deepEqual(questions, [['confirm', ALL_SECTIONS_QUESTION], ['confirm', ALL_SECTIONS_QUESTION]]);
  // Both sections load in frames, each with its own rows and script.
  await page.waitForLoadState('load');
  const frames = page.frames().filter((frame) => /--abschnitt-\d{3}\.html$/.test(frame.url()));
  assert.equal(frames.length, 2);
  const rows = await Promise.all(frames.map((frame) => frame.locator('tr.detail-record-row').count()));
  assert.deepEqual(rows.sort((a, b) => a - b), [2000, 10000]);
});

it('opens the exposures tab with the log\'s own integration summary', async () => {
  const page = await suite.open(detailPage(LOGS.charlie));
  await page.locator('.tab-button[data-tab="exposures"]').click();
  const section = page.locator('.tab-panel[data-panel="exposures"] section.integration');
  assert.equal(await section.locator('h3').textContent(), 'Integrationszeit');
  assert.deepEqual(await section.locator('table.integration-table tbody tr').evaluateAll((rows) => rows.map((row) => [...row.cells].map((cell) => cell.textContent))),
    [[LOGS.charlie.date, 'LIGHT', 'L', '2', '0:10:00']]);
  assert.equal(await section.locator('g.integration-night').count(), 1);
  assert.ok(await section.locator('svg').isVisible());
});
