#!/usr/bin/python3
"""The web page in a real browser: Debian's Chromium, headless, driven by
chromedriver through Selenium, against the real wayline-serve of the build.

    page_test.py --serve WAYLINE-SERVE --out DIRECTORY [unittest arguments]

What the page shows is checked against the service's own answers for the
same stops, asked here directly. Each failing test leaves a screenshot of
the page (TEST.png) in DIRECTORY. The time from navigation to the route
drawn on the map is measured and printed, never asserted.
"""

import argparse
import csv
import io
import json
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

SERVE = None
OUT = None
BASE = None
DRIVER = None
SERVER = None
DOWNLOADS = None
PROFILE = None


# --- The service and the browser ---------------------------------------------

def start_service():
    global SERVER, BASE
    SERVER = subprocess.Popen([SERVE, '--listen', '127.0.0.1:0'],
                              stdout=subprocess.PIPE, stderr=sys.stderr, text=True)
    line = SERVER.stdout.readline()
    if 'listening on' not in line:
        raise RuntimeError(f'wayline-serve did not start: {line!r}')
    BASE = 'http://' + line.strip().rsplit(' ', 1)[-1]


def start_browser(width=1400, height=1000):
    global DRIVER, DOWNLOADS, PROFILE
    PROFILE = tempfile.mkdtemp(prefix='wayline-chromium-')
    DOWNLOADS = tempfile.mkdtemp(prefix='wayline-downloads-')
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    for argument in ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                     '--disable-background-networking', '--disable-component-update',
                     '--disable-sync', '--lang=en-US', f'--user-data-dir={PROFILE}',
                     f'--window-size={width},{height}']:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    options.set_capability('goog:loggingPrefs', {'performance': 'ALL', 'browser': 'ALL'})
    DRIVER = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
    DRIVER.execute_cdp_cmd('Browser.setDownloadBehavior',
                           {'behavior': 'allow', 'downloadPath': DOWNLOADS})


def setUpModule():
    start_service()
    start_browser()


def tearDownModule():
    if DRIVER:
        DRIVER.quit()
    if SERVER:
        SERVER.terminate()
        SERVER.wait(timeout=30)
    for directory in (PROFILE, DOWNLOADS):
        if directory:
            shutil.rmtree(directory, ignore_errors=True)


def api(target, body=None, content_type='text/plain', accept='application/json'):
    """The service's answer to target, JSON decoded (or the text for .out)."""
    request = urllib.request.Request(BASE + target, data=body.encode() if body is not None else None,
                                     headers={'Content-Type': content_type, 'Accept': accept})
    try:
        with urllib.request.urlopen(request, timeout=60) as response:
            text = response.read().decode()
    except urllib.error.HTTPError as refusal:
        text = refusal.read().decode()
    return json.loads(text) if accept == 'application/json' else text


def route_target(stops, kind='practical'):
    return ('/v1/route?stops=' + ','.join(urllib.parse.quote(stop) for stop in stops) +
            f'&type={kind}&geometry=geojson')


def tenths(miles):
    return round(miles * 10)


def text_of(tenths_value):
    return f'{tenths_value // 10}.{tenths_value % 10}'


def hours_text(hours):
    minutes = math.floor(hours * 60 + 0.5)
    return f'{minutes // 60} h {minutes % 60:02d} min'


# --- Page helpers ------------------------------------------------------------

def wait(condition, seconds=30, message=""):
    return WebDriverWait(DRIVER, seconds, poll_frequency=0.05).until(lambda _: condition(), message)


def open_page(path=''):
    DRIVER.get(BASE + '/' + path)
    wait(lambda: DRIVER.execute_script('return document.readyState') == 'complete')


def route_drawn():
    return DRIVER.execute_script(
        "return performance.getEntriesByName('wayline-route-drawn').length > 0")


def wait_for_route():
    wait(route_drawn, message='the route was never drawn')


def stop_input(k):
    return DRIVER.find_element(By.ID, f'stop-{k}')


def stop_message(k):
    return DRIVER.find_element(By.ID, f'stop-{k}-message').text


def options_of(k):
    return [option.text for option in
            DRIVER.find_elements(By.CSS_SELECTOR, f'#stop-{k}-list [role=option]')]


def type_stop(k, text):
    field = stop_input(k)
    field.clear()
    field.send_keys(text)


def suggestions_for(k):
    wait(lambda: DRIVER.find_element(By.ID, f'stop-{k}-list').is_displayed(),
         message=f'no suggestions for stop {k}')
    return options_of(k)


def table_rows(table_id, section='tbody'):
    return DRIVER.execute_script(
        'return [...document.querySelectorAll(arguments[0])].map('
        '(row) => [...row.cells].map((cell) => cell.textContent.trim()))',
        f'#{table_id} {section} tr')


