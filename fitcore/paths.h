// Which of the engine's equivalent paths ran, counted per thread, so that a test comparing a
// fast path with its reference can check that the fast path was taken:
//   fitcore::pathCounts() = {};  ...run...  EXPECT_GT(fitcore::pathCounts().splitColumns, 0u);
#pragma once
#include <cstdint>

namespace fitcore {

struct PathCounts {
  // DerivativeColumns::Evaluate: fills with split columns, and with extended ones (flags up on
  // entry, or a retry after a split fill raised one).
  uint64_t splitColumns = 0;
  uint64_t extendedColumns = 0;
  // GaussJordan: eliminations by cells and by what they keep; splitRetries counts the split
  // eliminations that raised overflow or underflow and ran again in extended cells (counted
  // under both).
  uint64_t splitInverse = 0;
  uint64_t splitSolution = 0;
  uint64_t extendedInverse = 0;
  uint64_t extendedSolution = 0;
  uint64_t splitRetries = 0;
};

PathCounts& pathCounts();  // this thread's counts; assign {} to reset

}  // namespace fitcore
