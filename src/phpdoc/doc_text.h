#pragma once

// Text scanning helpers of the doc-comment reader: cutting a comment into
// tag lines, bracket balance, and splitting a tag's text into its type and
// variable parts. They work on bytes and allocate only their results.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/quote_tracker.h"

namespace phpq::phpdoc {

inline constexpr std::string_view kCommentOpener = "/**";
inline constexpr std::string_view kCommentCloser = "*/";
inline constexpr std::string_view kVariadicMarker = "...";

// The body of a comment as the tag reader sees it: from two bytes after the
// first opener (or the start) up to the closer that ends the comment.
std::string_view CommentBody(std::string_view comment);

// Calls `line` for every line of the comment body, each without leading
// tabs, carriage returns, spaces and "*" and without trailing tabs, carriage
// returns and spaces. Empty lines are passed too.
template <typename F>
void ForEachDocLine(std::string_view comment, F&& line);
std::string_view TrimDocLine(std::string_view line);

// Counts opening against closing brackets outside quoted parts, fed piece by
// piece; the count never goes below zero.
class BracketBalance {
 public:
  void Feed(std::string_view text);
  bool Open() const { return depth_ > 0; }
  void Reset() { *this = BracketBalance(); }

 private:
  long depth_ = 0;
  base::QuoteTracker quotes_;
};

// The leading type expression of a tag's text (see the implementation for
// where blanks end it).
std::string_view TypeHead(std::string_view text);

struct TypeAndVariable {
  std::string type;
  std::string name;  // without "$"
};
// Splits "Type $name ..." at the first "$" outside brackets and quotes.
std::optional<TypeAndVariable> SplitTypeAndVariable(std::string_view text);

// Removes trailing "&", variadic markers and blanks before them, repeatedly.
std::string_view StripVariableMarks(std::string_view type);

// The name of a parameter written as "...&$name": the identifier run.
std::string_view VariableName(std::string_view text);

// The run of identifier bytes (letters, digits, "_", bytes of 0x80 and up)
// at the start of `text`.
std::string_view IdentifierRun(std::string_view text);

// Splits `text` at `sep` where no angle bracket is open; pieces are trimmed.
std::vector<std::string_view> SplitAtAngleDepthZero(std::string_view text, char sep);

// White-space separated fields.
std::vector<std::string_view> Fields(std::string_view text);

template <typename F>
void ForEachDocLine(std::string_view comment, F&& line) {
  std::string_view body = CommentBody(comment);
  while (true) {
    size_t nl = body.find('\n');
    line(TrimDocLine(body.substr(0, nl)));
    if (nl == std::string_view::npos) break;
    body.remove_prefix(nl + 1);
  }
}

}  // namespace phpq::phpdoc
