/*
 * Checks how a symbol becomes a completion item, and how the data attached to that item is written
 * as JSON and read back. Most item tests fill a Symbol by hand, or take the shared one from
 * Method(), and pass it to CompletionItemForSymbol() with a label, an import flag and an offset.
 * The data tests then decode the bytes the item carries, so writer and reader are held to the same
 * format. Malformed records must be refused as a whole.
 */
#include "lsp/completion/completion_items.h"

#include <gtest/gtest.h>

#include <string>

#include "lsp/marshal.h"

namespace phpq::lsp::completion {
namespace {

using symbols::Symbol;
using symbols::SymbolKind;

Symbol Method() {
  Symbol s;
  s.kind = SymbolKind::kMethod;
  s.name = "getName";
  s.fqcn = "App\\User::getName";
  s.owner_fqcn = "App\\User";
  s.namespace_name = "App";
  s.return_type = "string";
  s.file = "/p/src/User.php";
  // These four numbers come back in the identity key as "3:5:40:90", which the data test writes
  // out in full.
  s.pos = base::Position{3, 5, 40, 90};
  return s;
}

TEST(CompletionItemForSymbol, MethodWithAndWithoutLabelDetails) {
  const Symbol s = Method();
  const CompletionItem with =
      CompletionItemForSymbol("file:///p/a.php", true, s, "getName", false, 0);
  EXPECT_EQ(with.kind, 2);
  EXPECT_EQ(with.label, "getName");
  EXPECT_EQ(with.insert_text, "getName");
  EXPECT_EQ(with.filter_text, "getName");
  ASSERT_TRUE(with.label_details);
  // With label details the owner goes into description and the return type, after its separator,
  // into detail. Without them the item's own detail takes the owner and the return type is not
  // shown there.
  EXPECT_EQ(with.label_details->description, "App\\User");
  EXPECT_EQ(with.label_details->detail, std::string(kReturnTypeSeparator) + "string");
  EXPECT_EQ(with.detail, "");
  EXPECT_TRUE(with.sort_text.empty());
  EXPECT_FALSE(with.text_edit);
  EXPECT_FALSE(with.command);

  const CompletionItem without =
      CompletionItemForSymbol("file:///p/a.php", false, s, "getName", false, 0);
  EXPECT_FALSE(without.label_details);
  EXPECT_EQ(without.detail, "App\\User");
}

TEST(CompletionItemForSymbol, KindMap) {
  // The numbers are the protocol's item kinds. Several symbol kinds share one: classes and traits
  // are both 7, both sorts of constant 21, and namespaces, imports and aliases all 14.
  const struct {
    SymbolKind kind;
    int64_t item_kind;
  } cases[] = {
      {SymbolKind::kClass, 7},  {SymbolKind::kTrait, 7},       {SymbolKind::kInterface, 8},
      {SymbolKind::kEnum, 13},  {SymbolKind::kEnumCase, 20},   {SymbolKind::kFunction, 3},
      {SymbolKind::kMethod, 2}, {SymbolKind::kProperty, 5},    {SymbolKind::kClassConst, 21},
      {SymbolKind::kConst, 21}, {SymbolKind::kVar, 6},         {SymbolKind::kNamespace, 14},
      {SymbolKind::kUse, 14},   {SymbolKind::kClassAlias, 14},
  };
  for (const auto& c : cases) EXPECT_EQ(CompletionKindOf(c.kind), c.item_kind) << int(c.kind);
}

TEST(SymbolFilterText, BareNameOrLabel) {
  Symbol prop;
  prop.kind = SymbolKind::kProperty;
  prop.name = "$count";
  // The "$" is dropped from a property's name. A label that equals the bare name apart from case
  // gives the name's own spelling, and an empty label gives the name too.
  EXPECT_EQ(SymbolFilterText(prop, "count"), "count");
  EXPECT_EQ(SymbolFilterText(prop, ""), "count");
  EXPECT_EQ(SymbolFilterText(prop, "COUNT"), "count");
  Symbol cls;
  cls.name = "User";
  // A label that differs from the name, such as a qualified name or an alias, is what the user
  // types against, so it is the filter text itself.
  EXPECT_EQ(SymbolFilterText(cls, "\\App\\User"), "\\App\\User");
  EXPECT_EQ(SymbolFilterText(cls, "Person"), "Person");
  Symbol unnamed;
  EXPECT_EQ(SymbolFilterText(unnamed, "x"), "x");
}

TEST(CompletionItemForSymbol, DeprecatedAndWhereText) {
  Symbol f;
  f.kind = SymbolKind::kFunction;
  f.name = "old";
  f.fqcn = "Lib\\old";
  f.namespace_name = "Lib";
  f.set_deprecated_in("-");
  const CompletionItem item = CompletionItemForSymbol("u", false, f, "old", false, 0);
  // Tag 1 is the protocol's mark for a deprecated item.
  EXPECT_EQ(item.tags, std::vector<int64_t>{1});
  EXPECT_EQ(item.detail, "Lib");

  Symbol g;
  g.kind = SymbolKind::kFunction;
  g.name = "helper";
  g.fqcn = "helper";
  g.file = "/p/lib/helpers.inc.php";
  // With neither owner nor namespace the file stands in, cut at the first dot and without its
  // directory: "helpers.inc.php" gives "helpers".
  EXPECT_EQ(SymbolLocationText(g), "helpers");
  EXPECT_TRUE(CompletionItemForSymbol("u", false, g, "helper", false, 0).tags.empty());
}

TEST(CompletionItemForSymbol, DataOmitsEmptyFields) {
  const Symbol s = Method();
  const std::string key = s.IdentityKey();
  // The key as JSON writes it: its backslash escaped.
  const std::string head =
      R"({"uri":"file:///a.php","fqcn":"App\\User::getName","candidateKey":")" +
      std::string("/p/src/User.php|App\\\\User::getName|method|3:5:40:90\"");
  const struct {
    bool needs_import;
    int64_t offset;
    std::string want;
  } cases[] = {
      {false, 0, head + "}"},
      {true, 0, head + R"(,"needsImport":true})"},
      {false, 17, head + R"(,"offset":17})"},
      {true, 3, head + R"(,"needsImport":true,"offset":3})"},
  };
  for (const auto& c : cases) {
    const CompletionItem item =
        CompletionItemForSymbol("file:///a.php", false, s, "getName", c.needs_import, c.offset);
    EXPECT_EQ(item.data.bytes, c.want);
    auto decoded = DecodeCompletionData(item.data.bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->fqcn, "App\\User::getName");
    EXPECT_EQ(decoded->candidate_key, key);
    EXPECT_EQ(decoded->needs_import, c.needs_import);
    EXPECT_EQ(decoded->offset, c.offset);
  }
  EXPECT_EQ(EncodeCompletionData("u", "F", "", false, 0).bytes, R"({"uri":"u","fqcn":"F"})");
}

// The name is what finds the symbol again later, so without it no data is written, even with an
// import flag and an offset set.
TEST(CompletionItemForSymbol, NoDataWithoutFqcn) {
  Symbol s;
  s.kind = SymbolKind::kVar;
  s.name = "$x";
  EXPECT_TRUE(CompletionItemForSymbol("u", false, s, "$x", true, 4).data.empty());
}

TEST(DecodeCompletionData, RefusesWhatIsNoRecord) {
  // uri and fqcn must both be present as non-empty strings. Valid JSON of another shape, such as a
  // list, a string or null, is refused like broken text.
  for (const char* bytes :
       {"", "null", "{}", R"({"uri":"u"})", R"({"fqcn":"F"})", R"({"uri":"","fqcn":"F"})", "[1]",
        "\"x\"", "{", R"({"uri":1,"fqcn":"F"})"}) {
    EXPECT_FALSE(DecodeCompletionData(bytes)) << bytes;
  }
  auto ok = DecodeCompletionData(R"({"uri":"u","fqcn":"F"})");
  ASSERT_TRUE(ok);
  // The fields that may be missing come back as an empty key, false and 0.
  EXPECT_EQ(*ok, (CompletionItemData{"u", "F", "", false, 0}));
}

}  // namespace
}  // namespace phpq::lsp::completion
