// Repeated array keys, switch cases and match arms, unusual case
// separators, fall-through, foreach variables that overwrite each other,
// and break or continue with nothing to leave.
#include <charconv>
#include <optional>
#include <string>

#include "ast/nodes.h"
#include "inspect/flow_rules.h"
#include "inspect/flow_texts.h"
#include "inspect/names.h"
#include "inspect/termination_rules.h"
#include "inspect/walker.h"

namespace phpq::inspect {
namespace {

// Checks one array literal, switch, match, foreach or break/continue node per call and reports
// what it finds at the closest known position. The duplicate checks turn each constant key or
// condition into a text and insert it into a set; a failed insert means a repeat, and expressions
// without such a text are skipped. Array keys are also folded the way PHP folds them, while switch
// and match conditions are compared unfolded. Sets hold views, so texts built on the way go
// through names->Keep first. CheckBreakContinue relies on the walker's depth counters and stack,
// which must describe the statement's surroundings when it runs.
constexpr int kSeverityErrorLevel = 1;
constexpr int kSeverityWarningLevel = 2;
constexpr int kSeverityInformationLevel = 3;
constexpr lexer::ID kSemicolonToken = ';';

bool IsZero(const Position& p) {
  return p.StartLine == 0 && p.EndLine == 0 && p.StartPos == 0 && p.EndPos == 0;
}

// Null both for a missing token and for one whose position is all zero, so callers need a single
// test. The result points into the token.
const Position* TokenPosition(const lexer::Token* t) {
  return t != nullptr && !IsZero(t->Pos) ? &t->Pos : nullptr;
}

// From the clause's keyword to its separator (or the keyword's end).
std::optional<Position> ClauseHeadRange(const ast::Node* clause) {
  // A node that is neither case nor default leaves both tokens null and gets its whole position
  // below.
  const lexer::Token* keyword = nullptr;
  const lexer::Token* separator = nullptr;
  if (const auto* c = ast::As<ast::StmtCase>(clause)) {
    keyword = c->CaseToken;
    separator = c->CaseSeparatorToken;
  } else if (const auto* d = ast::As<ast::StmtDefault>(clause)) {
    keyword = d->DefaultToken;
    separator = d->CaseSeparatorToken;
  }
  if (const Position* k = TokenPosition(keyword)) {
    // A copy, so that moving the end to the separator leaves the token's own position alone.
    Position head = *k;
    if (const Position* s = TokenPosition(separator)) {
      head.EndLine = s->EndLine;
      head.EndPos = s->EndPos;
    }
    return head;
  }
  if (const Position* p = PositionOf(clause)) return *p;
  return std::nullopt;
}

// The pointer leads into the optional and is valid only as long as that lives. A temporary passed
// inside a Report call lasts until the call returns.
const Position* OrNull(const std::optional<Position>& p) { return p ? &*p : nullptr; }

// The level of a break or continue: none when PHP rejects the expression.
std::optional<int64_t> EvaluateBreakLevel(const ast::Node* expr) {
  // Peels one bracket or unary plus per round: `break +(2)` takes three rounds to reach 2. The
  // bound ends the loop on extreme nesting, which then counts as no level.
  for (int i = 0; i < 1000; ++i) {
    // A plain `break;` has no expression and leaves one level.
    if (expr == nullptr) return 1;
    switch (expr->node_type) {
      case ast::NodeType::ExprBrackets:
        expr = ast::Cast<ast::ExprBrackets>(expr)->Expr;
        continue;
      case ast::NodeType::ExprUnaryPlus:
        expr = ast::Cast<ast::ExprUnaryPlus>(expr)->Expr;
        continue;
      case ast::NodeType::ScalarLnumber: {
        const std::string_view t = ast::Cast<ast::ScalarLnumber>(expr)->Value;
        int64_t n = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
        // The whole text must be decimal digits with a value above zero: `0` fails the last test,
        // and a text such as `1.5` stops before its end.
        if (ec != std::errc() || end != t.data() + t.size() || n <= 0) return std::nullopt;
        return n;
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

// An integer literal's value: decimal, 0x, 0o, 0b or leading-0 octal, with
// digit separators.
std::optional<int64_t> IntegerLiteralValue(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c != '_') digits += c;
  }
  int base = 10;
  // Views `digits`, which must not change from here on. Example: `0x1_F` becomes `0x1F`, then base
  // 16 with `1F`, giving 31; `017` becomes base 8 with `17`, giving 15.
  std::string_view d = digits;
  if (d.size() > 2 && d[0] == '0' && (d[1] == 'x' || d[1] == 'X')) {
    base = 16;
    d.remove_prefix(2);
  } else if (d.size() > 2 && d[0] == '0' && (d[1] == 'b' || d[1] == 'B')) {
    base = 2;
    d.remove_prefix(2);
  } else if (d.size() > 2 && d[0] == '0' && (d[1] == 'o' || d[1] == 'O')) {
    base = 8;
    d.remove_prefix(2);
  } else if (d.size() > 1 && d[0] == '0') {
    base = 8;
    d.remove_prefix(1);
  }
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(d.data(), d.data() + d.size(), n, base);
  // Refuses overflow and digits foreign to the base: `08` is read as octal `8` and yields no
  // value.
  if (ec != std::errc() || end != d.data() + d.size()) return std::nullopt;
  return n;
}

// A string PHP takes for an integer key: canonical decimal, in range.
bool IsIntegerString(std::string_view s) {
  // The longest 64-bit integer, -9223372036854775808, has 20 characters.
  if (s.empty() || s.size() > 20) return false;
  size_t i = s[0] == '-' ? 1 : 0;
  // Refuses a lone minus, leading zeros such as `08` or `-08`, and `-0`; PHP keeps all of these as
  // string keys. A plain `0` passes.
  if (i == s.size() || (s[i] == '0' && s.size() > i + 1) || (s == "-0")) return false;
  for (size_t j = i; j < s.size(); ++j) {
    if (s[j] < '0' || s[j] > '9') return false;
  }
  // Digits alone are not enough: `9223372036854775808` is one too large, so it remains a string.
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  return ec == std::errc() && end == s.data() + s.size();
}

// The key PHP stores for a constant key expression: integer strings,
// booleans and floats become integers, null the empty string. Keys PHP
// keeps apart never share a text.
std::optional<std::string> ArrayKeyText(const ast::Node* key) {
  std::optional<std::string> k = NormalizeArrayKey(key);
  if (!k) return k;
  std::string_view t = *k;
  // The sign stands before the type prefix, so it is taken off first and applied again to the
  // parsed value: `-i:0x10` parses as 16 and returns `i:-16`.
  const bool negative = t.starts_with('-');
  if (negative) t.remove_prefix(1);
  if (t.starts_with("i:")) {
    const std::optional<int64_t> n = IntegerLiteralValue(t.substr(2));
    if (!n) return std::nullopt;
    return "i:" + std::to_string(negative ? -*n : *n);
  }
  if (t.starts_with("f:")) {
    double f = 0;
    std::string digits;
    for (char c : t.substr(2)) {
      if (c != '_') digits += c;
    }
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), f);
    // Casting a double outside the int64_t range is undefined, so the limits lie just inside it.
    // Written as a negated test, it refuses NaN as well.
    if (ec != std::errc() || end != digits.data() + digits.size() || !(f > -9.2e18 && f < 9.2e18)) {
      return std::nullopt;
    }
    // The cast drops the fraction as PHP does: 1.9 gives `i:1`, and -1.9 gives `i:-1`.
    const int64_t n = static_cast<int64_t>(f);
    return "i:" + std::to_string(negative ? -n : n);
  }
  if (negative) return std::nullopt;  // -true and the like: left alone
  if (t == "b:true") return std::string("i:1");
  if (t == "b:false") return std::string("i:0");
  // The same text as the empty string, so null and '' collide.
  if (t == "null") return std::string("s:");
  if (t.starts_with("s:") && IsIntegerString(t.substr(2))) return "i:" + std::string(t.substr(2));
  return k;
}

}  // namespace

// Reports every repeat at its key, but not the first use. In `[1 => $a, '1' => $b, true => $c]`
// all three keys arrive in `integers` as `1`, so the second and third are reported. Items without
// a written key are skipped, and the index PHP would give them is not counted.
void InspectionWalker::CheckDuplicateArrayKeys(const ast::Node* array) {
  const auto* a = ast::Cast<ast::ExprArray>(array);
  // PHP's own keys, so that 1 and '1' collide as in the evaluated array.
  // Plain strings and decimal integers are keyed by views of the tree's
  // text; the rest by their canonical text, kept for the run.
  StringSetLease strings;
  // Holds canonical decimal texts without the `i:` prefix, whichever way the key was written.
  StringSetLease integers;
  StringSetLease others;
  for (const ast::Node* item : a->Items) {
    const auto* i = ast::As<ast::ExprArrayItem>(item);
    if (i == nullptr || i->Key == nullptr) continue;
    bool fresh = true;
    std::string_view plain;
    if (const auto* str = ast::As<ast::ScalarString>(i->Key)) {
      const std::string_view v = str->Value;
      // Only a quoted text without a backslash equals its own bytes; others take the slower path
      // below.
      if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') &&
          v.substr(1, v.size() - 2).find('\\') == std::string_view::npos) {
        plain = v.substr(1, v.size() - 2);
        fresh = IsIntegerString(plain) ? integers.Insert(plain) : strings.Insert(plain);
      }
    } else if (const auto* num = ast::As<ast::ScalarLnumber>(i->Key)) {
      // True only for text that is already canonical. `1_000` and `0x1F` fail here and are
      // converted by ArrayKeyText.
      if (IsIntegerString(num->Value)) {
        plain = num->Value;
        fresh = integers.Insert(plain);
      }
    }
    // Tests the pointer and not the length: the key '' gives an empty view that still points into
    // the tree and has been inserted already.
    if (plain.data() == nullptr) {
      const std::optional<std::string> key = ArrayKeyText(i->Key);
      if (!key) continue;
      const std::string_view k = *key;
      if (k.starts_with("i:")) {
        // The prefix is dropped to match the bare views inserted above. `k` views a string that
        // ends with this round, hence Keep.
        fresh = integers.Insert(names->Keep(k.substr(2)));
      } else if (k.starts_with("s:") && k.find('\\') == std::string_view::npos) {
        fresh = strings.Insert(names->Keep(k.substr(2)));
      } else {
        fresh = others.Insert(names->Keep(k));
      }
    }
    if (!fresh) {
      Report(PositionOf(i->Key), kSeverityWarningLevel,
             std::string(texts::kDuplicateArrayKeyMessage), texts::kDuplicateArrayKey, 4);
    }
  }
}

