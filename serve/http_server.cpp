#include "serve/http_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <boost/asio.hpp>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "serve/work_pool.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Bytes read at a time: little while a head arrives (most connections, and
// every slow one, sit there), more for a body.
constexpr size_t kHeadReadSize = 2048;
constexpr size_t kBodyReadSize = 16384;
// Bytes of later requests read ahead while one is answered.
constexpr size_t kReadAheadLimit = 16384;
// How long a connection refused mid-request is read from (and the bytes
// thrown away) before it is closed, so that its answer is not lost to a
// reset the close would cause.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr size_t kLingerBytes = 1u << 20;

// The answer to a connection over the cap, written once without waiting.
std::string too_many_connections() {
  const RequestError error = refusal(503, "Too Many Connections");
  const std::string body = refusal_body(error);
  return compose_head(refusal_head(error), false, body.size(), true) + body;
}

constexpr int64_t kNever = INT64_MAX;
// How often the deadlines are looked at.
constexpr auto kTick = std::chrono::milliseconds(100);

int64_t ticks(Clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

}   // namespace

class Connection;

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
  Impl(const HttpServerConfig& settings, const Router& table, ServiceMetrics& counts)
      : config(settings),
        router(table),
        metrics(counts),
        io(settings.io_threads),
        acceptor(asio::make_strand(io)),
        signals(io, SIGTERM, SIGINT),
        stop_timer(io),
        clock(io),
        pool(settings.workers, settings.max_queue),
        too_many(too_many_connections()) {}

  void accept();
  void tick();
  void on_signal(int number);
  void begin_stop();
  void connection_closed();
  bool reserve_body(size_t bytes);
  void release_body(size_t bytes);

  HttpServerConfig config;
  const Router& router;
  ServiceMetrics& metrics;
  asio::io_context io;
  tcp::acceptor acceptor;
  asio::signal_set signals;
  asio::steady_timer stop_timer;
  asio::steady_timer clock;
  WorkPool pool;
  int bound_port = 0;
  std::atomic<bool> stopping{false};
  std::atomic<size_t> body_held{0};
  std::mutex lock;
  std::unordered_map<Connection*, std::weak_ptr<Connection>> connections;
  const std::string too_many;
};

// One client connection, on its strand.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(std::shared_ptr<HttpServer::Impl> server, tcp::socket socket)
      : server_(std::move(server)), socket_(std::move(socket)), framer_(server_->config.frame) {}
  ~Connection();

  void start();
  tcp::socket::executor_type executor() { return socket_.get_executor(); }
  // Whether a deadline has passed, by the server's clock (any thread).
  bool due(int64_t now) const { return due_.load() <= now || work_due_.load() <= now; }
  void check_deadlines();
  void stop();    // the server stops
  void abort();   // the stop timeout passed

 private:
  enum class Phase { idle, head, body, working, lingering, closed };

  void arm(Clock::duration after);
  void on_timer();
  void read();
  void on_read(boost::system::error_code ec, size_t n);
  void advance();
  bool on_head();
  void dispatch();
  void answer_now(const RequestError& error, HeaderList extra, bool close);
  void begin_exchange();
  void end_of_exchange();
  void begin_reply();
  void pump();
  void on_written(boost::system::error_code ec, size_t body_bytes, bool done);
  void end_exchange();
  void on_deadline();
  void cancel_work(CancelReason reason);
  void linger();
  void close();
  Endpoint endpoint() const { return endpoint_of(request_.path); }

  std::shared_ptr<HttpServer::Impl> server_;
  tcp::socket socket_;
  // The phase's deadline and the request's, looked at by the server's one
  // clock (Impl::tick): no timer is set or cancelled per request.
  std::atomic<int64_t> due_{kNever};
  std::atomic<int64_t> work_due_{kNever};
  RequestFramer framer_;
  Phase phase_ = Phase::idle;
  std::string in_;   // bytes received, not yet framed
  std::vector<char> read_buffer_;
  bool reading_ = false;
  bool peer_closed_ = false;   // the client sent its last byte (it may still read)
  bool stopping_ = false;
  bool close_after_ = false;   // the connection ends with the answer in hand
  HttpRequest request_;        // the request being answered (its head at least)
  bool head_only_ = false;
  size_t body_reserved_ = 0;
  std::shared_ptr<Reply> reply_;
  bool writing_ = false;
  bool continuing_ = false;   // "100 Continue" being written
  bool head_sent_ = false;
  bool streamed_ = false;
  bool counted_ = false;   // the answer is in the metrics
  int status_ = 0;
  std::string out_;
  size_t lingered_ = 0;
  std::string client_;   // the peer's address
  // The exchange in hand (a request and its answer), from its start to the
  // done hooks.
  bool in_exchange_ = false;
  Clock::time_point exchange_start_{};
  uint64_t body_sent_ = 0;
  CancelReason cancelled_ = CancelReason::none;
};

