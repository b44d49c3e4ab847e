// Data-set names and the JSON form of the discovery records.
#include <boost/json/array.hpp>
#include <cstdint>

#include "ast/nodes.h"
#include "base/text.h"
#include "workspace/test_discovery.h"

namespace phpq::workspace {
namespace {

// Names the data sets of a test and renders discovery results as JSON. DataSetNamer keeps a
// running count across the entries of one data set list, so it must see them in source order. The
// ToJson overloads nest from file to item to range to position, and an item's optional fields are
// left out when empty.
constexpr std::string_view kQuotes = "'\"";
constexpr std::string_view kNumberedPrefix = "#";

// The value of a non-negative integer literal as written (decimal, 0x, 0b,
// 0o or leading-zero octal, `_` separators); nullopt when it overflows or is
// not one.
std::optional<long long> IntegerValue(std::string_view text) {
  int base = 10;
  // A lone "0" stays decimal. "0x1F" loses its prefix and is read in base 16 as 1, then 1 * 16 +
  // 15 = 31; "017" keeps its zero and is read in base 8 as 15.
  if (text.size() > 1 && text[0] == '0') {
    char c = base::AsciiLower(text[1]);
    if (c == 'x' || c == 'b' || c == 'o') {
      base = c == 'x' ? 16 : c == 'b' ? 2 : 8;
      text.remove_prefix(2);
    } else {
      base = 8;
    }
  }
  if (text.empty()) return std::nullopt;
  unsigned long long value = 0;
  for (char c : text) {
    if (c == '_') continue;
    // 99 is above every base, so a byte that is no digit fails the same test as a digit too large
    // for the base, such as 8 in octal.
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : 99;
    if (digit >= base) return std::nullopt;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    if (value > static_cast<unsigned long long>(INT64_MAX)) return std::nullopt;
  }
  return static_cast<long long>(value);
}

boost::json::object PositionJson(const TestPosition& p) {
  boost::json::object o;
  o["line"] = p.line;
  o["character"] = p.character;
  return o;
}

}  // namespace

std::string DataSetNamer::Name(const ast::Node* key) {
  if (key == nullptr) return std::string(kNumberedPrefix) + std::to_string(next_++);
  if (const auto* s = ast::As<ast::ScalarString>(key)) {
    return std::string(base::TrimBytes(s->Value, kQuotes));
  }
  // An integer key is not named, but moves PHP's next free key past it.
  if (const auto* n = ast::As<ast::ScalarLnumber>(key)) {
    // With next_ at 1, key 7 moves it to 8 and the next keyless entry becomes "#8"; a later key 3
    // changes nothing. INT64_MAX is left out because adding 1 would overflow.
    if (auto value = IntegerValue(n->Value); value && *value < INT64_MAX && *value >= next_) {
      next_ = *value + 1;
    }
  }
  // Callers take an empty name as "list nothing for this entry".
  return {};
}

boost::json::object ToJson(const TestRange& range) {
  boost::json::object o;
  o["start"] = PositionJson(range.start);
  o["end"] = PositionJson(range.end);
  return o;
}

boost::json::object ToJson(const TestItem& item) {
  boost::json::object o;
  o["id"] = item.id;
  o["className"] = item.className;
  o["classRange"] = ToJson(item.classRange);
  o["methodName"] = item.methodName;
  o["methodRange"] = ToJson(item.methodRange);
  if (!item.dataSets.empty()) {
    boost::json::array sets;
    for (const std::string& name : item.dataSets) sets.emplace_back(name);
    o["dataSets"] = std::move(sets);
  }
  // A reader must accept these keys being absent: the Pest scan sets no dataProvider, and the
  // PHPUnit one sets none of the three below.
  if (!item.dataProvider.empty()) o["dataProvider"] = item.dataProvider;
  if (!item.testKind.empty()) o["testKind"] = item.testKind;
  if (!item.testTitle.empty()) o["testTitle"] = item.testTitle;
  if (!item.describeTitle.empty()) o["describeTitle"] = item.describeTitle;
  return o;
}

boost::json::object ToJson(const FileTests& file) {
  boost::json::object o;
  o["uri"] = file.uri;
  boost::json::array tests;
  for (const TestItem& item : file.tests) tests.emplace_back(ToJson(item));
  o["tests"] = std::move(tests);
  return o;
}

}  // namespace phpq::workspace
