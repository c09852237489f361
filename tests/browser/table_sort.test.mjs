// Sorting of the tables marked sortable: header clicks, directions, sort
// keys and stability.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import { LOGS } from './fixture_tree.mjs';
import { browserSuite } from './support.mjs';

const suite = browserSuite(import.meta.url);

function header(page, text) {
  return page.locator(`table.sortable > thead > tr > th:text-is("${text}")`);
}

// The data-log-id of every row of the logs table, in their current order.
function logRowIds(page) {
  return page.locator('tr.log-row').evaluateAll((rows) => rows.map((row) => row.dataset.logId));
}

function nameOf(id) {
  return id.split('\\').pop();
}

it('sorts ascending on the first click, descending on the second, and another column starts ascending', async () => {
  const page = await suite.open('de/logs.html');
  // Newest first: charlie, delta, bravo and the two copies of alpha.
  const [charlie, delta, bravo, alpha1, alpha2] = await logRowIds(page);
  assert.deepEqual([charlie, delta, bravo, alpha1, alpha2].map(nameOf),
    [LOGS.charlie.name, LOGS.delta.name, LOGS.bravo.name, LOGS.alpha.name, LOGS.alpha.name]);

  // Errors: bravo 0; delta and both alphas 1, which keep their order; charlie 4.
  await header(page, 'Fehler').click();
  assert.deepEqual(await logRowIds(page), [bravo, delta, alpha1, alpha2, charlie]);
  assert.equal(await header(page, 'Fehler').getAttribute('data-direction'), 'asc');

  await header(page, 'Fehler').click();
  assert.deepEqual(await logRowIds(page), [charlie, delta, alpha1, alpha2, bravo]);
  assert.equal(await header(page, 'Fehler').getAttribute('data-direction'), 'desc');

  await header(page, 'Datum').click();
  assert.deepEqual(await logRowIds(page), [alpha1, alpha2, bravo, delta, charlie]);
  assert.equal(await header(page, 'Datum').getAttribute('data-direction'), 'asc');
  assert.equal(await header(page, 'Fehler').getAttribute('data-direction'), null);

  await header(page, 'Fehler').click();
  assert.equal(await header(page, 'Fehler').getAttribute('data-direction'), 'asc');
  assert.deepEqual(await logRowIds(page), [bravo, alpha1, alpha2, delta, charlie]);
});

it('reads sort keys from data-sort or from German and plain number text', async () => {
  const page = await suite.open('de/index.html');
  const cases = [
    { sort: '', expected: 0 },
    { sort: ' 7 ', expected: 7 },
    { sort: '-2.5', expected: -2.5 },
    { sort: '2024-01-10', expected: '2024-01-10' },
    { sort: 'ABC', expected: 'abc' },
    { text: '1.234,5', expected: 1234.5 },
    { text: ' 2.400 ', expected: 2400 },
    { text: '0.5', expected: 5 },
    { text: '139,5', expected: 139.5 },
    { text: '12.3 MB', expected: '12.3 mb' },
    { text: 'Fehler', expected: 'fehler' },
    { text: '', expected: '' },
  ];
  for (const item of cases) {
    const key = await page.evaluate(({ sort, text }) => {
      const cell = document.createElement('td');
      if (sort !== undefined) cell.setAttribute('data-sort', sort);
      cell.textContent = text ?? 'ignored text';
      return valueForSort(cell);
    }, item);
    assert.equal(key, item.expected, JSON.stringify(item));
  }
});

it('sorts an empty data-sort as 0, keeping equal keys in their order', async () => {
  const page = await suite.open('de/index.html');
  const order = await page.evaluate(() => {
    const table = document.createElement('table');
    table.className = 'sortable';
    table.innerHTML = '<thead><tr><th>Key</th></tr></thead><tbody>' +
      ['3', '', '-1', '10', '0'].map((key, i) => `<tr><td data-sort="${key}">r${i}</td></tr>`).join('') +
      '</tbody>';
    document.body.append(table);
    attachSortHandlers(table);
    const rows = () => Array.from(table.tBodies[0].rows, (row) => row.textContent).join(' ');
    table.tHead.rows[0].cells[0].click();
    const ascending = rows();
    table.tHead.rows[0].cells[0].click();
    return [ascending, rows()];
  });
  assert.deepEqual(order, ['r2 r1 r4 r0 r3', 'r3 r0 r1 r4 r2']);
});

it('leaves the head cells of hover tables inside a sortable table without sorting', async () => {
  const page = await suite.open('de/index.html');
  const rowsBefore = await page.locator('tr.finding-row').evaluateAll((rows) => rows.map((r) => r.dataset.category));
  await page.locator('tr.finding-row .tooltip thead th').first().dispatchEvent('click');
  const rowsAfter = await page.locator('tr.finding-row').evaluateAll((rows) => rows.map((r) => r.dataset.category));
  assert.deepEqual(rowsAfter, rowsBefore);
  assert.equal(await page.locator('th[data-direction]').count(), 0);
});

it('sorts the rows of every row group of an exposure table as one list, each group keeping its size', async () => {
  const page = await suite.open('de/index.html');
  const groups = await page.evaluate(() => {
    const table = document.createElement('table');
    table.className = 'sortable exposure-table';
    const keys = [9, 3, 7, 1, 8, 2, 6];
    const group = (slice) => '<tbody class="row-group">' +
      slice.map((key) => `<tr><td data-sort="${key}">r${key}</td></tr>`).join('') + '</tbody>';
    table.innerHTML = '<thead><tr><th>Key</th></tr></thead>' +
      group(keys.slice(0, 3)) + group(keys.slice(3, 6)) + group(keys.slice(6));
    document.body.append(table);
    attachSortHandlers(table);
    table.tHead.rows[0].cells[0].click();
    return Array.from(table.tBodies, (body) => Array.from(body.rows, (row) => row.textContent).join(' '));
  });
  assert.deepEqual(groups, ['r1 r2 r3', 'r6 r7 r8', 'r9']);
});