Connection::~Connection() {
  server_->release_body(body_reserved_);
  {
    std::lock_guard<std::mutex> hold(server_->lock);
    server_->connections.erase(this);
  }
  server_->connection_closed();
}

void Connection::start() {
  {
    std::lock_guard<std::mutex> hold(server_->lock);
    server_->connections[this] = weak_from_this();
  }
  boost::system::error_code ignored;
  socket_.set_option(tcp::no_delay(true), ignored);   // small answers go out at once
  const tcp::endpoint peer = socket_.remote_endpoint(ignored);
  if (!ignored) client_ = peer.address().to_string();
  arm(std::chrono::seconds(server_->config.idle_seconds));
  read();
}

void Connection::arm(Clock::duration after) { due_ = ticks(Clock::now() + after); }

void Connection::check_deadlines() {
  const int64_t now = ticks(Clock::now());
  if (work_due_ <= now) on_deadline();
  if (due_ <= now) on_timer();
}

void Connection::on_timer() {
  if (phase_ == Phase::closed || ticks(Clock::now()) < due_) return;   // re-armed since
  due_ = kNever;
  switch (phase_) {
    case Phase::idle: return close();
    case Phase::head: return answer_now(refusal(408, "Request Head Timed Out"), {}, true);
    case Phase::body: return answer_now(refusal(408, "Request Body Timed Out"), {}, true);
    case Phase::working:
      // The client has not taken the answer within the send timeout.
      if (writing_) {
        cancel_work(CancelReason::client_gone);
        close();
      }
      return;
    case Phase::lingering: return close();
    case Phase::closed: return;
  }
}

void Connection::read() {
  if (reading_ || peer_closed_ || phase_ == Phase::closed) return;
  if (phase_ == Phase::working && in_.size() >= kReadAheadLimit) return;
  const size_t size = phase_ == Phase::body || phase_ == Phase::lingering ? kBodyReadSize
                                                                          : kHeadReadSize;
  if (read_buffer_.size() != size) {
    read_buffer_.resize(size);
    read_buffer_.shrink_to_fit();
  }
  reading_ = true;
  socket_.async_read_some(asio::buffer(read_buffer_),
                          [self = shared_from_this()](boost::system::error_code ec, size_t n) {
                            self->on_read(ec, n);
                          });
}

void Connection::on_read(boost::system::error_code ec, size_t n) {
  reading_ = false;
  if (phase_ == Phase::closed) return;
  if (phase_ == Phase::lingering) {
    lingered_ += n;
    if (ec || lingered_ > kLingerBytes) return close();
    return read();
  }
  if (ec == asio::error::eof) {
    peer_closed_ = true;   // half closed: what it sent is still answered
  } else if (ec) {
    // Reset: the client is gone, and so is the point of its request.
    cancel_work(CancelReason::client_gone);
    return close();
  } else {
    in_.append(read_buffer_.data(), n);
  }
  advance();
}

// Frames what has come, as far as it goes.
void Connection::advance() {
  while (phase_ == Phase::idle || phase_ == Phase::head || phase_ == Phase::body) {
    size_t used = 0;
    const RequestFramer::Step step = framer_.put(in_, &used);
    in_.erase(0, used);
    if (phase_ == Phase::idle && framer_.started()) {
      // The head's deadline runs from its first byte.
      phase_ = Phase::head;
      arm(std::chrono::seconds(server_->config.head_seconds));
    }
    switch (step) {
      case RequestFramer::Step::more:
        if (peer_closed_) return close();   // it left mid-request, or after its last
        return read();
      case RequestFramer::Step::refused:
        request_ = framer_.request();
        request_.client = client_;
        return answer_now(framer_.refusal(), {}, true);
      case RequestFramer::Step::head:
        request_ = framer_.request();
        request_.client = client_;
        if (!on_head()) return;
        framer_.read_body();
        phase_ = Phase::body;
        arm(std::chrono::seconds(server_->config.body_seconds));
        break;
      case RequestFramer::Step::complete: return dispatch();
    }
  }
}

