#!/usr/bin/python3
"""The service's answers checked against its own OpenAPI 3.1 description.

The description is the one the service serves at /v1/openapi.json. Its
schemas are JSON Schema 2020-12, checked with Debian's python3-jsonschema
(Draft202012Validator, which knows 2020-12), and every answer of a table of
real requests, one or more for every documented operation and status, must be
a documented status and media type of its operation with a body its schema
takes. Statuses that a request cannot call up against the installed tree are
named below with the test that covers them.

    openapi_test.py --serve WAYLINE-SERVE [unittest arguments]
"""

import argparse
import json
import subprocess
import sys
import unittest
import urllib.error
import urllib.request

from jsonschema import Draft202012Validator, RefResolver

SERVE = None
SERVER = None
BASE = None
DOCUMENT = None

# Documented, and not called up here: (path, method, status): why.
NOT_CALLED_UP = {
    ('/v1/route', 'get', '403'): 'a tree whose configuration leaves a network out (batch_service_test)',
    ('/v1/batch', 'post', '403'): 'a tree whose configuration leaves a network out (batch_service_test)',
    ('/v1/route', 'get', '503'): 'a full queue or a stop (http_attacks_test)',
    ('/v1/batch', 'post', '503'): 'a full queue or a stop (http_attacks_test)',
    ('/v1/places', 'get', '503'): 'a full queue or a stop (http_attacks_test)',
    ('/v1/matrix', 'get', '403'): 'a tree whose configuration leaves a network out (as a batch)',
    ('/v1/matrix', 'post', '403'): 'a tree whose configuration leaves a network out (as a batch)',
    ('/v1/matrix', 'get', '503'): 'a matrix past its deadline (matrix_service_test)',
    ('/v1/matrix', 'post', '503'): 'a matrix past its deadline (matrix_service_test)',
    ('/v1/matrix', 'post', '414'): 'a target too long, as for a GET',
    ('/v1/matrix', 'get', '413'): 'more cells than the limit, as for a POST',
    ('/v1/matrix', 'get', '422'): 'a place no road reaches, as for a POST',
    ('/v1/matrix', 'post', '404'): 'a stop not found, as for a GET',
    ('/', 'get', '404'): 'a service without its web page (web_files_test)',
    ('/lanes.html', 'get', '404'): 'a service without its web page (web_files_test)',
}


def start_service():
    global SERVER, BASE
    SERVER = subprocess.Popen([SERVE, '--listen', '127.0.0.1:0', '--threads', '2', '--log', 'off',
                               '--max-query', '256', '--max-records', '5'],
                              stdout=subprocess.PIPE, stderr=sys.stderr, text=True)
    line = SERVER.stdout.readline()
    if 'listening on' not in line:
        raise RuntimeError(f'wayline-serve did not start: {line!r}')
    BASE = 'http://' + line.strip().rsplit(' ', 1)[-1]


def ask(method, target, body=None, headers=None):
    """(status, headers, body bytes) of a request."""
    request = urllib.request.Request(BASE + target, method=method, headers=headers or {},
                                     data=body.encode() if isinstance(body, str) else body)
    try:
        with urllib.request.urlopen(request, timeout=60) as answer:
            return answer.status, answer.headers, answer.read()
    except urllib.error.HTTPError as refusal:
        return refusal.code, refusal.headers, refusal.read()


def setUpModule():
    global DOCUMENT
    start_service()
    status, _, body = ask('GET', '/v1/openapi.json')
    assert status == 200, status
    DOCUMENT = json.loads(body)


def tearDownModule():
    if SERVER is not None:
        SERVER.terminate()
        SERVER.wait(timeout=30)


def operation_of(path):
    """The documented path a request path falls under ("/v1/problems/{name}")."""
    paths = DOCUMENT['paths']
    if path in paths:
        return path
    parts = path.split('/')
    for documented in paths:
        pattern = documented.split('/')
        if len(pattern) == len(parts) and all(
                p == q or (p.startswith('{') and p.endswith('}') and q) for p, q in zip(pattern, parts)):
            return documented
    return None


