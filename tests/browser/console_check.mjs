// Writes a report site from the example logs and loads every page of it in
// one headless Chromium; fails when any page logs to the console (uncaught
// errors included) or cannot be loaded. A page of the site never logs on
// purpose, so every console line counts as a failure.
//
//   node console_check.mjs --kessalo EXE --loggen EXE --work DIR [--chromium EXE]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const PAGE_TIMEOUT_MS = 90_000;
const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

function options(argv) {
  const parsed = { chromium: process.env.CHROMIUM || '/usr/bin/chromium' };
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i].replace(/^--/, '');
    if (!['kessalo', 'loggen', 'work', 'chromium'].includes(name) || i + 1 >= argv.length) {
      throw new Error(`unknown or incomplete option ${argv[i]}`);
    }
    parsed[name] = argv[i + 1];
  }
  for (const required of ['kessalo', 'loggen', 'work']) {
    if (!parsed[required]) throw new Error(`--${required} is required`);
  }
  return parsed;
}

function run(command, args, env) {
  const result = spawnSync(command, args, { env: { ...process.env, ...env }, encoding: 'utf8' });
  if (result.status !== 0) {
    throw new Error(`${command} ${args.join(' ')} failed (${result.status}):\n` +
                    `${result.stdout}\n${result.stderr}`);
  }
}

function htmlFiles(folder) {
  return fs.readdirSync(folder, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile() && entry.name.endsWith('.html'))
    .map((entry) => path.join(entry.parentPath ?? entry.path, entry.name))
    .sort();
}

// The console lines and uncaught errors of one page load, in a context of
// its own so that no page sees another's local storage. A page that cannot
// be loaded counts as a failure too.
async function consoleLines(browser, file) {
  const context = await browser.newContext();
  const lines = [];
  context.on('page', (page) => {
    page.on('console', (message) => lines.push(`console ${message.type()}: ${message.text()}`));
    page.on('pageerror', (error) => lines.push(`uncaught: ${error.message}`));
  });
  try {
    const page = await context.newPage();
    await page.goto(pathToFileURL(file).href, { waitUntil: 'load', timeout: PAGE_TIMEOUT_MS });
    // Inline frames (the all-sections pages) load their own pages.
    await page.waitForLoadState('networkidle', { timeout: PAGE_TIMEOUT_MS });
  } catch (error) {
    lines.push(`not loaded: ${error.message}`);
  } finally {
    await context.close();
  }
  return lines;
}

async function main() {
  const opts = options(process.argv.slice(2));
  const work = path.resolve(opts.work);
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(work, { recursive: true });
  const logs = path.join(work, 'logs');
  const site = path.join(work, 'site');
  const env = { LOCALAPPDATA: path.join(work, 'local'), APPDATA: path.join(work, 'roaming') };
  run(opts.loggen, ['--examples', logs], env);
  run(opts.kessalo, ['--cli', '--root', logs, '--out', site], env);

  const browser = await chromium.launch({
    executablePath: opts.chromium, headless: true, args: CHROMIUM_ARGS,
  });
  try {
    // The check itself must see an error, or a silent browser would pass
    // every page.
    const probe = path.join(work, 'probe.html');
    fs.writeFileSync(probe, '<!doctype html><html><body><script>missingFunction();</script>' +
                            '</body></html>');
    if ((await consoleLines(browser, probe)).length === 0) {
      throw new Error('Chromium reported no console line for a page with an uncaught error');
    }

    const pages = htmlFiles(site);
    if (pages.length === 0) throw new Error(`no pages below ${site}`);
    const failures = [];
    for (const page of pages) {
      for (const line of await consoleLines(browser, page)) failures.push(`${page}: ${line}`);
    }
    for (const failure of failures) console.error(failure);
    console.log(`${pages.length} pages loaded, ${failures.length} console lines or failures`);
    process.exitCode = failures.length === 0 ? 0 : 1;
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.error(error.message);
  process.exitCode = 1;
});