// A head is in: whether its body is to be read.
bool Connection::on_head() {
  const bool body = framer_.has_body();
  if (stopping_) {
    answer_now(refusal(503, "Service Stopping"), {}, true);
    return false;
  }
  const RouteMatch match = server_->router.match(request_);
  if (match.entry == nullptr) {
    // Answered at once, whatever the body: the connection ends when the
    // body is left unread.
    HeaderList extra;
    if (match.refusal.status == 405) extra.emplace_back("Allow", match.allow);
    answer_now(match.refusal, std::move(extra), body);
    return false;
  }
  if (match.entry->check_head) {
    if (std::optional<HeadRefusal> refused = match.entry->check_head(request_)) {
      answer_now(refused->error, std::move(refused->headers), body);
      return false;
    }
  }
  if (body) {
    const size_t wanted = framer_.content_length().value_or(server_->config.frame.max_body);
    if (!server_->reserve_body(wanted)) {
      answer_now(refusal(503, "Service Busy"), {}, true);
      return false;
    }
    body_reserved_ = wanted;
    if (framer_.expects_continue()) {
      // Within the limits: the client may send its body. Written before
      // anything else of this request, and so before its answer.
      static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      continuing_ = true;
      asio::async_write(socket_, asio::buffer(kContinue, sizeof kContinue - 1),
                        [self = shared_from_this()](boost::system::error_code ec, size_t) {
                          self->continuing_ = false;
                          if (ec) return self->close();
                          self->pump();
                        });
    }
  }
  return true;
}

void Connection::dispatch() {
  request_ = framer_.take_request();
  request_.client = client_;
  head_only_ = request_.method == "HEAD";
  const RouteMatch match = server_->router.match(request_);
  begin_exchange();
  begin_reply();
  const std::chrono::seconds deadline(server_->config.deadline_seconds);
  work_due_ = ticks(Clock::now() + deadline);
  read();   // to see the client leave, and the next request come
  if (match.entry->run == HandlerRun::inline_now) {
    match.entry->handler(request_, *reply_);
    return;
  }
  auto request = std::make_shared<HttpRequest>(request_);
  request->body.swap(request_.body);   // the worker's copy holds the body
  std::shared_ptr<Reply> reply = reply_;
  const Handler* handler = &match.entry->handler;
  WorkItem item;
  item.run = [request, reply, handler] {
    if (reply->cancelled()) return;
    try {
      (*handler)(*request, *reply);
    } catch (const std::bad_alloc&) {
      reply->fail(refusal_head(refusal(503, "Out of Memory")),
                  refusal_body(refusal(503, "Out of Memory")));
    } catch (...) {
      reply->fail(refusal_head(refusal(500, "Internal Error")),
                  refusal_body(refusal(500, "Internal Error")));
    }
    // A handler that said nothing, or began and did not end.
    reply->fail(refusal_head(refusal(500, "Internal Error")),
                refusal_body(refusal(500, "Internal Error")));
  };
  item.shed = [reply] { answer_refusal(*reply, refusal(503, "Service Stopping")); };
  if (!server_->pool.submit(std::move(item))) {
    record_shed(server_->metrics);
    close_after_ = true;
    answer_refusal(*reply_, refusal(503, server_->stopping ? "Service Stopping" : "Service Busy"));
  }
}

void Connection::begin_exchange() {
  if (in_exchange_) return;
  in_exchange_ = true;
  exchange_start_ = Clock::now();
  body_sent_ = 0;
  cancelled_ = CancelReason::none;
  ++server_->metrics.in_flight;
}

// The exchange is over, answered or not: the done hooks hear of it.
void Connection::end_of_exchange() {
  if (!in_exchange_) return;
  in_exchange_ = false;
  --server_->metrics.in_flight;
  ExchangeRecord record;
  record.status = head_sent_ ? status_ : 0;
  record.body_bytes = body_sent_;
  record.cancelled = cancelled_;
  const Clock::time_point from = request_.received == Clock::time_point{} ? exchange_start_
                                                                          : request_.received;
  record.seconds = std::chrono::duration<double>(Clock::now() - from).count();
  server_->router.apply_done_hooks(request_, record);
}

