#pragma once

// What the template-* commands share: reading a file, JSON texts that stay
// valid UTF-8, comma lists of names, one JSON object a line.

#include <boost/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace phpq::tools::template_dump {

bool ReadFile(const std::string& path, std::string* out);
// Bytes that start no valid UTF-8 sequence print as U+FFFD.
boost::json::string Utf8(std::string_view text);
// "a,b,,c" gives a, b, c.
std::vector<std::string> SplitList(std::string_view list);
void Print(const boost::json::object& o);

}  // namespace phpq::tools::template_dump
