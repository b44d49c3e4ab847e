/*
 * Builds PHP syntax trees in memory so that tests can feed them to code that normally gets parser
 * output. Small methods make leaves and expressions, and larger ones nest them into statements and
 * a root. Nodes come from the arena, while the texts and tokens they refer to are held by the
 * builder, so the builder has to outlive its trees. Source positions are left at their default
 * except on include expressions, which get distinct ones.
 */
#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/arena.h"
#include "ast/nodes.h"

namespace phpq::includes::testing {

// Builds syntax trees by hand, the way the parser shapes them: string
// literals keep their quotes, names are split into parts.
class TreeBuilder {
 public:
  using N = ast::Node*;

  // The text is passed with its quotes, as in 'a.php', because nothing here adds them.
  N Str(std::string_view raw) { return a_.NewScalarString({}, nullptr, nullptr, Keep(raw)); }
  N Int(std::string_view raw) { return a_.NewScalarLnumber({}, nullptr, Keep(raw)); }
  N Float(std::string_view raw) { return a_.NewScalarDnumber({}, nullptr, Keep(raw)); }
  N Magic(std::string_view raw) { return a_.NewScalarMagicConstant({}, nullptr, Keep(raw)); }
  N Var(std::string_view name) {
    return a_.NewExprVariable({}, nullptr, nullptr, a_.NewIdentifier({}, nullptr, Keep(name)),
                              nullptr);
  }
  N Paren(N e) { return a_.NewExprBrackets({}, nullptr, e, nullptr); }

  // Left-nested like the parser's a . b . c.
  N Concat(std::initializer_list<N> parts) {
    N out = nullptr;
    // Three parts a, b, c become (a . b) . c; a single part comes back as it is, and an empty list
    // gives null.
    for (N p : parts) out = out == nullptr ? p : a_.NewExprBinaryConcat({}, out, nullptr, p);
    return out;
  }