void Connection::begin_reply() {
  phase_ = Phase::working;
  due_ = kNever;   // no phase deadline while the work runs
  reply_ = std::make_shared<Reply>();
  head_sent_ = streamed_ = counted_ = writing_ = false;
  status_ = 0;
  // The reply keeps the connection while it has something to say; the
  // connection lets go of the reply when the exchange ends, or cancels it.
  reply_->set_notify(
      [self = shared_from_this()] { asio::post(self->executor(), [self] { self->pump(); }); });
}

void Connection::answer_now(const RequestError& error, HeaderList extra, bool close) {
  close_after_ = close_after_ || close;
  head_only_ = request_.method == "HEAD";
  begin_exchange();
  begin_reply();
  answer_refusal(*reply_, error, std::move(extra));
}

// Writes what the reply has ready, one write at a time.
void Connection::pump() {
  if (phase_ != Phase::working || writing_ || continuing_ || !reply_) return;
  Reply::Taken taken = reply_->take();
  if (taken.aborted) {
    // The work failed after its answer began: the answer ends unfinished.
    if (!counted_) record_request(server_->metrics, endpoint(), request_.method, 500, 0.0);
    counted_ = true;
    return close();
  }
  if (!taken.has_head && taken.bytes.empty() && !taken.done) return;
  out_.clear();
  if (taken.has_head) {
    head_sent_ = true;
    streamed_ = taken.streamed;
    status_ = taken.head.status;
    server_->router.apply_head_hooks(request_, taken.head);
    const bool keep = request_.keep_alive && !close_after_ && !stopping_ && status_ < 500;
    close_after_ = !keep;
    out_ = compose_head(taken.head, streamed_, taken.body_length, !keep);
  }
  const size_t body_bytes = taken.bytes.size();
  if (!head_only_) {
    if (streamed_ && !taken.bytes.empty()) {
      char size[20];
      std::snprintf(size, sizeof size, "%zx\r\n", taken.bytes.size());
      out_ += size;
      out_ += taken.bytes;
      out_ += "\r\n";
    } else if (!streamed_) {
      out_ += taken.bytes;
    }
    if (streamed_ && taken.done) out_ += "0\r\n\r\n";
  }
  if (taken.done && !counted_) {
    // Counted before the last bytes go, so that a client that reads the
    // metrics next finds its request there.
    counted_ = true;
    const double seconds =
        request_.received == Clock::time_point{}
            ? 0.0
            : std::chrono::duration<double>(Clock::now() - request_.received).count();
    record_request(server_->metrics, endpoint(), request_.method, status_, seconds);
  }
  writing_ = true;
  arm(std::chrono::seconds(server_->config.send_seconds));
  asio::async_write(
      socket_, asio::buffer(out_),
      [self = shared_from_this(), body_bytes, done = taken.done](
          boost::system::error_code ec, size_t) { self->on_written(ec, body_bytes, done); });
}

void Connection::on_written(boost::system::error_code ec, size_t body_bytes, bool done) {
  writing_ = false;
  if (phase_ != Phase::working) return;
  if (ec) {
    cancel_work(CancelReason::client_gone);
    return close();
  }
  due_ = kNever;
  reply_->written(body_bytes);
  if (!head_only_) body_sent_ += body_bytes;
  if (done) return end_exchange();
  pump();
}

void Connection::end_exchange() {
  end_of_exchange();
  work_due_ = kNever;
  server_->release_body(body_reserved_);
  body_reserved_ = 0;
  reply_.reset();
  request_ = HttpRequest{};
  if (close_after_ || stopping_) return linger();
  phase_ = Phase::idle;
  framer_.reset();
  if (in_.capacity() > 4 * kHeadReadSize && in_.size() < kHeadReadSize) in_.shrink_to_fit();
  arm(std::chrono::seconds(server_->config.idle_seconds));
  advance();   // a request that came meanwhile
  if (phase_ == Phase::idle && !in_.empty()) advance();
}

