/*
 * Runs a query loop over stdin: a line is parsed, its object is handed to the caller's function,
 * and the reply is written as one JSON line. A QueryError or std::exception thrown on the way
 * becomes an error reply, so the loop goes on to the next line.
 */
#include "json_queries.h"

#include <cstdio>
#include <exception>
#include <iostream>

namespace phpq::tools {

namespace json = boost::json;

std::string Str(const json::object& q, std::string_view key) {
  const json::value* v = q.if_contains(key);
  if (v == nullptr || v->is_null()) return {};
  if (!v->is_string()) throw QueryError{"\"" + std::string(key) + "\" must be a string"};
  return std::string(v->as_string());
}

void AnswerQueries(const std::function<json::object(const json::object&)>& answer) {
  std::string line;
  while (std::getline(std::cin, line)) {
    json::object reply;
    try {
      boost::system::error_code ec;
      json::value q = json::parse(line, ec);
      if (ec) throw QueryError{"bad JSON: " + ec.message()};
      if (!q.is_object()) throw QueryError{"a query must be a JSON object"};
      reply = answer(q.as_object());
    } catch (const QueryError& e) {
      // QueryError does not derive from std::exception, so it needs its own handler.
      reply = json::object{{"error", e.text}};
    } catch (const std::exception& e) {
      reply = json::object{{"error", e.what()}};
    }
    std::string out = json::serialize(reply);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
}

}  // namespace phpq::tools
