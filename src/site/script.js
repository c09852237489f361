// Behaviour block of every report page. It runs after the page's data
// constants (TIMELINE_EVENTS, LOG_SUMMARY, SEARCH_INDEX, SITE_MIN_DATE,
// SITE_MAX_DATE, TXT) and reads nothing else but the page's markup.
//
// The same text serves every page, so each step first looks up the elements
// it works on and does nothing when a page lacks them. Everything that
// depends on the date window and the log selection is recomputed by
// applyFilters; the only state kept beyond a page is the log selection in
// local storage, which all pages of both languages share.

const LOG_SELECTION_KEY = 'kessalo-selected-logs-v1';
const DETAIL_FILTER_BUTTONS =
  '.detail-mode-button, .detail-category-button, .detail-heading-button';

function byId(id) {
  return document.getElementById(id);
}

function clamp(value, low, high) {
  return Math.min(high, Math.max(low, value));
}

// Sort keys: numbers where the text reads as one (German thousands dots and
// decimal comma included), lower-case text otherwise.
function valueForSort(cell) {
  if (!cell) return '';
  if (cell.hasAttribute('data-sort')) {
    const raw = cell.getAttribute('data-sort');
    const number = Number(raw);
    return Number.isNaN(number) ? raw.toLowerCase() : number;
  }
  const text = cell.textContent.trim();
  const numeric = text.replace(/[. ]/g, '').replace(',', '.');
  if (numeric !== '') {
    const number = Number(numeric);
    if (!Number.isNaN(number)) return number;
  }
  return text.toLowerCase();
}

// A number and a text are neither smaller nor larger than each other, so
// such pairs keep their order in the stable sort.
function compareSortKeys(a, b) {
  if (typeof a !== typeof b) return 0;
  if (a < b) return -1;
  if (a > b) return 1;
  return 0;
}

function sortTable(table, headerCell) {
  const direction = headerCell.getAttribute('data-direction') === 'asc' ? 'desc' : 'asc';
  for (const cell of headerCell.parentElement.cells) cell.removeAttribute('data-direction');
  headerCell.setAttribute('data-direction', direction);
  // A long table's rows come in several groups (tbody elements); the sort
  // runs over all of them, and each group keeps its number of rows.
  const bodies = Array.from(table.tBodies);
  if (bodies.length === 0) return;
  const column = headerCell.cellIndex;
  const sign = direction === 'asc' ? 1 : -1;
  const sizes = bodies.map((body) => body.rows.length);
  const keyed = bodies.flatMap((body) => Array.from(body.rows, (row) => ({ row, key: valueForSort(row.cells[column]) })));
  keyed.sort((a, b) => sign * compareSortKeys(a.key, b.key));
  let next = 0;
  bodies.forEach((body, index) => {
    body.replaceChildren(...keyed.slice(next, next + sizes[index]).map(({ row }) => row));
    next += sizes[index];
  });
  updateRowGroups();
}

// Only the table's own head row sorts; the hover tables nested in its cells
// have head rows of their own that must stay plain.
function attachSortHandlers(table) {
  const head = table.tHead ? table.tHead.rows[0] : table.rows[0];
  if (!head) return;
  for (const cell of head.cells) {
    if (cell.tagName !== 'TH') continue;
    cell.addEventListener('click', () => sortTable(table, cell));
  }
}

// A plain day is read as local midnight, as are the date inputs, so that
// page bounds, inputs and log timestamps (local times without a zone) all
// compare on one clock.
function dateToNumber(value) {
  const text = String(value == null ? '' : value).trim();
  if (text === '') return NaN;
  const readable = /^\d{4}-\d{2}-\d{2}$/.test(text) ? text + 'T00:00:00' : text.replace(' ', 'T');
  return Date.parse(readable);
}

function setFilterError(message, fields) {
  const box = byId('dateFilterError');
  if (box) box.textContent = message || '';
  for (const id of ['filterFrom', 'filterTo']) {
    const input = byId(id);
    if (input) input.classList.remove('invalid');
  }
  for (const id of fields || []) {
    const input = byId(id);
    if (input) input.classList.add('invalid');
  }
}

