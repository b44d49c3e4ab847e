// The stubs the build generated from its PHP: our parser reads every file
// without an error, and the declarations carry what Reflection told.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "parsecache/parse_text.h"
#include "stubs/stub_files.h"
#include "symbols/collect_file_symbols.h"

namespace phpq::stubs {
namespace {

namespace fs = std::filesystem;

const std::string kStubDir = PHPQ_GENERATED_STUB_DIR;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<symbols::SymbolPtr> SymbolsOf(const std::string& ext) {
  const std::string path = kStubDir + "/" + ext + "/" + ext + ".php";
  auto parsed = parsecache::ParseText(Read(path), {lexer::kPhp85});
  return symbols::CollectSharedFileSymbols(path, parsed->root);
}

const symbols::Symbol* Find(const std::vector<symbols::SymbolPtr>& list, std::string_view fqcn) {
  for (const auto& s : list) {
    if (s->fqcn == fqcn) return s.get();
  }
  return nullptr;
}

class GeneratedStubs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kStubDir + "/core/core.php")) GTEST_SKIP() << "no generated stubs";
  }
};

TEST_F(GeneratedStubs, EveryFileParsesWithoutErrors) {
  const std::vector<std::string> files = SelectStubFiles(kStubDir);
  EXPECT_GT(files.size(), 5u);
  for (const std::string& file : files) {
    auto parsed = parsecache::ParseText(Read(file), {lexer::kPhp85});
    EXPECT_TRUE(parsed->errors.empty()) << file << ": " << parsed->errors.front().Message;
  }
}

TEST_F(GeneratedStubs, DeclarationsCarryWhatReflectionTold) {
  const auto standard = SymbolsOf("standard");
  const auto core = SymbolsOf("core");
  const auto spl = SymbolsOf("spl");

  const symbols::Symbol* html = Find(standard, "htmlspecialchars");
  ASSERT_NE(html, nullptr);
  ASSERT_EQ(html->params.size(), 4u);
  // The text keeps "ENT_QUOTES | ..." as written; the collector renders no
  // operators into default texts.
  EXPECT_TRUE(html->params[1].has_default);
  EXPECT_EQ(html->params[2].default_value, "null");
  EXPECT_EQ(html->params[2].type, "?string");
  EXPECT_EQ(html->params[3].default_value, "true");
  EXPECT_EQ(html->return_type, "string");

  // An optional parameter without a default value: marked by its doc tag.
  const symbols::Symbol* get_class = Find(core, "get_class");
  ASSERT_NE(get_class, nullptr);
  ASSERT_EQ(get_class->params.size(), 1u);
  EXPECT_TRUE(get_class->params[0].optional);
  EXPECT_FALSE(get_class->params[0].has_default);

  const auto pcre = SymbolsOf("pcre");
  const symbols::Symbol* preg = Find(pcre, "preg_match");
  ASSERT_NE(preg, nullptr);
  ASSERT_GE(preg->params.size(), 3u);
  EXPECT_TRUE(preg->params[2].by_ref);

  const symbols::Symbol* offset_get = Find(spl, "ArrayIterator::offsetGet");
  ASSERT_NE(offset_get, nullptr);
  EXPECT_TRUE(offset_get->has_tentative_return_type);
  EXPECT_EQ(offset_get->return_type, "mixed");

  const symbols::Symbol* std_class = Find(core, "stdClass");
  ASSERT_NE(std_class, nullptr);
  EXPECT_TRUE(std_class->allow_dynamic_properties);

  const symbols::Symbol* iterator = Find(spl, "ArrayIterator");
  ASSERT_NE(iterator, nullptr);
  EXPECT_EQ(iterator->implements(), (std::vector<std::string>{"ArrayAccess", "Countable",
                                                              "SeekableIterator", "Serializable"}));

  const symbols::Symbol* argv = Find(core, "$argv");
  ASSERT_NE(argv, nullptr);
  EXPECT_EQ(argv->kind, symbols::SymbolKind::kVar);
  EXPECT_FALSE(argv->return_type.empty());
  EXPECT_NE(Find(core, "$_SERVER"), nullptr);

  for (std::string_view name : {"PHP_EOL", "TRUE", "STDIN", "E_ALL"}) {
    EXPECT_NE(Find(core, name), nullptr) << name;
  }
  for (std::string_view name : {"NAN", "INF"}) EXPECT_NE(Find(standard, name), nullptr) << name;
  EXPECT_EQ(Find(core, "PHP_EOL")->value, "\"\\n\"");

  // Each deprecation attribute reaches its declaration.
  const std::string text = Read(kStubDir + "/standard/standard.php");
  size_t attributes = 0;
  for (size_t at = text.find("#[\\Deprecated]"); at != std::string::npos;
       at = text.find("#[\\Deprecated]", at + 1)) {
    ++attributes;
  }
  size_t deprecated = 0;
  for (const auto& s : standard) deprecated += s->deprecated_in() == "-" ? 1 : 0;
  EXPECT_EQ(deprecated, attributes);
}

}  // namespace
}  // namespace phpq::stubs
