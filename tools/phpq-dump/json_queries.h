#pragma once

// For the commands that answer one JSON query per line of stdin.

#include <boost/json.hpp>
#include <functional>
#include <string>
#include <string_view>

namespace phpq::tools {

// A query that cannot be answered; its text becomes the answer's "error".
struct QueryError {
  std::string text;
};

// The string member `key` of a query: "" when absent or null, a QueryError
// when not a string.
std::string Str(const boost::json::object& q, std::string_view key);

// Writes one line of JSON to stdout for each line of stdin: answer(query), or
// {"error": …} when the line is not a JSON object or answering throws.
void AnswerQueries(const std::function<boost::json::object(const boost::json::object&)>& answer);

}  // namespace phpq::tools
