// The endpoints of the mileage service, their JSON answers and refusals,
// registered in the HTTP layer's table (serve/router.h).
#pragma once
#include <atomic>

#include "serve/geometry.h"
#include "serve/metrics.h"
#include "serve/router.h"
#include "serve/settings.h"
#include "serve/web_files.h"

struct ServiceState {
  ServiceSettings settings;
  RouteShapes shapes;   // empty when the tree has no sound edge shape file
  WebFiles web;         // the web page, served at /; none: / is 404
  ServiceMetrics metrics;
  // Helper threads the batches may start besides their request threads,
  // shared by all requests: the machine's cores that the worker threads
  // leave (configure_service sets it).
  std::atomic<int> free_helpers{0};
};

// Adds the endpoints to the router. The engine (serve/lane_engine.h) must be
// open.
//
// A batch routes on the batch engine (batch/batch_engine.h): on its request
// thread and, when it has work for more, on helper threads, at most
// batch_threads in all; a helper is taken from free_helpers or not at all, so
// however many batches run at once, the threads that route never outnumber
// the worker threads or the machine's cores, whichever is more. Its answer
// is written as its records are routed, a chunk at a time.
void configure_service(Router& router, ServiceState& state);

// The HTTP layer's settings from the service's.
struct HttpServerConfig;
void http_config_of(const ServiceSettings& settings, HttpServerConfig* config);