// The date window, or null while the inputs are wrong. Pages without date
// inputs (the detail pages) always use their own bounds.
function validateDates() {
  const fromInput = byId('filterFrom');
  const toInput = byId('filterTo');
  const minNum = dateToNumber(SITE_MIN_DATE);
  const maxNum = dateToNumber(SITE_MAX_DATE);
  if (!fromInput || !toInput) {
    return { from: SITE_MIN_DATE, to: SITE_MAX_DATE, fromNum: minNum, toNum: maxNum, minNum, maxNum };
  }
  const from = fromInput.value;
  const to = toInput.value;
  const fromNum = dateToNumber(from);
  const toNum = dateToNumber(to);
  if (Number.isNaN(fromNum)) {
    setFilterError(TXT.badFrom, ['filterFrom']);
    return null;
  }
  if (Number.isNaN(toNum)) {
    setFilterError(TXT.badTo, ['filterTo']);
    return null;
  }
  if (fromNum > toNum) {
    setFilterError(TXT.badOrder, ['filterFrom', 'filterTo']);
    return null;
  }
  if (fromNum < minNum || toNum > maxNum) {
    const fields = [];
    if (fromNum < minNum) fields.push('filterFrom');
    if (toNum > maxNum) fields.push('filterTo');
    setFilterError(TXT.badRange, fields);
    return null;
  }
  setFilterError('', []);
  return { from, to, fromNum, toNum, minNum, maxNum };
}

// The window's bounds as days: dated elements and log summaries carry days,
// while a detail page's bounds are full timestamps.
function dayBounds(range) {
  return { from: String(range.from).slice(0, 10), to: String(range.to).slice(0, 10) };
}

function insideDays(date, days) {
  return date >= days.from && date <= days.to;
}

function applyDateFilter(range) {
  const days = dayBounds(range);
  for (const element of document.querySelectorAll('.filter-row, .filter-card')) {
    const date = element.getAttribute('data-date') || '';
    element.classList.toggle('hidden-by-date', date !== '' && !insideDays(date, days));
  }
}

// Storage may be missing or hold anything (pages of older runs, other
// tools, a user's edits); every such case reads as "all logs selected".
function loadLogSelection() {
  try {
    const stored = JSON.parse(window.localStorage.getItem(LOG_SELECTION_KEY) || '{}');
    return stored && typeof stored === 'object' && !Array.isArray(stored) ? stored : {};
  } catch (error) {
    return {};
  }
}

function saveLogSelection(selection) {
  try {
    window.localStorage.setItem(LOG_SELECTION_KEY, JSON.stringify(selection));
  } catch (error) {
    // Without storage the choice lasts as long as the check box shows it.
  }
}

function formatNumber(value) {
  const number = Number(value);
  const locale = document.documentElement.lang === 'de' ? 'de-DE' : 'en-US';
  try {
    return (Number.isNaN(number) ? 0 : number).toLocaleString(locale);
  } catch (error) {
    return String(value);
  }
}