// Judges by the key's syntax alone: a `new` expression or an array literal. A variable that holds
// an object or array is not looked at.
void InspectionWalker::CheckIllegalArrayKeyTypes(const ast::Node* array) {
  for (const ast::Node* item : ast::Cast<ast::ExprArray>(array)->Items) {
    const auto* i = ast::As<ast::ExprArrayItem>(item);
    if (i == nullptr || i->Key == nullptr) continue;
    if (i->Key->node_type == ast::NodeType::ExprNew) {
      Report(PositionOf(i->Key), kSeverityWarningLevel, std::string(texts::kObjectKeyMessage),
             texts::kIllegalArrayKeyType, 4);
    } else if (i->Key->node_type == ast::NodeType::ExprArray) {
      Report(PositionOf(i->Key), kSeverityWarningLevel, std::string(texts::kArrayKeyMessage),
             texts::kIllegalArrayKeyType, 4);
    }
  }
}

void InspectionWalker::CheckDuplicateSwitchCases(const ast::Node* switch_statement) {
  StringSetLease seen;
  for (const ast::Node* clause : ast::Cast<ast::StmtSwitch>(switch_statement)->Cases) {
    const auto* c = ast::As<ast::StmtCase>(clause);
    if (c == nullptr) continue;
    // Taken without ArrayKeyText's folding, so an integer and a string of the same digits, `i:1`
    // and `s:1`, count as different cases.
    const std::optional<std::string> key = NormalizeArrayKey(c->Cond);
    if (!key) continue;
    if (!seen.Insert(names->Keep(*key))) {
      // A clause without statements ends at its head.
      const Position* whole = PositionOf(clause);
      const std::optional<Position> head = ClauseHeadRange(clause);
      // `head` is declared outside this test because `whole` may point into it until Report
      // returns.
      if (whole != nullptr && whole->EndPos < whole->StartPos) whole = OrNull(head);
      Report(whole, kSeverityWarningLevel, std::string(texts::kDuplicateSwitchCaseMessage),
             texts::kDuplicateSwitchCase, 3);
    }
  }
}

