// A small search folder of N.I.N.A. logs whose figures the browser tests
// rely on, and the report site that the built program writes from it.
//
//   alpha  2024-01-10  one ERROR (plate solving)                  site tick 1
//   bravo  2024-01-20  12000 lines, 2400 WARN (camera polling),   site tick 2400
//                      one exposure with gain "1.200"; more than 10000 rows,
//                      so its detail page has two sections and the
//                      all-sections page
//   delta  2024-01-25  one ERROR (plate solving); its file name holds
//                      markup characters, which every page must show as text
//   charlie 2024-02-05 one ERROR (plate solving), three ERROR (autofocus),
//                      one hint (cooling), two exposures (gain "80", "139,5")
//   a copy of alpha in a backup folder, which counts as its duplicate
//
// The exposures therefore span 2024-01-20 to 2024-02-05 while the logs span
// 2024-01-10 to 2024-02-05, and the autofocus category lives in charlie
// alone, so deselecting charlie empties its finding row.
//
//   node fixture_tree.mjs KESSALO_EXE WORK_DIR   writes WORK_DIR/logs and WORK_DIR/site
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// File names; which of alpha's two copies counts is the program's choice.
export const LOGS = {
  alpha: { name: '20240110-200000-3.0.0.1234.1111-202401.log', date: '2024-01-10' },
  bravo: { name: '20240120-200000-3.1.0.2011.2222-202401.log', date: '2024-01-20' },
  delta: { name: '20240125-M31&M32 "<Test>".log', date: '2024-01-25' },
  charlie: { name: '20240205-200000-3.1.2.9001.3333-202402.log', date: '2024-02-05' },
};
const MAIN_FOLDER = ['NINA', 'Logs'];
const BACKUP_FOLDER = ['Backup', 'NINA', 'Logs'];
export const BRAVO_LINES = 12000;
export const BRAVO_WARNINGS = 2400;
export const CATEGORIES = {
  plateSolving: 'Platesolving fehlgeschlagen',
  autofocus: 'Autofokus nicht abgeschlossen',
  cameraPolling: 'Kamera-Abfrage zu langsam',
  cooling: 'Kamerakühlung erreicht Zieltemperatur nicht',
};

function record(time, level, source, member, line, message) {
  return `${time}|${level}|${source}|${member}|${line}|${message}`;
}

function alphaLines() {
  return [
    record('2024-01-10T20:00:00.1000', 'INFO', 'ProfileService.cs', 'Load', '50', 'Loading profile Rig'),
    record('2024-01-10T20:30:00.2000', 'INFO', 'SequenceItem.cs', 'Run', '80', 'Slewing to M 31'),
    record('2024-01-10T21:00:00.3000', 'ERROR', 'ImageSolver.cs', 'Solve', '300', 'Plate solve failed for M 31'),
    '   at NINA.PlateSolving.ImageSolver.Solve()',
    record('2024-01-10T22:00:00.4000', 'INFO', 'SequenceItem.cs', 'Finish', '400', 'Sequence finished'),
  ];
}

// Every fifth line a camera polling warning, the rest guiding chatter, one
// second apart.
function bravoLines() {
  const lines = [];
  const start = Date.UTC(2024, 0, 20, 20, 0, 0);
  for (let i = 0; i < BRAVO_LINES; i += 1) {
    const time = new Date(start + i * 1000).toISOString().slice(0, 19) + '.0000';
    if (i === 100) {
      lines.push(record(time, 'INFO', 'Camera.cs', 'StartExposure', '90',
        'Starting Exposure - Exposure Time: 120s; Filter: Ha; Gain: 1.200; Offset: 30; Binning: 1x1'));
    } else if (i === 102) {
      lines.push(record(time, 'INFO', 'ImageSave.cs', 'Save', '120',
        'Saved image C:\\Astro\\NGC7000\\LIGHT\\NGC7000_0001.fits'));
    } else if (i % 5 === 4) {
      lines.push(record(time, 'WARN', 'CameraVM.cs', 'Poll', '210',
        'Camera value update cycle took longer than expected'));
    } else {
      lines.push(record(time, 'INFO', 'GuiderVM.cs', 'Update', '60', `Guiding RMS ${((i % 9) / 10 + 0.3).toFixed(1)}`));
    }
  }
  return lines;
}

