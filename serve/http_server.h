// The mileage service's HTTP server, for clients of the open internet: a
// few I/O threads own every connection (Boost.Asio, one strand each), frame
// its requests (serve/http_framing.h) and write its answers, never waiting
// on a client; the routing runs on a bounded pool of worker threads
// (serve/work_pool.h), so that no client, however slow to send or to read,
// holds a worker while it does.
//
// Each connection lives in phases, each with its own deadline: idle (the
// wait for a request), head (from its first byte), body, work (the request's
// deadline), and the sending of the answer (the client must take it within
// the send timeout at each step). Requests on one connection are answered
// one after another in the order sent. A client that goes away, or runs out
// of time, cancels the work of its request.
//
// On SIGTERM or SIGINT the server stops accepting, closes the connections
// that have no request in hand, answers 503 to the requests not yet begun,
// lets the ones in hand finish within the stop timeout, and returns; a
// second signal ends the process at once.
#pragma once
#include <memory>
#include <string>

#include "serve/http_framing.h"
#include "serve/metrics.h"
#include "serve/router.h"

struct HttpServerConfig {
  std::string host = "127.0.0.1";
  int port = 8080;           // 0: any free port
  bool reuse_port = false;   // SO_REUSEPORT: other programs may listen on it too
  int io_threads = 2;
  int workers = 8;
  size_t max_queue = 128;   // requests waiting for a worker
  size_t max_connections = 4096;
  size_t body_memory = 16u << 20;   // bytes of bodies held at once, in all
  FrameLimits frame;
  int head_seconds = 5;        // a request's head, from its first byte
  int body_seconds = 30;       // its body, from the end of its head
  int idle_seconds = 30;       // between requests
  int send_seconds = 10;       // each step of sending an answer
  int deadline_seconds = 30;   // the work of one request
  int stop_seconds = 10;       // to finish on a stop signal
};

class HttpServer {
 public:
  HttpServer(const HttpServerConfig& config, const Router& router, ServiceMetrics& metrics);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens: "" when listening (port() then tells the port), else
  // why the address cannot be listened on.
  std::string listen();
  int port() const;
  // Serves until a stop signal and the clean stop that follows it.
  void run();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};
