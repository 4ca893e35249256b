// The HTTP side of the mileage service: the endpoints, their JSON answers,
// the refusals, and the request metrics, on an httplib server.
#pragma once
#include <httplib.h>

#include <atomic>

#include "serve/geometry.h"
#include "serve/metrics.h"
#include "serve/settings.h"
#include "serve/web_files.h"

struct ServiceState {
  ServiceSettings settings;
  NodePoints points;         // empty when the tree has no node coordinate file
  WebFiles web;              // the web page, served at /; none: / is 404
  ServiceMetrics metrics;
  // Helper threads the batches may start besides their request threads,
  // shared by all requests: the machine's cores that the worker threads
  // leave (configure_service sets it).
  std::atomic<int> free_helpers{0};
};

// Registers the endpoints and applies the limits, threads and timeouts of
// state.settings. The engine (serve/lane_engine.h) must be open.
//
// A batch routes on the batch engine (batch/batch_engine.h): on its request
// thread and, when it has work for more, on helper threads, at most
// batch_threads in all; a helper is taken from free_helpers or not at all, so
// however many batches run at once, the threads that route never outnumber
// the worker threads or the machine's cores, whichever is more.
void configure_service(httplib::Server& server, ServiceState& state);
