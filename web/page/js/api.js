// The mileage service's API as the pages use it, on the same origin. The
// answers are read by what they carry, so that the page takes up what the
// API adds without a change here breaking it: drive time where an item has
// it, the road's own shape where the geometry has more than the network's
// nodes, the stops' positions where the answer gives them, and refusals in
// the service's own JSON or as RFC 9457 problem details.

export class ServiceError extends Error {
  constructor(status, message, stop = null, code = null) {
    super(message);
    this.status = status;
    this.stop = stop;   // the stop (from 0) the refusal names, or null
    this.code = code;   // the routing program's message code, or null
  }
}

// The refusal of an answer: its own text (message; detail or title in a
// problem document) and the stop it names.
export function refusalOf(status, body) {
  const text = body && (body.message || body.detail || body.title);
  const stop = body && Number.isInteger(body.stop) ? body.stop : null;
  const code = body && Number.isInteger(body.code) ? body.code : null;
  return new ServiceError(status, text || `The service answered ${status}`, stop, code);
}

async function answerOf(response) {
  const type = response.headers.get('Content-Type') || '';
  const body = /json/.test(type) ? await response.json().catch(() => null) : null;
  if (!response.ok) throw refusalOf(response.status, body);
  return body;
}

async function ask(target, options = {}) {
  let response;
  try {
    response = await fetch(target, options);
  } catch (fault) {
    if (fault.name === 'AbortError') throw fault;
    throw new ServiceError(0, 'The service did not answer');
  }
  return response;
}

// Stops as the stops parameter takes them: each encoded, separated by commas.
export function stopsParameter(stops) {
  return stops.map((stop) => encodeURIComponent(stop)).join(',');
}

// A route through stops (texts) of type "practical" or "shortest", with its
// line. A service without the line's data answers without it.
export async function fetchRoute(stops, type, { signal, geometry = true } = {}) {
  const target = `v1/route?stops=${stopsParameter(stops)}&type=${encodeURIComponent(type)}`;
  try {
    return await answerOf(await ask(geometry ? `${target}&geometry=geojson` : target, { signal }));
  } catch (fault) {
    if (geometry && fault instanceof ServiceError && fault.status === 404 && fault.stop === null &&
        /geometry/i.test(fault.message))
      return answerOf(await ask(target, { signal }));
    throw fault;
  }
}

// Each place once, in the order given (a list may name one place more than once).
export function distinctPlaces(places) {
  const seen = new Set();
  return (places || []).filter((place) => {
    const key = `${place.zip}|${place.city}|${place.state}`;
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

// The places a lookup text gives (a prefix gives the pick list's candidates).
export async function fetchPlaces(text, { signal } = {}) {
  const answer = await answerOf(await ask(`v1/places?q=${encodeURIComponent(text)}`, { signal }));
  return distinctPlaces(answer.places);
}

// A batch of the job's input text: the JSON answer, or with out the job's
// .out text. columns: the four numbers of a .fmt file, or null.
export async function postBatch(text, { type = 'practical', columns = null, out = false, signal } = {}) {
  let target = `v1/batch?type=${encodeURIComponent(type)}`;
  if (columns) target += `&columns=${columns.join(',')}`;
  const response = await ask(target, {
    method: 'POST',
    headers: { 'Content-Type': 'text/plain', Accept: out ? 'text/plain' : 'application/json' },
    body: text,
    signal,
  });
  if (out && response.ok) return response.text();
  return answerOf(response);
}

// Drive time in hours of a route, leg, stretch or record, when the answer
// has it: hours, or a duration in seconds as routing APIs commonly give it.
export function driveHours(item) {
  if (item && typeof item.hours === 'number') return item.hours;
  if (item && typeof item.duration === 'number') return item.duration / 3600;
  return null;
}

// The lines ([lon, lat] lists) of a GeoJSON line geometry.
export function linesOf(geometry) {
  if (!geometry || !Array.isArray(geometry.coordinates)) return [];
  if (geometry.type === 'LineString') return [geometry.coordinates];
  if (geometry.type === 'MultiLineString') return geometry.coordinates;
  return [];
}

// A stop's own position, [lon, lat], when the answer gives one.
export function stopPosition(stop) {
  if (!stop) return null;
  if (Array.isArray(stop.location) && stop.location.length >= 2) return stop.location.slice(0, 2);
  if (typeof stop.lon === 'number' && typeof stop.lat === 'number') return [stop.lon, stop.lat];
  return null;
}