def new_downloads(before, count=1):
    def finished():
        names = set(os.listdir(DOWNLOADS)) - before
        return len(names) >= count and not any(name.endswith('.crdownload') for name in names)
    wait(finished, message='no download')
    return sorted(set(os.listdir(DOWNLOADS)) - before)


def read_download(name):
    with open(os.path.join(DOWNLOADS, name), newline='', encoding='utf-8') as file:
        return file.read()


class PageTest(unittest.TestCase):
    """A test of the page; a failure leaves a screenshot (see ScreenshotResult)."""

    def setUp(self):
        DRIVER.set_window_size(1400, 1000)
        DRIVER.execute_cdp_cmd('Emulation.setEmulatedMedia', {'media': ''})


# --- The trip ----------------------------------------------------------------

class Trip(PageTest):
    def type_trip_by_city_names(self):
        open_page()
        # The origin: typed, its suggestions, the first picked with the keys.
        type_stop(0, 'PITTSBURGH PA')
        offered = suggestions_for(0)
        self.assertIn('15201 PITTSBURGH PA', offered)
        stop_input(0).send_keys(Keys.ARROW_DOWN, Keys.ENTER)
        wait(lambda: stop_input(0).get_attribute('value') == offered[0].split()[0])
        self.assertEqual(stop_message(0), offered[0])
        # The next stop: a suggestion picked with the pointer.
        type_stop(1, 'PHILADELPHIA PA')
        suggestions_for(1)
        DRIVER.find_element(By.CSS_SELECTOR, '#stop-1-list [role=option]').click()
        wait(lambda: stop_input(1).get_attribute('value').isdigit())
        # A third stop, typed whole.
        DRIVER.find_element(By.ID, 'add-stop').click()
        type_stop(2, 'NEW YORK NY')
        DRIVER.find_element(By.ID, 'route-button').click()
        wait_for_route()
        return [stop_input(k).get_attribute('value') for k in range(3)]

    def test_a_trip_typed_by_city_names_shows_the_apis_miles_legs_and_states(self):
        stops = self.type_trip_by_city_names()
        answer = api(route_target(stops))
        self.assertEqual(DRIVER.find_element(By.ID, 'total-miles').text, text_of(tenths(answer['miles'])))
        # Legs: from, to, miles, the drive time where the answer has it, and
        # the miles from the origin.
        total = 0
        expected_legs = []
        for k, leg in enumerate(answer['legs']):
            total += tenths(leg['miles'])
            label = lambda place: f"{place['zip']} {place['city']} {place['state']}"
            expected_legs.append([str(k + 1), label(leg['from']), label(leg['to']),
                                  text_of(tenths(leg['miles']))] +
                                 ([hours_text(leg['hours'])] if 'hours' in leg else []) +
                                 [text_of(total)])
        self.assertEqual(table_rows('legs-table'), expected_legs)
        # The state table and its US line, summed in tenths.
        expected_states = [[s['state'], text_of(tenths(s['miles'])), text_of(tenths(s['toll'])),
                            text_of(tenths(s['free']))] for s in answer['states']]
        self.assertEqual(table_rows('states-table'), expected_states)
        sums = [sum(tenths(s[key]) for s in answer['states']) for key in ('miles', 'toll', 'free')]
        self.assertEqual(table_rows('states-table', 'tfoot'), [['US'] + [text_of(v) for v in sums]])
        self.assertEqual(sums[0], tenths(answer['miles']))
        # The route report: every stretch with its marks, each leg closed by its stop.
        rows = table_rows('report-table')
        stretch_rows = [row for row in rows if len(row) == 8]
        self.assertEqual(len(stretch_rows), len(answer['stretches']))
        for row, stretch in zip(stretch_rows, answer['stretches']):
            self.assertEqual(row[:6], [stretch['state'], '$' if stretch['toll'] else '', stretch['route'],
                                       text_of(tenths(stretch['miles'])),
                                       'e' if stretch['route'] == 'Local' else '', stretch['end']])
        closing = [row for row in rows if len(row) == 2]
        self.assertEqual([row[1] for row in closing], [leg[-1] for leg in expected_legs])
        self.assertTrue(rows[0][0].startswith('Origin: '))
        # The marks are explained on the page.
        marks = DRIVER.find_element(By.CSS_SELECTOR, '.marks').text
        self.assertIn('toll road', marks)
        self.assertIn('local road', marks)

    def test_suggestions_show_each_candidate_once(self):
        open_page()
        # A city alone: the page asks for its state.
        type_stop(0, 'PITTSBURGH')
        wait(lambda: "state's two letters" in stop_message(0))
        type_stop(0, '152')
        offered = suggestions_for(0)
        listed = api('/v1/places?q=152')['places']
        distinct = []
        for place in listed:
            text = f"{place['zip']} {place['city']} {place['state']}"
            if text not in distinct:
                distinct.append(text)
        self.assertEqual(offered, distinct)
        self.assertEqual(len(set(offered)), len(offered))
        # Escape closes the list; the field keeps the text.
        stop_input(0).send_keys(Keys.ESCAPE)
        wait(lambda: not DRIVER.find_element(By.ID, 'stop-0-list').is_displayed())
        self.assertEqual(stop_input(0).get_attribute('aria-expanded'), 'false')

    def test_the_map_draws_the_geometrys_points_the_stops_and_the_states_crossed(self):
        stops = ['15201', 'PHILADELPHIA PA', '10001']
        open_page('?stops=' + ','.join(urllib.parse.quote(s) for s in stops))
        wait_for_route()
        answer = api(route_target(stops))
        geometry = answer['geometry']
        line = geometry['coordinates'] if geometry['type'] == 'LineString' else \
            [point for part in geometry['coordinates'] for point in part]
        # The page's own projection, from its map module, places the points.
        drawn = DRIVER.execute_script(
            "return import('./js/map.js').then((m) => {"
            " const lines = [...document.querySelectorAll('#map .route-line')];"
            " return {points: lines.flatMap((l) => [...l.points].map((p) => [p.x, p.y])),"
            "  projected: arguments[0].map((c) => m.project(c)),"
            "  markers: [...document.querySelectorAll('#map .stop-marker')].map((g) =>"
            "    [g.querySelector('text').textContent, Number(g.dataset.x), Number(g.dataset.y)]),"
            "  crossed: [...document.querySelectorAll('#map .state.crossed')].map((s) => s.dataset.state)};"
            "});",
            line)
        self.assertEqual(len(drawn['points']), len(line))
        for point, projected in zip(drawn['points'], drawn['projected']):
            self.assertAlmostEqual(point[0], projected[0], delta=0.01)
            self.assertAlmostEqual(point[1], projected[1], delta=0.01)
        marks = sorted(drawn['markers'], key=lambda m: m[0])
        self.assertEqual([m[0] for m in marks], ['1', '2', 'O'])
        origin = next(m for m in marks if m[0] == 'O')
        last = next(m for m in marks if m[0] == '2')
        self.assertAlmostEqual(origin[1], drawn['points'][0][0], delta=0.01)
        self.assertAlmostEqual(last[2], drawn['points'][-1][1], delta=0.01)
        # The middle stop lies on the line's way between the two ends.
        middle = next(m for m in marks if m[0] == '1')
        nearest = min((p[0] - middle[1]) ** 2 + (p[1] - middle[2]) ** 2 for p in drawn['points'])
        self.assertLess(nearest, 25)
        self.assertEqual(sorted(drawn['crossed']), sorted(s['state'] for s in answer['states']))
        self.assertEqual(len(DRIVER.find_elements(By.CSS_SELECTOR, '#map .state')), 49)

        # The view fits the route; zoom and pan move it, 0 fits it again.
        def box():
            return [float(v) for v in DRIVER.execute_script(
                "return document.getElementById('map').getAttribute('viewBox')").split()]
        fitted = box()
        self.assertLess(fitted[2], 960 / 2)
        xs = [p[0] for p in drawn['points']]
        self.assertTrue(fitted[0] <= min(xs) and max(xs) <= fitted[0] + fitted[2])
        svg = DRIVER.find_element(By.ID, 'map')
        svg.send_keys('+')
        self.assertAlmostEqual(box()[2], fitted[2] / 1.5, delta=0.01)
        svg.send_keys(Keys.ARROW_RIGHT)
        self.assertGreater(box()[0], fitted[0])
        webdriver.ActionChains(DRIVER).move_to_element(svg).click_and_hold().move_by_offset(-80, 0) \
            .release().perform()
        moved = box()
        svg.send_keys('0')
        self.assertEqual(box(), fitted)
        self.assertNotEqual(moved, fitted)

    def test_a_bad_stop_shows_the_lookups_message_beside_it(self):
        for stops, bad in ((['15201', '99999'], 1), (['ERIEVILLE PA', '15201', '10001'], 0),
                           (['15201', '10001', 'PITTSBURGH XX'], 2)):
            with self.subTest(stops=stops):
                open_page('?stops=' + ','.join(urllib.parse.quote(s) for s in stops))
                refusal = api(route_target(stops))
                self.assertEqual(refusal['stop'], bad)
                wait(lambda: stop_message(bad) == refusal['message'],
                     message=f'no "{refusal["message"]}" beside stop {bad}')
                self.assertEqual(stop_input(bad).get_attribute('aria-invalid'), 'true')
                self.assertEqual(DRIVER.switch_to.active_element, stop_input(bad))
                self.assertTrue(DRIVER.find_element(By.ID, 'results').get_attribute('hidden'))
                others = [k for k in range(len(stops)) if k != bad]
                self.assertTrue(all(stop_input(k).get_attribute('aria-invalid') is None for k in others))

    def test_the_address_reloads_the_same_trip(self):
        stops = self.type_trip_by_city_names()
        practical = DRIVER.find_element(By.ID, 'total-miles').text
        DRIVER.find_element(By.CSS_SELECTOR, 'input[name=type][value=shortest]').click()
        wait(lambda: 'type=shortest' in DRIVER.current_url)
        wait(lambda: DRIVER.find_element(By.ID, 'route-kind').text == 'Shortest')
        address = DRIVER.current_url
        total = DRIVER.find_element(By.ID, 'total-miles').text
        legs = table_rows('legs-table')
        # Back: the practical route routed before; forward: the shortest again.
        DRIVER.back()
        wait(lambda: DRIVER.find_element(By.ID, 'route-kind').text == 'Practical')
        self.assertTrue(DRIVER.find_element(By.CSS_SELECTOR, 'input[value=practical]').is_selected())
        self.assertEqual(DRIVER.find_element(By.ID, 'total-miles').text, practical)
        DRIVER.forward()
        wait(lambda: DRIVER.find_element(By.ID, 'route-kind').text == 'Shortest')
        # The address in a fresh page gives the same trip.
        DRIVER.get('about:blank')
        DRIVER.get(address)
        wait_for_route()
        self.assertEqual([stop_input(k).get_attribute('value') for k in range(3)], stops)
        self.assertTrue(DRIVER.find_element(By.CSS_SELECTOR, 'input[value=shortest]').is_selected())
        self.assertEqual(DRIVER.find_element(By.ID, 'total-miles').text, total)
        self.assertEqual(table_rows('legs-table'), legs)
        self.assertEqual(total, text_of(tenths(api(route_target(stops, 'shortest'))['miles'])))

    def test_the_csv_downloads_hold_the_tables(self):
        stops = ['15201', '19103', '10001']
        open_page('?stops=' + ','.join(stops))
        wait_for_route()
        answer = api(route_target(stops))
        before = set(os.listdir(DOWNLOADS))
        DRIVER.find_element(By.ID, 'download-states').click()
        (name,) = new_downloads(before)
        rows = list(csv.reader(io.StringIO(read_download(name))))
        self.assertEqual(rows[0], ['state', 'total', 'toll', 'free'])
        self.assertEqual(rows[1:], table_rows('states-table') + table_rows('states-table', 'tfoot'))
        self.assertEqual([row[0] for row in rows[1:-1]], [s['state'] for s in answer['states']])
        # The legs and the route report.
        before = set(os.listdir(DOWNLOADS))
        DRIVER.find_element(By.ID, 'download-legs').click()
        DRIVER.find_element(By.ID, 'download-stretches').click()
        names = new_downloads(before, 2)
        legs = list(csv.reader(io.StringIO(read_download(next(n for n in names if 'legs' in n)))))
        self.assertEqual([row[7] for row in legs[1:]], [text_of(tenths(leg['miles'])) for leg in answer['legs']])
        report = list(csv.reader(io.StringIO(read_download(next(n for n in names if 'report' in n)))))
        self.assertEqual([row[6] for row in report[1:]], [s['end'] for s in answer['stretches']])
        self.assertEqual(report[-1][8], text_of(tenths(answer['miles'])))

    def test_the_print_layout_holds_the_trip_sheet(self):
        stops = ['15201', '19103', '10001']
        open_page('?stops=' + ','.join(stops))
        wait_for_route()
        DRIVER.execute_cdp_cmd('Emulation.setEmulatedMedia', {'media': 'print'})
        shown = lambda selector: DRIVER.find_element(By.CSS_SELECTOR, selector).is_displayed()
        for selector in ('#trip-form', '.masthead', '.downloads', '.map-tools'):
            self.assertFalse(shown(selector), selector)
        for selector in ('#sheet-stops', '#legs-table', '#states-table', '#report-table', '#map'):
            self.assertTrue(shown(selector), selector)
        sheet = [item.text for item in DRIVER.find_elements(By.CSS_SELECTOR, '#sheet-stops li')]
        self.assertEqual(sheet, ['Origin: 15201 PITTSBURGH PA', 'Stop 1: 19102 PHILADELPHIA PA',
                                 'Stop 2: 10001 NEW YORK NY'])
        # The map follows the tables on paper.
        top = lambda selector: DRIVER.find_element(By.CSS_SELECTOR, selector).rect['y']
        self.assertGreater(top('#map'), top('#report-table'))
        pdf = DRIVER.execute_cdp_cmd('Page.printToPDF', {'printBackground': False})
        with open(os.path.join(OUT, 'trip_sheet.pdf'), 'wb') as file:
            import base64
            file.write(base64.b64decode(pdf['data']))
        self.assertTrue(base64.b64decode(pdf['data']).startswith(b'%PDF'))

    def test_stops_are_added_moved_and_removed(self):
        open_page('?stops=15201,19103,10001')
        wait_for_route()
        DRIVER.find_element(By.CSS_SELECTOR, '#stops li:nth-child(1) .move-down').click()
        values = [stop_input(k).get_attribute('value') for k in range(3)]
        self.assertEqual(values, ['19103', '15201', '10001'])
        self.assertEqual(DRIVER.switch_to.active_element.get_attribute('class'), 'move-down')
        DRIVER.find_element(By.CSS_SELECTOR, '#stops li:nth-child(3) .remove').click()
        self.assertEqual(len(DRIVER.find_elements(By.CSS_SELECTOR, '#stops li')), 2)
        self.assertFalse(DRIVER.find_element(By.CSS_SELECTOR, '#stops li:nth-child(1) .remove').is_enabled())
        add = DRIVER.find_element(By.ID, 'add-stop')
        for _ in range(14):
            add.click()
        self.assertEqual(len(DRIVER.find_elements(By.CSS_SELECTOR, '#stops li')), 16)
        self.assertFalse(add.is_enabled())
        labels = [label.text for label in DRIVER.find_elements(By.CSS_SELECTOR, '#stops .stop-label')]
        self.assertEqual(labels[0], 'Origin')
        self.assertEqual(labels[-1], 'Stop 15')
        # A gap between stops is refused beside it.
        type_stop(15, '10001')
        DRIVER.find_element(By.ID, 'route-button').click()
        wait(lambda: stop_message(2) == 'Enter a place here or remove this stop')
        # An address of more stops than a trip has says what it leaves out.
        open_page('?stops=' + ','.join(['15201'] * 17))
        self.assertEqual(len(DRIVER.find_elements(By.CSS_SELECTOR, '#stops li')), 16)
        self.assertIn('at most 16 stops: the address names 17, so the last is left out',
                      DRIVER.find_element(By.ID, 'trip-status').text)


