// A route answer as the routing program's reports lay it out: the legs with
// the miles from the origin to each stop, the state report (total, toll and
// toll-free miles of each state crossed, and the trip's, "US"), and the route
// report (each stretch of road with its state, toll mark, route, miles,
// local-road mark and what ends it, and the miles of the leg and the trip so
// far). The same rows make the tables and the CSV files. Sums are formed in
// whole tenths of a mile, as the reports form them.

import { driveHours } from './api.js';
import { csvText, hoursText, milesText, placeText, tenths } from './format.js';
import { stopName } from './stops.js';

// The stretches of each leg: the answer's own per leg where it has them,
// else the route report's list cut after each stretch that ends at the
// leg's destination (end_place).
export function stretchesByLeg(answer) {
  const legs = answer.legs || [];
  if (legs.length && legs.every((leg) => Array.isArray(leg.stretches))) return legs.map((leg) => leg.stretches);
  const groups = [[]];
  for (const stretch of answer.stretches || []) {
    groups[groups.length - 1].push(stretch);
    if (stretch.end_place && groups.length < legs.length) groups.push([]);
  }
  return groups;
}

export function legRows(answer) {
  let trip = 0;
  return (answer.legs || []).map((leg, k) => {
    const miles = tenths(leg.miles);
    trip += miles;
    return { k: k + 1, from: leg.from, to: leg.to, miles, hours: driveHours(leg), trip };
  });
}

export function stateRows(answer) {
  const rows = (answer.states || []).map((s) => ({
    state: s.state, total: tenths(s.miles), toll: tenths(s.toll), free: tenths(s.free),
  }));
  const sum = (key) => rows.reduce((all, row) => all + row[key], 0);
  return { rows, us: { state: 'US', total: sum('total'), toll: sum('toll'), free: sum('free') } };
}

// The route report's lines: the origin, each leg's stretches, the stop that
// closes each leg.
export function reportRows(answer) {
  const stops = answer.stops || [];
  const legs = legRows(answer);
  const rows = [{ kind: 'origin', place: stops[0] }];
  let before = 0;
  stretchesByLeg(answer).forEach((stretches, k) => {
    let leg = 0;
    for (const stretch of stretches) {
      const miles = tenths(stretch.miles);
      leg += miles;
      rows.push({
        kind: 'stretch', leg: k + 1, state: stretch.state, toll: Boolean(stretch.toll),
        route: stretch.route, miles, local: stretch.route === 'Local', end: stretch.end,
        hours: driveHours(stretch), legSoFar: leg, tripSoFar: before + leg,
      });
    }
    if (legs[k]) {
      rows.push({ kind: 'stop', k: k + 1, place: stops[k + 1] || legs[k].to, trip: legs[k].trip });
      before = legs[k].trip;
    }
  });
  return rows;
}

function cell(row, text, { header = false, className = '', span = 0 } = {}) {
  const node = document.createElement(header ? 'th' : 'td');
  if (header) node.scope = 'row';
  if (className) node.className = className;
  if (span) node.colSpan = span;
  node.textContent = text;
  row.append(node);
  return node;
}

function mark(row, on, symbol, title) {
  const node = cell(row, '', { className: 'mark' });
  if (!on) return;
  const abbr = document.createElement('abbr');
  abbr.title = title;
  abbr.textContent = symbol;
  node.append(abbr);
}

export function fillLegs(table, answer) {
  const rows = legRows(answer);
  const timed = rows.some((row) => row.hours !== null);
  const head = document.createElement('tr');
  for (const name of ['Leg', 'From', 'To', 'Miles', ...(timed ? ['Drive time'] : []), 'From the origin'])
    Object.assign(head.appendChild(document.createElement('th')), {
      scope: 'col', textContent: name, className: /^(From|To|Leg)$/.test(name) ? '' : 'number',
    });
  table.tHead.replaceChildren(head);
  const body = table.tBodies[0];
  body.replaceChildren();
  for (const leg of rows) {
    const row = body.insertRow();
    cell(row, String(leg.k), { header: true });
    cell(row, placeText(leg.from));
    cell(row, placeText(leg.to));
    cell(row, milesText(leg.miles), { className: 'number' });
    if (timed) cell(row, leg.hours === null ? '' : hoursText(leg.hours), { className: 'number' });
    cell(row, milesText(leg.trip), { className: 'number' });
  }
}

export function fillStates(table, answer) {
  fillStateRows(table, stateRows(answer));
}

// The state table from rows of tenths ({state, total, toll, free}) and their sum.
export function fillStateRows(table, { rows, us }) {
  const body = table.tBodies[0];
  body.replaceChildren();
  const line = (section, item) => {
    const row = section.insertRow();
    cell(row, item.state, { header: true });
    for (const key of ['total', 'toll', 'free']) cell(row, milesText(item[key]), { className: 'number' });
  };
  rows.forEach((item) => line(body, item));
  table.tFoot.replaceChildren();
  line(table.tFoot, us);
}

export function fillReport(table, answer) {
  const body = table.tBodies[0];
  body.replaceChildren();
  for (const item of reportRows(answer)) {
    const row = body.insertRow();
    if (item.kind === 'origin') {
      row.className = 'report-stop';
      cell(row, `Origin: ${placeText(item.place)}`, { header: true, span: 8 });
    } else if (item.kind === 'stop') {
      row.className = 'report-stop';
      cell(row, `${stopName(item.k)}: ${placeText(item.place)}`, { header: true, span: 7 });
      cell(row, milesText(item.trip), { className: 'number' });
    } else {
      cell(row, item.state);
      mark(row, item.toll, '$', 'toll road');
      cell(row, item.route);
      cell(row, milesText(item.miles), { className: 'number' });
      mark(row, item.local, 'e', 'local road');
      cell(row, item.end);
      cell(row, milesText(item.legSoFar), { className: 'number' });
      cell(row, milesText(item.tripSoFar), { className: 'number' });
    }
  }
}

// The CSV files.
const placeFields = (place) => [place?.zip ?? '', place?.city ?? '', place?.state ?? ''];

export function legsCsv(answer) {
  const rows = legRows(answer);
  const timed = rows.some((row) => row.hours !== null);
  return csvText([
    ['leg', 'from_zip', 'from_city', 'from_state', 'to_zip', 'to_city', 'to_state', 'miles',
      ...(timed ? ['hours'] : []), 'miles_from_origin'],
    ...rows.map((leg) => [leg.k, ...placeFields(leg.from), ...placeFields(leg.to), milesText(leg.miles),
      ...(timed ? [leg.hours === null ? '' : leg.hours.toFixed(2)] : []), milesText(leg.trip)]),
  ]);
}

export function statesCsv(answer) {
  const { rows, us } = stateRows(answer);
  return csvText([
    ['state', 'total', 'toll', 'free'],
    ...[...rows, us].map((row) => [row.state, milesText(row.total), milesText(row.toll), milesText(row.free)]),
  ]);
}

export function stretchesCsv(answer) {
  const rows = reportRows(answer).filter((row) => row.kind === 'stretch');
  const timed = rows.some((row) => row.hours !== null);
  return csvText([
    ['leg', 'state', 'toll', 'route', 'miles', 'local', 'to', 'leg_miles', 'trip_miles', ...(timed ? ['hours'] : [])],
    ...rows.map((row) => [row.leg, row.state, row.toll ? '$' : '', row.route, milesText(row.miles),
      row.local ? 'e' : '', row.end, milesText(row.legSoFar), milesText(row.tripSoFar),
      ...(timed ? [row.hours === null ? '' : row.hours.toFixed(2)] : [])]),
  ]);
}
