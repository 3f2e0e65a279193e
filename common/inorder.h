// Work on a stream of items on several threads, taken and handed on in their order:
//   RunInOrder(jobs, slots, next, work, done);
// next(slot) fills a free slot with the next item (false: no more), work(slot) runs on one of
// the threads, done(slot) gets the slots back in the order next filled them (false: stop; the
// items already taken are then dropped). next and done run in the calling thread, so only work
// needs to be safe to run side by side. The threads start only when a second slot is filled.
// With one job (or one slot) it is a plain loop: next, work, done for each item.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace common {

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