# What the API's next round adds, shaped here from today's answers by a
# wrapper of the page's fetch: drive time on the route, its legs and
# stretches, each stop's position, the line in one piece a leg, and
# refusals as RFC 9457 problem documents without the old members.
NEXT_ROUND = """
(() => {
  const original = window.fetch.bind(window);
  window.routeRequests = [];
  window.fetch = async (target, options) => {
    const url = new URL(target, location.href);
    const response = await original(target, options);
    if (url.pathname !== '/v1/route') return response;
    window.routeRequests.push(url.search);
    const body = await response.json();
    const headers = {'Content-Type': response.ok ? 'application/json' : 'application/problem+json'};
    if (!response.ok) {
      const problem = {type: 'about:blank', title: 'Not Found', status: response.status,
                       detail: body.message, code: body.code, stop: body.stop};
      return new Response(JSON.stringify(problem), {status: response.status, headers});
    }
    const hours = (item) => { item.hours = item.miles / 50; };
    hours(body);
    body.legs.forEach(hours);
    body.stretches.forEach(hours);
    if (window.nextRound === 'positions') {
      body.stops.forEach((stop, k) => { stop.location = [-80 + k, 40 + k / 4]; });
    } else {
      const points = body.geometry.coordinates;
      const cut = Math.floor(points.length / 2);
      body.geometry = {type: 'MultiLineString', coordinates: [points.slice(0, cut), points.slice(cut - 1)]};
    }
    return new Response(JSON.stringify(body), {status: 200, headers});
  };
})();
"""


