// Any bytes as a template: the diagnostics must not crash or read out of
// bounds and their ranges must be well formed; the tokens of the text tile
// it and end with End; the spacing of every tag in it is idempotent.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "templates/annotations.h"
#include "templates/declarations.h"
#include "templates/diagnostics.h"
#include "templates/index_building.h"
#include "templates/scanner.h"
#include "templates/semantic_tokens.h"
#include "templates/spacing.h"
#include "templates/type_aliases.h"
#include "templates/visible.h"

namespace {

using phpq::templates::TemplateToken;
using phpq::templates::TemplateTokenKind;

// Walks the tokens with a running offset: each must start where the previous one ended, so a gap
// or an overlap traps at once. An empty text still has to give the End token.
void CheckTiles(std::string_view text) {
  const std::vector<TemplateToken> tokens = phpq::templates::ScanTemplateExpression(text);
  if (tokens.empty() || tokens.back().Kind != TemplateTokenKind::kEnd) __builtin_trap();
  int64_t at = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const TemplateToken& t = tokens[i];
    if (t.Start != at || t.End < t.Start) __builtin_trap();
    // The token's text must be a view into the scanned buffer, not an equal copy elsewhere.
    if (t.Text.data() != text.data() + t.Start) __builtin_trap();
    if (static_cast<int64_t>(t.Text.size()) != t.End - t.Start) __builtin_trap();
    // Only the last token may be empty or of kind End; an empty token earlier could mean a scanner
    // that does not advance.
    if (i + 1 < tokens.size() && (t.End == t.Start || t.Kind == TemplateTokenKind::kEnd)) {
      __builtin_trap();
    }
    at = t.End;
  }
  if (at != static_cast<int64_t>(text.size())) __builtin_trap();
}

// The first pass may change the tag in any way; the second must change nothing.
void CheckSpacing(std::string_view tag) {
  const std::string once = phpq::templates::NormalizeTagSpacing(tag);
  if (phpq::templates::NormalizeTagSpacing(once) != once) __builtin_trap();
}

// Spans sorted by line and character, inside the text, of positive length.
void CheckSpans(std::string_view text) {
  const int64_t lines = static_cast<int64_t>(std::count(text.begin(), text.end(), '\n'));
  const auto spans = phpq::templates::TemplateSemanticTokens(text);
  for (size_t i = 0; i < spans.size(); ++i) {
    const auto& s = spans[i];
    if (s.Line < 0 || s.Line > lines || s.Character < 0 || s.Length <= 0 || s.Kind > 11) {
      __builtin_trap();
    }
    // A loose bound, taken from the bytes of the whole text rather than of the span's own line.
    if (s.Character + s.Length > static_cast<int64_t>(text.size()) * 2) __builtin_trap();
    if (i > 0) {
      const auto& p = spans[i - 1];
      // Two spans may share a start; only a step backwards traps.
      if (p.Line > s.Line || (p.Line == s.Line && p.Character > s.Character)) __builtin_trap();
    }
  }
}

// The annotation scans and the keys of every declared type.
void CheckTypes(std::string_view text) {
  const auto table = phpq::templates::TypeAliasTableOf(text, "fuzz.tpl");
  for (const auto& d : phpq::templates::ScanTypeDeclarations(text)) {
    (void)phpq::templates::KeysOfTypeText(d.Type, &table);
    (void)phpq::templates::KeysOfTypeWithPrefix(d.Type, nullptr, d.Name);
  }
  for (const auto& a : phpq::templates::ScanTypeAliases(text, "fuzz.tpl")) {
    (void)phpq::templates::KeysOfTypeText(a.Type, &table);
  }
  (void)phpq::templates::KeysOfTypeText(text, &table);
}

// The index scans: entries inside the text, symbol lookups at every offset
// kind.
void CheckIndex(std::string_view text) {
  auto index = phpq::templates::NewTemplateIndex();
  // The same text is indexed under two names, so the lookups below run on an index where two
  // templates declare the same things.
  phpq::templates::IndexTemplate(index.get(), "fuzz", "fuzz.tpl", text);
  phpq::templates::IndexTemplate(index.get(), "other", "other.tpl", text);
  const int64_t size = static_cast<int64_t>(text.size());
  for (const auto& [_, names] : index->Variables.Items()) {
    for (const auto& [__, entries] : names.Items()) {
      for (const auto& e : entries) {
        // A start of -1 is allowed, and lines count from 1 here, unlike the spans and diagnostics.
        if (e.End > size || e.Start < -1 || e.Line < 1) __builtin_trap();
      }
    }
  }
  (void)phpq::templates::TemplateVariables(text);
  (void)phpq::templates::VisibleVariableNames(index.get(), "fuzz", size / 2);
  (void)phpq::templates::CollectVisibleBlocks(index.get(), "fuzz");
  (void)phpq::templates::CollectVisibleMacros(index.get(), "fuzz");
  // Start, middle and end: 0, 2 and 5 for five bytes, and 0 three times for an empty text.
  for (int64_t at : {int64_t{0}, size / 2, size}) {
    (void)phpq::templates::SymbolAt(index.get(), "fuzz", at, text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const phpq::templates::KnownNames names{.variables = {"user", "items"},
                                          .filters = {"price"},
                                          .functions = {"money"},
                                          .blocks = {"panel"}};
  for (const auto& d : phpq::templates::DiagnoseTemplate(text, names)) {
    if (d.StartLine < 0 || d.EndLine < d.StartLine || d.StartCharacter < 0) __builtin_trap();
    // Characters are compared only within one line, as a range that ends on a later line may well
    // end at a smaller character.
    if (d.EndLine == d.StartLine && d.EndCharacter < d.StartCharacter) __builtin_trap();
    if (d.Message.empty() || d.Code.size() != 4) __builtin_trap();
  }
  // The whole input is first taken as one expression and one tag, whether or not it holds any
  // delimiters.
  CheckTiles(text);
  CheckSpacing(text);
  CheckSpans(text);
  CheckTypes(text);
  CheckIndex(text);
  // Every tag and print in the text, from its opener to its closer.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '{' || (text[i + 1] != '{' && text[i + 1] != '%')) continue;
    const std::string_view closer = text[i + 1] == '{' ? "}}" : "%}";
    const size_t end = text.find(closer, i + 2);
    if (end == std::string_view::npos) break;
    // For "{{ a }}" at 0 the closer is found at 5: spacing gets all 7 bytes, the scanner the 3
    // between the delimiters. The loop then moves on by one byte, not past the closer, so an
    // opener inside a tag is checked too.
    CheckSpacing(text.substr(i, end + 2 - i));
    CheckTiles(text.substr(i + 2, end - i - 2));
  }
  return 0;
}
