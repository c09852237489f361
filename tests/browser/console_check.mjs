// Writes a report site from the example logs and loads every page of it in
// headless Chromium; fails when any page logs to the console (uncaught
// errors included) or cannot be loaded. A page of the site never logs on
// purpose, so every console line counts as a failure.
//
//   node console_check.mjs --kessalo EXE --loggen EXE --work DIR [--chromium EXE]
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const PAGE_TIMEOUT_MS = 90_000;
const PARALLEL_PAGES = Math.max(1, Math.min(2, os.cpus().length));
// Chromium prints console messages and uncaught errors as lines tagged
// CONSOLE when logging goes to stderr.
const CONSOLE_LINE = /:CONSOLE[:(\]]/;

function options(argv) {
  const parsed = { chromium: process.env.CHROMIUM || 'chromium' };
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

// Resolves to the console lines of one page load, or rejects when the page
// could not be loaded at all.
function consoleLines(chromium, file, profileRoot) {
  const profile = fs.mkdtempSync(path.join(profileRoot, 'profile-'));
  const args = [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`, '--enable-logging=stderr', '--v=0', '--dump-dom',
    pathToFileURL(file).href,
  ];
  return new Promise((resolve, reject) => {
    const child = spawn(chromium, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let dom = '';
    let log = '';
    child.stdout.on('data', (chunk) => { dom += chunk; });
    child.stderr.on('data', (chunk) => { log += chunk; });
    const timer = setTimeout(() => child.kill('SIGKILL'), PAGE_TIMEOUT_MS);
    child.on('error', reject);
    child.on('close', (status) => {
      clearTimeout(timer);
      fs.rmSync(profile, { recursive: true, force: true });
      if (status !== 0 || !dom.includes('</html>')) {
        reject(new Error(`${file}: Chromium ended with ${status} and no page\n${log}`));
        return;
      }
      resolve(log.split('\n').filter((line) => CONSOLE_LINE.test(line)));
    });
  });
}

const LOAD_ATTEMPTS = 3;

async function checkPages(chromium, files, profileRoot) {
  const failures = [];
  let next = 0;
  async function worker() {
    while (next < files.length) {
      const file = files[next++];
      // A loaded machine now and then makes headless Chromium end without
      // dumping a page (the start page forwards at once); only a page that
      // fails three times counts.
      for (let attempt = 1; attempt <= LOAD_ATTEMPTS; ++attempt) {
        try {
          for (const line of await consoleLines(chromium, file, profileRoot)) {
            failures.push(`${file}: ${line}`);
          }
          break;
        } catch (error) {
          if (attempt === LOAD_ATTEMPTS) failures.push(error.message);
        }
      }
    }
  }
  await Promise.all(Array.from({ length: PARALLEL_PAGES }, worker));
  return failures;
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

  // The check itself must see an error, or a silent browser would pass
  // every page.
  const probe = path.join(work, 'probe.html');
  fs.writeFileSync(probe, '<!doctype html><html><body><script>missingFunction();</script>' +
                          '</body></html>');
  if ((await consoleLines(opts.chromium, probe, work)).length === 0) {
    throw new Error('Chromium reported no console line for a page with an uncaught error');
  }

  const pages = htmlFiles(site);
  if (pages.length === 0) throw new Error(`no pages below ${site}`);
  const failures = await checkPages(opts.chromium, pages, work);
  for (const failure of failures) console.error(failure);
  console.log(`${pages.length} pages loaded, ${failures.length} console lines or failures`);
  process.exitCode = failures.length === 0 ? 0 : 1;
}

main().catch((error) => {
  console.error(error.message);
  process.exitCode = 1;
});