class NextRound(PageTest):
    def setUp(self):
        super().setUp()
        self.scripts = []
        self.add_script(NEXT_ROUND)

    def add_script(self, source):
        self.scripts.append(DRIVER.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument',
                                                   {'source': source})['identifier'])

    def tearDown(self):
        for identifier in self.scripts:
            DRIVER.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument', {'identifier': identifier})

    def markers(self):
        return DRIVER.execute_script(
            "return import('./js/map.js').then((m) => ({"
            " markers: [...document.querySelectorAll('#map .stop-marker')].map((g) =>"
            "   [g.querySelector('text').textContent, Number(g.dataset.x), Number(g.dataset.y)]),"
            " project: arguments[0].map((p) => m.project(p))}));",
            [[-80 + k, 40 + k / 4] for k in range(3)])

    def test_the_page_takes_up_drive_time_positions_lines_by_leg_and_problem_documents(self):
        stops = ['15201', '19103', '10001']
        answer = api(route_target(stops))
        for variant in ('positions', 'legs'):
            with self.subTest(variant=variant):
                self.add_script(f"window.nextRound = '{variant}';")
                open_page('?stops=' + ','.join(stops))
                wait_for_route()
                # One request: the answer says where the stops are, or where its legs part.
                self.assertEqual(len(DRIVER.execute_script('return window.routeRequests')), 1)
                legs = table_rows('legs-table')
                self.assertEqual([leg[4] for leg in legs], [hours_text(l['miles'] / 50) for l in answer['legs']])
                self.assertIn('of driving', DRIVER.find_element(By.ID, 'total-hours').text)
                drawn = self.markers()
                marks = {m[0]: m[1:] for m in drawn['markers']}
                if variant == 'positions':
                    for k, mark in enumerate(['O', '1', '2']):
                        self.assertAlmostEqual(marks[mark][0], drawn['project'][k][0], delta=0.01)
                        self.assertAlmostEqual(marks[mark][1], drawn['project'][k][1], delta=0.01)
                else:
                    parts = DRIVER.find_elements(By.CSS_SELECTOR, '#map .route-line')
                    self.assertEqual(len(parts), 2)
        # A refusal as a problem document: its detail beside the stop it names.
        open_page('?stops=15201,99999')
        wait(lambda: stop_message(1) == 'Zip Code Not Found')
        self.assertEqual(stop_input(1).get_attribute('aria-invalid'), 'true')


