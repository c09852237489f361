// A site written from logs whose lines, file names and folder names carry
// markup and script: every page of both languages must show those texts as
// text, run none of their script and grow none of their elements, also
// after the search, the filters, the hover boxes, the timeline and the log
// selection have re-rendered what they show.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { it } from 'node:test';

import { browserSuite } from './support.mjs';

// Every fragment sets this flag or adds an element of class "pwned" when it
// gets out of its text.
const RUN = 'window.__pwned=1';
const FRAGMENTS = {
  script: `<script>${RUN}</script>`,
  closeScript: `</script><script>${RUN}</script><!--`,
  doubleQuote: `"><img src=x onerror="${RUN}" class="pwned">`,
  singleQuote: `'><svg onload=${RUN} class=pwned>`,
  link: `javascript:${RUN}`,
  entity: '&amp; &lt;b&gt; &#x3c;',
  // The record table shows the first line and the rest in a hover box.
  separators: `before\u2028middle ${RUN}\u2029after <b class="pwned">`,
};

// File and folder names cannot hold "/", so theirs come without end tags.
const NAMES = {
  quote: `20240301-"><img src=x onerror="${RUN}" class="pwned">.log`,
  svg: `20240302-'><svg onload=${RUN} class=pwned>\u2028&amp;.log`,
  link: `20240303-javascript:${RUN}.log`,
  folder: `'><svg onload=${RUN} class=pwned>`,
  copyFolder: `"><img src=x onerror="${RUN}" class="pwned">`,
  nested: '20240304-200000-3.0.0.1234.4444-202403.log',
};
// An image path holds no quotes or angle brackets, or it is no image path.
const IMAGE = "C:\\Astro\\M31 & 'x=1' &amp; {}\\LIGHT\\frame_0001.fits";
// Report identifiers are relative paths with backslashes.
const relpath = (...parts) => parts.join('\\');
const SOURCE = `<img src=x onerror=${RUN} class=pwned>.cs`;
const MEMBER = FRAGMENTS.singleQuote;

function record(time, level, source, member, line, message) {
  return `${time}|${level}|${source}|${member}|${line}|${message}`;
}

function hostileLines(day) {
  return [
    record(`${day}T20:00:00.1000`, 'INFO', 'ProfileService.cs', 'Load', '50', 'Loading profile Rig'),
    record(`${day}T20:10:00.1000`, 'ERROR', 'ImageSolver.cs', 'Solve', '300',
      `Plate solve failed for ${FRAGMENTS.script}`),
    `   at ${FRAGMENTS.closeScript}`,
    `   at ${FRAGMENTS.doubleQuote}`,
    record(`${day}T20:20:00.1000`, 'WARN', SOURCE, MEMBER, '210',
      `Camera value update cycle took longer than expected ${FRAGMENTS.link} ${FRAGMENTS.entity}`),
    record(`${day}T20:30:00.1000`, 'INFO', `Sep\u2028arator.cs`, 'Run', '70', FRAGMENTS.separators),
    record(`${day}T21:00:00.1000`, 'INFO', 'Camera.cs', 'StartExposure', '90',
      `Starting Exposure - Exposure Time: 120s; Filter: ${FRAGMENTS.singleQuote}; Gain: 100; Offset: 30; Binning: 1x1`),
    record(`${day}T21:00:30.1000`, 'INFO', 'ImageSave.cs', 'Save', '120',
      `Saved image ${IMAGE}`),
  ];
}

function writeLog(root, folders, name, lines) {
  const file = path.join(root, ...folders, name);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, lines.join('\r\n') + '\r\n');
}

function writeHostileTree(root) {
  writeLog(root, ['NINA', 'Logs'], NAMES.quote, hostileLines('2024-03-01'));
  writeLog(root, ['NINA', 'Logs'], NAMES.svg, hostileLines('2024-03-02'));
  writeLog(root, ['NINA', 'Logs'], NAMES.link, hostileLines('2024-03-03'));
  writeLog(root, [NAMES.folder, 'nina'], NAMES.nested, hostileLines('2024-03-04'));
  // A copy, so that the duplicates page names the hostile folder too.
  writeLog(root, [NAMES.copyFolder, 'nina'], NAMES.quote, hostileLines('2024-03-01'));
}

const suite = browserSuite(import.meta.url, { writeTree: writeHostileTree });

// Every page of both languages; the start page is a constant text that
// forwards at once.
function pages() {
  return fs.readdirSync(suite.site, { recursive: true })
    .filter((file) => file.endsWith('.html') && file !== 'index.html')
    .map((file) => file.split(path.sep).join('/'))
    .sort();
}

// Opens a page and records every dialog it raises, from its first script
// on (and dismisses it).
async function openPage(page) {
  const tab = await suite.context.newPage();
  tab.dialogs = [];
  tab.on('dialog', (dialog) => {
    tab.dialogs.push(dialog.message());
    dialog.dismiss().catch(() => {});
  });
  await tab.goto(suite.url(page));
  return tab;
}

