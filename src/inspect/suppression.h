#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "inspect/settings.h"
#include "lexer/token.h"

namespace phpq::inspect {

enum class SuppressionKind : uint8_t {
  kNone = 0,
  kPhpstanIgnore = 1,
  kPhpstanIgnoreNextLine = 2,
  kPhpstanIgnoreLine = 3,
  kPsalmSuppress = 4,
  kNoInspection = 5,
};

// The comment holds "@phpstan-ignore", "@psalm-suppress" or "noinspection"
// (a plain, case-sensitive search): the filter before any parse.
bool MentionsSuppressionTag(std::string_view comment);

// Some occurrence of tag is followed by the end of the text or by a space,
// tab, line feed, form feed or carriage return.
bool HasTagWord(std::string_view text, std::string_view tag);

// The kind of a comment, the tests tried in the kinds' order 2, 3, 1, 4, 5.
SuppressionKind SuppressionKindOf(std::string_view comment);

struct ParsedSuppression {
  SuppressionKind kind = SuppressionKind::kNone;
  std::vector<std::string> codes;  // as written on the tag lines
  bool is_suppression = false;
};
ParsedSuppression ParseSuppression(std::string_view comment);

// The names resolved: "all" (any case) or no names at all mean every code;
// the rest through CanonicalCode and ExpandCodeGroup.
struct ResolvedCodes {
  bool all_codes = false;
  std::shared_ptr<const std::set<std::string>> codes;  // null with all_codes
};
ResolvedCodes ResolveSuppressedCodes(const std::vector<std::string>& names);

// Where a comment stands and what it is attached to.
struct CommentPlace {
  SuppressionKind kind = SuppressionKind::kNone;
  const lexer::Token* comment = nullptr;
  const lexer::Token* owner = nullptr;  // the token the comment stands before
  const ast::Node* node = nullptr;      // holds the owner token
  const ast::Node* parent = nullptr;    // null for the root
  int32_t first_statement_line = 0;
  // Code stands before the comment on its own line (a trailing comment).
  bool code_before = false;
};
struct LineRange {
  int32_t first = 0;
  int32_t last = 0;
};
std::optional<LineRange> SuppressionLineRange(const CommentPlace& place);

// The suppression ranges of one file's tree, or null when there are none.
// The text (of which the tree's tokens are views) tells trailing comments
// from those on a line of their own.
std::shared_ptr<const SuppressionSet> BuildSuppressions(const ast::Node* root,
                                                        std::string_view text);

}  // namespace phpq::inspect