# --- Use by keyboard, screen reader and phone ---------------------------------

class Access(PageTest):
    def test_a_trip_by_keyboard_alone(self):
        open_page()
        body = DRIVER.find_element(By.TAG_NAME, 'body')
        body.send_keys(Keys.TAB)   # the skip link
        self.assertEqual(DRIVER.switch_to.active_element.get_attribute('class'), 'skip-link')
        order = []
        for _ in range(12):
            DRIVER.switch_to.active_element.send_keys(Keys.TAB)
            active = DRIVER.switch_to.active_element
            order.append(active.get_attribute('id') or active.get_attribute('value') or active.text)
        self.assertLess(order.index('stop-0'), order.index('stop-1'))
        self.assertLess(order.index('stop-1'), order.index('add-stop'))
        self.assertLess(order.index('add-stop'), order.index('route-button'))
        stop_input(0).send_keys('15201')
        stop_input(1).send_keys('PHILADELPHIA PA')
        suggestions_for(1)
        stop_input(1).send_keys(Keys.ARROW_DOWN)
        active = stop_input(1).get_attribute('aria-activedescendant')
        self.assertTrue(active)
        self.assertEqual(DRIVER.find_element(By.ID, active).get_attribute('aria-selected'), 'true')
        stop_input(1).send_keys(Keys.ENTER)   # picks; does not submit
        wait(lambda: stop_input(1).get_attribute('value').isdigit())
        time.sleep(0.3)
        self.assertFalse(route_drawn())
        stop_input(1).send_keys(Keys.ENTER)   # submits
        wait_for_route()
        self.assertEqual(DRIVER.switch_to.active_element.get_attribute('id'), 'results')

    def test_every_control_is_named_and_text_keeps_its_contrast(self):
        open_page('?stops=15201,19103')
        wait_for_route()
        for page in ('', 'lanes.html'):
            if page:
                open_page(page)
            unnamed = DRIVER.execute_script("""
              const name = (el) => {
                if (el.getAttribute('aria-label')) return el.getAttribute('aria-label');
                if (el.getAttribute('aria-labelledby'))
                  return el.getAttribute('aria-labelledby').split(' ').map((id) => document.getElementById(id)?.textContent).join(' ');
                if (el.labels && el.labels.length) return [...el.labels].map((l) => l.textContent).join(' ');
                return el.textContent;
              };
              return [...document.querySelectorAll('input, button, select, textarea, a, svg[role=img], table')]
                .filter((el) => el.offsetParent !== null || el.tagName === 'svg')
                .filter((el) => !name(el).trim()).map((el) => el.outerHTML.slice(0, 80));""")
            self.assertEqual(unnamed, [], page)
            # Text against its background, WCAG's contrast ratio (4.5:1 for normal text).
            low = DRIVER.execute_script("""
              const rgb = (text) => text.match(/[\\d.]+/g).map(Number);
              const lum = ([r, g, b]) => [r, g, b].map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; })
                .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
              const ground = (el) => {
                for (; el; el = el.parentElement) {
                  const c = rgb(getComputedStyle(el).backgroundColor);
                  if (c.length < 4 || c[3] > 0.9) return c;
                }
                return [255, 255, 255];
              };
              const low = [];
              for (const el of document.querySelectorAll('body *')) {
                if (!el.offsetParent || ![...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim())) continue;
                if (el.closest('svg')) continue;
                const a = lum(rgb(getComputedStyle(el).color)), b = lum(ground(el));
                const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
                if (ratio < 4.5) low.push(`${el.tagName}.${el.className}: ${ratio.toFixed(2)} "${el.textContent.trim().slice(0, 30)}"`);
              }
              return low;""")
            self.assertEqual(low, [], page)

    def test_phone_width_has_no_sideways_scroll(self):
        DRIVER.set_window_size(390, 844)
        for page in ('?stops=15201,19103,10001', 'lanes.html'):
            open_page(page)
            if page.startswith('?'):
                wait_for_route()
                self.assertTrue(DRIVER.find_element(By.ID, 'map').is_displayed())
            overflow = DRIVER.execute_script(
                'return document.documentElement.scrollWidth - document.documentElement.clientWidth')
            self.assertLessEqual(overflow, 0, page)
        DRIVER.save_screenshot(os.path.join(OUT, 'phone.png'))


