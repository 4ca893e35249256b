// The trip page: the stops and the route type, kept in the page's address
// (?stops=15201,PHILADELPHIA%20PA&type=practical) so that a trip can be
// bookmarked, shared and reloaded; the route's legs, state miles, map and
// route report; the CSV files and the printed trip sheet.

import { driveHours, fetchRoute, linesOf, ServiceError, stopPosition } from './api.js';
import { download, hoursText, milesText, placeText, tenths } from './format.js';
import { createMap } from './map.js';
import { fillLegs, fillReport, fillStates, legsCsv, stateRows, statesCsv, stretchesCsv } from './report.js';
import { createStopList, MOST_STOPS, stopName } from './stops.js';

const form = document.getElementById('trip-form');
const status = document.getElementById('trip-status');
const results = document.getElementById('results');
const addButton = document.getElementById('add-stop');
const routeButton = document.getElementById('route-button');
const announcer = document.createElement('p');
announcer.className = 'visually-hidden';
announcer.setAttribute('aria-live', 'polite');
document.body.append(announcer);

const stopList = createStopList(document.getElementById('stops'), {
  counter: document.getElementById('stop-count'),
  announcer,
  onChange: () => {
    addButton.disabled = stopList.count() >= MOST_STOPS;
  },
});
const map = createMap(document.getElementById('map'));
let shown = null;          // the answer shown: {answer, stops, type}
let routing = null;        // the controller of the request under way

function routeType() {
  return form.elements.type.value === 'shortest' ? 'shortest' : 'practical';
}

// The trip in the address, and back.
function tripOfAddress() {
  const params = new URLSearchParams(location.search);
  const stops = (params.get('stops') || '').split(',').map((text) => text.trim()).filter(Boolean);
  return { stops, type: params.get('type') === 'shortest' ? 'shortest' : 'practical' };
}

function addressOf(stops, type) {
  // Commas part the stops; the rest is encoded.
  return `?stops=${stops.map((stop) => encodeURIComponent(stop)).join(',')}&type=${type}`;
}

function load(trip) {
  stopList.setTexts(trip.stops);
  form.elements.type.value = trip.type;
  addButton.disabled = stopList.count() >= MOST_STOPS;
  if (trip.stops.length > MOST_STOPS) {
    const over = trip.stops.length - MOST_STOPS;
    status.textContent = `A trip has at most ${MOST_STOPS} stops: the address names ${trip.stops.length}, ` +
      `so the last ${over === 1 ? 'is' : `${over} are`} left out.`;
    return;
  }
  if (trip.stops.length >= 2) route({ remember: false });
}

// The stops to route: every line filled. A blank line between stops is a gap.
function stopsToRoute() {
  const texts = stopList.texts();
  let last = texts.length - 1;
  while (last >= 0 && !texts[last]) last--;
  const gap = texts.findIndex((text, k) => !text && k < last);
  if (gap >= 0) return { fault: { stop: gap, message: 'Enter a place here or remove this stop' } };
  const stops = texts.slice(0, last + 1);
  if (stops.length < 2)
    return { fault: { stop: stops.length, message: 'A route needs the origin and at least one more stop' } };
  return { stops };
}

async function route({ remember = true } = {}) {
  stopList.clearMessages();
  const { stops, fault } = stopsToRoute();
  if (fault) {
    stopList.showMessage(fault.stop, fault.message);
    stopList.focusStop(fault.stop);
    status.textContent = `${stopName(fault.stop)}: ${fault.message}`;
    return;
  }
  const type = routeType();
  const address = addressOf(stops, type);
  if (remember && address !== location.search) history.pushState(null, '', address);
  routing?.abort();
  const controller = new AbortController();
  routing = controller;
  status.textContent = 'Routing...';
  routeButton.disabled = true;
  try {
    const answer = await fetchRoute(stops, type, { signal: controller.signal });
    if (routing !== controller) return;
    stopList.showFound(answer.stops || []);
    await show(answer, stops, type, controller.signal);
    if (routing !== controller) return;
    status.textContent = `Routed: ${milesText(tenths(answer.miles), { grouped: true })} miles.`;
  } catch (fault) {
    if (fault.name === 'AbortError' || routing !== controller) return;
    if (fault instanceof ServiceError && fault.stop !== null) {
      stopList.showMessage(fault.stop, fault.message);
      stopList.focusStop(fault.stop);
      status.textContent = `${stopName(fault.stop)}: ${fault.message}`;
    } else {
      status.textContent = fault instanceof ServiceError ? fault.message : `The page failed: ${fault.message}`;
    }
  } finally {
    if (routing === controller) {
      routing = null;
      routeButton.disabled = false;
    }
  }
}

