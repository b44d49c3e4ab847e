#pragma once

#include <cstdint>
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

// Path expressions taken out of their tree, so that they can be folded
// after the tree is gone: what the folding reads of each, in flat lists.
// Literal parts are decoded once here; an expression that can never fold
// (an unsupported node anywhere in it, too deep a nesting) is not kept.
class PathExprs {
 public:
  // The handle of an expression in this list.
  using Handle = uint32_t;
  // The handle of every expression that never folds; it takes no space.
  static constexpr Handle kNever = UINT32_MAX;

  Handle Add(const ast::Node* expr);
  // Folds the expression of `handle` (see EvaluatePath).
  std::optional<std::string> Evaluate(Handle handle, const EvalScope& scope) const;
  bool Empty() const { return parts_.empty(); }

  bool operator==(const PathExprs&) const = default;

 private:
  enum class Op : uint8_t {
    kText,      // a literal's value
    kFile,      // __FILE__
    kDir,       // __DIR__
    kConcat,    // its operands joined
    kConst,     // a constant by name
    kDirname,   // dirname(operand, levels)
    kRealpath,  // realpath(operand)
    kNegate,    // -operand
    kBitNot,    // ~operand
    kPlus,      // +operand
    kInt,       // integer operator over two operands
  };
  struct Part {
    Op op = Op::kText;
    uint8_t int_op = 0;               // kInt: a symbols::IntOp
    bool unqualified = false;         // kConst: no namespace part, not fully qualified
    bool separator_fallback = false;  // kConst: DIRECTORY_SEPARATOR folds to "/" when unknown
    uint32_t first = 0;               // operands_[first, first + count)
    uint32_t count = 0;
    int64_t levels = 0;  // kDirname
    std::string text;    // kText: the value; kConst: the name as written
    // kConst: the keys of the name and of its last segment.
    std::string key, short_key;

    bool operator==(const Part&) const = default;
  };
  class Compiler;
  class Folder;

  std::vector<Part> parts_;
  std::vector<uint32_t> operands_;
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
