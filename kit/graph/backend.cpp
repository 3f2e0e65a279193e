/*
 * Supplies the default key source, shared by all backends, and counts successful headless starts.
 */
#include "kit/graph/backend.h"

namespace kit {

KeySource& GraphBackend::keys() {
  static NoKeys none;
  return none;
}

bool HeadlessBackend::open(const Canvas&, std::string& reason) {
  if (!failWith_.empty()) {
    reason = failWith_;
    return false;
  }
  ++opens;
  return true;
}

}  // namespace kit
