// The table search of the summary pages: rows whose whole text, hover
// boxes included, lacks the query are hidden.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import { CATEGORIES, LOGS } from './fixture_tree.mjs';
import { browserSuite } from './support.mjs';

const suite = browserSuite(import.meta.url);

function shownRows(page, attribute) {
  return page.locator('[data-search-row]:not(.hidden-by-search)')
    .evaluateAll((rows, name) => rows.map((row) => row.getAttribute(name)), attribute);
}

it('finds a finding row by a log name that only its hover list holds, ignoring case and blanks around the query', async () => {
  const page = await suite.open('de/index.html');
  const all = await shownRows(page, 'data-category');
  await page.locator('#localSearchInput').fill('  m32 "<TEST>"  ');
  assert.deepEqual(await shownRows(page, 'data-category'), [CATEGORIES.plateSolving]);
  await page.locator('#localSearchInput').fill('');
  assert.deepEqual(await shownRows(page, 'data-category'), all);
});

it('narrows the logs table to the rows that contain the query', async () => {
  const page = await suite.open('en/logs.html');
  await page.locator('#localSearchInput').fill(LOGS.alpha.name.slice(0, 8));
  const shown = await shownRows(page, 'data-log-id');
  assert.equal(shown.length, 2);
  assert.ok(shown.every((id) => id.endsWith(LOGS.alpha.name)), shown.join('\n'));
  await page.locator('#localSearchInput').fill('no such log');
  assert.deepEqual(await shownRows(page, 'data-log-id'), []);
});
