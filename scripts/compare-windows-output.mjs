// Compares the report folder that the Windows program wrote with the one the
// Linux program wrote for the same search folder, after taking out what must
// differ between the two: CR LF line ends, the drive Z: under which Wine
// shows the host's / (as "Z:\..." paths, JSON-escaped or not, and as
// "file:///Z:/" links) and the times the runs stamped. The files kept for
// the next run (the page records and the analysis file's index) hold file
// times and sizes and the program's own digest in binary form; they need
// only be there on both.
//
//   node scripts/compare-windows-output.mjs LINUX_REPORT WINDOWS_REPORT
//
// Prints every difference and exits 1 when there is one.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative, sep } from "node:path";

const [linuxDir, windowsDir] = process.argv.slice(2);
if (!linuxDir || !windowsDir) {
  console.error("usage: node compare-windows-output.mjs LINUX_REPORT WINDOWS_REPORT");
  process.exit(2);
}

function filesBelow(dir) {
  const files = [];
  const walk = (folder) => {
    for (const name of readdirSync(folder)) {
      const path = join(folder, name);
      if (statSync(path).isDirectory()) walk(path);
      else files.push(relative(dir, path).split(sep).join("/"));
    }
  };
  walk(dir);
  return files.sort();
}

// Stamps of the runs: local times of today or yesterday (a run may cross
// midnight), with or without the seconds' fraction.
function runDates() {
  const day = (offset) => {
    const d = new Date(Date.now() - offset * 86400000);
    const pad = (n) => String(n).padStart(2, "0");
    return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  };
  return [day(0), day(1)];
}
const stamp = new RegExp(`(?:${runDates().join("|")})[T ]\\d{2}:\\d{2}(?::\\d{2})?`, "g");

function normalise(text, windows) {
  let out = text;
  if (windows) {
    out = out.replace(/\r\n/g, "\n");
    out = out.replace(/file:\/\/\/Z:\//g, "file:///");
    // A drive path up to the end of its token: every separator becomes "/",
    // the escaped one of JSON ("\\") included.
    out = out.replace(/Z:((?:\\\\|\\)[^"'<>\s;|&]*)/g, (_, path) => path.replace(/\\\\|\\/g, "/"));
    // The same paths inside file links are percent-encoded.
    out = out.replace(/Z%3A/g, "");
  }
  return out.replace(stamp, "<run time>");
}

const forTheNextRun = new Set(["kessalo-pages.dat", "nina_log_analysis.index"]);

const linuxFiles = filesBelow(linuxDir);
const windowsFiles = filesBelow(windowsDir);
let differences = 0;
const report = (message) => {
  differences += 1;
  console.log(message);
};
for (const file of linuxFiles.filter((f) => !windowsFiles.includes(f))) report(`only Linux: ${file}`);
for (const file of windowsFiles.filter((f) => !linuxFiles.includes(f))) report(`only Windows: ${file}`);
for (const file of linuxFiles.filter((f) => windowsFiles.includes(f) && !forTheNextRun.has(f))) {
  const a = normalise(readFileSync(join(linuxDir, file), "utf8"), false);
  const b = normalise(readFileSync(join(windowsDir, file), "utf8"), true);
  if (a === b) continue;
  const linesA = a.split("\n");
  const linesB = b.split("\n");
  const at = linesA.findIndex((line, i) => line !== linesB[i]);
  report(`differs: ${file}, line ${at + 1}\n  Linux:   ${String(linesA[at]).slice(0, 300)}\n  Windows: ${String(linesB[at]).slice(0, 300)}`);
}
console.log(`${linuxFiles.length} files compared, ${differences} differences`);
process.exit(differences ? 1 : 0);