def resolved(item):
    while isinstance(item, dict) and '$ref' in item:
        item = resolve(item['$ref'])
    return item


def resolve(reference):
    assert reference.startswith('#/'), reference
    item = DOCUMENT
    for part in reference[2:].split('/'):
        item = item[part.replace('~1', '/').replace('~0', '~')]
    return item


def validator_of(schema):
    return Draft202012Validator(schema, resolver=RefResolver.from_schema(DOCUMENT))


# The requests: (name, method, target, headers, body, status, parameters
# documented). Every documented operation is asked at least once.
ROUTE = '/v1/route?stops=15201,19103'
REQUESTS = [
    ('a route', 'GET', ROUTE, {}, None, 200, True),
    ('a route of three stops by name, shortest, with its line', 'GET',
     '/v1/route?stops=15201;HARRISBURG%20PA%7C19103&type=S&geometry=geojson', {}, None, 200, True),
    ('a route with its whole line, encoded', 'GET',
     '/v1/route?stops=15201,19103&geometry=polyline6&overview=full', {}, None, 200, True),
    ('an overview without a geometry', 'GET', '/v1/route?stops=15201,19103&overview=full', {}, None,
     400, True),
    ('a route of one stop', 'GET', '/v1/route?stops=15201', {}, None, 200, True),
    ('a zip code not found', 'GET', '/v1/route?stops=15201,99999', {}, None, 404, True),
    ('a stop that is no place entry', 'GET', '/v1/route?stops=15201%2019103', {}, None, 400, True),
    ('an unknown parameter', 'GET', '/v1/route?stops=15201&from=19103', {}, None, 400, False),
    ('an island', 'GET', '/v1/route?stops=15201,02554', {}, None, 422, True),
    ('a target too long', 'GET', '/v1/route?stops=' + ','.join(['15201'] * 50), {}, None, 414, True),
    ('a JSON batch', 'POST', '/v1/batch?type=shortest', {'Content-Type': 'application/json'},
     '["15201 19103", ["15201", "PHILADELPHIA PA"], {"stops": ["15201", "ERIEVILLE PA"]}, ["15201x"], ""]',
     200, True),
    ('a job text', 'POST', '/v1/batch', {'Content-Type': 'text/plain'}, '15201 19103\n99999\n', 200, True),
    ('a job text answered in JSON', 'POST', '/v1/batch',
     {'Content-Type': 'text/plain', 'Accept': 'application/json'}, '15201 19103\n99999\n\n', 200, True),
    ('a job in fixed columns', 'POST', '/v1/batch?columns=1,20,21,20', {'Content-Type': 'text/plain'},
     'PITTSBURGH PA       PHILADELPHIA PA     \n', 200, True),
    ('a form', 'POST', '/v1/batch', {'Content-Type': 'application/x-www-form-urlencoded'},
     '15201 19103', 415, True),
    ('a body that is not JSON', 'POST', '/v1/batch', {'Content-Type': 'application/json'}, '[', 400, True),
    ('too many records', 'POST', '/v1/batch', {'Content-Type': 'text/plain'}, '15201\n' * 6, 413, True),
    ('a batch target too long', 'POST', '/v1/batch?columns=' + '1' * 300, {'Content-Type': 'text/plain'},
     '15201\n', 414, True),
    ('a route avoiding tolls', 'GET', '/v1/route?stops=15201,19103&avoid=tolls', {}, None, 200, True),
    ('an avoid value there is not', 'GET', '/v1/route?stops=15201,19103&avoid=ferries', {}, None, 400,
     True),
    ('a batch avoiding tolls', 'POST', '/v1/batch?avoid=tolls', {'Content-Type': 'application/json'},
     '["15201 19103", ["60601", "46530"]]', 200, True),
    ('a matrix', 'GET', '/v1/matrix?sources=15201,ERIE%20PA&destinations=19103;10001', {}, None, 200,
     True),
    ('a matrix as CSV, avoiding tolls', 'GET',
     '/v1/matrix?sources=15201&destinations=19103&avoid=tolls', {'Accept': 'text/csv'}, None, 200, True),
    ('a matrix without destinations', 'GET', '/v1/matrix?sources=15201', {}, None, 400, True),
    ('a matrix with a zip code not found', 'GET', '/v1/matrix?sources=15201&destinations=99999', {},
     None, 404, True),
    ('a matrix target too long', 'GET', '/v1/matrix?sources=' + ','.join(['15201'] * 50) +
     '&destinations=19103', {}, None, 414, True),
    ('a matrix body', 'POST', '/v1/matrix?type=shortest&avoid=tolls',
     {'Content-Type': 'application/json'}, '{"sources": ["15201"], "destinations": ["19103", "46530"]}',
     200, True),
    ('a matrix body of no lists', 'POST', '/v1/matrix', {'Content-Type': 'application/json'},
     '{"sources": "15201"}', 400, True),
    ('a matrix body with an island', 'POST', '/v1/matrix', {'Content-Type': 'application/json'},
     '{"sources": ["15201"], "destinations": ["02554"]}', 422, True),
    ('a matrix of too many cells', 'POST', '/v1/matrix', {'Content-Type': 'application/json'},
     json.dumps({'sources': ['15201'] * 1001, 'destinations': ['19103'] * 1000}), 413, True),
    ('a matrix body of text', 'POST', '/v1/matrix', {'Content-Type': 'text/plain'}, '15201 19103', 415,
     True),
    ('a name prefix', 'GET', '/v1/places?q=PITT*%20PA', {}, None, 200, True),
    ('a zip prefix', 'GET', '/v1/places?q=152', {}, None, 200, True),
    ('a place not found', 'GET', '/v1/places?q=99999', {}, None, 404, True),
    ('a place entry too short', 'GET', '/v1/places?q=P', {}, None, 400, True),
    ('a place no road reaches', 'GET', '/v1/places?q=02554', {}, None, 422, True),
    ('a lookup too long', 'GET', '/v1/places?q=' + 'A' * 300, {}, None, 414, True),
    ('the version', 'GET', '/v1/version', {}, None, 200, True),
    ('the description', 'GET', '/v1/openapi.json', {}, None, 200, True),
    ('a problem type', 'GET', '/v1/problems/zip-code-not-found', {}, None, 200, True),
    ('a problem type there is not', 'GET', '/v1/problems/no-such-problem', {}, None, 404, True),
    ('the health', 'GET', '/healthz', {}, None, 200, True),
    ('the metrics', 'GET', '/metrics', {}, None, 200, True),
    ('the trip page', 'GET', '/', {}, None, 200, True),
    ('the lanes page', 'GET', '/lanes.html', {}, None, 200, True),
]


