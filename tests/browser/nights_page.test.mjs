// The nights page: a night that a failing instruction aborted, written with
// N.I.N.A.'s own messages, is listed with its ending, and the ending's link
// opens the log's detail page at that line.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { it } from 'node:test';

import { browserSuite } from './support.mjs';

const LOG = '20240115-200000-3.1.2.9001.4242-202401.log';
const ABORT = 'Instruction Center failed after 3 attempts. Error behavior is set to AbortOnError. '
  + 'Aborting Sequence!';

function record(time, level, source, message) {
  return `2024-01-${time}|${level}|${source}|Run|1|${message}`;
}

function writeNight(root) {
  const lines = [
    record('15T20:00:00.0000', 'INFO', 'Sequence2VM.cs', 'Advanced Sequence starting'),
    record('15T20:00:01.0000', 'INFO', 'SequenceItem.cs', 'Starting Category: Container, Item: '
      + 'DeepSkyObjectContainer, Target: M 31 <b>bold</b> RA: 00:42:44; Dec: 41° 16\' 09"; Epoch: J2000 0'),
  ];
  // Forty saved lights, each after its quality line, the last after midnight.
  for (let i = 0; i < 40; ++i) {
    const time = i < 39 ? `15T21:${String(i).padStart(2, '0')}:00` : '16T00:30:00';
    lines.push(record(`${time}.0000`, 'INFO', 'ImagingVM.cs', `Average HFR: ${(2 + i / 40).toFixed(2)}, HFR σ: 0.3, Detected Stars ${900 - i}`));
    lines.push(record(`${time}.5000`, 'INFO', 'ImageSaveMediator.cs',
      `Saving image at C:\\img\\L_${String(i).padStart(4, '0')}.fits`));
  }
  lines.push(record('16T01:00:00.0000', 'INFO', 'MeridianFlipVM.cs', 'Meridian Flip – Initializing Meridian Flip'));
  lines.push(record('16T03:10:00.0000', 'ERROR', 'SequenceItem.cs', ABORT));
  lines.push(record('16T03:10:01.0000', 'INFO', 'Sequence2VM.cs', 'Advanced Sequence finished'));
  const file = path.join(root, 'NINA', 'Logs', LOG);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, lines.join('\r\n') + '\r\n');
}

const suite = browserSuite(import.meta.url, { writeTree: writeNight });

it('draws the night\'s chart with its images, stars and markers', async () => {
  const page = await suite.open('de/naechte.html');
  const chart = page.locator('section.night figure.night-chart svg');
  assert.equal(await chart.count(), 1);
  assert.ok((await chart.boundingBox()).width > 300, 'the chart is drawn');
  const dots = await chart.locator('path.night-hfr').getAttribute('d');
  assert.equal(dots.match(/h0/g).length, 40, 'one dot per saved image');
  assert.equal(await chart.locator('path.night-stars').count(), 1);
  assert.equal(await chart.locator('g.night-flip').count(), 1);
  assert.equal(await chart.locator('path.night-errors title').textContent(), 'Fehler: 1');
});

it('lists the night with how it ended and links the ending to its line', async () => {
  const page = await suite.open('en/naechte.html');
  const night = page.locator('section.night');
  assert.equal(await night.count(), 1);
  assert.equal(await night.getAttribute('data-date'), '2024-01-15');
  const ending = await page.locator('.night-ending').innerText();
  assert.match(ending, /Sequence aborted by Center/);
  assert.equal(await page.locator('section.night b', { hasText: 'bold' }).count(), 0,
    'markup in a target name stays text');

  await page.locator('.night-ending a').click();
  await page.waitForLoadState('load');
  assert.match(page.url(), /logs\/20240115-200000-3\.1\.2\.9001\.4242-202401\.html#line-84$/);
  const linked = page.locator('tr.linked-line');
  await linked.waitFor();
  assert.equal(await linked.count(), 1);
  assert.match(await linked.innerText(), /Instruction Center failed/);
  assert.ok(await linked.isVisible());
});
