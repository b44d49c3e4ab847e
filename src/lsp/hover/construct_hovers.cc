/*
 * Builds two hovers that need no symbol lookup: the target of an include expression, and the
 * description of a language construct. IncludeHover resolves the expression through the project's
 * constants and checks the disk, while KeywordHover works from the text and a built-in table.
 */
#include "lsp/hover/construct_hovers.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "base/text.h"
#include "includes/include_resolver.h"
#include "lsp/assist/front_tables.h"
#include "lsp/hover/hover_texts.h"
#include "lsp/lookups/symbol_texts.h"

namespace phpq::lsp::hover {

std::optional<std::string> IncludeHover(const lookups::Document& doc, int64_t offset) {
  lookups::Project* project = doc.project().get();
  const ast::Node* root = doc.root();
  // The offset is narrowed to int for the lookup below, so larger values are turned away first.
  if (project == nullptr || root == nullptr || offset < 0 || offset > INT32_MAX)
    return std::nullopt;
  const includes::ConstantMap constants =
      project->PathConstantsFor(doc.path()).value_or(includes::ConstantMap{});
  // Lets the resolver ask for constants that another file exports. Every call starts with an empty
  // visited set, so one target's walk does not cut short the next.
  const includes::ExportsOf exports = [project](const std::string& target) {
    std::set<std::string> visited;
    return project->ExportedConstantsOf(target, visited);
  };
  const auto site =
      includes::IncludeSiteAt(doc.path(), root, static_cast<int>(offset), constants, exports);
  if (!site) return std::nullopt;
  // The label is the include expression as written.
  const std::string_view text = doc.text();
  std::string label;
  // A negative position counts as 0, and a span that is empty or runs past the text gives no
  // label, so the default one is used.
  const auto start = static_cast<size_t>(std::max<int64_t>(site->Pos.StartPos, 0));
  const auto end = static_cast<size_t>(std::max<int64_t>(site->Pos.EndPos, 0));
  if (start < end && end <= text.size())
    label = std::string(base::TrimAsciiSpace(text.substr(start, end - start)));
  if (label.empty()) label = std::string(kIncludeDefaultLabel);
  std::string out(kIncludeLead);
  out += label;
  out += kIncludeLabelEnd;
  if (!site->Path.empty()) {
    out += kIncludeResolvedArrow;
    out += site->Path;
    out += kIncludePathEnd;
    // With the error code, exists() reports a failed check as false instead of throwing, so such a
    // path is shown as missing.
    std::error_code ec;
    out += std::filesystem::exists(site->Path, ec) ? kIncludeExists : kIncludeMissing;
    return out;
  }
  out += kIncludeUnresolved;
  if (const std::string_view reason = base::TrimAsciiSpace(site->Reason); !reason.empty()) {
    out += kParagraphBreak;
    out += reason;
  }
  return out;
}

// The keyword is compared byte for byte, so it has to come in the table's spelling; KeywordHover
// passes it in lower case.
std::string RelatedKeywordsLine(std::string_view keyword) {
  std::string out(kRelatedKeywordsLead);
  bool first = true;
  for (std::string_view name : assist::LanguageConstructNames()) {
    if (name == keyword) continue;
    if (!first) out += kRelatedKeywordsSeparator;
    out += name;
    first = false;
  }
  out.push_back('`');
  return out;
}

std::optional<std::string> KeywordHover(std::string_view text, int64_t offset) {
  const auto span = lookups::WordSpanAt(text, offset);
  if (!span) return std::nullopt;
  const int64_t start = span->start;
  // A word after a sigil or member operator is a variable or member that happens to share a
  // construct's name, as "list" in "$a->list". The operator must touch the word, and "?->" is
  // covered because its last two bytes are "->".
  if (start >= 1 && text[static_cast<size_t>(start - 1)] == '$') return std::nullopt;
  if (start >= 2) {
    const std::string_view before = text.substr(static_cast<size_t>(start - 2), 2);
    if (before == "->" || before == "::") return std::nullopt;
  }
  std::string_view word =
      text.substr(static_cast<size_t>(start), static_cast<size_t>(span->end - start));
  // Both spellings reach the same entry: "\Isset" becomes "isset".
  if (word.starts_with('\\')) word.remove_prefix(1);
  const std::string keyword = base::AsciiLowerText(word);
  const assist::LanguageConstructDoc* doc = assist::FindLanguageConstructDoc(keyword);
  if (doc == nullptr) return std::nullopt;
  std::string out(kFenceOpen);
  out += doc->signature;
  if (!doc->return_type.empty()) {
    out += kReturnTypeSeparator;
    out += doc->return_type;
  }
  out += kFenceClose;
  if (!doc->description.empty()) {
    out += kParagraphBreak;
    out += doc->description;
  }
  out += kParagraphBreak;
  out += RelatedKeywordsLine(keyword);
  return out;
}

}  // namespace phpq::lsp::hover