# --- Lanes ---------------------------------------------------------------------

class Lanes(PageTest):
    def lanes(self, count):
        """count lines of zip code pairs from the installed places, every
        37th with a zip code that no place has."""
        zips = []
        for prefix in ('10', '15', '19', '30', '60', '75', '94'):
            zips += [place['zip'] for place in api(f'/v1/places?q={prefix}')['places']]
        zips = sorted(set(zips))
        lines, bad = [], []
        for i in range(count):
            origin, destination = zips[(i * 7) % len(zips)], zips[(i * 13 + 5) % len(zips)]
            if i % 37 == 36:
                destination = '00001'
                bad.append(i)
            lines.append(f'{origin} {destination}')
        return '\n'.join(lines) + '\n', bad

    def paste(self, text):
        area = DRIVER.find_element(By.ID, 'lanes-text')
        DRIVER.execute_script(
            "arguments[0].value = arguments[1]; arguments[0].dispatchEvent(new Event('input'));", area, text)

    def test_a_pasted_job_of_1000_lanes_comes_back_whole_with_its_bad_records(self):
        text, bad = self.lanes(1000)
        open_page('lanes.html')
        self.paste(text)
        # Every progress figure shown while it runs.
        DRIVER.execute_script("""
          window.progressSeen = [];
          new MutationObserver(() => window.progressSeen.push(document.getElementById('progress-text').textContent))
            .observe(document.getElementById('progress-text'), {childList: true, characterData: true, subtree: true});""")
        DRIVER.find_element(By.ID, 'run').click()
        wait(lambda: DRIVER.find_element(By.ID, 'lane-results').is_displayed(), 60, 'no results')
        rows = table_rows('lane-table')
        self.assertEqual(len(rows), 1000)
        expected = api('/v1/batch', text)['records']
        self.assertEqual(len(expected), 1000)
        marked = [i for i, row in enumerate(rows) if row[3].startswith('BAD RECORD')]
        self.assertEqual(marked, bad)
        self.assertEqual([i for i, record in enumerate(expected) if not record['good']], bad)
        for i, (row, record) in enumerate(zip(rows, expected)):
            self.assertEqual(row[0], str(i + 1))
            self.assertEqual(row[1], record['record'].rstrip(' '))
            if record['good']:
                self.assertEqual(row[2], text_of(tenths(record['miles'])))
            else:
                self.assertIn(record['message'], row[3])
                self.assertIn(f"place {record['stop'] + 1}", row[3])
        self.assertIn(f'1,000 records, {len(bad)} bad', DRIVER.find_element(By.ID, 'lane-summary').text)
        seen = DRIVER.execute_script('return window.progressSeen')
        self.assertIn('Routed 500 of 1,000 lines', seen)
        # Only the bad records, when asked.
        DRIVER.find_element(By.ID, 'bad-only').click()
        self.assertEqual(len([r for r in DRIVER.find_elements(By.CSS_SELECTOR, '#lane-table tbody tr')
                              if r.is_displayed()]), len(bad))
        # The .out file is the job's own, byte for byte; the CSV holds every record.
        before = set(os.listdir(DOWNLOADS))
        DRIVER.find_element(By.ID, 'download-out').click()
        (out_name,) = new_downloads(before)
        with open(os.path.join(DOWNLOADS, out_name), 'rb') as file:
            self.assertEqual(file.read(), api('/v1/batch', text, accept='text/plain').encode())
        before = set(os.listdir(DOWNLOADS))
        DRIVER.find_element(By.ID, 'download-csv').click()
        (csv_name,) = new_downloads(before)
        records = list(csv.reader(io.StringIO(read_download(csv_name))))
        self.assertEqual(len(records), 1001)
        self.assertEqual([i for i, r in enumerate(records[1:]) if r[2] == 'no'], bad)

    def test_fixed_columns_and_a_refused_format(self):
        text = ('PITTSBURGH PA       PHILADELPHIA PA     \n'
                'ERIEVILLE PA        15201               \n')
        open_page('lanes.html')
        self.paste(text)
        DRIVER.find_element(By.CSS_SELECTOR, 'input[name=format][value=columns]').click()
        for field, value in zip(('origin-start', 'origin-length', 'dest-start', 'dest-length'),
                                ('1', '20', '21', '20')):
            DRIVER.find_element(By.ID, field).send_keys(value)
        DRIVER.find_element(By.ID, 'run').click()
        wait(lambda: DRIVER.find_element(By.ID, 'lane-results').is_displayed())
        expected = api('/v1/batch?columns=1,20,21,20', text)['records']
        rows = table_rows('lane-table')
        self.assertEqual(rows[0][2], text_of(tenths(expected[0]['miles'])))
        self.assertIn(expected[1]['message'], rows[1][3])
        # A column outside the record is refused before anything is sent.
        DRIVER.find_element(By.ID, 'dest-start').clear()
        DRIVER.find_element(By.ID, 'dest-start').send_keys('300')
        DRIVER.find_element(By.ID, 'run').click()
        wait(lambda: 'column numbers' in DRIVER.find_element(By.ID, 'progress-text').text)