// What got out of its text on the page and its frames: the flag, elements
// of theirs, scripts beyond the page's own one, dialogs.
async function breakouts(tab) {
  const found = [...tab.dialogs.map((message) => `dialog ${message}`)];
  for (const frame of tab.frames()) {
    found.push(...await frame.evaluate(() => {
      const problems = [];
      if (window.__pwned !== undefined) problems.push('script ran');
      // The integration and night charts are the pages' own SVG; any other one grew.
      const grown = '.pwned, img, svg:not(figure.integration-chart > svg):not(figure.night-chart > svg), '
        + '[onerror], [onload]';
      for (const element of document.querySelectorAll(grown)) {
        problems.push(`element ${element.outerHTML.slice(0, 80)}`);
      }
      if (document.scripts.length !== 1) problems.push(`${document.scripts.length} script elements`);
      for (const link of document.querySelectorAll('a[href]')) {
        if (!/^(file|https?):$/.test(new URL(link.href).protocol)) problems.push(`link ${link.href}`);
      }
      return problems.map((problem) => `${location.pathname.split('/').slice(-2).join('/')}: ${problem}`);
    }));
  }
  return found;
}

function detailPage(lang, name) {
  return `${lang}/logs/${name.replace(/\.log$/, '').replace(/[^\p{L}\p{N}._-]/gu, '_')}.html`;
}

function text(tab, selector = 'body') {
  return tab.locator(selector).first().evaluate((element) => element.textContent);
}

it('runs nothing and adds no element of the logs on any page of either language', async () => {
  const all = pages();
  assert.ok(all.length >= 2 * 7 + 2 * 4, `pages: ${all.join(', ')}`);
  const found = [];
  for (const page of all) {
    const tab = await openPage(page);
    found.push(...await breakouts(tab));
    await tab.close();
  }
  assert.deepEqual(found, []);
});

it('shows the lines, sources and members of a log as text on its detail page', async () => {
  for (const lang of ['de', 'en']) {
    const tab = await openPage(detailPage(lang, NAMES.quote));
    const body = await text(tab);
    for (const fragment of [FRAGMENTS.script, FRAGMENTS.closeScript, FRAGMENTS.doubleQuote,
      FRAGMENTS.link, FRAGMENTS.entity, SOURCE, MEMBER, 'before', 'after']) {
      assert.ok(body.includes(fragment), `${lang}: ${fragment}`);
    }
    assert.equal(await tab.title(), NAMES.quote);
    assert.ok((await text(tab, '.log-card h3')).includes(NAMES.quote));
    // The heading filter button carries the whole heading in its attributes.
    const heading = `WARN \u00b7 ${SOURCE} \u00b7 ${MEMBER}`;
    const button = tab.locator('.detail-heading-button').filter({ hasText: 'WARN' });
    assert.equal(await button.getAttribute('data-heading'), heading);
    assert.equal(await button.getAttribute('title'), heading);
    assert.deepEqual(await breakouts(tab), []);
  }
});

it('shows a filter name with markup as text in the integration chart and table', async () => {
  const tab = await openPage('en/belichtungen.html');
  assert.equal(await tab.locator('figure.integration-chart svg').count(), 1);
  assert.deepEqual(await tab.locator('.integration-legend li').allTextContents(), [FRAGMENTS.singleQuote]);
  const titles = await tab.locator('figure.integration-chart rect title').allTextContents();
  assert.ok(titles.length > 0 && titles.every((title) => title.includes(FRAGMENTS.singleQuote)), titles.join('\n'));
  assert.ok((await text(tab, 'section.integration tbody')).includes(FRAGMENTS.singleQuote));
  assert.deepEqual(await breakouts(tab), []);
});

it('shows a filter name with markup as text in a night\'s chart', async () => {
  const tab = await openPage('en/naechte.html');
  assert.ok(await tab.locator('figure.night-chart svg').count() > 0);
  const legend = await tab.locator('figure.night-chart .integration-legend li').allTextContents();
  assert.ok(legend.includes(`HFR ${FRAGMENTS.singleQuote}`), legend.join('\n'));
  assert.deepEqual(await breakouts(tab), []);
});

it('names hostile files and folders as text and links them to the right file', async () => {
  const tab = await openPage('de/logs.html');
  const body = await text(tab);
  for (const name of [NAMES.quote, NAMES.svg, NAMES.link, NAMES.nested]) {
    assert.ok(body.includes(name), name);
  }
  // Percent-encoding keeps the file link whole: it leads to the file itself.
  const hrefs = await tab.locator('a.source-link').evaluateAll((links) => links.map((link) => link.href));
  const files = hrefs.map((href) => decodeURIComponent(new URL(href).pathname));
  for (const name of [NAMES.quote, NAMES.svg, NAMES.link, NAMES.nested]) {
    assert.ok(files.some((file) => file.endsWith(`/${name}`) && fs.existsSync(file)), name);
  }
  const folders = await text(tab, '.folder-hover .tooltip');
  assert.ok(folders.includes(NAMES.folder) && folders.includes(NAMES.copyFolder), folders);
  const duplicates = await openPage('en/duplikate.html');
  assert.ok((await text(duplicates, 'tbody')).includes(relpath(NAMES.copyFolder, 'nina', NAMES.quote)));
});

