#pragma once

// Values of constant expressions and the source text of default values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ast/node.h"
#include "symbols/decl_scope.h"

namespace phpq::symbols {

// The value text of a constant expression; empty when it has none.
std::string EvalConstExpr(const ast::Node* expr, std::string_view file,
                          const StringMap* known_constants, const DeclScope* scope);

struct DefaultText {
  std::string text;
  bool rendered = false;
};
// The expression written back as PHP source, without evaluating it.
DefaultText DefaultValueText(const ast::Node* expr);
// The text of a literal or constant fetch; empty for anything else.
std::string LiteralText(const ast::Node* expr);
// The value of a quoted string literal's text.
std::string StringLiteralValue(std::string_view literal);
std::optional<int64_t> ParseIntText(std::string_view text);
std::string EnumCasePropertyValue(const ast::Node* property_fetch, const DeclScope* scope);
// The first enum case of the file's Symbols with this owner and name.
const Symbol* FindEnumCase(const FileSymbols* symbols, std::string_view class_name,
                           std::string_view case_name);

}  // namespace phpq::symbols