// The first default is accepted and every later one reported, as an error because PHP refuses to
// compile a second.
void InspectionWalker::CheckDuplicateSwitchDefaults(const ast::Node* switch_statement) {
  bool seen = false;
  for (const ast::Node* clause : ast::Cast<ast::StmtSwitch>(switch_statement)->Cases) {
    if (clause == nullptr || clause->node_type != ast::NodeType::StmtDefault) continue;
    if (seen) {
      Report(OrNull(ClauseHeadRange(clause)), kSeverityErrorLevel,
             std::string(texts::kDuplicateSwitchDefaultMessage), texts::kDuplicateSwitchDefault, 3);
    }
    seen = true;
  }
}

void InspectionWalker::CheckSwitchCaseSeparators(const ast::Node* switch_statement) {
  for (const ast::Node* clause : ast::Cast<ast::StmtSwitch>(switch_statement)->Cases) {
    const lexer::Token* separator = nullptr;
    std::string_view message;
    if (const auto* c = ast::As<ast::StmtCase>(clause)) {
      separator = c->CaseSeparatorToken;
      message = texts::kCaseSemicolonMessage;
    } else if (const auto* d = ast::As<ast::StmtDefault>(clause)) {
      separator = d->CaseSeparatorToken;
      message = texts::kDefaultSemicolonMessage;
    }
    // A clause of neither kind has left the separator null and is skipped here too.
    if (separator == nullptr || separator->ID != kSemicolonToken) continue;
    Report(TokenPosition(separator), kSeverityWarningLevel, std::string(message),
           texts::kSwitchCaseSeparator, 10);
  }
}

