// The trip's stop list: up to 16 stops (the origin and 15 more), each a
// text field with the places that match as one types (a combobox with its
// list box, keyboard and screen-reader usable), and buttons to move a stop
// up or down or remove it.

import { fetchPlaces, ServiceError } from './api.js';
import { placeText } from './format.js';

export const MOST_STOPS = 16;
const MOST_SHOWN = 100;
const WAIT_MS = 120;

// A stop text as the lookup takes it: "Pittsburgh, PA" is PITTSBURGH PA
// (commas would also part stops in the route's address).
export function stopText(text) {
  return text.replace(/,/g, ' ').replace(/\s+/g, ' ').trim();
}

// The place lookup text that lists the places a partly typed stop may be:
// a zip code or its first digits as typed, a city with its state as the
// names that begin so in that state. Null when there is nothing to ask yet.
export function lookupQuery(text) {
  const typed = stopText(text);
  if (/^\d{2,5}\*?$/.test(typed)) return typed;
  const named = /^(.*[^\s*])\*?\s+([A-Za-z]{2})$/.exec(typed);
  if (named && /[A-Za-z]/.test(named[1])) return `${named[1]}* ${named[2]}`;
  return null;
}

// The label of stop k as the route report names it.
export function stopName(k) {
  return k === 0 ? 'Origin' : `Stop ${k}`;
}

