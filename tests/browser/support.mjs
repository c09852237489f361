// Shared set-up of the browser tests: every test file writes its own report
// site from the fixture tree with the built program, starts one headless
// Chromium (the system's, never a downloaded one) and gives each test a
// fresh browser context, so local storage starts empty. Pages are opened
// from disk through file:// URLs, as a user opens the report.
//
// Environment: KESSALO_EXECUTABLE (the built program, required),
// CHROMIUM (default /usr/bin/chromium), KESSALO_BROWSER_WORK (a folder to
// keep the generated sites in; a temporary folder otherwise).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, afterEach, before, beforeEach } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

import { buildSite } from './fixture_tree.mjs';

const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// Registers the hooks of one test file and returns what its tests use:
// `open(relative page path)` gives a loaded page; `site` is the site folder.
// `writeTree(folder)` writes the search folder (default: the fixture tree).
export function browserSuite(testFileUrl, { writeTree } = {}) {
  const suite = { site: '', browser: null, context: null, problems: [] };
  const name = path.basename(fileURLToPath(testFileUrl), '.test.mjs');
  const keptWork = process.env.KESSALO_BROWSER_WORK;
  let work = '';

  before(async () => {
    const kessalo = process.env.KESSALO_EXECUTABLE;
    assert.ok(kessalo && fs.existsSync(kessalo), 'KESSALO_EXECUTABLE must name the built program');
    work = keptWork ? path.join(path.resolve(keptWork), name)
                    : fs.mkdtempSync(path.join(os.tmpdir(), `kessalo-${name}-`));
    suite.site = buildSite(kessalo, work, writeTree);
    // launch() starts the browser on a fresh temporary profile of its own.
    suite.browser = await chromium.launch({
      executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
      headless: true,
      args: CHROMIUM_ARGS,
    });
  });

  after(async () => {
    if (suite.browser) await suite.browser.close();
    if (work && !keptWork) fs.rmSync(work, { recursive: true, force: true });
  });

  // A report page never writes to the console on purpose, so every console
  // message and every uncaught error fails the test that caused it; inline
  // frames report through their page.
  beforeEach(async () => {
    suite.problems = [];
    // A zone away from UTC, so that a day read as UTC instead of local
    // midnight shows.
    suite.context = await suite.browser.newContext({ timezoneId: 'Europe/Berlin' });
    suite.context.on('page', (page) => {
      page.on('console', (message) => suite.problems.push(`${page.url()}: console ${message.type()}: ${message.text()}`));
      page.on('pageerror', (error) => suite.problems.push(`${page.url()}: ${error.message}`));
    });
  });

  afterEach(async () => {
    await suite.context.close();
    assert.deepEqual(suite.problems, [], 'console messages or uncaught errors');
  });

  suite.url = (page) => pathToFileURL(path.join(suite.site, ...page.split('/'))).href;
  suite.open = async (page) => {
    const tab = await suite.context.newPage();
    await tab.goto(suite.url(page));
    return tab;
  };
  return suite;
}
