// Number texts shared by screens and file formats, and the file-existence test.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

// Decimal text of n without padding: "-5", "0", "123".
std::string IntToText(int16_t n);

// A value with its uncertainty, "  1.23(6)"; with error 0 about four significant digits
// ("  2.000", "  1.500E15"); a negative error writes no error digits but sets the
// resolution by its size. Value 0 with error 0 gives "   0 ". At most 80 characters.
std::string FormatValueError(long double value, long double error);

// Fixed-point real as "x:width:decimals": rounded half away from zero, right-aligned in
// at least width characters (a longer text is written whole).
std::string FormatReal(long double x, int width, int decimals);
void AppendReal(std::string& out, long double x, int width, int decimals);
// Integer right-aligned in at least width characters.
void AppendInt(std::string& out, long long n, int width);

// True when name can be opened for reading as a regular file.
bool FileExists(std::string_view name);

}  // namespace common
