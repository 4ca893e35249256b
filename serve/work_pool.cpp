#include "serve/work_pool.h"

WorkPool::WorkPool(int workers, size_t max_queue) : max_queue_(max_queue) {
  for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { loop(); });
}

WorkPool::~WorkPool() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    ready_.notify_all();
  }
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}

bool WorkPool::submit(WorkItem item) {
  std::lock_guard<std::mutex> hold(lock_);
  if (stopping_ || queue_.size() >= max_queue_) return false;
  queue_.push_back(std::move(item));
  ready_.notify_one();
  return true;
}

void WorkPool::loop() {
  while (true) {
    WorkItem item;
    {
      std::unique_lock<std::mutex> hold(lock_);
      ready_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      item = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
    }
    item.run();
    std::lock_guard<std::mutex> hold(lock_);
    --running_;
    idle_.notify_all();
  }
}

void WorkPool::stop_taking() {
  std::deque<WorkItem> left;
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    left.swap(queue_);
    ready_.notify_all();
  }
  for (WorkItem& item : left)
    if (item.shed) item.shed();
}

bool WorkPool::wait_idle(std::chrono::milliseconds time) {
  std::unique_lock<std::mutex> hold(lock_);
  return idle_.wait_for(hold, time, [this] { return running_ == 0; });
}

size_t WorkPool::queued() const {
  std::lock_guard<std::mutex> hold(lock_);
  return queue_.size();
}
