#pragma once

// Fixed tables of the language-server features (construct texts, completion
// shapes, lens labels, doc HTML to Markdown), built once and read from any
// thread without a lock.

#include <re2/re2.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "types/type.h"

namespace phpq::lsp::assist {

// The label of a reference count: "1 override", "3 overrides", "0 overrides";
// an unknown kind gives an empty singular and plural word.
struct RelationCountLabel {
  std::string_view singular;
  std::string_view plural;
};
RelationCountLabel RelationCountLabelOf(std::string_view kind);
std::string CountLabel(std::string_view kind, int64_t count);

// The functions that define function-style tests: "test", "it", "describe".
std::span<const std::string_view> TestFunctionNames();
bool IsTestFunctionName(std::string_view name);

struct LanguageConstructDoc {
  std::string_view signature;
  std::string_view return_type;
  std::string_view description;
};
// After one leading backslash and lower-casing; null when the name is no
// construct.
const LanguageConstructDoc* FindLanguageConstructDoc(std::string_view name);
// The constructs FindLanguageConstructDoc knows, in ascending byte order.
std::span<const std::string_view> LanguageConstructNames();

// The shape completion offers for a superglobal without its "$" ("_SERVER");
// null for any other name.
const types::Type* SuperglobalShape(std::string_view name);

// "mixed", "array", "iterable", "callable".
bool IsGeneralTypeName(std::string_view name);

// The native type a PHPDoc refinement narrows ("non-empty-string" →
// "string"), looked up up to the first "<"; empty when none.
std::string_view DocTypeBaseType(std::string_view doc_type);

// Doc-comment HTML to Markdown, in one left-to-right pass.
std::string ReplaceDocHtml(std::string_view text);

// {@see REF} (group 1: the reference) and {@inheritdoc} in any case, braces
// optional.
const RE2& SeeTagPattern();
const RE2& InheritDocPattern();

}  // namespace phpq::lsp::assist