function htmlEscape(value) {
  return String(value == null ? '' : value)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

// Pages without log summaries (the detail pages) belong to one log and
// ignore the selection. Loops pass the selection they loaded once.
function logIsSelected(id, selection) {
  if (!id || LOG_SUMMARY.length === 0) return true;
  return (selection || loadLogSelection())[id] !== false;
}

function selectedSummaries(range, selection) {
  const chosen = selection || loadLogSelection();
  const days = dayBounds(range);
  return LOG_SUMMARY.filter((log) => logIsSelected(log.id, chosen) && (!log.date || insideDays(log.date, days)));
}

function drawTimeline(range) {
  const track = byId('timelineTrack');
  if (!track || !range) return;
  track.replaceChildren();
  const total = Math.max(1, range.maxNum - range.minNum);
  const band = document.createElement('div');
  band.className = 'timeline-selection';
  band.style.left = Math.max(0, ((range.fromNum - range.minNum) / total) * 100) + '%';
  band.style.width = clamp(((range.toNum - range.fromNum) / total) * 100, 0, 100) + '%';
  track.appendChild(band);

  const selection = loadLogSelection();
  let shown = 0;
  for (const event of TIMELINE_EVENTS) {
    const when = event.at ? event.at : event.date;
    const time = dateToNumber(when);
    if (Number.isNaN(time) || time < range.fromNum || time > range.toNum) continue;
    if (!logIsSelected(event.log_id, selection)) continue;
    const errors = Number(event.errors) || 0;
    const tick = document.createElement('div');
    tick.className = 'timeline-tick';
    tick.style.left = clamp(((time - range.minNum) / total) * 100, 0, 100) + '%';
    // Logarithmic, so a night with thousands of problems does not flatten
    // the nights with a handful.
    tick.style.height = clamp(8 + 16 * Math.log10(1 + errors), 8, 62) + 'px';
    // A tick of a log's page may stand for many problem lines close together.
    const span = event.until ? `${when} \u2013 ${event.until}` : when;
    tick.title = `${span}: ${event.name} - ${errors}`;
    track.appendChild(tick);
    shown += 1;
  }
  if (shown === 0) {
    const empty = document.createElement('div');
    empty.className = 'timeline-empty';
    empty.textContent = TXT.noErrors;
    track.appendChild(empty);
  }
}

function sumOf(logs, field) {
  return logs.reduce((sum, log) => sum + (Number(log[field]) || 0), 0);
}

function updateMetrics(range, selection) {
  if (LOG_SUMMARY.length === 0) return;
  const logs = selectedSummaries(range, selection);
  const values = {
    active_logs: logs.length,
    errors: sumOf(logs, 'errors'),
    warnings: sumOf(logs, 'warnings'),
    hints: sumOf(logs, 'hints'),
  };
  for (const [name, value] of Object.entries(values)) {
    const box = document.querySelector(`[data-metric="${name}"]`);
    const number = box && box.querySelector('b');
    if (number) number.textContent = formatNumber(value);
  }
}

function categoryCount(log, category) {
  const categories = log.categories || {};
  return Object.prototype.hasOwnProperty.call(categories, category) ? Number(categories[category]) || 0 : 0;
}

function logsForCategory(category, range, selection) {
  return selectedSummaries(range, selection)
    .filter((log) => categoryCount(log, category) > 0)
    .sort((a, b) =>
      String(b.date || '').localeCompare(String(a.date || '')) ||
      String(b.name || '').localeCompare(String(a.name || '')));
}

// A log file's link as the page writer makes it: anything but a file:,
// http: or https: link lies beside the language folders, so no text of a
// report can become a link of another scheme.
function sourceHref(href) {
  return /^(file|https?):/.test(href) ? href : `../${href}`;
}

// The same rows that the page writer puts into a hover table.
function renderHoverRows(logs) {
  return logs
    .map((log) => {
      const name = htmlEscape(log.name);
      const label = log.source_href
        ? `<a class="source-link" href="${htmlEscape(sourceHref(String(log.source_href)))}">${name}</a>`
        : name;
      return `<tr><td><span class="date-badge">${htmlEscape(log.date)}</span></td><td>${label}</td></tr>`;
    })
    .join('');
}

function updateFindingRows(range, selection) {
  const rows = document.querySelectorAll('.finding-row');
  if (rows.length === 0) return;
  const chosen = selection || loadLogSelection();
  for (const row of rows) {
    const category = row.getAttribute('data-category') || '';
    const logs = logsForCategory(category, range, chosen);
    const total = logs.reduce((sum, log) => sum + categoryCount(log, category), 0);
    const totalCell = row.querySelector('.finding-total');
    if (totalCell) {
      totalCell.textContent = formatNumber(total);
      totalCell.setAttribute('data-sort', String(total));
    }
    const box = row.querySelector('.finding-log-count');
    if (box) {
      const count = box.querySelector('.count');
      if (count) count.textContent = formatNumber(logs.length);
      const cell = box.closest('td, th');
      if (cell) cell.setAttribute('data-sort', String(logs.length));
      const body = box.querySelector('tbody');
      if (body) body.innerHTML = renderHoverRows(logs);
    }
    row.classList.toggle('hidden-by-selection', total <= 0);
  }
}

function applyLogSelection(range) {
  const selection = loadLogSelection();
  for (const input of document.querySelectorAll('.log-select-input')) {
    input.checked = selection[input.getAttribute('data-log-id')] !== false;
  }
  for (const row of document.querySelectorAll('.log-row')) {
    const selected = selection[row.getAttribute('data-log-id')] !== false;
    // Deselected logs stay listed, dimmed, so they can be selected again.
    row.classList.toggle('log-unselected', !selected);
    const status = row.querySelector('.log-selection-status');
    if (status) {
      status.textContent = row.getAttribute(selected ? 'data-selected-text' : 'data-deselected-text') || '';
    }
  }
  updateMetrics(range, selection);
  updateFindingRows(range, selection);
}

function searchQuery() {
  const input = byId('localSearchInput');
  return input ? input.value.trim().toLowerCase() : '';
}

// The whole text of a row counts, hover boxes included, so a search finds
// a log that is named only in a finding's hover list.
function rowContains(row, query) {
  return row.textContent.toLowerCase().includes(query);
}

function runLocalSearch() {
  const rows = document.querySelectorAll('[data-search-row]');
  if (!byId('localSearchInput') || rows.length === 0) return;
  const query = searchQuery();
  for (const row of rows) {
    row.classList.toggle('hidden-by-search', query !== '' && !rowContains(row, query));
  }
}

function switchTab(button) {
  const tabs = button.closest('.tabs');
  if (!tabs) return;
  const name = button.getAttribute('data-tab');
  for (const other of tabs.querySelectorAll('.tab-button')) other.classList.toggle('active', other === button);
  for (const panel of tabs.querySelectorAll('.tab-panel')) panel.hidden = panel.getAttribute('data-panel') !== name;
}

// The filter buttons act on the log rows, so using one from the exposures
// tab brings those rows into view.
function openAllRowsTab() {
  const button = document.querySelector('.tab-button[data-tab="logs"]');
  if (button && !button.classList.contains('active')) button.click();
}

function activeDetailValues(selector, attribute) {
  return Array.from(document.querySelectorAll(selector))
    .filter((button) => button.classList.contains('active'))
    .map((button) => button.getAttribute(attribute) || '')
    .filter((value) => value !== '');
}

function isAllButton(button) {
  return button.matches('.detail-mode-button[data-mode="all"]');
}

function toggleDetailFilterButton(button) {
  openAllRowsTab();
  const buttons = Array.from(document.querySelectorAll(DETAIL_FILTER_BUTTONS));
  const allButtons = buttons.filter(isAllButton);
  if (isAllButton(button)) {
    for (const other of buttons) other.classList.toggle('active', other === button);
    applyDetailFilters();
    return;
  }
  button.classList.toggle('active');
  for (const all of allButtons) all.classList.remove('active');
  // With every specific filter off the rows would have nothing to show
  // them, so "all" takes over again.
  if (!buttons.some((other) => !isAllButton(other) && other.classList.contains('active'))) {
    for (const all of allButtons) all.classList.add('active');
  }
  applyDetailFilters();
}

function modeIsActive(mode) {
  return document.querySelector(`.detail-mode-button.active[data-mode="${mode}"]`) !== null;
}

// Active filters add up: a row is shown when any of them admits it; the
// search text then narrows what they show.
function applyDetailFilters() {
  const rows = document.querySelectorAll('.detail-record-row');
  if (rows.length === 0) return;
  const all = modeIsActive('all');
  const noError = modeIsActive('noerror');
  const error = modeIsActive('error');
  const categories = new Set(activeDetailValues('.detail-category-button', 'data-category'));
  const headings = new Set(activeDetailValues('.detail-heading-button', 'data-heading'));
  const specific = noError || error || categories.size > 0 || headings.size > 0;
  const query = searchQuery();
  for (const row of rows) {
    const problem = row.getAttribute('data-problem') === '1';
    const category = row.getAttribute('data-category') || '';
    const heading = row.getAttribute('data-heading') || '';
    let shown =
      all ||
      !specific ||
      (noError && !problem) ||
      (error && problem) ||
      (category !== '' && categories.has(category)) ||
      (heading !== '' && headings.has(heading));
    if (shown && query !== '') shown = rowContains(row, query);
    row.classList.toggle('hidden-by-detail', !shown);
  }
}

const HIDING_CLASSES = ['hidden-by-date', 'hidden-by-selection', 'hidden-by-search', 'hidden-by-detail'];

function rowIsHidden(row) {
  return HIDING_CLASSES.some((name) => row.classList.contains(name));
}

// How tall an exposure row is taken to be while its group is off screen.
const ROW_GROUP_ROW_EM = 5;

// The browser skips a group of rows while it is off screen and gives it the
// height it last had on screen. Once filters hide some of its rows that
// height is wrong, so the group is given the height of the rows it still
// shows instead; once they hide all, it is not shown at all.
function updateRowGroups() {
  for (const group of document.querySelectorAll('table.exposure-table > tbody.row-group')) {
    let shown = 0;
    for (const row of group.rows) if (!rowIsHidden(row)) shown += 1;
    const thinned = shown < group.rows.length;
    group.classList.toggle('row-group-empty', shown === 0);
    group.classList.toggle('row-group-filtered', thinned && shown > 0);
    group.style.containIntrinsicSize = thinned && shown > 0 ? `none ${shown * ROW_GROUP_ROW_EM}em` : '';
  }
}

// While the date inputs are wrong everything keeps its last state and the
// message stays, so the user sees what to correct.
function applyFilters() {
  const range = validateDates();
  if (!range) return;
  drawTimeline(range);
  applyDateFilter(range);
  applyLogSelection(range);
  runLocalSearch();
  applyDetailFilters();
  updateRowGroups();
}

for (const table of document.querySelectorAll('table.sortable')) attachSortHandlers(table);

for (const id of ['filterFrom', 'filterTo']) {
  const input = byId(id);
  if (input) input.addEventListener('change', applyFilters);
}

document.addEventListener('input', (event) => {
  if (event.target instanceof Element && event.target.id === 'localSearchInput') {
    runLocalSearch();
    applyDetailFilters();
    updateRowGroups();
  }
});

document.addEventListener('click', (event) => {
  if (!(event.target instanceof Element)) return;
  const tab = event.target.closest('.tab-button');
  if (tab) switchTab(tab);
  const filter = event.target.closest(DETAIL_FILTER_BUTTONS);
  if (filter) toggleDetailFilterButton(filter);
});

document.addEventListener('change', (event) => {
  const input = event.target;
  if (!(input instanceof Element) || !input.classList.contains('log-select-input')) return;
  const selection = loadLogSelection();
  selection[input.getAttribute('data-log-id') || ''] = input.checked;
  saveLogSelection(selection);
  applyFilters();
});

// A link to "#line-N" (the nights page's) shows that line of a detail page:
// its row is scrolled into view and marked.
function showLinkedLine() {
  const match = /^#line-(\d+)$/.exec(window.location.hash);
  if (!match) return;
  for (const row of document.querySelectorAll('tr.detail-record-row')) {
    const cell = row.querySelector('td.num');
    if (cell && cell.getAttribute('data-sort') === match[1]) {
      row.classList.add('linked-line');
      row.scrollIntoView({block: 'center'});
      return;
    }
  }
}

function start() {
  const fromInput = byId('filterFrom');
  const toInput = byId('filterTo');
  if (fromInput && fromInput.value === '') fromInput.value = SITE_MIN_DATE;
  if (toInput && toInput.value === '') toInput.value = SITE_MAX_DATE;
  applyFilters();
  showLinkedLine();
}

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', start);
} else {
  start();
}
