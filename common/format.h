// Number texts shared by screens and file formats, the file-existence test, the reader of small
// whole files and the splitter of comma lists.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// x for a column of at least width characters: FormatReal, unless that would be more than twice
// as wide; then the exponent form "1.2E24" with as many digits as fit the width (two at least).
std::string ColumnReal(long double x, int width, int decimals);
// Appends ColumnReal(x, width, decimals), after a blank when the text would otherwise touch
// the text before it: "Summe" and 110709 give "Summe 110709", never "Summe110709".
void AppendColumn(std::string& out, long double x, int width, int decimals);
// Integer right-aligned in at least width characters.
void AppendInt(std::string& out, long long n, int width);

// True when name can be opened for reading as a regular file.
bool FileExists(std::string_view name);

// The name with its extension (what follows the last "." of the last path part) replaced by
// ext, or ext added: ("run.dec", "dmp") -> "run.dmp", ("a.b/run", "dmp") -> "a.b/run.dmp".
std::string WithExtension(const std::string& name, const std::string& ext);

// True when both names lead to one file (also through another name or a link), or to the same
// place for a file that does not exist yet: an output written over an input would destroy it.
bool SameFile(const std::string& a, const std::string& b);

// Reads the whole of a regular file (also through a link). A FIFO, device or folder is refused
// without waiting on it; why then gets "not a regular file", for other failures the system's
// reason ("not found" only for a file that does not exist). A file of more than maxBytes is
// refused without being read (failed, "more than N bytes").
enum class ReadStatus { ok, missing, notRegular, failed };
inline constexpr std::size_t kNoSizeLimit = static_cast<std::size_t>(-1);
ReadStatus ReadRegularFile(std::string_view name, std::string& text, std::string* why = nullptr,
                           std::size_t maxBytes = kNoSizeLimit);
// What ReadRegularFile would find, without reading.
ReadStatus ProbeRegularFile(std::string_view name, std::string* why = nullptr);

// The items of a comma list as written, empty ones included: "a,,b," gives a, "", b, ""; "" gives none.
std::vector<std::string> SplitList(const std::string& s);

// text without the blanks at both ends; TrimLeft: at its start only.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);

// The whole of text as a finite real in the C library's syntax (leading blanks, ".5", "1e3",
// hexadecimal), with '.' as the decimal point whatever the user's locale; nothing for an empty
// text, a text with anything after the number, infinities and NaN. The float form also refuses
// magnitudes beyond 3.4E38. v is set only on success. (The dialogues' stricter syntax is
// ParseReal in eingabe_text.h.)
std::optional<long double> ToReal(std::string_view text);
bool ToReal(std::string_view text, long double& v);
bool ToReal(std::string_view text, float& v);
// The typed text of a screen field as a real: blanks around it allowed and, with decimalComma,
// every ',' read as '.'; 0 for anything that is not a number.
long double FieldReal(std::string_view text, bool decimalComma);

}  // namespace common