  // A name; a leading "\" makes it fully qualified.
  N Name(std::string_view text) {
    bool fq = text.starts_with('\\');
    // The leading backslash must go before splitting, or the first part would be empty: "\A\B"
    // gives the parts A and B.
    if (fq) text.remove_prefix(1);
    ast::NodeList parts;
    size_t start = 0;
    while (true) {
      size_t end = text.find('\\', start);
      std::string_view part = text.substr(start, end == std::string_view::npos ? end : end - start);
      parts = a_.AppendNode(parts, a_.NewNameNamePart({}, nullptr, Keep(part)));
      // The last part is added before the loop ends, so a name without a backslash still has one
      // part.
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    if (fq) return a_.NewNameFullyQualified({}, nullptr, parts, {});
    return a_.NewNameName({}, parts, {});
  }
  N Const(std::string_view name) { return a_.NewExprConstFetch({}, Name(name)); }

  // A bare {value} is a positional argument, as the name defaults to null.
  struct Arg {
    N value;
    const char* name = nullptr;  // a named argument
  };
  N Call(std::string_view callee, std::initializer_list<Arg> args) {
    ast::NodeList list;
    for (const Arg& arg : args) {
      ast::Token* name = nullptr;
      if (arg.name != nullptr) {
        // The node keeps a pointer to this token, so it lives in the builder and not on the stack.
        tokens_.emplace_back();
        tokens_.back().Value = Keep(arg.name);
        name = &tokens_.back();
      }
      list = a_.AppendNode(list, a_.NewArgument({}, name, nullptr, nullptr, nullptr, arg.value));
    }
    return a_.NewExprFunctionCall({}, Name(callee), nullptr, list, {}, nullptr);
  }

  N Binary(std::string_view op, N l, N r) {
    if (op == "+") return a_.NewExprBinaryPlus({}, l, nullptr, r);
    if (op == "-") return a_.NewExprBinaryMinus({}, l, nullptr, r);
    if (op == "*") return a_.NewExprBinaryMul({}, l, nullptr, r);
    if (op == "/") return a_.NewExprBinaryDiv({}, l, nullptr, r);
    if (op == "%") return a_.NewExprBinaryMod({}, l, nullptr, r);
    if (op == "&") return a_.NewExprBinaryBitwiseAnd({}, l, nullptr, r);
    if (op == "|") return a_.NewExprBinaryBitwiseOr({}, l, nullptr, r);
    if (op == "^") return a_.NewExprBinaryBitwiseXor({}, l, nullptr, r);
    if (op == "<<") return a_.NewExprBinaryShiftLeft({}, l, nullptr, r);
    if (op == ">>") return a_.NewExprBinaryShiftRight({}, l, nullptr, r);
    if (op == "**") return a_.NewExprBinaryPow({}, l, nullptr, r);
    if (op == "??") return a_.NewExprBinaryCoalesce({}, l, nullptr, r);
    // An operator outside this list gives null instead of a node; "." is built with Concat.
    return nullptr;
  }
  N Unary(std::string_view op, N e) {
    if (op == "-") return a_.NewExprUnaryMinus({}, nullptr, e);
    if (op == "+") return a_.NewExprUnaryPlus({}, nullptr, e);
    if (op == "~") return a_.NewExprBitwiseNot({}, nullptr, e);
    // Whatever is not "-", "+" or "~" becomes a boolean not.
    return a_.NewExprBooleanNot({}, nullptr, e);
  }

  // An include expression; without a position of its own it gets the next
  // free one on a line of its own.
  N Include(std::string_view kind, N path, ast::Position pos = {}) {
    // A default position counts as no position; use IncludeAt to place a node exactly there.
    if (pos == ast::Position{}) {
      ++line_;
      pos = {line_, line_, line_ * 100, line_ * 100 + 50};
    }
    return IncludeAt(kind, path, pos);
  }
  N IncludeAt(std::string_view kind, N path, ast::Position pos) {
    if (kind == "include") return a_.NewExprInclude(pos, nullptr, path);
    if (kind == "include_once") return a_.NewExprIncludeOnce(pos, nullptr, path);
    if (kind == "require") return a_.NewExprRequire(pos, nullptr, path);
    // Other kinds, not just "require_once", end up here.
    return a_.NewExprRequireOnce(pos, nullptr, path);
  }

  N Stmt(N expr) { return a_.NewStmtExpression({}, expr, nullptr); }
  N Define(std::string_view raw_name, N value) {
    // The name needs its quotes, as it goes through Str. The inner braces make two positional
    // arguments.
    return Stmt(Call("define", {{Str(raw_name)}, {value}}));
  }
  N ConstStmt(std::initializer_list<std::pair<std::string_view, N>> items) {
    ast::NodeList list;
    for (const auto& [name, value] : items) {
      list = a_.AppendNode(
          list, a_.NewStmtConstant({}, nullptr, a_.NewIdentifier({}, nullptr, Keep(name)), nullptr,
                                   value));
    }
    return a_.NewStmtConstList({}, nullptr, list, {}, nullptr);
  }
  // An empty name is the global namespace block.
  N Namespace(std::string_view name, bool braced, std::initializer_list<N> stmts) {
    // A braced namespace is marked by a non-null brace token. All of them point to the same
    // member, whose content stays at its default.
    return a_.NewStmtNamespace({}, nullptr, name.empty() ? nullptr : Name(name),
                               braced ? &brace_ : nullptr, List(stmts), nullptr, nullptr);
  }
  // Makes a function without parameters or return type; just the name and the body are filled in.
  N Function(std::string_view name, std::initializer_list<N> stmts) {
    return a_.NewStmtFunction({}, {}, nullptr, nullptr, a_.NewIdentifier({}, nullptr, Keep(name)),
                              nullptr, {}, {}, nullptr, nullptr, nullptr, nullptr, List(stmts),
                              nullptr);
  }
  // Makes an if with a block body and no elseif or else branches.
  N If(N cond, std::initializer_list<N> stmts) {
    N block = a_.NewStmtStmtList({}, nullptr, List(stmts), nullptr);
    return a_.NewStmtIf({}, nullptr, nullptr, cond, nullptr, nullptr, block, {}, nullptr, nullptr,
                        nullptr);
  }
  N Assign(N var, N value) { return a_.NewExprAssign({}, var, nullptr, value); }
  N Root(std::initializer_list<N> stmts) { return a_.NewRoot({}, List(stmts), nullptr); }
  // For statement lists put together at run time, which an initializer list can't hold.
  N Root(const std::vector<N>& stmts) {
    ast::NodeList list;
    for (N s : stmts) list = a_.AppendNode(list, s);
    return a_.NewRoot({}, list, nullptr);
  }

  ast::NodeArena& arena() { return a_; }

 private:
  ast::NodeList List(std::initializer_list<N> nodes) {
    ast::NodeList list;
    for (N n : nodes) list = a_.AppendNode(list, n);
    return list;
  }
  // Copies the text, so callers may pass temporaries, and returns a view of the copy.
  std::string_view Keep(std::string_view s) { return texts_.emplace_back(s); }

  ast::NodeArena a_;
  // A deque doesn't move its elements when it grows at the end. In a vector, short strings kept
  // inside the string object would move and leave the nodes' views dangling.
  std::deque<std::string> texts_;
  // A deque for the same reason: argument nodes hold pointers to these tokens.
  std::deque<ast::Token> tokens_;
  ast::Token brace_;
  // Last line given out by Include; it is raised before use, so numbering starts at 1.
  int line_ = 0;
};

}  // namespace phpq::includes::testing
