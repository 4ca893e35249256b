// The lanes page: a batch job's records, pasted or read from its input
// file, in free format or fixed columns, routed through the batch endpoint
// in parts of whole lines (so a large job shows its progress and stays
// within the service's limits), the results in input order with the bad
// records and their reasons, and the job's .out file or a CSV to download.

import { postBatch, ServiceError } from './api.js';
import { csvText, download, milesText, tenths } from './format.js';
import { fillStateRows } from './report.js';

const form = document.getElementById('lanes-form');
const textArea = document.getElementById('lanes-text');
const columnsBox = document.getElementById('columns');
const columnInputs = ['origin-start', 'origin-length', 'dest-start', 'dest-length'].map((id) => document.getElementById(id));
const runButton = document.getElementById('run');
const stopButton = document.getElementById('stop-run');
const progressArea = document.getElementById('progress-area');
const progress = document.getElementById('progress');
const progressText = document.getElementById('progress-text');
const results = document.getElementById('lane-results');
const table = document.getElementById('lane-table');
const badOnly = document.getElementById('bad-only');

// Lines a part holds at most, and characters (well within the service's
// default body limit of 1 MB, whatever the characters' UTF-8 length).
const PART_LINES = 500;
const PART_CHARACTERS = 200000;

let run = null;       // the run under way: {controller}
let done = null;      // the last complete run: {parts, type, columns, records}
let uploaded = null;  // an input file's text as read (the text box shows it with its
                      // line ends made plain), until the box is edited

// The text as the job's reader takes it: it ends at a Ctrl-Z. Cut into
// parts of whole lines; every part but the last ends with its line end, so
// the parts are read record for record as the whole text is.
export function partsOf(text) {
  const end = text.indexOf('\x1a');
  const whole = end >= 0 ? text.slice(0, end) : text;
  const parts = [];
  let start = 0;
  let lines = 0;
  let at = 0;
  while (at < whole.length) {
    const feed = whole.indexOf('\n', at);
    const next = feed < 0 ? whole.length : feed + 1;
    lines++;
    if (lines >= PART_LINES || next - start >= PART_CHARACTERS || next === whole.length) {
      parts.push({ text: whole.slice(start, next), lines });
      start = next;
      lines = 0;
    }
    at = next;
  }
  return parts;
}

// A part in two of whole lines, for a service whose limits are lower.
function halves(part) {
  const lines = part.text.split(/(?<=\n)/);
  const middle = Math.ceil(lines.length / 2);
  return [
    { text: lines.slice(0, middle).join(''), lines: middle },
    { text: lines.slice(middle).join(''), lines: lines.length - middle },
  ];
}

function columns() {
  if (form.elements.format.value !== 'columns') return null;
  const values = columnInputs.map((input) => Number(input.value));
  if (!values.every((value) => Number.isInteger(value) && value >= 1 && value <= 254)) return undefined;
  return values;
}

// Each part routed in turn (a part the service finds too large halved),
// progress after each; the answers in input order. out: the .out text of
// every part instead of its records.
async function routeParts(parts, { type, columns: fields, out, controller, onProgress }) {
  const answers = [];
  const queue = parts.map((part) => ({ part }));
  let linesDone = 0;
  const total = parts.reduce((all, part) => all + part.lines, 0);
  while (queue.length) {
    const { part } = queue.shift();
    try {
      answers.push(await postBatch(part.text, { type, columns: fields, out, signal: controller.signal }));
      linesDone += part.lines;
      onProgress(linesDone, total);
    } catch (fault) {
      if (fault instanceof ServiceError && fault.status === 413 && part.lines > 1) {
        queue.unshift(...halves(part).map((half) => ({ part: half })));
        continue;
      }
      throw fault;
    }
  }
  return answers;
}

function showProgress(linesDone, total, what) {
  progress.max = Math.max(total, 1);
  progress.value = linesDone;
  progressText.textContent = `${what} ${linesDone.toLocaleString()} of ${total.toLocaleString()} lines`;
}

function busy(on) {
  runButton.disabled = on;
  stopButton.hidden = !on;
  progressArea.hidden = !on;
}

// Why a bad record is bad: the lookup's message and the stop it refused.
function reason(record) {
  if (record.good) return record.message || '';
  const where = Number.isInteger(record.stop) ? ` (place ${record.stop + 1} of the record)` : '';
  return `${record.message || 'Bad record'}${where}`;
}

const recordText = (record) => (record.record ?? '').replace(/ $/, '');