void InspectionWalker::CheckSwitchFallthrough(const ast::Node* switch_statement) {
  const ast::NodeList& clauses = ast::Cast<ast::StmtSwitch>(switch_statement)->Cases;
  // The last clause has nothing to fall into. Adding to i, instead of subtracting from the
  // unsigned size, keeps an empty list from wrapping around.
  for (uint32_t i = 0; i + 1 < clauses.size(); ++i) {
    const auto* c = ast::As<ast::StmtCase>(clauses[i]);
    // An empty case, as in `case 1: case 2:`, shares the next body and is not reported; default
    // clauses are passed over as well.
    if (c == nullptr || c->Statements.empty()) continue;
    if (EndsCaseBody(this, c->Statements, 0)) continue;
    Report(OrNull(ClauseHeadRange(c)), kSeverityInformationLevel,
           std::string(texts::kSwitchFallthroughMessage), texts::kSwitchFallthrough, 3);
  }
}

void InspectionWalker::CheckDuplicateMatchConditions(const ast::Node* match) {
  // One set for all arms, so in `1, 2 => $a, 2 => $b` the second 2 is found across arms. PHP
  // matches strictly, so 1 and '1' are rightly kept apart without folding.
  StringSetLease seen;
  for (const ast::Node* arm : ast::Cast<ast::ExprMatch>(match)->Arms) {
    const auto* a = ast::As<ast::ExprMatchArm>(arm);
    if (a == nullptr || a->DefaultToken != nullptr) continue;
    for (const ast::Node* cond : a->Conditions) {
      const std::optional<std::string> key = NormalizeArrayKey(cond);
      if (!key) continue;
      if (!seen.Insert(names->Keep(*key))) {
        Report(PositionOf(cond), kSeverityWarningLevel,
               std::string(texts::kDuplicateMatchCondMessage), texts::kDuplicateMatchCond, 3);
      }
    }
  }
}

