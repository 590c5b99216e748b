// Command-line options written /Name:value, with C_NAME environment fallbacks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The value given to a number option that is missing or not a number.
constexpr int32_t kNoNumber = 2147483647;

// The program's arguments joined by single blanks, as a DOS command tail;
// an argument holding a blank after its colon is put back in double quotes.
std::string CommandTail();

// The value of option `name` (matched without regard to case), else the
// environment variable "C_" + NAME, else the empty text.
std::string GetOption(const std::string& name);

// `GetOption(name)` as a longint, or kNoNumber.
int32_t GetNumOption(const std::string& name);

// The number rule shared with the drop files: optional blanks, sign, decimal
// digits or "$" and hexadecimal digits; kNoNumber for anything else.
int32_t ParseLongint(const std::string& text);

// The same rule for a count where more than a longint holds means as much
// as a longint can: a number beyond the range gives its nearer end
// (2147483647 itself included, which ParseLongint cannot tell from
// kNoNumber). Nothing when the text is not a number.
std::optional<int32_t> ParseSaturatedLongint(const std::string& text);