it('keeps the texts inert through search, filters, hover boxes, timeline and log selection', async () => {
  // Log selection and search on the log list.
  const logs = await openPage('de/logs.html');
  await logs.locator('#localSearchInput').fill('onerror="window');
  const shown = await logs.locator('tr.log-row:not(.hidden-by-search)').evaluateAll((rows) => rows.map((row) => row.dataset.logId));
  assert.deepEqual(shown.sort(), [relpath(NAMES.copyFolder, 'nina', NAMES.quote), relpath('NINA', 'Logs', NAMES.quote)].sort());
  await logs.locator('#localSearchInput').fill('');
  const linkLog = relpath('NINA', 'Logs', NAMES.link);
  // The identifier holds quotes, so the box is found by its value.
  await logs.evaluate((id) => {
    const input = [...document.querySelectorAll('.log-select-input')].find((box) => box.dataset.logId === id);
    input.click();
  }, linkLog);
  assert.deepEqual(await breakouts(logs), []);

  // The finding rows re-render their hover lists from the log summaries.
  const overview = await openPage('en/index.html');
  const hover = overview.locator('.finding-row .finding-log-count').first();
  await hover.focus();
  const listed = await text(overview, '.finding-row .finding-log-count .tooltip');
  assert.ok(await hover.locator('.tooltip').isVisible());
  assert.ok(listed.includes(NAMES.quote) && listed.includes(NAMES.svg), listed);
  assert.ok(!listed.includes(NAMES.link), 'the deselected log leaves the hover list');
  await overview.locator('#filterFrom').fill('2024-03-02');
  await overview.locator('#filterFrom').dispatchEvent('change');
  assert.ok(!(await text(overview, '.finding-row .finding-log-count .tooltip')).includes(NAMES.quote));
  await overview.locator('#localSearchInput').fill('svg onload');
  const ticks = await overview.locator('.timeline-tick').evaluateAll((items) => items.map((tick) => tick.title));
  assert.ok(ticks.some((title) => title.includes(NAMES.svg)), ticks.join('\n'));
  assert.deepEqual(await breakouts(overview), []);
  // Hover rows link only file and web links as they are; any other text
  // stays a path beside the language folders, as the page writer does it.
  const hrefs = await overview.evaluate((cases) => cases.map((href) => {
    const row = document.createElement('tbody');
    row.innerHTML = renderHoverRows([{ name: 'x.log', date: '2024-03-01', source_href: href }]);
    return row.querySelector('a').getAttribute('href');
  }), ['file:///a%22b.log', 'https://example.org/a.log', 'javascript:window.__pwned=1', 'C:\\a".log']);
  assert.deepEqual(hrefs, ['file:///a%22b.log', 'https://example.org/a.log',
    '../javascript:window.__pwned=1', '../C:\\a".log']);

  // Filter buttons, search, hover box, tabs and timeline of a detail page.
  const detail = await openPage(detailPage('en', NAMES.svg));
  await detail.locator('.detail-heading-button').filter({ hasText: 'WARN' }).click();
  assert.equal(await detail.locator('tr.detail-record-row:not(.hidden-by-detail)').count(), 1);
  await detail.locator('.detail-category-button').first().click();
  await detail.locator('#localSearchInput').fill('<script>');
  assert.equal(await detail.locator('tr.detail-record-row:not(.hidden-by-detail)').count(), 1);
  await detail.locator('.detail-mode-button[data-mode="all"]').click();
  await detail.locator('#localSearchInput').fill('middle');
  const output = detail.locator('tr.detail-record-row:not(.hidden-by-detail) .nina-output');
  await output.focus();
  assert.equal(await output.locator('.tooltip').textContent(), `middle ${RUN}\nafter <b class="pwned">`);
  assert.ok(await output.locator('.tooltip').isVisible());
  const ticks2 = await detail.locator('.timeline-tick').evaluateAll((items) => items.map((tick) => tick.title));
  assert.ok(ticks2.some((title) => title.includes(`WARN ${SOURCE}`)), ticks2.join('\n'));
  await detail.locator('.tab-button[data-tab="exposures"]').click();
  const exposures = await text(detail, '.tab-panel[data-panel="exposures"]');
  assert.ok(exposures.includes(FRAGMENTS.singleQuote) && exposures.includes(IMAGE), exposures);
  assert.deepEqual(await breakouts(detail), []);
});