class Description(unittest.TestCase):
    def test_the_description_is_openapi_3_1_with_sound_schemas(self):
        self.assertEqual(DOCUMENT['openapi'], '3.1.0')
        self.assertRegex(DOCUMENT['info']['version'], r'^[0-9]+(\.[0-9]+)*$')
        for name, schema in DOCUMENT['components']['schemas'].items():
            with self.subTest(schema=name):
                Draft202012Validator.check_schema(schema)
        # Every reference resolves, every operation is named once and says its answers.
        references = []

        def walk(item):
            if isinstance(item, dict):
                if '$ref' in item:
                    references.append(item['$ref'])
                for value in item.values():
                    walk(value)
            elif isinstance(item, list):
                for value in item:
                    walk(value)
        walk(DOCUMENT)
        for reference in references:
            resolve(reference)
        names = []
        for path, operations in DOCUMENT['paths'].items():
            for method, operation in operations.items():
                names.append(operation['operationId'])
                self.assertTrue(operation['responses'], (path, method))
                for status, response in operation['responses'].items():
                    response = resolved(response)
                    self.assertIn('description', response, (path, method, status))
                    for media, content in response.get('content', {}).items():
                        self.assertIn('schema', content, (path, method, status, media))
                        Draft202012Validator.check_schema(resolved(content['schema']))
                for parameter in operation.get('parameters', []):
                    parameter = resolved(parameter)
                    Draft202012Validator.check_schema(parameter['schema'])
                    if parameter['in'] == 'path':
                        self.assertIn('{' + parameter['name'] + '}', path)
        self.assertEqual(len(names), len(set(names)))

    def test_every_answer_is_as_described(self):
        called_up = set()
        etag = None
        for name, method, target, headers, body, status, documented_parameters in REQUESTS:
            with self.subTest(name):
                got, answer_headers, content = ask(method, target, body, headers)
                self.assertEqual(got, status, content[:300])
                if target == '/':
                    etag = answer_headers.get('ETag')
                self.check_answer(method, target, got, answer_headers, content, documented_parameters)
                path = operation_of(target.split('?')[0])
                called_up.add((path, method.lower(), str(got)))
        # A page the browser holds: 304, no body.
        self.assertIsNotNone(etag)
        got, answer_headers, content = ask('GET', '/', None, {'If-None-Match': etag})
        self.assertEqual(got, 304)
        self.check_answer('GET', '/', got, answer_headers, content, True)
        called_up.add(('/', 'get', '304'))
        called_up.add(('/lanes.html', 'get', '304'))   # the same files, the same code
        # Every operation and every status it documents has been called up,
        # or is named with the test that does.
        for path, operations in DOCUMENT['paths'].items():
            for method, operation in operations.items():
                for documented in operation['responses']:
                    key = (path, method, documented)
                    with self.subTest(documented=key):
                        self.assertTrue(key in called_up or key in NOT_CALLED_UP, key)
        for key in NOT_CALLED_UP:
            self.assertIn(key[2], DOCUMENT['paths'][key[0]][key[1]]['responses'], key)

    def check_answer(self, method, target, status, headers, content, documented_parameters):
        path, _, query = target.partition('?')
        documented = operation_of(path)
        self.assertIsNotNone(documented, f'{path} is not described')
        operation = DOCUMENT['paths'][documented].get(method.lower())
        self.assertIsNotNone(operation, f'{method} {documented} is not described')
        if documented_parameters:
            known = {resolved(p)['name'] for p in operation.get('parameters', [])}
            for pair in filter(None, query.split('&')):
                self.assertIn(pair.split('=')[0], known, f'{pair} is not described')
        response = operation['responses'].get(str(status))
        self.assertIsNotNone(response, f'{status} is not described for {method} {documented}')
        response = resolved(response)
        for header, described in response.get('headers', {}).items():
            self.assertIn(header, headers, f'{header} is missing')
            validator_of(resolved(described)['schema']).validate(headers[header])
        if 'content' not in response:
            self.assertEqual(content, b'')
            return
        media = headers.get('Content-Type', '').split(';')[0].strip()
        self.assertIn(media, response['content'], f'{media} is not described for {status}')
        schema = resolved(response['content'][media]['schema'])
        value = json.loads(content) if media.endswith('json') else content.decode()
        errors = sorted(validator_of(schema).iter_errors(value), key=lambda e: list(e.path))
        self.assertEqual([], [f'{list(e.path)}: {e.message}' for e in errors[:5]])


if __name__ == '__main__':
    parser = argparse.ArgumentParser()
    parser.add_argument('--serve', required=True)
    arguments, rest = parser.parse_known_args()
    SERVE = arguments.serve
    unittest.main(argv=[sys.argv[0]] + rest)
