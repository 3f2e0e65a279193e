// Conversions behind the dialogues of eingabe: answers as typed, numbers or nothing.
// Pure functions, so every rule of the readers can be tested without a screen.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// Leading blanks, an optional sign, decimal digits, nothing after them; empty when the text is
// malformed or the number lies outside -32768..32767.
std::optional<int16_t> ParseInt16(std::string_view text);

// The same syntax for a 32-bit integer.
std::optional<int32_t> ParseInt32(std::string_view text);

// Leading blanks, an optional sign, digits, optionally a point with digits and an exponent
// (E or e, optional sign, digits), nothing after them; empty when malformed or not finite as float.
std::optional<float> ParseReal(std::string_view text);

// A real answer of the console reader made convertible: the first comma becomes a point, a
// leading "." gets a "0" before it, a leading "-." becomes "-0.".
std::string NormaliseReal(std::string text);

// The range reader's rule: the first comma becomes a point, with "0" before it when the comma
// was the first character.
std::string NormaliseRangeReal(std::string text);

// Answer to a yes/no question: empty is the default, "N"/"n" no, "J"/"j"/"Y"/"y" yes,
// anything else (also "ja") no answer.
std::optional<bool> YesNoAnswer(std::string_view answer, bool defaultYes);

// Cuts UTF-8 text to at most n characters (never inside a character).
std::string Cut(std::string_view text, size_t n);
// Number of characters of UTF-8 text.
size_t CharCount(std::string_view text);

}  // namespace common
