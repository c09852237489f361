// The error timeline of the summary pages: the selection band, one tick per
// log with problems, tick heights and tooltips, and the note for an empty
// window.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import { BRAVO_WARNINGS, LOGS } from './fixture_tree.mjs';
import { browserSuite } from './support.mjs';

const suite = browserSuite(import.meta.url);

function ticks(page) {
  return page.locator('#timelineTrack .timeline-tick').evaluateAll((elements) => elements.map((tick) => ({
    title: tick.title,
    left: parseFloat(tick.style.left),
    height: parseFloat(tick.style.height),
  })));
}

function band(page) {
  return page.locator('#timelineTrack .timeline-selection').evaluate((element) => ({
    left: parseFloat(element.style.left),
    width: parseFloat(element.style.width),
  }));
}

it('draws one tick per log with problems, its height growing with the count up to 62 px', async () => {
  const page = await suite.open('de/index.html');
  const drawn = await ticks(page);
  assert.deepEqual(drawn.map((tick) => tick.title).sort(), [
    `${LOGS.alpha.date}: ${LOGS.alpha.name} - 1`,
    `${LOGS.bravo.date}: ${LOGS.bravo.name} - ${BRAVO_WARNINGS}`,
    `${LOGS.delta.date}: ${LOGS.delta.name} - 1`,
    `${LOGS.charlie.date}: ${LOGS.charlie.name} - 5`,
  ].sort());
  const byDate = Object.fromEntries(drawn.map((tick) => [tick.title.slice(0, 10), tick]));
  // 8 + 16 * log10(1 + n) px: 12.8 for one problem, 20.5 for five, and
  // the 62 px ceiling from 2371 on.
  assert.ok(Math.abs(byDate[LOGS.alpha.date].height - 12.8) < 0.05, JSON.stringify(byDate[LOGS.alpha.date]));
  assert.ok(Math.abs(byDate[LOGS.charlie.date].height - 20.45) < 0.05, JSON.stringify(byDate[LOGS.charlie.date]));
  assert.equal(byDate[LOGS.bravo.date].height, 62);
  assert.equal(byDate[LOGS.alpha.date].left, 0);
  assert.equal(byDate[LOGS.charlie.date].left, 100);
  assert.deepEqual(await band(page), { left: 0, width: 100 });
  assert.equal(await page.locator('#timelineTrack .timeline-empty').count(), 0);
});

it('shows the no-errors note and a narrowed band when the window holds no problem', async () => {
  const page = await suite.open('de/befunde.html');
  await page.locator('#filterFrom').fill('2024-01-15');
  await page.locator('#filterTo').fill('2024-01-18');
  assert.deepEqual(await ticks(page), []);
  assert.equal(await page.locator('#timelineTrack .timeline-empty').textContent(), 'Keine Fehler im gewählten Zeitraum');
  const { left, width } = await band(page);
  // The logs span 26 days; the window starts 5 days in and lasts 3.
  assert.ok(Math.abs(left - (5 / 26) * 100) < 0.5, `left ${left}`);
  assert.ok(Math.abs(width - (3 / 26) * 100) < 0.5, `width ${width}`);
});

it('draws the English note on English pages', async () => {
  const page = await suite.open('en/spalten.html');
  await page.locator('#filterTo').fill('2024-01-09');
  await page.locator('#filterFrom').fill('2024-01-09');
  assert.match(await page.locator('#dateFilterError').textContent(), /^The range is outside the available logs\. 2024-01-10 - 2024-02-05$/);
  await page.locator('#filterFrom').fill('2024-01-11');
  await page.locator('#filterTo').fill('2024-01-12');
  assert.equal(await page.locator('#timelineTrack .timeline-empty').textContent(), 'No errors in the selected range');
});