void Connection::on_deadline() {
  work_due_ = kNever;
  if (phase_ != Phase::working || !reply_ || counted_) return;
  cancel_work(CancelReason::deadline);
  if (head_sent_) return close();   // a streamed answer cut short: its end never comes
  close_after_ = true;
  answer_refusal(*reply_,
                 refusal(503, "Request Took Too Long (at most " +
                                  std::to_string(server_->config.deadline_seconds) + " s)"));
}

// The work is not wanted any more; a fresh reply takes its place, for an
// answer that can still be given.
void Connection::cancel_work(CancelReason reason) {
  if (!reply_ || counted_) return;
  if (cancelled_ == CancelReason::none) cancelled_ = reason;
  reply_->cancel(reason);
  record_cancelled(server_->metrics, endpoint(), static_cast<int>(reason));
  counted_ = true;
  if (phase_ == Phase::working && !head_sent_) {
    begin_reply();
  }
}

// Ends the connection with its answer written: no more is sent, and what the
// client still sends is read and dropped for a moment, so that the close does
// not reset the connection before the client has read the answer.
void Connection::linger() {
  if (phase_ == Phase::closed) return;
  boost::system::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  phase_ = Phase::lingering;
  in_.clear();
  in_.shrink_to_fit();
  arm(kLingerTime);
  if (peer_closed_) return close();
  read();
}

void Connection::close() {
  if (phase_ == Phase::closed) return;
  phase_ = Phase::closed;
  if (reply_ && !counted_) cancel_work(CancelReason::client_gone);
  end_of_exchange();
  boost::system::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  due_ = kNever;
  work_due_ = kNever;
  reply_.reset();
}

void Connection::stop() {
  stopping_ = true;
  switch (phase_) {
    case Phase::idle:
    case Phase::head: return close();   // no request in hand
    case Phase::body: return answer_now(refusal(503, "Service Stopping"), {}, true);
    case Phase::working:
      close_after_ = true;   // the answer in hand ends the connection
      return;
    case Phase::lingering:
    case Phase::closed: return;
  }
}

void Connection::abort() {
  if (reply_ && !counted_) {
    if (cancelled_ == CancelReason::none) cancelled_ = CancelReason::stopping;
    reply_->cancel(CancelReason::stopping);
    record_cancelled(server_->metrics, endpoint(), static_cast<int>(CancelReason::stopping));
    counted_ = true;
  }
  close();
}

bool HttpServer::Impl::reserve_body(size_t bytes) {
  size_t held = body_held.load();
  do {
    if (held + bytes > config.body_memory) return false;
  } while (!body_held.compare_exchange_weak(held, held + bytes));
  metrics.body_bytes_held = static_cast<int64_t>(held + bytes);
  return true;
}

void HttpServer::Impl::release_body(size_t bytes) {
  if (bytes == 0) return;
  metrics.body_bytes_held = static_cast<int64_t>(body_held.fetch_sub(bytes) - bytes);
}

void HttpServer::Impl::connection_closed() {
  const int64_t left = --metrics.connections_open;
  if (left == 0 && stopping) io.stop();
}

// The server's one clock: the connections whose deadline has passed are
// told, on their strands.
void HttpServer::Impl::tick() {
  clock.expires_after(kTick);
  clock.async_wait([self = shared_from_this()](boost::system::error_code ec) {
    if (ec) return;
    const int64_t now = ticks(Clock::now());
    std::vector<std::shared_ptr<Connection>> due;
    {
      std::lock_guard<std::mutex> hold(self->lock);
      for (auto& [key, weak] : self->connections)
        if (key->due(now))
          if (auto connection = weak.lock()) due.push_back(std::move(connection));
    }
    for (auto& connection : due)
      asio::post(connection->executor(), [connection] { connection->check_deadlines(); });
    self->tick();
  });
}

void HttpServer::Impl::accept() {
  acceptor.async_accept(asio::make_strand(io), [self = shared_from_this()](
                                                   boost::system::error_code ec,
                                                   tcp::socket socket) {
    if (self->stopping || !self->acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors or the like: try again in a moment, not at once.
      auto wait = std::make_shared<asio::steady_timer>(self->io, std::chrono::milliseconds(50));
      wait->async_wait([self, wait](boost::system::error_code) { self->accept(); });
      return;
    }
    if (static_cast<size_t>(self->metrics.connections_open.load()) >=
        self->config.max_connections) {
      ++self->metrics.connections_refused;
      boost::system::error_code ignored;
      socket.non_blocking(true, ignored);
      socket.write_some(asio::buffer(self->too_many), ignored);
      socket.shutdown(tcp::socket::shutdown_both, ignored);
      socket.close(ignored);
    } else {
      ++self->metrics.connections_open;
      ++self->metrics.connections_total;
      std::make_shared<Connection>(self, std::move(socket))->start();
    }
    self->accept();
  });
}