// Where each stop lies: the answer's own positions when it gives them; else
// where the legs' lines meet the stop (the end of the leg coming in and the
// start of the one going out, half way between where they differ). A route
// line of one piece does not say where its legs part: then each leg's line
// is asked for on its own.
async function stopPositions(answer, stops, type, signal) {
  const given = (answer.stops || []).map(stopPosition);
  if (given.length === stops.length && given.every(Boolean)) return given;
  const legs = answer.legs || [];
  let legLines = legs.map((leg) => linesOf(leg.geometry).flat());
  const whole = linesOf(answer.geometry);
  if (!legLines.every((line) => line.length)) {
    if (whole.length === legs.length) legLines = whole;
    else if (legs.length === 1 && whole.length === 1) legLines = [whole[0]];
    else if (whole.length === 0) legLines = legs.map(() => []);
    else
      legLines = await Promise.all(legs.map((_, k) =>
        fetchRoute([stops[k], stops[k + 1]], type, { signal })
          .then((leg) => linesOf(leg.geometry).flat())
          .catch((fault) => {
            if (fault.name === 'AbortError') throw fault;
            return [];
          })));
  }
  return stops.map((_, k) => {
    if (given[k]) return given[k];
    const arriving = k > 0 ? legLines[k - 1].at(-1) : null;
    const leaving = k < legs.length ? legLines[k][0] : null;
    if (arriving && leaving) return [(arriving[0] + leaving[0]) / 2, (arriving[1] + leaving[1]) / 2];
    return arriving || leaving || null;
  });
}

async function show(answer, stops, type, signal) {
  const places = answer.stops || [];
  document.getElementById('route-kind').textContent = type === 'shortest' ? 'Shortest' : 'Practical';
  document.getElementById('total-miles').textContent = milesText(tenths(answer.miles), { grouped: true });
  const hours = driveHours(answer);
  document.getElementById('total-hours').textContent = hours === null ? '' : `, ${hoursText(hours)} of driving`;
  const sheetStops = document.getElementById('sheet-stops');
  sheetStops.replaceChildren(...places.map((place, k) => {
    const item = document.createElement('li');
    item.textContent = `${stopName(k)}: ${placeText(place)}`;
    return item;
  }));
  fillLegs(document.getElementById('legs-table'), answer);
  fillStates(document.getElementById('states-table'), answer);
  fillReport(document.getElementById('report-table'), answer);
  shown = { answer, stops, type };
  const wasHidden = results.hidden;
  results.hidden = false;
  if (wasHidden) results.focus({ preventScroll: true });

  const drawable = await map.ready;
  const caption = document.getElementById('map-caption');
  if (!drawable) {
    caption.textContent = 'The map could not be drawn.';
    performance.mark('wayline-route-drawn');
    return;
  }
  const positions = await stopPositions(answer, stops, type, signal);
  const states = {};
  for (const row of stateRows(answer).rows)
    states[row.state] = `${row.state}: ${milesText(row.total)} miles`;
  const lines = linesOf(answer.geometry);
  const first = placeText(places[0]);
  const last = placeText(places.at(-1));
  const crossed = Object.keys(states);
  map.show({
    lines,
    stops: places.map((place, k) => ({
      position: positions[k],
      mark: k === 0 ? 'O' : String(k),
      title: `${stopName(k)}: ${placeText(place)}`,
    })),
    states,
    description: `Map of the route from ${first} to ${last}${places.length > 2 ? `, ${places.length - 2} stops between` : ''}, through ${crossed.join(', ')}`,
  });
  caption.textContent = lines.length
    ? `The route through ${crossed.length} ${crossed.length === 1 ? 'state' : 'states'}; the states crossed are shaded.`
    : 'The route\'s line is not installed with this service; the states crossed are shaded.';
  performance.mark('wayline-route-drawn');
}

function offer(name, make) {
  if (shown) download(name, make(shown.answer));
}

form.addEventListener('submit', (event) => {
  event.preventDefault();
  route();
});
addButton.addEventListener('click', () => stopList.add());
for (const radio of form.elements.type) radio.addEventListener('change', () => shown && route());
document.getElementById('download-legs').addEventListener('click', () => offer('wayline-legs.csv', legsCsv));
document.getElementById('download-states').addEventListener('click', () => offer('wayline-state-miles.csv', statesCsv));
document.getElementById('download-stretches').addEventListener('click', () => offer('wayline-route-report.csv', stretchesCsv));
document.getElementById('print-sheet').addEventListener('click', () => window.print());
document.getElementById('zoom-in').addEventListener('click', () => map.zoom(1.5));
document.getElementById('zoom-out').addEventListener('click', () => map.zoom(1 / 1.5));
document.getElementById('zoom-fit').addEventListener('click', () => map.fit());
document.getElementById('zoom-all').addEventListener('click', () => map.showAll());
window.addEventListener('popstate', () => load(tripOfAddress()));
window.addEventListener('beforeprint', () => {
  document.getElementById('sheet-when').textContent = `Printed ${new Date().toLocaleString()}`;
});

load(tripOfAddress());
