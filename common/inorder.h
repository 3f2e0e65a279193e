// Work on a stream of items on several threads, taken and handed on in their order:
//   RunInOrder(jobs, slots, next, work, done);
// next(slot) fills a free slot with the next item (false: no more), work(slot) runs on one of
// the threads, done(slot) gets the slots back in the order next filled them (false: stop; the
// items already taken are then dropped). next and done run in the calling thread, so only work
// needs to be safe to run side by side. The threads start only when a second slot is filled.
// With one job (or one slot) it is a plain loop: next, work, done for each item.
//
// For many short runs, where starting threads each time would cost more than the work, and
// where only the results need an order, not the handing on (results by item number):
//   common::WorkThreads threads;                       // kept from one run to the next
//   threads.ForEach(jobs, count, [&](int t, size_t i) { ... });
// runs the items 0..count-1 on `jobs` threads, the calling one among them (t = 0; the others
// 1..jobs-1, so each t can have its own scratch), each item once, and returns when all are done.
// fn must not throw. After a run the helpers wait 50 us awake for the next (a fit's next
// evaluation), then sleep.
//
// The batch modes' --jobs N: ParseJobs takes 1..1024; JobsOrCores makes 0 (no --jobs) one
// thread for each core.
#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace common {

inline constexpr const char* kJobsNeeds = "--jobs needs a number of threads 1..1024";

inline bool ParseJobs(const std::string& text, int& jobs) {
  char* end = nullptr;
  const long n = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || n < 1 || n > 1024) return false;
  jobs = static_cast<int>(n);
  return true;
}

inline int JobsOrCores(int jobs) {
  return jobs > 0 ? jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

class WorkThreads {
 public:
  WorkThreads() = default;
  WorkThreads(const WorkThreads&) = delete;
  WorkThreads& operator=(const WorkThreads&) = delete;
  ~WorkThreads() {
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  template <class Fn>
  void ForEach(int jobs, std::size_t count, Fn fn) {
    std::atomic<std::size_t> next{0};
    const auto items = [&](int t) {
      for (std::size_t i = next++; i < count; i = next++) fn(t, i);
    };
    const int helpers = static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(std::max(jobs, 1)))) - 1;
    if (helpers <= 0) {
      items(0);
      return;
    }
    const std::function<void(int)> job = items;
    {
      std::lock_guard<std::mutex> lock(m_);
      job_ = &job;
      ++run_;
      wanted_ = helpers;
      while (static_cast<int>(threads_.size()) < helpers) {
        const int index = static_cast<int>(threads_.size());
        threads_.emplace_back([this, index] { Serve(index); });
      }
    }
    wake_.notify_all();
    items(0);
    // A helper that has not woken by now finds the run closed and sleeps on; those at work
    // end with their item, which is not worth sleeping for.
    {
      std::lock_guard<std::mutex> lock(m_);
      job_ = nullptr;
    }
    while (active_.load() != 0) std::this_thread::yield();
  }

 private:
  static constexpr int kSpinUs = 50;
  static void Pause() {
#if defined(__x86_64__)
    __builtin_ia32_pause();
#endif
  }
  void Serve(int index) {
    std::unique_lock<std::mutex> lock(m_);
    std::uint64_t seen = 0;  // the last run this thread looked at
    for (;;) {
      // A next run soon after (the evaluations of one fit) is taken without a wake-up.
      lock.unlock();
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinUs);
      while (run_.load(std::memory_order_relaxed) == seen && std::chrono::steady_clock::now() < until) {
        for (int k = 0; k < 64; ++k) Pause();
      }
      lock.lock();
      wake_.wait(lock, [&] { return quit_ || (run_ != seen && index < wanted_); });
      if (quit_) return;
      seen = run_;
      if (job_ == nullptr) continue;  // over before this thread woke
      const std::function<void(int)>* job = job_;
      ++active_;
      lock.unlock();
      (*job)(index + 1);
      --active_;
      lock.lock();
    }
  }

  std::mutex m_;
  std::condition_variable wake_;
  std::vector<std::thread> threads_;
  const std::function<void(int)>* job_ = nullptr;  // the open run
  std::atomic<std::uint64_t> run_{0};  // changed under m_
  int wanted_ = 0;  // helpers 0..wanted_-1 take part in the run
  std::atomic<int> active_{0};
  bool quit_ = false;
};

template <class Slot, class Next, class Work, class Done>
void RunInOrder(int jobs, std::vector<Slot*> slots, Next next, Work work, Done done) {
  const std::size_t n = slots.size();
  if (jobs <= 1 || n <= 1) {
    while (n > 0 && next(*slots[0])) {
      work(*slots[0]);
      if (!done(*slots[0])) return;
    }
    return;
  }
  std::mutex m;
  std::condition_variable toWork, toDone;
  std::deque<std::size_t> queue;    // slots filled, not yet taken by a thread
  std::vector<char> finished(n, 0);  // work done on the slot
  bool quit = false;
  std::vector<std::thread> threads;  // started once there is more than one slot of work
  auto startThreads = [&] {
    for (int t = 0; t < jobs; ++t) {
      threads.emplace_back([&] {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
          toWork.wait(lock, [&] { return quit || !queue.empty(); });
          if (queue.empty()) return;
          const std::size_t i = queue.front();
          queue.pop_front();
          lock.unlock();
          work(*slots[i]);
          lock.lock();
          finished[i] = 1;
          toDone.notify_one();
        }
      });
    }
  };
  std::size_t filled = 0, handed = 0;  // items taken by next and given to done
  bool more = true;
  for (;;) {
    while (more && filled - handed < n) {
      const std::size_t i = filled % n;
      if (!next(*slots[i])) {
        more = false;
        break;
      }
      ++filled;
      {
        std::lock_guard<std::mutex> lock(m);
        queue.push_back(i);
      }
      if (filled == 2) startThreads();
      toWork.notify_one();
    }
    if (handed == filled) break;
    const std::size_t i = handed % n;
    {
      // Until the threads run, this thread works on the items itself; once they run, it only
      // reads and hands on, which is the part nobody else can do.
      std::unique_lock<std::mutex> lock(m);
      while (threads.empty() && finished[i] == 0 && !queue.empty()) {
        const std::size_t j = queue.back();
        queue.pop_back();
        lock.unlock();
        work(*slots[j]);
        lock.lock();
        finished[j] = 1;
      }
      toDone.wait(lock, [&] { return finished[i] != 0; });
      finished[i] = 0;
    }
    ++handed;
    if (!done(*slots[i])) break;
  }
  {
    std::lock_guard<std::mutex> lock(m);
    quit = true;
    queue.clear();
  }
  toWork.notify_all();
  for (std::thread& t : threads) t.join();
}

}  // namespace common
