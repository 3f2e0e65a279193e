#include "common/inorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

namespace common {
namespace {

// Runs one after another on the same threads, with other numbers of jobs and items: every item
// once, on a thread number below jobs, whether or not a helper woke in time for its run.
TEST(WorkThreads, EveryItemOnceOnItsOwnThreadNumbers) {
  WorkThreads threads;
  for (int run = 0; run < 200; ++run) {
    const int jobs = 1 + run % 6;
    const size_t count = static_cast<size_t>((run * 7) % 23);
    std::vector<std::atomic<int>> done(count);
    std::atomic<bool> badThread{false};
    threads.ForEach(jobs, count, [&](int t, size_t i) {
      if (t < 0 || t >= jobs) badThread = true;
      ++done[i];
    });
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(done[i].load(), 1) << "run " << run << " item " << i;
    EXPECT_FALSE(badThread) << "run " << run;
  }
}

// The items run side by side: the calling thread's item waits for the other, which only a
// helper can take.
TEST(WorkThreads, HelpersWorkBesideTheCaller) {
  WorkThreads threads;
  for (int run = 0; run < 3; ++run) {
    std::atomic<bool> second{false}, waited{true};
    threads.ForEach(2, 2, [&](int, size_t i) {
      if (i == 1) {
        second = true;
        return;
      }
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!second && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      waited = second.load();
    });
    EXPECT_TRUE(waited);
  }
}

}  // namespace
}  // namespace common