// The stop list in the ol element list. onChange() is called when the stops
// change. Its functions: texts, setTexts, showFound, showMessage,
// clearMessages, focusStop.
export function createStopList(list, { onChange = () => {}, counter = null, announcer = null } = {}) {
  let stops = [];   // {text, found: place or null, message, kind}
  let rows = [];

  function changed() {
    onChange();
  }

  function render(focus = null) {
    list.replaceChildren();
    rows = stops.map((stop, k) => row(stop, k));
    for (const r of rows) list.append(r.item);
    if (counter)
      counter.textContent = stops.length >= MOST_STOPS
        ? `${MOST_STOPS} stops, the most a trip can have`
        : `${stops.length} of at most ${MOST_STOPS} stops`;
    if (focus) focus();
  }

  function row(stop, k) {
    const id = `stop-${k}`;
    const item = document.createElement('li');
    item.className = 'stop';
    item.innerHTML = `
      <label class="stop-label" for="${id}"></label>
      <div class="combo">
        <input id="${id}" type="text" autocomplete="off" spellcheck="false" autocapitalize="characters"
               role="combobox" aria-autocomplete="list" aria-expanded="false"
               aria-controls="${id}-list" aria-describedby="${id}-message">
        <ul id="${id}-list" class="suggestions" role="listbox" hidden></ul>
      </div>
      <div class="stop-buttons">
        <button type="button" class="move-up">&uarr;<span class="visually-hidden"></span></button>
        <button type="button" class="move-down">&darr;<span class="visually-hidden"></span></button>
        <button type="button" class="remove">&times;<span class="visually-hidden"></span></button>
      </div>
      <p class="stop-message" id="${id}-message"></p>`;
    const name = stopName(k);
    const input = item.querySelector('input');
    const listbox = item.querySelector('[role=listbox]');
    const message = item.querySelector('.stop-message');
    item.querySelector('label').textContent = name;
    listbox.setAttribute('aria-label', `Places for ${name.toLowerCase()}`);
    input.value = stop.text;
    const [up, down, remove] = item.querySelectorAll('.stop-buttons button');
    up.querySelector('span').textContent = ` Move ${name.toLowerCase()} up`;
    down.querySelector('span').textContent = ` Move ${name.toLowerCase()} down`;
    remove.querySelector('span').textContent = ` Remove ${name.toLowerCase()}`;
    up.disabled = k === 0;
    down.disabled = k === stops.length - 1;
    remove.disabled = stops.length <= 2;
    up.addEventListener('click', () => move(k, k - 1, 'move-up'));
    down.addEventListener('click', () => move(k, k + 1, 'move-down'));
    remove.addEventListener('click', () => removeStop(k));

    const r = { item, input, listbox, message, stop, places: [], active: -1, asked: 0, timer: 0, controller: null };
    paintMessage(r);
    input.addEventListener('input', () => {
      stop.text = input.value;
      stop.found = null;
      stop.message = '';
      paintMessage(r);
      clearTimeout(r.timer);
      r.timer = setTimeout(() => suggest(r), WAIT_MS);
      changed();
    });
    input.addEventListener('keydown', (event) => keys(r, event));
    input.addEventListener('blur', () => setTimeout(() => close(r), 150));
    // A pick by pointer keeps the focus in the field.
    listbox.addEventListener('pointerdown', (event) => event.preventDefault());
    listbox.addEventListener('click', (event) => {
      const option = event.target.closest('[role=option]');
      if (option) pick(r, Number(option.dataset.index));
    });
    return r;
  }

  function paintMessage(r) {
    const { stop, input, message } = r;
    message.className = `stop-message ${stop.kind || ''}`;
    if (stop.message) message.textContent = stop.message;
    else if (stop.found) message.textContent = placeText(stop.found);
    else message.textContent = '';
    message.classList.toggle('found', !stop.message && Boolean(stop.found));
    if (stop.kind === 'error') input.setAttribute('aria-invalid', 'true');
    else input.removeAttribute('aria-invalid');
  }

  async function suggest(r) {
    const query = lookupQuery(r.input.value);
    r.controller?.abort();
    if (!query) {
      close(r);
      // A city alone: the lookup needs its state.
      if (/^[A-Za-z][A-Za-z .'-]{2,}$/.test(stopText(r.input.value))) {
        r.stop.message = "Add the state's two letters (PITTSBURGH PA) to see the places";
        r.stop.kind = 'hint';
        paintMessage(r);
      }
      return;
    }
    const asked = ++r.asked;
    r.controller = new AbortController();
    try {
      const places = await fetchPlaces(query, { signal: r.controller.signal });
      if (asked !== r.asked) return;
      open(r, places);
    } catch (fault) {
      if (fault.name === 'AbortError' || asked !== r.asked) return;
      close(r);
      // The lookup's own message, as a hint until the trip is routed.
      if (fault instanceof ServiceError && fault.status !== 0) {
        r.stop.message = fault.message;
        r.stop.kind = 'hint';
        paintMessage(r);
      }
    }
  }

  function open(r, places) {
    r.places = places;
    r.active = -1;
    const { listbox, input } = r;
    listbox.replaceChildren();
    places.slice(0, MOST_SHOWN).forEach((place, i) => {
      const option = document.createElement('li');
      option.id = `${input.id}-option-${i}`;
      option.setAttribute('role', 'option');
      option.setAttribute('aria-selected', 'false');
      option.dataset.index = String(i);
      option.textContent = placeText(place);
      listbox.append(option);
    });
    if (places.length > MOST_SHOWN) {
      const more = document.createElement('li');
      more.className = 'more';
      more.setAttribute('role', 'presentation');
      more.textContent = `and ${places.length - MOST_SHOWN} more: type more to narrow the list`;
      listbox.append(more);
    }
    const any = places.length > 0;
    listbox.hidden = !any;
    input.setAttribute('aria-expanded', String(any));
    input.removeAttribute('aria-activedescendant');
    if (announcer)
      announcer.textContent = any
        ? `${places.length} ${places.length === 1 ? 'place matches' : 'places match'}; the arrow keys pick one.`
        : '';
  }

  function close(r) {
    r.listbox.hidden = true;
    r.active = -1;
    r.input.setAttribute('aria-expanded', 'false');
    r.input.removeAttribute('aria-activedescendant');
  }

  function activate(r, index) {
    const options = r.listbox.querySelectorAll('[role=option]');
    if (!options.length) return;
    r.active = (index + options.length) % options.length;
    options.forEach((option, i) => option.setAttribute('aria-selected', String(i === r.active)));
    const option = options[r.active];
    r.input.setAttribute('aria-activedescendant', option.id);
    option.scrollIntoView({ block: 'nearest' });
  }

  function pick(r, index) {
    const place = r.places[index];
    if (!place) return;
    // The zip code names the place picked, whichever of several of one name it is.
    r.stop.text = place.zip;
    r.stop.found = place;
    r.stop.message = '';
    r.stop.kind = '';
    r.input.value = place.zip;
    r.asked++;
    close(r);
    paintMessage(r);
    if (announcer) announcer.textContent = `${placeText(place)} picked.`;
    changed();
  }

  function keys(r, event) {
    const openList = !r.listbox.hidden;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      if (!openList) {
        if (r.places.length) open(r, r.places);
        else suggest(r);
        return;
      }
      activate(r, r.active + (event.key === 'ArrowDown' ? 1 : -1));
    } else if (event.key === 'Enter' && openList && r.active >= 0) {
      event.preventDefault();
      pick(r, r.active);
    } else if (event.key === 'Escape' && openList) {
      event.preventDefault();
      close(r);
    }
  }

  function move(from, to, button) {
    if (to < 0 || to >= stops.length) return;
    [stops[from], stops[to]] = [stops[to], stops[from]];
    // The focus stays on the stop moved: on the same button, or the other
    // one where it has reached an end of the list.
    render(() => {
      const buttons = rows[to].item.querySelector('.stop-buttons');
      const same = buttons.querySelector(`.${button}`);
      (same.disabled ? buttons.querySelector('button:not([disabled])') : same)?.focus();
    });
    changed();
  }

  function removeStop(k) {
    if (stops.length <= 2) return;
    stops.splice(k, 1);
    render(() => rows[Math.min(k, stops.length - 1)].input.focus());
    changed();
  }

  return {
    texts: () => stops.map((stop) => stopText(stop.text)),
    count: () => stops.length,
    setTexts(texts) {
      stops = texts.slice(0, MOST_STOPS).map((text) => ({ text, found: null, message: '', kind: '' }));
      while (stops.length < 2) stops.push({ text: '', found: null, message: '', kind: '' });
      render();
    },
    add() {
      if (stops.length >= MOST_STOPS) return false;
      stops.push({ text: '', found: null, message: '', kind: '' });
      render(() => rows[rows.length - 1].input.focus());
      changed();
      return true;
    },
    // The places the route found for the stops.
    showFound(places) {
      places.forEach((place, k) => {
        if (!stops[k]) return;
        stops[k].found = place;
        stops[k].message = '';
        stops[k].kind = '';
        paintMessage(rows[k]);
      });
    },
    showMessage(k, text, kind = 'error') {
      if (!stops[k]) return;
      stops[k].message = text;
      stops[k].kind = kind;
      paintMessage(rows[k]);
    },
    clearMessages() {
      stops.forEach((stop, k) => {
        stop.message = '';
        stop.kind = '';
        paintMessage(rows[k]);
      });
    },
    focusStop(k) {
      rows[k]?.input.focus();
    },
  };
}
