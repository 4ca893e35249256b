// The HTTP side of the mileage service: the endpoints, their JSON answers,
// the refusals, and the request metrics, on an httplib server.
#pragma once
#include <httplib.h>

#include "serve/geometry.h"
#include "serve/metrics.h"
#include "serve/settings.h"

struct ServiceState {
  ServiceSettings settings;
  NodePoints points;         // empty when the tree has no node coordinate file
  ServiceMetrics metrics;
};

// Registers the endpoints and applies the limits, threads and timeouts of
// state.settings. The engine (serve/lane_engine.h) must be open.
void configure_service(httplib::Server& server, ServiceState& state);
