#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/name_text.h"
#include "ast/node.h"
#include "includes/include_info.h"

namespace phpq::includes {

// What a path expression may refer to while it is folded.
struct EvalScope {
  std::string_view file;               // the analysed file (__FILE__)
  std::string_view dir;                // its directory (__DIR__)
  const ConstantMap* known = nullptr;  // by lower-cased name
  std::string_view ns;                 // current namespace, empty at file level
};

// Folds an expression into a string the way the include resolver needs it:
// literals, magic file constants, known constants, concatenation, dirname(),
// realpath() and integer arithmetic. Anything else fails, and so does a
// concatenation longer than 4096 bytes, the longest path Linux accepts.
std::optional<std::string> EvaluatePath(const ast::Node* expr, const EvalScope& scope);

// The callee of a call, lower-cased with one leading backslash dropped, when
// it is written as a name.
std::optional<std::string> LowerCalleeName(const ast::Node* call);

// The value expressions of a call's arguments; fails when one is not a plain
// or named argument (spread, placeholder).
std::optional<std::vector<const ast::Node*>> ArgumentValues(const ast::Node* call);

// types::LowerText of a name, without its text builder when the name is
// plain ASCII.
std::string LowerConstantName(std::string_view name);

// A string literal's text without its surrounding quotes.
std::string_view TrimQuotes(std::string_view raw);

}  // namespace phpq::includes
