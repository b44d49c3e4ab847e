#pragma once

// What the template-* commands share: reading a file, JSON texts that stay
// valid UTF-8, comma lists of names, one JSON object a line, and the lines of
// rules and of index entries.

#include <boost/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "templates/rules.h"
#include "templates/template_index.h"

namespace phpq::tools::template_dump {

bool ReadFile(const std::string& path, std::string* out);
// Bytes that start no valid UTF-8 sequence print as U+FFFD.
boost::json::string Utf8(std::string_view text);
// "a,b,,c" gives a, b, c.
std::vector<std::string> SplitList(std::string_view list);
void Print(const boost::json::object& o);

// One rule as the catalogue prints it; `kind` is "filter" or "function".
void PrintRule(std::string_view kind, const templates::FunctionRule& rule);
void PrintBlock(const templates::BlockRule& rule);

boost::json::object EntryJson(const templates::TemplateIndexEntry& e);
boost::json::array Texts(const std::vector<std::string>& texts);
// The entries and links, sorted by template, table and start.
std::vector<boost::json::object> IndexTableLines(const templates::TemplateIndex& index);
void PrintIndexTables(const templates::TemplateIndex& index);

}  // namespace phpq::tools::template_dump
