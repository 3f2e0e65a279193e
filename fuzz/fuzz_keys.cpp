// Terminal bytes and key scripts from outside: the decoder and the script parser must take any
// input without faults, and the decoder must give the same keys however the bytes are split.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kit/keyscript.h"
#include "kit/termkeys.h"
#include "kit/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<kit::Key> whole = kit::decodeTerminalBytes(in);
  // The same bytes in chunks whose sizes come from the first byte.
  kit::TermDecoder d;
  std::vector<kit::Key> split;
  size_t step = size > 0 ? 1 + data[0] % 7 : 1;
  for (size_t pos = 0; pos < size; pos += step)
    for (kit::Key k : d.feed(in.substr(pos, step))) split.push_back(k);
  for (kit::Key k : d.expire()) split.push_back(k);
  if (split.size() != whole.size()) __builtin_trap();
  for (size_t i = 0; i < split.size(); ++i)
    if (!(split[i] == whole[i])) __builtin_trap();
  std::optional<kit::KeyScriptError> err;
  for (const kit::ScriptKey& k : kit::parseScript(in, &err)) (void)kit::keyName(k.key);
  (void)kit::encodeUtf8(kit::decodeUtf8(in));
  return 0;
}