void InspectionWalker::CheckDuplicateMatchDefaults(const ast::Node* match) {
  bool seen = false;
  for (const ast::Node* arm : ast::Cast<ast::ExprMatch>(match)->Arms) {
    const auto* a = ast::As<ast::ExprMatchArm>(arm);
    if (a == nullptr || a->DefaultToken == nullptr) continue;
    if (seen) {
      Report(TokenPosition(a->DefaultToken), kSeverityErrorLevel,
             std::string(texts::kDuplicateMatchDefaultMessage), texts::kDuplicateMatchDefault, 3);
    }
    seen = true;
  }
}

void InspectionWalker::CheckForeachVariableReuse(const ast::Node* foreach) {
  const auto* f = ast::Cast<ast::StmtForeach>(foreach);
  // Gives an empty view for anything but a variable node, such as a property or a missing key. Two
  // empty views compare equal, which is why each test below first asks for a name.
  auto name_of = [](const ast::Node* n) {
    return ast::As<ast::ExprVariable>(n) != nullptr ? VariableNameView(n) : std::string_view();
  };
  const std::string_view e = name_of(f->Expr);
  const std::string_view k = name_of(f->Key);
  const std::string_view v = name_of(f->Var);
  const Position* pos = PositionOf(foreach);
  // The three tests are independent: `foreach ($a as $a => $a)` gets three reports, `foreach ($a
  // as $a)` only this one.
  if (!e.empty() && e == v) {
    Report(pos, kSeverityWarningLevel, FormatMessage(texts::kForeachValueIsSubjectMessage, {v}),
           texts::kForeachVarReuse, 3);
  }
  if (!k.empty() && k == v) {
    Report(pos, kSeverityWarningLevel, FormatMessage(texts::kForeachKeyIsValueMessage, {k, v}),
           texts::kForeachVarReuse, 3);
  }
  if (!e.empty() && e == k) {
    Report(pos, kSeverityWarningLevel, FormatMessage(texts::kForeachKeyIsSubjectMessage, {k}),
           texts::kForeachVarReuse, 3);
  }
}

void InspectionWalker::CheckBreakContinue(std::string_view keyword, const ast::Node* statement,
                                          const ast::Node* level) {
  // Only the loops and switches of the current function-like body: PHP
  // rejects a break in a closure that only a loop outside it encloses.
  const int64_t depth = (loopDepth - bodyLoopBase) + (switchDepth - bodySwitchBase);
  // Without a level expression, faults of the level are shown on the whole statement.
  const Position* pos = PositionOf(statement);
  const Position* level_pos = PositionOf(level) != nullptr ? PositionOf(level) : pos;
  // In a closure written inside a loop, loopDepth and bodyLoopBase are both 1, so the depth is 0
  // and a break is reported even though a loop surrounds the closure.
  if (depth <= 0) {
    Report(pos, kSeverityErrorLevel, FormatMessage(texts::kBreakOutsideMessage, {keyword}),
           texts::kBreakContinueIllegal, 10);
    return;
  }
  const std::optional<int64_t> n = EvaluateBreakLevel(level);
  if (!n) {
    Report(level_pos, kSeverityErrorLevel, FormatMessage(texts::kBreakLevelMessage, {keyword}),
           texts::kBreakContinueIllegal, 10);
    return;
  }
  // The level is at least 1 here; `break 3` inside two loops gives 3 > 2 and is reported with both
  // numbers.
  if (*n > depth) {
    const std::string level_text = std::to_string(*n);
    const std::string depth_text = std::to_string(depth);
    Report(level_pos, kSeverityErrorLevel,
           FormatMessage(texts::kBreakTooFarMessage, {keyword, level_text, depth_text}),
           texts::kBreakContinueIllegal, 10);
    return;
  }
  const size_t size = breakableStack->size();
  // The innermost entry is last, so level 1 is at size - 1. The tests must keep this order: the
  // first keeps the unsigned subtraction from wrapping, and the second keeps the index within the
  // current body before the stack is read. With size 3 and base 1, `continue 2` reads index 1.
  if (keyword == texts::kContinueWord && static_cast<size_t>(*n) <= size &&
      size - static_cast<size_t>(*n) >= bodyBreakableBase &&
      (*breakableStack)[size - static_cast<size_t>(*n)] == 2) {
    Report(pos, kSeverityWarningLevel, std::string(texts::kContinueSwitchMessage),
           texts::kBreakContinueIllegal, 10);
  }
}

}  // namespace phpq::inspect