void HttpServer::Impl::on_signal(int number) {
  if (stopping) {
    // A second signal: no more waiting.
    std::_Exit(128 + number);
  }
  begin_stop();
  signals.async_wait([self = shared_from_this()](boost::system::error_code ec, int next) {
    if (!ec) self->on_signal(next);
  });
}

void HttpServer::Impl::begin_stop() {
  stopping = true;
  boost::system::error_code ignored;
  acceptor.close(ignored);
  // The requests not yet begun are answered 503 now; those in hand go on.
  pool.stop_taking();
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard<std::mutex> hold(lock);
    for (auto& [key, weak] : connections)
      if (auto connection = weak.lock()) open.push_back(std::move(connection));
  }
  for (auto& connection : open)
    asio::post(connection->executor(), [connection] { connection->stop(); });
  if (metrics.connections_open.load() == 0) io.stop();
  stop_timer.expires_after(std::chrono::seconds(config.stop_seconds));
  stop_timer.async_wait([self = shared_from_this()](boost::system::error_code ec) {
    if (ec) return;
    std::vector<std::shared_ptr<Connection>> left;
    {
      std::lock_guard<std::mutex> hold(self->lock);
      for (auto& [key, weak] : self->connections)
        if (auto connection = weak.lock()) left.push_back(std::move(connection));
    }
    for (auto& connection : left)
      asio::post(connection->executor(), [connection] { connection->abort(); });
    // What was not closed by now is closed as the process ends.
    auto last = std::make_shared<asio::steady_timer>(self->io, std::chrono::milliseconds(200));
    last->async_wait([self, last](boost::system::error_code) { self->io.stop(); });
  });
}

HttpServer::HttpServer(const HttpServerConfig& config, const Router& router,
                       ServiceMetrics& metrics)
    : impl_(std::make_shared<Impl>(config, router, metrics)) {
  impl_->metrics.queued_requests = [impl = impl_.get()] { return impl->pool.queued(); };
}

HttpServer::~HttpServer() { impl_->metrics.queued_requests = nullptr; }

std::string HttpServer::listen() {
  Impl& impl = *impl_;
  boost::system::error_code ec;
  tcp::resolver resolver(impl.io);
  const auto found = resolver.resolve(impl.config.host, std::to_string(impl.config.port),
                                      tcp::resolver::numeric_service, ec);
  if (ec || found.empty()) return "cannot resolve " + impl.config.host + ": " + ec.message();
  const tcp::endpoint address = found.begin()->endpoint();
  impl.acceptor.open(address.protocol(), ec);
  if (ec) return ec.message();
  // Reuse of an address left in TIME_WAIT, never of one that another
  // program listens on: a second copy on a port in use fails here.
  impl.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (impl.config.reuse_port) {
    const int on = 1;
    ::setsockopt(impl.acceptor.native_handle(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
  }
  impl.acceptor.bind(address, ec);
  if (ec) return ec.message();
  // The system's largest backlog (the kernel cuts any larger number to it).
  impl.acceptor.listen(INT_MAX, ec);
  if (ec) return ec.message();
  impl.bound_port = impl.acceptor.local_endpoint().port();
  return "";
}

int HttpServer::port() const { return impl_->bound_port; }

void HttpServer::run() {
  Impl& impl = *impl_;
  impl.signals.async_wait([self = impl_](boost::system::error_code ec, int number) {
    if (!ec) self->on_signal(number);
  });
  impl.accept();
  impl.tick();
  std::vector<std::thread> threads;
  const int count = impl.config.io_threads;
  for (int i = 1; i < count; ++i) threads.emplace_back([&impl] { impl.io.run(); });
  impl.io.run();
  // A thread still in the middle of a piece of work it was told to drop
  // ends it within moments; past that the process ends without it.
  if (!impl.pool.wait_idle(std::chrono::seconds(1))) std::_Exit(0);
  for (std::thread& thread : threads) thread.join();
}
