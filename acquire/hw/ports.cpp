/*
 * Passes port and memory accesses to the wrapped backend, then logs them in order for Text() to
 * format through FormatAccess.
 */
#include "acquire/hw/ports.h"

#include <cstdio>

namespace acquire {

std::string FormatAccess(const PortAccess& a) {
  // The longest text, such as "wrm FFFF 00", needs 12 bytes with its terminator.
  char buf[32];
  switch (a.kind) {
    case PortAccess::kIn: std::snprintf(buf, sizeof buf, "in %X %02X", a.address, a.value); break;
    case PortAccess::kOut: std::snprintf(buf, sizeof buf, "out %X %02X", a.address, a.value); break;
    case PortAccess::kMemRead: std::snprintf(buf, sizeof buf, "rdm %04X %02X", a.address, a.value); break;
    case PortAccess::kMemWrite: std::snprintf(buf, sizeof buf, "wrm %04X %02X", a.address, a.value); break;
  }
  return buf;
}

uint8_t PortTrace::In(uint16_t port) {
  // The backend must answer first, since its value goes into the log.
  const uint8_t v = inner_.In(port);
  log.push_back({PortAccess::kIn, port, v});
  return v;
}

void PortTrace::Out(uint16_t port, uint8_t value) {
  inner_.Out(port, value);
  log.push_back({PortAccess::kOut, port, value});
}

uint8_t PortTrace::ReadMem(uint16_t offset) {
  const uint8_t v = inner_.ReadMem(offset);
  // The flag drops only the log entry; the backend has already been read.
  if (memory_) log.push_back({PortAccess::kMemRead, offset, v});
  return v;
}

void PortTrace::WriteMem(uint16_t offset, uint8_t value) {
  inner_.WriteMem(offset, value);
  if (memory_) log.push_back({PortAccess::kMemWrite, offset, value});
}

std::string PortTrace::Text() const {
  std::string s;
  // The last line ends in a newline too; an empty log gives "".
  for (const auto& a : log) s += FormatAccess(a) + "\n";
  return s;
}

}  // namespace acquire