function deltaLines() {
  return [
    record('2024-01-25T19:30:00.1000', 'INFO', 'ProfileService.cs', 'Load', '50', 'Loading profile Rig'),
    record('2024-01-25T20:15:00.1000', 'ERROR', 'ImageSolver.cs', 'Solve', '300', 'Plate solve failed for M 32'),
  ];
}

function charlieLines() {
  const lines = [
    record('2024-02-05T20:00:00.1000', 'INFO', 'ProfileService.cs', 'Load', '50', 'Loading profile Rig'),
    record('2024-02-05T20:05:00.1000', 'INFO', 'CameraVM.cs', 'Cool', '70', 'Could not reach target temperature'),
    record('2024-02-05T20:10:00.1000', 'ERROR', 'ImageSolver.cs', 'Solve', '300', 'Plate solve failed for IC 1396'),
  ];
  for (let i = 0; i < 3; i += 1) {
    lines.push(record(`2024-02-05T21:0${i}:00.1000`, 'ERROR', 'AutoFocusVM.cs', 'Run', '500',
      'AutoFocus timed out'));
    lines.push('   at NINA.AutoFocus.AutoFocusVM.Run()');
  }
  for (const [i, gain] of [[1, '80'], [2, '139,5']]) {
    lines.push(record(`2024-02-05T22:0${i}:00.1000`, 'INFO', 'Camera.cs', 'StartExposure', '90',
      `Starting Exposure - Exposure Time: 300s; Filter: L; Gain: ${gain}; Offset: 10; Binning: 1x1`));
    lines.push(record(`2024-02-05T22:0${i}:30.1000`, 'INFO', 'ImageSave.cs', 'Save', '120',
      `Saved image C:\\Astro\\IC1396\\LIGHT\\IC1396_000${i}.fits`));
  }
  return lines;
}

function writeLog(root, folder, name, lines) {
  const file = path.join(root, ...folder, name);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, lines.join('\r\n') + '\r\n');
}

export function writeFixtureTree(root) {
  writeLog(root, MAIN_FOLDER, LOGS.alpha.name, alphaLines());
  writeLog(root, MAIN_FOLDER, LOGS.bravo.name, bravoLines());
  writeLog(root, MAIN_FOLDER, LOGS.delta.name, deltaLines());
  writeLog(root, MAIN_FOLDER, LOGS.charlie.name, charlieLines());
  writeLog(root, BACKUP_FOLDER, LOGS.alpha.name, alphaLines());
}

// Writes a search folder below `work` with `writeTree` (the fixture tree
// unless given) and the program's report site from it; returns the site
// folder. The per-user folders point into `work`, so the run never touches
// the real user's database.
export function buildSite(kessalo, work, writeTree = writeFixtureTree) {
  const logs = path.join(work, 'logs');
  const site = path.join(work, 'site');
  fs.rmSync(work, { recursive: true, force: true });
  writeTree(logs);
  const env = { ...process.env, LOCALAPPDATA: path.join(work, 'local'), APPDATA: path.join(work, 'roaming') };
  const run = spawnSync(kessalo, ['--cli', '--root', logs, '--out', site], { env, encoding: 'utf8' });
  if (run.status !== 0) {
    throw new Error(`${kessalo} failed with ${run.status}:\n${run.stdout}\n${run.stderr}`);
  }
  return site;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [kessalo, work] = process.argv.slice(2);
  if (!kessalo || !work) {
    console.error('usage: node fixture_tree.mjs KESSALO_EXE WORK_DIR');
    process.exitCode = 2;
  } else {
    console.log(buildSite(kessalo, path.resolve(work)));
  }
}