# --- Speed and the network ------------------------------------------------------

class Loading(PageTest):
    def test_the_page_asks_only_the_service_and_how_long_it_takes(self):
        stops = '15201,PHILADELPHIA%20PA,10001'
        DRIVER.get_log('performance')   # what went before
        DRIVER.get_log('browser')
        times = []
        for run in range(6):
            if run == 1:
                # A first visit: nothing cached.
                DRIVER.execute_cdp_cmd('Network.clearBrowserCache', {})
            DRIVER.get('about:blank')
            DRIVER.get(f'{BASE}/?stops={stops}')
            wait_for_route()
            times.append(DRIVER.execute_script(
                "return performance.getEntriesByName('wayline-route-drawn')[0].startTime"))
        urls = []
        for entry in DRIVER.get_log('performance'):
            message = json.loads(entry['message'])['message']
            if message['method'] == 'Network.requestWillBeSent':
                urls.append(message['params']['request']['url'])
        outside = [url for url in urls if not url.startswith(BASE + '/') and
                   not url.startswith(('data:', 'blob:', 'about:'))]
        self.assertEqual(outside, [])
        self.assertTrue(any('/v1/route?' in url for url in urls))
        self.assertTrue(any(url.endswith('/states.json') for url in urls))
        # Nothing went wrong in the page: no script error, nothing refused by its policy.
        self.assertEqual([entry['message'] for entry in DRIVER.get_log('browser')
                          if entry['level'] == 'SEVERE'], [])
        print(f'\npage load to the route drawn on the map: first visit {times[1]:.0f} ms, '
              f'visits after it: median {statistics.median(times[2:]):.0f} ms '
              f'(min {min(times[2:]):.0f}, max {max(times[2:]):.0f})', file=sys.stderr)


