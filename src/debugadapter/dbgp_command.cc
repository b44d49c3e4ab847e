/*
 * Joins a command's name, id, sorted options and optional base64 data into one line that a NUL
 * ends, which is why an option value holding a NUL fails the whole call.
 */
#include "debugadapter/dbgp_command.h"

#include <algorithm>

namespace phpq::debugadapter {

namespace {

bool NeedsQuotes(std::string_view value) {
  if (value.empty() || value.front() == '-') return true;
  return std::any_of(value.begin(), value.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\\';
  });
}

}  // namespace

base::Result<std::string> BuildCommand(int64_t id, std::string_view name,
                                       const DbgpOptions& options, std::string_view base64_data) {
  std::string line(name);
  line += " -i ";
  line += std::to_string(id);
  for (const auto& [letter, value] : options) {
    if (value.find('\0') != std::string::npos) {
      return base::Fail(
          "dbgp command " + std::string(name) + ": option -" + letter + " holds a NUL byte",
          base::ErrorKind::kInvalidInput);
    }
    line += " -";
    line += letter;
    line += ' ';
    if (!NeedsQuotes(value)) {
      line += value;
      continue;
    }
    line += '"';
    for (char c : value) {
      // Only the quote and the backslash are escaped: the value a "b is sent as "a \"b".
      if (c == '"' || c == '\\') line += '\\';
      line += c;
    }
    line += '"';
  }
  if (!base64_data.empty()) {
    line += " -- ";
    line += base64_data;
  }
  // The NUL counts in the string's size, so writing the whole string sends it too.
  line += '\0';
  return line;
}

}  // namespace phpq::debugadapter
