// The worker threads that route, and the bounded queue of requests waiting
// for one. A request that finds the queue full is not queued at all (the
// caller answers it 503 at once), so a flood of requests costs a queue's
// worth of memory and no more; on a stop the requests still queued are
// handed back to be answered, never dropped. Each worker keeps its own
// search arrays (serve/lane_engine.h) warm from one request to the next.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct WorkItem {
  std::function<void()> run;    // when a worker is free
  std::function<void()> shed;   // instead of run, when the pool stops first
};

class WorkPool {
 public:
  WorkPool(int workers, size_t max_queue);
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // Queues the item for the next free worker; false when the queue is full
  // or the pool stopping.
  bool submit(WorkItem item);
  // Takes no more; the queued items are shed (on the calling thread).
  void stop_taking();
  // Waits until no item runs, for at most a while: false when one still does.
  bool wait_idle(std::chrono::milliseconds time);
  size_t queued() const;

 private:
  void loop();

  const size_t max_queue_;
  mutable std::mutex lock_;
  std::condition_variable idle_;
  std::condition_variable ready_;
  std::vector<std::thread> threads_;
  std::deque<WorkItem> queue_;
  int running_ = 0;
  bool stopping_ = false;
};
