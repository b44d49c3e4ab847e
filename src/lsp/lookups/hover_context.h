#pragma once

// What stands under a cursor, from the document text alone: a variable, a
// member after an access operator, the class of a `new`, a language
// construct, a called name, another name, nothing, or comment text; and the
// small scanners of the same family that hover, definition, references and
// rename share.

#include <cstdint>
#include <string>
#include <string_view>

#include "lsp/lookups/lookup_env.h"

namespace phpq::lsp::lookups {

enum class HoverContextKind : uint8_t {
  kVariable = 1,
  kMember = 2,
  kNewClass = 3,
  kNoWord = 4,
  kKeyword = 5,
  kCall = 6,
  kName = 7,
  kComment = 8,
};
// "Variable", "Member", ...
std::string_view HoverContextKindName(HoverContextKind kind);

struct HoverContext {
  HoverContextKind kind = HoverContextKind::kNoWord;
  std::string word;   // without the `$` of a variable; empty for NoWord, Comment
  int64_t start = 0;  // of the word; 0 for NoWord and Comment
  int64_t end = 0;    // exclusive
  int64_t offset = 0;
};

// Parses the text only to tell the class of a `new` from a call.
HoverContext ClassifyHoverContext(Project* project, const std::string& path, std::string_view text,
                                  int64_t offset);

// After one leading backslash, ASCII-lower-cased: a language construct
// (isset, echo, ...).
bool IsKeyword(std::string_view word);

// Whether the offset lies in a line or block comment. Strings, heredoc and
// nowdoc bodies are skipped as PHP reads them; `#[` opens an attribute.
bool IsInComment(std::string_view text, int64_t offset);

// The word at the offset when a `$` stands right before it and no `::`
// before that (a variable, not a static property); else empty.
std::string DollarNameAt(std::string_view text, int64_t offset);
// The start of the word at the offset, on its `$` when one precedes it; -1
// without a word.
int64_t WordStartIncludingDollar(std::string_view text, int64_t offset);

// The class name as written of the `new` expression whose class part holds
// the offset; empty otherwise.
std::string NewExpressionClassAt(Project* project, const std::string& path, std::string_view text,
                                 int64_t offset);

}  // namespace phpq::lsp::lookups
