// The route map: the contiguous states (states.json, made at build time
// from us-atlas) in the Albers equal-area conic projection of the United
// States, the route's line, the stops numbered as the route report numbers
// them (O the origin, then 1, 2 ...), the states the trip crosses shaded.
// The projection is fixed (fitted once to the states in a 960 x 600 plane);
// zooming and panning move the SVG's view box, so the line keeps its points.

import { geoAlbers, geoPath } from './geo.js';

const WIDTH = 960;
const HEIGHT = 600;
const SVG = 'http://www.w3.org/2000/svg';
const MOST_ZOOM = 64;

let projection = null;

// The map plane's [x, y] of a [lon, lat]; null before the map is drawn.
export function project(position) {
  return projection ? projection(position) : null;
}

function element(name, attributes = {}, parent = null) {
  const node = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, value);
  if (parent) parent.append(node);
  return node;
}

function titled(node, text) {
  element('title', {}, node).textContent = text;
  return node;
}

// Creates the map in svg (with its groups .states, .route, .markers). Its
// functions: ready (a promise, false when the map cannot be drawn), show,
// fit, showAll, zoom.
export function createMap(svg) {
  const groups = {
    states: svg.querySelector('.states'),
    route: svg.querySelector('.route'),
    markers: svg.querySelector('.markers'),
  };
  const label = svg.querySelector('title');
  const statePaths = new Map();   // abbreviation -> path
  let view = { x: 0, y: 0, w: WIDTH, h: HEIGHT };
  let extent = null;              // the route's box, for fit

  function apply() {
    svg.setAttribute('viewBox', `${view.x} ${view.y} ${view.w} ${view.h}`);
    // Markers keep their size on the screen (11 pixels across a radius),
    // whatever the zoom and the width the map is shown at.
    const scale = view.w / (svg.getBoundingClientRect().width || WIDTH);
    for (const marker of groups.markers.children)
      marker.setAttribute('transform', `translate(${marker.dataset.x} ${marker.dataset.y}) scale(${scale})`);
  }

  // A view of box (x0, y0, x1, y1) with a margin, in the plane's proportions.
  function frame([x0, y0, x1, y1]) {
    let w = Math.max((x1 - x0) * 1.16, WIDTH / 24);
    let h = Math.max((y1 - y0) * 1.16, HEIGHT / 24);
    if (w / h > WIDTH / HEIGHT) h = (w * HEIGHT) / WIDTH;
    else w = (h * WIDTH) / HEIGHT;
    return { x: (x0 + x1) / 2 - w / 2, y: (y0 + y1) / 2 - h / 2, w, h };
  }

  const ready = (async () => {
    if (!geoAlbers) return false;
    const response = await fetch('states.json');
    if (!response.ok) return false;
    const states = await response.json();
    projection = geoAlbers().fitExtent([[8, 8], [WIDTH - 8, HEIGHT - 8]], states);
    const path = geoPath(projection);
    const fragment = document.createDocumentFragment();
    for (const feature of states.features) {
      const shape = element('path', { class: 'state', d: path(feature), 'data-state': feature.id });
      shape.dataset.name = feature.properties.name;
      titled(shape, feature.properties.name);
      statePaths.set(feature.id, shape);
      fragment.append(shape);
    }
    groups.states.append(fragment);
    return true;
  })().catch(() => false);

  // Draws a route: lines (lists of [lon, lat]), stops ({position, mark,
  // title}; a stop without a position is not drawn), states ({abbreviation:
  // title}) shaded, and the label of the whole map. Fits the view to it.
  function show({ lines, stops, states, description }) {
    groups.route.replaceChildren();
    groups.markers.replaceChildren();
    for (const [abbreviation, shape] of statePaths) {
      const crossed = Object.hasOwn(states, abbreviation);
      shape.classList.toggle('crossed', crossed);
      shape.querySelector('title').textContent = crossed ? states[abbreviation] : shape.dataset.name;
    }
    let box = [Infinity, Infinity, -Infinity, -Infinity];
    const grow = ([x, y]) => {
      box = [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)];
    };
    for (const line of lines) {
      const points = line.map((position) => projection(position)).filter(Boolean);
      points.forEach(grow);
      const text = points.map(([x, y]) => `${x.toFixed(2)},${y.toFixed(2)}`).join(' ');
      element('polyline', { class: 'route-casing', points: text, 'vector-effect': 'non-scaling-stroke' }, groups.route);
      element('polyline', { class: 'route-line', points: text, 'vector-effect': 'non-scaling-stroke' }, groups.route);
    }
    // Later stops under earlier ones, so the origin stays on top where they meet.
    for (const stop of [...stops].reverse()) {
      if (!stop.position) continue;
      const point = projection(stop.position);
      if (!point) continue;
      grow(point);
      const marker = element('g', { class: stop.mark === 'O' ? 'stop-marker origin' : 'stop-marker' });
      marker.dataset.x = point[0].toFixed(2);
      marker.dataset.y = point[1].toFixed(2);
      element('circle', { r: 11 }, marker);
      element('text', { 'text-anchor': 'middle', dy: '0.35em' }, marker).textContent = stop.mark;
      titled(marker, stop.title);
      groups.markers.append(marker);
    }
    label.textContent = description;
    extent = Number.isFinite(box[0]) ? box : null;
    fit();
  }

  function fit() {
    view = extent ? frame(extent) : { x: 0, y: 0, w: WIDTH, h: HEIGHT };
    apply();
  }

  function showAll() {
    view = { x: 0, y: 0, w: WIDTH, h: HEIGHT };
    apply();
  }

  // Zooms by factor (>1 closer) about the plane's point (cx, cy).
  function zoom(factor, cx = view.x + view.w / 2, cy = view.y + view.h / 2) {
    const w = Math.min(Math.max(view.w / factor, WIDTH / MOST_ZOOM), WIDTH * 1.5);
    const k = w / view.w;
    view = { x: cx - (cx - view.x) * k, y: cy - (cy - view.y) * k, w, h: view.h * k };
    apply();
  }

  function pan(dx, dy) {
    view = { ...view, x: view.x + dx, y: view.y + dy };
    apply();
  }

  // The plane's point under a pointer event, by the screen matrix given.
  function planePoint(event, matrix = svg.getScreenCTM()) {
    const point = new DOMPoint(event.clientX, event.clientY).matrixTransform(matrix.inverse());
    return [point.x, point.y];
  }

  svg.addEventListener('wheel', (event) => {
    event.preventDefault();
    const [cx, cy] = planePoint(event);
    zoom(Math.exp(-event.deltaY * (event.deltaMode === 1 ? 0.05 : 0.002)), cx, cy);
  }, { passive: false });

  // Dragging with one pointer pans; two pointers pinch to zoom.
  const pointers = new Map();
  let drag = null;
  svg.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    svg.setPointerCapture(event.pointerId);
    pointers.set(event.pointerId, event);
    drag = { matrix: svg.getScreenCTM(), view: { ...view }, pointers: new Map(pointers) };
  });
  svg.addEventListener('pointermove', (event) => {
    if (!drag || !pointers.has(event.pointerId)) return;
    pointers.set(event.pointerId, event);
    const [a, b] = [...drag.pointers.values()];
    if (pointers.size === 1 || !b) {
      const [x0, y0] = planePoint(a, drag.matrix);
      const [x1, y1] = planePoint(event, drag.matrix);
      view = { ...drag.view, x: drag.view.x - (x1 - x0), y: drag.view.y - (y1 - y0) };
      apply();
      return;
    }
    const [c, d] = [...pointers.values()];
    const before = Math.hypot(a.clientX - b.clientX, a.clientY - b.clientY);
    const now = Math.hypot(c.clientX - d.clientX, c.clientY - d.clientY);
    if (before < 1) return;
    const [cx, cy] = planePoint({ clientX: (a.clientX + b.clientX) / 2, clientY: (a.clientY + b.clientY) / 2 }, drag.matrix);
    view = { ...drag.view };
    zoom(now / before, cx, cy);
  });
  const release = (event) => {
    pointers.delete(event.pointerId);
    drag = pointers.size ? { matrix: svg.getScreenCTM(), view: { ...view }, pointers: new Map(pointers) } : null;
  };
  svg.addEventListener('pointerup', release);
  svg.addEventListener('pointercancel', release);

  svg.addEventListener('keydown', (event) => {
    const step = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[event.key];
    if (step) pan(step[0] * view.w * 0.1, step[1] * view.h * 0.1);
    else if (event.key === '+' || event.key === '=') zoom(1.5);
    else if (event.key === '-' || event.key === '_') zoom(1 / 1.5);
    else if (event.key === '0') fit();
    else return;
    event.preventDefault();
  });

  new ResizeObserver(() => apply()).observe(svg);
  apply();
  return { ready, show, fit, showAll, zoom };
}
