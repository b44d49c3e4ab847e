#pragma once

#include <string_view>
#include <vector>

#include "types/type.h"

namespace phpq::types {

// Reads the text of a PHP type declaration or PHPDoc type (`?int`,
// `int|string`, `Foo&Bar`, `array<string, int>`, `list<T>`,
// `callable(int): string`, `array{a: int, b?: string, ...}`, quoted
// literals). Never fails and never absent: unrecognised text becomes a
// ClassType of that text, empty text the unknown value. Results are cached
// process-wide by trimmed text; safe from any thread.
Type ParseTypeText(std::string_view text);

// The pieces of text between separators that stand outside quotes and all
// brackets, each trimmed; empty when the separator does not occur there.
std::vector<std::string_view> SplitTopLevel(std::string_view text, char separator);
// First position of c outside all brackets (quotes not recognised), or -1.
int64_t IndexTopLevel(std::string_view text, char c);
// Position of the ")" closing the "(" at start (quotes skipped), or -1.
int64_t MatchParen(std::string_view text, size_t start);
// A single- or double-quoted text whose quote occurs inside only escaped.
bool IsQuotedLiteral(std::string_view text);

}  // namespace phpq::types
