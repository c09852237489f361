// A list of exposures longer than one page holds: the exposures page and
// the exposures tab of a detail page show its first rows and link to further
// pages of the same design, which together show every exposure once, each
// of them searchable and filterable by date on its own.
//
//   long   one image a second up to and after midnight: 55 % of a page's
//          rows on March 1st and 60 % on March 2nd, so that each day fits
//          on a page but the two do not
//   short  five images of M81 on 2024-02-20
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { it } from 'node:test';

import { browserSuite } from './support.mjs';

// The program's EXPOSURE_PAGE_ROW_LIMIT.
const PAGE_ROW_LIMIT = 10000;
const MARCH_1_IMAGES = Math.round(PAGE_ROW_LIMIT * 0.55);
const MARCH_2_IMAGES = Math.round(PAGE_ROW_LIMIT * 0.6);
const LONG = { name: '20240301-210000-3.1.2.9001.5555-202403.log', images: MARCH_1_IMAGES + MARCH_2_IMAGES };
const SHORT = { name: '20240220-200000-3.1.2.9001.6666-202402.log', images: 5 };

function record(time, level, source, member, line, message) {
  return `${time}|${level}|${source}|${member}|${line}|${message}`;
}

function stamp(milliseconds) {
  return new Date(milliseconds).toISOString().slice(0, 19);
}

function imagePath(target, index) {
  return `C:\\Astro\\${target}\\LIGHT\\${target}_${String(index).padStart(5, '0')}.fits`;
}

function exposureLines(start, target, count) {
  const lines = [record(`${stamp(start)}.0000`, 'INFO', 'ProfileService.cs', 'Load', '50', 'Loading profile Rig')];
  for (let i = 0; i < count; i += 1) {
    const time = stamp(start + i * 1000);
    lines.push(record(`${time}.1000`, 'INFO', 'Camera.cs', 'StartExposure', '90',
      'Starting Exposure - Exposure Time: 0.5s; Filter: L; Gain: 100; Offset: 30; Binning: 1x1'));
    lines.push(record(`${time}.8000`, 'INFO', 'ImageSave.cs', 'Save', '120', `Saved image ${imagePath(target, i)}`));
  }
  return lines;
}

function writeTree(root) {
  const logs = path.join(root, 'NINA', 'Logs');
  fs.mkdirSync(logs, { recursive: true });
  const write = (log, lines) => fs.writeFileSync(path.join(logs, log.name), `${lines.join('\r\n')}\r\n`);
  write(LONG, exposureLines(Date.UTC(2024, 2, 2, 0, 0, 0) - MARCH_1_IMAGES * 1000, 'M42', LONG.images));
  write(SHORT, exposureLines(Date.UTC(2024, 1, 20, 22, 0, 0), 'M81', SHORT.images));
}

const suite = browserSuite(import.meta.url, { writeTree });

const IMAGE_CELLS = 'table.sortable tbody td.path:nth-child(13)';

function shownImages(tab) {
  return tab.locator(IMAGE_CELLS).evaluateAll((cells) => cells.map((cell) => cell.textContent.trim()));
}

function visibleImages(tab) {
  return tab.locator('tr.filter-row:not(.hidden-by-date):not(.hidden-by-search) td.path:nth-child(13)')
    .evaluateAll((cells) => cells.map((cell) => cell.textContent.trim()));
}

function pageLinks(tab) {
  return tab.locator('.exposure-pages a').evaluateAll((links) => links.map((link) => ({
    href: link.getAttribute('href'), text: link.textContent, current: link.getAttribute('aria-current') === 'page',
  })));
}

// Opens every page that the list of pages on `first` names and checks that
// each names itself and shows as many rows as its link says, at most a
// page's worth; returns the images of all pages in page order.
async function imagesOfAllPages(folder, first) {
  const firstTab = await suite.open(`${folder}/${first}`);
  const links = await pageLinks(firstTab);
  assert.ok(links.length >= 2, `${first}: a list of pages`);
  assert.equal(links[0].href, first);
  const images = [];
  for (const [index, link] of links.entries()) {
    const tab = index === 0 ? firstTab : await suite.open(`${folder}/${link.href}`);
    const own = await shownImages(tab);
    assert.ok(own.length <= PAGE_ROW_LIMIT, `${link.href}: ${own.length} rows`);
    assert.match(link.text, new RegExp(`\\(${own.length} `), `${link.href}: the link's row count`);
    assert.deepEqual((await pageLinks(tab)).map((l) => l.current), links.map((_, i) => i === index),
      `${link.href}: marks itself in the list of pages`);
    images.push(...own);
    if (index > 0) await tab.close();
  }
  return images;
}

function allImages(target, count) {
  return Array.from({ length: count }, (_, i) => imagePath(target, i));
}

it('the exposures page and its further pages show every image once, newest first', async () => {
  const images = await imagesOfAllPages('de', 'belichtungen.html');
  const expected = [...allImages('M42', LONG.images).reverse(), ...allImages('M81', SHORT.images).reverse()];
  assert.equal(images.length, expected.length);
  assert.deepEqual(images, expected);
});

it('a detail page\'s exposures tab and its further pages show every image of the log in log order', async () => {
  const detail = LONG.name.replace(/\.log$/, '.html');
  const images = await imagesOfAllPages('en/logs', detail);
  assert.deepEqual(images, allImages('M42', LONG.images));
});

it('a further page filters its own rows by date and by search', async () => {
  const tab = await suite.open('de/belichtungen--seite-002.html');
  assert.equal((await pageLinks(tab)).length, 2);
  // The last page holds the oldest rows: March 1st and M81.
  assert.equal(await tab.locator('#filterFrom').inputValue(), '2024-02-20');
  assert.equal(await tab.locator('#filterTo').inputValue(), '2024-03-01');
  const own = await shownImages(tab);

  await tab.locator('#filterFrom').fill('2024-02-20');
  await tab.locator('#filterTo').fill('2024-02-20');
  assert.deepEqual(await visibleImages(tab), allImages('M81', SHORT.images).reverse());

  await tab.locator('#filterTo').fill('2024-03-01');
  assert.equal((await visibleImages(tab)).length, own.length);
  await tab.locator('#localSearchInput').fill('M81_00003');
  assert.deepEqual(await visibleImages(tab), [imagePath('M81', 3)]);
});

// The rows' groups: what a filter thins out is laid out like any content,
// what it empties is not shown, and nothing stays so once it is cleared.
function groupStates(tab) {
  return tab.locator('table.exposure-table > tbody.row-group').evaluateAll((groups) => groups.map((group) =>
    group.classList.contains('row-group-empty') ? 'empty' : group.classList.contains('row-group-filtered') ? 'filtered' : 'whole'));
}

it('a search that leaves one image shows only that image\'s row group', async () => {
  const tab = await suite.open('de/belichtungen.html');
  const groups = await groupStates(tab);
  assert.ok(groups.length > 10, `${groups.length} row groups`);
  assert.ok(groups.every((state) => state === 'whole'));
  const image = imagePath('M42', LONG.images - 450);
  await tab.locator('#localSearchInput').fill(image.split('\\').pop());
  assert.deepEqual(await visibleImages(tab), [image]);
  const states = await groupStates(tab);
  assert.deepEqual(states.filter((state) => state !== 'empty'), ['filtered']);
  // The newest image comes first, so this one lies in the third group.
  assert.equal(states.indexOf('filtered'), 2);
  assert.ok(await tab.locator('td.path', { hasText: image.split('\\').pop() }).isVisible());
  await tab.locator('#localSearchInput').fill('');
  assert.ok((await groupStates(tab)).every((state) => state === 'whole'));
});
