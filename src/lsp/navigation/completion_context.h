#pragma once

// What kind of name the user is about to type, read backwards from the
// cursor on the raw bytes of the document, so that completion knows it
// while the line does not parse yet. The scanners never read outside the
// text, allocate only the word they return, and answer a question they
// cannot settle with the empty or negative result.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace phpq::lsp::navigation {

// The lower-cased run of letters (and `_`) that ends before the offset,
// white space between them skipped, and its start offset. (empty, 0) when
// only white space precedes, or the offset is not inside (0, size]; when
// another byte ends the run, (empty, the offset after that byte).
std::pair<std::string, int64_t> WordBeforeOffset(std::string_view text, int64_t offset);

// The span [start, end) of the name typed on an import line outside a
// class-like body; none for function and constant imports (and for words
// that may still become those keywords) and once a bracket or comma
// stands between the keyword and the cursor.
struct ScanSpan {
  int64_t start = 0;
  int64_t end = 0;
  bool operator==(const ScanSpan&) const = default;
};
std::optional<ScanSpan> ImportLineSpan(std::string_view text, int64_t offset);

// Whether the offset lies directly in the body of a class, trait or enum
// (not in a method body, a control block or an interface). Quoted strings
// before the offset are stepped over.
bool InClassLikeBody(std::string_view text, int64_t offset);

// The keyword of the declaration whose header ends at the offset ("class",
// "interface", "trait", "enum", "function"), or empty.
std::string DeclarationKeywordBefore(std::string_view text, int64_t offset);

// The lower-cased word that opens the comma-separated list of names the
// cursor stands in ("implements" in `implements A, B, |`); empty for a
// list of one name.
std::string KeywordBeforeNameList(std::string_view text, int64_t offset);

// Whether the cursor types the first name inside `catch (`.
bool IsExceptionClauseStart(std::string_view text, int64_t offset);

// In the list of variables a closure captures: the offset where the
// closure expression starts (its `static` or `function`); else -1.
int64_t ClosureUseListStart(std::string_view text, int64_t offset);

// Whether the cursor types a variable of a `global` statement.
bool InGlobalVariableList(std::string_view text, int64_t offset);

}  // namespace phpq::lsp::navigation
