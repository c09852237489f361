// The date filter: validation messages with their marks, and the hiding of
// dated rows on the summary pages and the exposures page.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import { LOGS } from './fixture_tree.mjs';
import { browserSuite } from './support.mjs';

const suite = browserSuite(import.meta.url);

const BAD_FROM = 'Das Von-Datum ist ungültig. Bitte im Format JJJJ-MM-TT eingeben.';
const BAD_TO = 'Das Bis-Datum ist ungültig. Bitte im Format JJJJ-MM-TT eingeben.';
const BAD_ORDER = 'Der Zeitraum ist ungültig: Von-Datum liegt nach dem Bis-Datum.';
const BAD_RANGE = 'Der Zeitraum liegt außerhalb der vorhandenen Logs.';

async function setDates(page, from, to) {
  await page.locator('#filterFrom').fill(from);
  await page.locator('#filterTo').fill(to);
}

async function filterState(page) {
  return {
    message: await page.locator('#dateFilterError').textContent(),
    invalid: await page.locator('input.invalid').evaluateAll((inputs) => inputs.map((input) => input.id)),
  };
}

// The log names of the rows that the date filter hides.
function hiddenLogs(page) {
  return page.locator('tr.log-row.hidden-by-date')
    .evaluateAll((rows) => rows.map((row) => row.dataset.logId.split('\\').pop()));
}

it('names what is wrong with the dates and marks the inputs at fault', async () => {
  const page = await suite.open('de/logs.html');
  const range = `${BAD_RANGE} ${LOGS.alpha.date} - ${LOGS.charlie.date}`;
  const cases = [
    { from: '', to: '2024-02-05', message: BAD_FROM, invalid: ['filterFrom'] },
    { from: '2024-01-10', to: '', message: BAD_TO, invalid: ['filterTo'] },
    { from: '', to: '', message: BAD_FROM, invalid: ['filterFrom'] },
    { from: '2024-02-01', to: '2024-01-15', message: BAD_ORDER, invalid: ['filterFrom', 'filterTo'] },
    { from: '2024-01-09', to: '2024-02-05', message: range, invalid: ['filterFrom'] },
    { from: '2024-01-10', to: '2024-02-06', message: range, invalid: ['filterTo'] },
    { from: '2024-01-01', to: '2024-03-01', message: range, invalid: ['filterFrom', 'filterTo'] },
    { from: '2024-01-10', to: '2024-02-05', message: '', invalid: [] },
  ];
  for (const { from, to, message, invalid } of cases) {
    await setDates(page, from, to);
    assert.deepEqual(await filterState(page), { message, invalid }, `${from} to ${to}`);
  }
});

it('hides dated rows outside the window, both ends inclusive, and keeps them while the dates are wrong', async () => {
  const page = await suite.open('de/logs.html');
  assert.equal(await page.locator('#filterFrom').inputValue(), LOGS.alpha.date);
  assert.deepEqual(await hiddenLogs(page), []);

  await setDates(page, LOGS.bravo.date, LOGS.delta.date);
  assert.deepEqual(await hiddenLogs(page), [LOGS.charlie.name, LOGS.alpha.name, LOGS.alpha.name]);

  await setDates(page, '2024-02-01', LOGS.delta.date);
  assert.equal((await filterState(page)).message, BAD_ORDER);
  assert.deepEqual(await hiddenLogs(page), [LOGS.charlie.name, LOGS.alpha.name, LOGS.alpha.name]);

  await setDates(page, LOGS.alpha.date, LOGS.alpha.date);
  assert.deepEqual(await hiddenLogs(page), [LOGS.charlie.name, LOGS.delta.name, LOGS.bravo.name]);
});

it('reads days as local midnight and log timestamps as local time', async () => {
  const page = await suite.open('de/index.html');
  const cases = [
    ['2024-01-10', [2024, 0, 10]],
    ['  2024-01-10 ', [2024, 0, 10]],
    ['2024-01-10 21:30:00', [2024, 0, 10, 21, 30]],
    ['2024-01-10T21:30:00.1234', [2024, 0, 10, 21, 30, 0, 123]],
    ['', null],
    [null, null],
    ['2024-13-01', null],
    ['gestern', null],
  ];
  for (const [value, parts] of cases) {
    const [read, expected] = await page.evaluate(([text, local]) => {
      const number = dateToNumber(text);
      return [Number.isNaN(number) ? 'NaN' : number, local ? new Date(...local).getTime() : 'NaN'];
    }, [value, parts]);
    assert.equal(read, expected, JSON.stringify(value));
  }
});