# --- Running -----------------------------------------------------------------------

class ScreenshotResult(unittest.TextTestResult):
    """Keeps a screenshot of the page beside the output for each failure."""

    def shoot(self, test):
        if DRIVER is None:
            return
        name = test.id().split('.', 1)[-1].replace('.', '-')
        path = os.path.join(OUT, f'{name}.png')
        try:
            DRIVER.execute_cdp_cmd('Emulation.setEmulatedMedia', {'media': ''})
            DRIVER.save_screenshot(path)
            self.stream.writeln(f'screenshot: {path}')
        except Exception as fault:   # the browser itself may be what failed
            self.stream.writeln(f'no screenshot: {fault}')

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self.shoot(test)

    def addError(self, test, err):
        super().addError(test, err)
        self.shoot(test)

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        if err is not None:
            self.shoot(subtest)


def main():
    global SERVE, OUT
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--serve', required=True)
    parser.add_argument('--out', required=True)
    args, rest = parser.parse_known_args()
    SERVE = args.serve
    OUT = args.out
    os.makedirs(OUT, exist_ok=True)
    for old in os.listdir(OUT):
        if old.endswith(('.png', '.pdf')):
            os.remove(os.path.join(OUT, old))
    for program in ('/usr/bin/chromium', '/usr/bin/chromedriver'):
        if not os.access(program, os.X_OK):
            sys.exit(f'page_test: no {program}; scripts/setup installs chromium and chromium-driver')
    runner = unittest.TextTestRunner(resultclass=ScreenshotResult, verbosity=2)
    unittest.main(argv=[sys.argv[0]] + rest, testRunner=runner)


if __name__ == '__main__':
    main()
