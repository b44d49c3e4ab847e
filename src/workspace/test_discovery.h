#pragma once

// The PHPUnit and Pest tests one PHP file declares, as the records the
// editor's test explorer takes. Discovery keeps no state and never fails:
// what it cannot read is left out.

#include <boost/json/object.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "symbols/pools.h"
#include "symbols/symbol_index.h"

namespace phpq::workspace {

// Lines count from 0; `character` is always 0, since ranges cover whole lines.
struct TestPosition {
  int line = 0;
  int character = 0;
};

struct TestRange {
  TestPosition start;
  TestPosition end;
};

struct TestItem {
  std::string id;
  std::string className;
  TestRange classRange;
  std::string methodName;
  TestRange methodRange;
  // The five below are written only when not empty.
  std::vector<std::string> dataSets;
  std::string dataProvider;
  std::string testKind;
  std::string testTitle;
  std::string describeTitle;
};

struct FileTests {
  std::string uri;
  std::vector<TestItem> tests;  // never empty
};

// The base every PHPUnit test case derives from.
inline constexpr std::string_view kPhpUnitTestCase = "PHPUnit\\Framework\\TestCase";
// Joins a describe title and a test title in a Pest id.
inline constexpr std::string_view kDescribeSeparator = " > ";

// The methods of the file's classes that derive from the test case (through
// the index's class chains), in the order of `file_symbols`; nothing when
// there are none. Data sets are read from `root`.
std::optional<FileTests> DiscoverPhpUnitTests(std::string_view uri,
                                              const symbols::SymbolIndex& index,
                                              const symbols::SymbolList& file_symbols,
                                              const ast::Node* root);

// The top-level `test`, `it` and `describe` calls below a Root, NamespaceStmt
// or StmtList; nothing when there are none.
std::optional<FileTests> DiscoverPestTests(std::string_view uri, const ast::Node* root);

// The name of each keyed or keyless entry in order: a string key as written
// without its quotes, a missing key "#N" with N the key PHP gives it. Used
// for the rows of a provider body and of a Pest `with` array.
class DataSetNamer {
 public:
  // The name for an entry with this key (null: no key); empty when the key
  // is neither a string literal nor absent.
  std::string Name(const ast::Node* key);

 private:
  long long next_ = 0;
};

boost::json::object ToJson(const TestRange& range);
boost::json::object ToJson(const TestItem& item);
boost::json::object ToJson(const FileTests& file);

}  // namespace phpq::workspace
