/*
 * Gives callers a mutable reference to per-thread counters, zero at first use.
 */
#include "fitcore/paths.h"

namespace fitcore {

PathCounts& pathCounts() {
  static thread_local PathCounts counts;
  return counts;
}

}  // namespace fitcore
