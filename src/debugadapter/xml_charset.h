#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace phpq::debugadapter {

// The encoding a WHATWG Encoding Standard label names ("latin1" gives
// "windows-1252"), or nullopt for an unknown label.
std::optional<std::string> EncodingForLabel(std::string_view label);

// The encoding declared in an XML prolog, empty when none is declared.
std::string DeclaredEncoding(std::string_view document);

// Converts bytes in `encoding` (a name EncodingForLabel gives) to UTF-8.
base::Result<std::string> ConvertToUtf8(std::string_view bytes, std::string_view encoding);

}  // namespace phpq::debugadapter