function showResults(records) {
  const body = table.tBodies[0];
  const fragment = document.createDocumentFragment();
  const sums = new Map();
  let bad = 0;
  let miles = 0;
  records.forEach((record, i) => {
    const row = document.createElement('tr');
    if (!record.good) {
      row.className = 'bad-record';
      bad++;
    } else {
      miles += tenths(record.miles);
      for (const s of record.states || []) {
        const sum = sums.get(s.state) || { state: s.state, total: 0, toll: 0, free: 0 };
        sum.total += tenths(s.miles);
        sum.toll += tenths(s.toll);
        sum.free += tenths(s.free);
        sums.set(s.state, sum);
      }
    }
    const number = document.createElement('th');
    number.scope = 'row';
    number.textContent = String(i + 1);
    const text = document.createElement('td');
    text.className = 'record';
    text.textContent = recordText(record);
    const figure = document.createElement('td');
    figure.className = 'number';
    figure.textContent = record.good ? milesText(tenths(record.miles)) : '';
    const result = document.createElement('td');
    if (!record.good) {
      const markText = document.createElement('span');
      markText.className = 'bad-mark';
      markText.textContent = 'BAD RECORD';
      result.append(markText, ` ${reason(record)}`);
    } else {
      result.textContent = reason(record);
    }
    row.append(number, text, figure, result);
    fragment.append(row);
  });
  body.replaceChildren(fragment);
  applyFilter();
  const rows = [...sums.values()].sort((a, b) => (a.state < b.state ? -1 : a.state > b.state ? 1 : 0));
  const us = rows.reduce((all, row) => ({
    state: 'US', total: all.total + row.total, toll: all.toll + row.toll, free: all.free + row.free,
  }), { state: 'US', total: 0, toll: 0, free: 0 });
  fillStateRows(document.getElementById('lane-states'), { rows, us });
  document.getElementById('lane-summary').textContent =
    `${records.length.toLocaleString()} records, ${bad.toLocaleString()} bad; ` +
    `${milesText(miles, { grouped: true })} miles in all.`;
  results.hidden = false;
}

function applyFilter() {
  for (const row of table.tBodies[0].rows) row.hidden = badOnly.checked && !row.classList.contains('bad-record');
}

async function start() {
  const fields = columns();
  if (fields === undefined) {
    progressText.textContent = 'Give the four column numbers, each from 1 to 254.';
    columnInputs.find((input) => !(Number(input.value) >= 1))?.focus();
    return;
  }
  const parts = partsOf(uploaded ?? textArea.value);
  if (!parts.length) {
    progressText.textContent = 'There are no records: paste them or read an input file.';
    textArea.focus();
    return;
  }
  const type = form.elements.type.value === 'shortest' ? 'shortest' : 'practical';
  const controller = new AbortController();
  run = { controller };
  busy(true);
  showProgress(0, parts.reduce((all, part) => all + part.lines, 0), 'Routed');
  try {
    const answers = await routeParts(parts, {
      type, columns: fields, out: false, controller,
      onProgress: (linesDone, total) => showProgress(linesDone, total, 'Routed'),
    });
    const records = answers.flatMap((answer) => answer.records || []);
    done = { parts, type, columns: fields, records };
    showResults(records);
    progressText.textContent = `Routed ${records.length.toLocaleString()} records.`;
    results.focus({ preventScroll: true });
  } catch (fault) {
    progressText.textContent = fault.name === 'AbortError' ? 'Stopped.' : `Not routed: ${fault.message}`;
  } finally {
    run = null;
    busy(false);
  }
}

async function downloadOut() {
  if (!done) return;
  const controller = new AbortController();
  run = { controller };
  busy(true);
  try {
    const texts = await routeParts(done.parts, {
      type: done.type, columns: done.columns, out: true, controller,
      onProgress: (linesDone, total) => showProgress(linesDone, total, 'Writing the .out file:'),
    });
    download('wayline.out', texts.join(''), 'text/plain');
    progressText.textContent = 'The .out file is ready.';
  } catch (fault) {
    progressText.textContent = fault.name === 'AbortError' ? 'Stopped.' : `No .out file: ${fault.message}`;
  } finally {
    run = null;
    busy(false);
  }
}

function downloadCsv() {
  if (!done) return;
  download('wayline-lanes.csv', csvText([
    ['record', 'text', 'good', 'miles', 'message', 'stop'],
    ...done.records.map((record, i) => [
      i + 1, recordText(record), record.good ? 'yes' : 'no',
      record.good ? milesText(tenths(record.miles)) : '', record.message || '',
      Number.isInteger(record.stop) ? record.stop + 1 : '']),
  ]));
}

// A .fmt file: four numbers, one a line, each read as the job reads it
// (blanks, a sign and the digits that follow).
function readFormat(text) {
  const values = text.split(/\r?\n/).slice(0, 4).map((line) => {
    const match = /^\s*([+-]?\d+)/.exec(line);
    return match ? String(Number(match[1])) : '0';
  });
  columnInputs.forEach((input, i) => { input.value = values[i] ?? ''; });
  if (values.length < 4) progressText.textContent = 'The .fmt file holds fewer than four numbers.';
}

form.addEventListener('submit', (event) => {
  event.preventDefault();
  start();
});
stopButton.addEventListener('click', () => run?.controller.abort());
for (const radio of form.elements.format)
  radio.addEventListener('change', () => { columnsBox.hidden = form.elements.format.value !== 'columns'; });
document.getElementById('lanes-file').addEventListener('change', async (event) => {
  const file = event.target.files[0];
  if (!file) return;
  uploaded = await file.text();
  textArea.value = uploaded;
});
textArea.addEventListener('input', () => { uploaded = null; });
document.getElementById('fmt-file').addEventListener('change', async (event) => {
  const file = event.target.files[0];
  if (file) readFormat(await file.text());
});
document.getElementById('download-out').addEventListener('click', downloadOut);
document.getElementById('download-csv').addEventListener('click', downloadCsv);
badOnly.addEventListener('change', applyFilter);
