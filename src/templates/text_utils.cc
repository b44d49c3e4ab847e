/*
 * Cuts names and words out of the bodies of template tags and answers lookups in two constant
 * tables. The extractors return views into the caller's text without copying;
 * NormalizeTemplateName alone builds a new string. LoopVariableNames and MacroParameterNames
 * isolate a comma list and leave the rest to SplitNames, while IndexWholeWord filters the raw hits
 * of FindFold. Input without the expected delimiter gives an empty list or -1 from the list and
 * index functions.
 */
#include "templates/text_utils.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "base/utf8.h"
#include "templates/texts.h"
#include "types/intern.h"

namespace phpq::templates {

namespace {

// The size must match the number of words: with fewer words the array would be padded with empty
// views, and IsReservedWord would then accept an empty word.
constexpr std::array<std::string_view, 64> kReservedWords = {
    "if",       "for",        "foreach",       "while",        "block",        "macro",
    "with",     "autoescape", "verbatim",      "spaceless",    "filter",       "cache",
    "embed",    "sandbox",    "component",     "slot",         "raw",          "trans",
    "use",      "endif",      "endfor",        "endforeach",   "endwhile",     "endblock",
    "endmacro", "endwith",    "endautoescape", "endverbatim",  "endspaceless", "endfilter",
    "endcache", "endembed",   "endsandbox",    "endcomponent", "endslot",      "endraw",
    "endtrans", "enduse",     "endprops",      "else",         "elseif",       "elif",
    "when",     "default",    "otherwise",     "elifempty",    "set",          "extends",
    "include",  "import",     "from",          "do",           "flush",        "in",
    "and",      "or",         "not",           "is",           "true",         "false",
    "null",     "TRUE",       "FALSE",         "NULL",
};

constexpr std::array<RegistrationMethod, 4> kRegistrationMethods = {{
    {"addfilter", "filter"},
    {"addfunction", "function"},
    {"addblock", "block"},
    {"addinlinefilter", "filter"},
}};

// The reserved words in byte order, for a binary search.
const std::array<std::string_view, 64>& SortedReservedWords() {
  // Sorted once, on first use, in a copy, so ReservedWords keeps the order of the table above. In
  // byte order "TRUE" comes before "and", and the search compares the same way.
  static const std::array<std::string_view, 64> sorted = [] {
    std::array<std::string_view, 64> words = kReservedWords;
    std::sort(words.begin(), words.end());
    return words;
  }();
  return sorted;
}

std::string_view DropDollar(std::string_view text) {
  if (!text.empty() && text.front() == '$') text.remove_prefix(1);
  return text;
}

// Splits at every ",", trims each piece, drops one "$" and keeps the
// non-empty pieces; `cut_default` keeps only what stands before an "=".
std::vector<std::string_view> SplitNames(std::string_view list, bool cut_default) {
  std::vector<std::string_view> names;
  size_t from = 0;
  // The bound includes the size so that the piece after the last comma is visited; the step past
  // the final comma position then ends the loop. For "a,,b" the pieces are "a", an empty one that
  // is dropped, and "b".
  while (from <= list.size()) {
    size_t comma = list.find(',', from);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view piece = DropDollar(base::TrimSpace(list.substr(from, comma - from)));
    if (cut_default) {
      // With "$size = 2" the piece is already "size = 2" here, and the cut and second trim leave
      // "size".
      const size_t eq = piece.find('=');
      if (eq != std::string_view::npos) piece = base::TrimSpace(piece.substr(0, eq));
    }
    if (!piece.empty()) names.push_back(piece);
    from = comma + 1;
  }
  return names;
}

// Case-insensitive (ASCII) search of word in text from `from` on.
size_t FindFold(std::string_view text, std::string_view word, size_t from) {
  if (word.size() > text.size()) return std::string_view::npos;
  // The word must not be empty, since its first character is read; IndexWholeWord rejects an empty
  // one beforehand.
  const char first = base::AsciiLower(word.front());
  for (size_t i = from; i + word.size() <= text.size(); ++i) {
    if (base::AsciiLower(text[i]) != first) continue;
    if (base::EqualsAsciiFold(text.substr(i, word.size()), word)) return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::span<const std::string_view> ReservedWords() { return kReservedWords; }

bool IsReservedWord(std::string_view word) {
  const auto& sorted = SortedReservedWords();
  return std::binary_search(sorted.begin(), sorted.end(), word);
}

std::span<const RegistrationMethod> RegistrationMethodKinds() { return kRegistrationMethods; }

std::string_view FirstWord(std::string_view body) {
  body = base::TrimSpace(body);
  // Only white space ends the word, so "if (x)" gives "if" but "if(x)" is returned whole.
  for (size_t i = 0; i < body.size(); ++i) {
    if (IsWordBreak(body[i])) return body.substr(0, i);
  }
  return body;
}

std::string_view LeadingVariableName(std::string_view body) {
  body = DropDollar(base::TrimSpace(body));
  for (size_t i = 0; i < body.size(); ++i) {
    // Stopping at "=" as well lets "total=1" give "total", the same as the spaced form.
    if (IsWordBreak(body[i]) || body[i] == '=') return body.substr(0, i);
  }
  return body;
}

std::vector<std::string_view> LoopVariableNames(std::string_view body) {
  // In "key, value in items" the keyword is found at offset 11, which leaves "key, value" to
  // split. A body without the keyword, or with nothing before it, defines no variables.
  const int64_t at = IndexWholeWord(body, kLoopKeyword);
  if (at < 0) return {};
  const std::string_view before = base::TrimSpace(body.substr(0, static_cast<size_t>(at)));
  if (before.empty()) return {};
  return SplitNames(before, false);
}

std::vector<std::string_view> MacroParameterNames(std::string_view body) {
  const size_t open = body.find('(');
  if (open == std::string_view::npos) return {};
  const size_t close = body.find(')', open + 1);
  if (close == std::string_view::npos) return {};
  // For "@card(title, size = 2)" this is "title, size = 2", from which the split keeps title and
  // size.
  const std::string_view inside = body.substr(open + 1, close - open - 1);
  if (base::TrimSpace(inside).empty()) return {};
  return SplitNames(inside, true);
}

int64_t IndexWholeWord(std::string_view text, std::string_view word) {
  if (word.empty()) return -1;
  size_t from = 0;
  while (true) {
    const size_t i = FindFold(text, word, from);
    if (i == std::string_view::npos) return -1;
    const size_t after = i + word.size();
    // In "$index in items" the hit at offset 1 is refused because "$" is not a word break, and the
    // search goes on to the keyword at 7.
    const bool free_before = i == 0 || IsWordBreak(text[i - 1]);
    const bool free_after = after >= text.size() || IsWordBreak(text[after]);
    if (free_before && free_after) return static_cast<int64_t>(i);
    // Skipping the whole hit loses no match for a word without white space: a match starting
    // inside it would need a word break before it, and the hit has none.
    from = after;
  }
}

int64_t IndexFrom(std::string_view buffer, int64_t start, std::string_view pattern) {
  if (start < 0) start = 0;
  // The cast relies on the clamp above, as a negative start would turn into a huge number. An
  // opener that ends the text makes WalkTags pass a start equal to the size, and the -1 ends its
  // walk.
  if (static_cast<uint64_t>(start) >= buffer.size()) return -1;
  const size_t at = buffer.find(pattern, static_cast<size_t>(start));
  return at == std::string_view::npos ? -1 : static_cast<int64_t>(at);
}

std::string_view BaseName(std::string_view path) {
  if (path.empty()) return path;
  size_t cut = path.rfind('/');
  // The backslash is tried only when the path has no "/". A path that ends in the separator used
  // gives an empty name.
  if (cut == std::string_view::npos) cut = path.rfind('\\');
  if (cut == std::string_view::npos) return path;
  return path.substr(cut + 1);
}

std::string NormalizeTemplateName(std::string_view name) {
  name = base::TrimSpace(name);
  if (name.empty()) return {};
  const size_t ns = name.find(kNamespaceSeparator);
  // The prefix is removed before the slashes, so that "App::/emails/Welcome" also loses the slash
  // behind the separator and becomes "emails/welcome". File suffixes are kept.
  if (ns != std::string_view::npos) name.remove_prefix(ns + kNamespaceSeparator.size());
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return types::LowerText(name);
}

}  // namespace phpq::templates
