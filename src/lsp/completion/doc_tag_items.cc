/*
 * Supplies completions for the tag lines of doc comments. DocTagContext reads the line up to the
 * cursor and returns which part is being typed, together with its prefix; the caller hands that
 * prefix to TagNameItems, DocTypeItems or ParamNameItems. Prefixes are matched in lower case, and
 * each item gets a sort text that fixes its place in the list. Nothing is kept between calls.
 */
#include "lsp/completion/doc_tag_items.h"

#include <algorithm>
#include <unordered_set>

#include "ast/nodes.h"
#include "base/text.h"
#include "lsp/assist/declaration_after.h"
#include "lsp/assist/doc_line_tokens.h"
#include "lsp/completion/completion_items.h"

namespace phpq::lsp::completion {
namespace {

using symbols::SymbolKind;

constexpr int64_t kKeywordKind = 14;
constexpr int64_t kVariableKind = 6;

struct TagRow {
  std::string_view tag;
  std::string_view detail;
};
// The order of the rows is the order shown to the user, because the index goes into the sort text.
// Tags must be in lower case, since they are compared with a lowercased prefix.
constexpr TagRow kTagTable[] = {
    {"@param", "Document a parameter type and name"},
    {"@return", "Document the return type"},
    {"@var", "Document a variable or property type"},
    {"@throws", "Document an exception that may be thrown"},
    {"@deprecated", "Mark as deprecated"},
    {"@see", "Reference related element"},
    {"@since", "Version when element was introduced"},
    {"@template", "Declare a generic type parameter"},
    {"@property", "Declare a magic property"},
    {"@property-read", "Declare a read-only magic property"},
    {"@property-write", "Declare a write-only magic property"},
    {"@method", "Declare a magic method"},
    {"@internal", "Mark as internal API"},
    {"@todo", "Mark as needing attention"},
    {"@inheritdoc", "Inherit documentation from parent"},
    {"@mixin", "Declare a mixin class"},
    {"@extends", "Declare generic parent type"},
    {"@implements", "Declare generic interface type"},
};

constexpr std::string_view kBuiltinTypeNames[] = {
    "int",   "string",   "float",    "bool", "array",  "object", "null",  "void",    "never",
    "mixed", "callable", "iterable", "self", "static", "true",   "false", "resource"};

// Tags that are followed by a type, spelled without the "@" because DocTagContext compares the
// word behind it.
constexpr std::string_view kTypedTags[] = {"param",    "return",        "var",           "throws",
                                           "property", "property-read", "property-write"};
// Tags that take a variable after the type. Each must also be in kTypedTags, which is tested
// first; otherwise the entry has no effect.
constexpr std::string_view kVariableTags[] = {"param", "property", "property-read",
                                              "property-write"};

// Line prefixes, tried in this order.
constexpr std::string_view kLinePrefixes[] = {"* ", "/**", "*\t", "*"};
constexpr std::string_view kTypeSeparators = "|&<>(),";
// Built-in types sort before the class-likes.
constexpr std::string_view kSymbolSortPrefix = "1_";

bool Contains(std::span<const std::string_view> set, std::string_view word) {
  return std::find(set.begin(), set.end(), word) != set.end();
}

// Pads to two digits so that text order equals number order: "02" sorts before "10", where "2"
// would not. This holds for indexes up to 99.
std::string TwoDigits(size_t i) { return (i < 10 ? "0" : "") + std::to_string(i); }

std::string TagSortText(size_t index, std::string_view name) {
  return TwoDigits(index).append("_").append(name);
}

// Index 3 with "bool" gives "0_03_bool", which sorts before every text starting with
// kSymbolSortPrefix.
std::string TypeSortText(size_t index, std::string_view name) {
  return std::string("0_").append(TwoDigits(index)).append("_").append(name);
}

std::string_view TrimSeparatorsLeft(std::string_view s) {
  while (!s.empty() && assist::IsDocSeparator(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimSeparatorsRight(std::string_view s) {
  while (!s.empty() && assist::IsDocSeparator(s.back())) s.remove_suffix(1);
  return s;
}

// Runs of blanks produce no empty words: "param  int" gives "param" and "int". The results are
// views into s and live only as long as its bytes.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && base::IsAsciiSpace(s[i])) ++i;
    const size_t start = i;
    while (i < s.size() && !base::IsAsciiSpace(s[i])) ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

// Whether the cursor stands inside a doc comment: the nearest comment mark
// before it decides.
bool InDocComment(std::string_view text, int64_t offset) {
  for (int64_t p = offset - 1; p >= 0; --p) {
    // Walking backwards, a closing mark met first means that the comment has already ended before
    // the cursor.
    if (p >= 1 && text[p - 1] == '*' && text[p] == '/') return false;
    if (p >= 2 && text.substr(p - 2, 3) == "/**") return true;
    if (p >= 1 && text[p - 1] == '/' && text[p] == '*' &&
        p + 1 < static_cast<int64_t>(text.size()) && text[p + 1] == '*') {
      return true;
    }
  }
  return false;
}

bool IsTypeLikeKind(SymbolKind kind) {
  return kind == SymbolKind::kClass || kind == SymbolKind::kInterface ||
         kind == SymbolKind::kTrait || kind == SymbolKind::kEnum;
}

}  // namespace

// Cuts the line at the cursor, strips the comment decoration and decides by the number of words
// after the "@". "@par" is a tag name, "@param " a type with an empty prefix, "@param int" the
// type "int", and "@param int $na" the variable "na".
std::pair<int, std::string> DocTagContext(std::string_view text, int64_t offset) {
  // Offset 0 has nothing before it, and cursor - 1 below would wrap round.
  if (offset <= 0 || offset > static_cast<int64_t>(text.size())) return {kNoDocTag, {}};
  if (!InDocComment(text, offset)) return {kNoDocTag, {}};
  const size_t cursor = static_cast<size_t>(offset);
  const size_t lf = text.rfind('\n', cursor - 1);
  std::string_view line = text.substr(lf == std::string_view::npos ? 0 : lf + 1);
  line = line.substr(0, cursor - (lf == std::string_view::npos ? 0 : lf + 1));
  line = TrimSeparatorsLeft(line);
  // At most one prefix is removed, so "* @param int" is left as "@param int".
  for (std::string_view prefix : kLinePrefixes) {
    if (line.starts_with(prefix)) {
      line.remove_prefix(prefix.size());
      break;
    }
  }
  line = TrimSeparatorsLeft(line);
  if (!line.starts_with('@')) return {kNoDocTag, {}};
  const std::string_view after = line.substr(1);
  const std::vector<std::string_view> words = Words(after);
  // A lone "@" gives an empty prefix, which matches every tag.
  if (words.empty()) return {kDocTagName, {}};
  const std::string_view w = words.front();
  std::string_view rest = after.starts_with(w) ? after.substr(w.size()) : after;
  // Without a blank behind the word, the tag name itself is still being typed.
  if (rest.empty() || !base::IsBlank(rest.front())) return {kDocTagName, std::string(w)};
  // For a tag that takes no type, a space ends the completion: "@see " offers nothing, while
  // "@see" still completes the name.
  if (!Contains(kTypedTags, w)) {
    if (rest.find(' ') != std::string_view::npos) return {kNoDocTag, {}};
    return {kDocTagName, std::string(w)};
  }
  const bool takes_variable = Contains(kVariableTags, w);
  if (words.size() == 1) return {kDocTagType, {}};
  if (words.size() == 2) {
    if (rest.starts_with(' ')) rest.remove_prefix(1);
    if (rest.starts_with('\t')) rest.remove_prefix(1);
    // A blank after the type means that the type is finished. "@param int " moves on to the
    // variable, and "@return int " has nothing more to offer.
    if (!rest.empty() && base::IsBlank(rest.back())) {
      return takes_variable ? std::pair<int, std::string>{kDocTagVariable, {}}
                            : std::pair<int, std::string>{kNoDocTag, {}};
    }
    std::string_view type = words[1];
    // Only the part after the last separator is completed: "int|str" gives "str" and
    // "array<int,Us" gives "Us". A leading "?" is dropped afterwards.
    if (const size_t cut = type.find_last_of(kTypeSeparators); cut != std::string_view::npos) {
      type.remove_prefix(cut + 1);
    }
    if (type.starts_with('?')) type.remove_prefix(1);
    return {kDocTagType, std::string(type)};
  }
  if (words.size() == 3 && takes_variable) {
    std::string_view third = words[2];
    if (third.starts_with('$') || !TrimSeparatorsRight(rest).ends_with(' ')) {
      if (third.starts_with('$')) third.remove_prefix(1);
      return {kDocTagVariable, std::string(third)};
    }
  }
  // Further words are the free description, where no tag completion applies.
  return {kNoDocTag, {}};
}

std::vector<CompletionItem> TagNameItems(std::string_view prefix) {
  const std::string lower = base::AsciiLowerText(prefix);
  std::vector<CompletionItem> items;
  for (size_t i = 0; i < std::size(kTagTable); ++i) {
    const std::string_view bare = kTagTable[i].tag.substr(1);
    if (!bare.starts_with(lower)) continue;
    CompletionItem item;
    item.label = item.filter_text = std::string(kTagTable[i].tag);
    item.kind = kKeywordKind;
    item.detail = std::string(kTagTable[i].detail);
    item.sort_text = TagSortText(i, bare);
    // The trailing space puts the cursor behind the tag, where a typed tag such as "@param " asks
    // for a type next.
    item.insert_text = std::string(kTagTable[i].tag) + " ";
    items.push_back(std::move(item));
  }
  return items;
}

// "\App\Models\Us" gives the namespace "App\Models" and the last part "Us". "\Us" sets
// leading_backslash but is not qualified, because no separator is left once the first one is
// removed. "App\" is qualified with an empty last part.
QualifiedParts SplitQualifiedName(std::string_view name) {
  name = base::TrimAsciiSpace(name);
  QualifiedParts out;
  if (name.empty()) return out;
  if (name.starts_with('\\')) {
    out.leading_backslash = true;
    name.remove_prefix(1);
  }
  const size_t slash = name.rfind('\\');
  if (slash == std::string_view::npos) {
    out.last = std::string(name);
    return out;
  }
  out.namespace_part = std::string(name.substr(0, slash));
  out.last = std::string(name.substr(slash + 1));
  out.qualified = true;
  return out;
}

std::vector<CompletionItem> DocTypeItems(const lookups::Project* project, std::string_view uri,
                                         const std::string& path, std::string_view prefix,
                                         bool label_details, int64_t offset) {
  // The parts below are split from this lowercased text, so they serve for searching only; labels
  // are built from the symbol's own spelling.
  const std::string p = base::AsciiLowerText(base::TrimAsciiSpace(prefix));
  const QualifiedParts parts = SplitQualifiedName(p);
  std::vector<CompletionItem> items;
  for (size_t i = 0; i < std::size(kBuiltinTypeNames); ++i) {
    // An empty prefix keeps all built-in names, and a prefix with a backslash matches none of
    // them.
    if (!kBuiltinTypeNames[i].starts_with(p)) continue;
    CompletionItem item;
    item.label = std::string(kBuiltinTypeNames[i]);
    item.kind = kKeywordKind;
    item.sort_text = TypeSortText(i, kBuiltinTypeNames[i]);
    items.push_back(std::move(item));
  }
  if (project != nullptr) {
    // The list is moved into each prefix query and assigned back from it, so its storage can be
    // reused.
    lookups::SymbolListLease buffer;
    if (p.empty()) {
      project->AllTo(*buffer);
    } else if (parts.qualified) {
      *buffer = project->NamespaceSymbolsByPrefix(path, parts.namespace_part, parts.last,
                                                  std::move(*buffer));
    } else {
      *buffer = project->SymbolsByPrefix(path, p, std::move(*buffer));
    }
    std::unordered_set<std::string> seen;
    for (const lookups::SymbolPtr& s : *buffer) {
      if (s == nullptr || !IsTypeLikeKind(s->kind)) continue;
      std::string_view fqcn = s->fqcn;
      if (fqcn.starts_with('\\')) fqcn.remove_prefix(1);
      // Symbols without a full name are told apart by file and name, so two of them in different
      // files both stay.
      std::string key =
          fqcn.empty() ? std::string(s->file).append("|").append(s->name) : std::string(fqcn);
      // PHP class names ignore letter case, so spellings that differ only in case count as one,
      // and the first one found wins.
      if (!seen.insert(base::AsciiLowerText(key)).second) continue;
      std::string label = s->name;
      // The label follows the way the name was typed: "App\Us" shows "App\User", "\App\Us" shows
      // "\App\User", and "Us" shows just "User".
      if (parts.qualified) label = (parts.leading_backslash ? "\\" : "") + std::string(fqcn);
      const bool import = std::string_view(s->owner_fqcn).empty() && !s->fqcn.empty();
      CompletionItem item = CompletionItemForSymbol(uri, label_details, *s, label, import, offset);
      item.sort_text = std::string(kSymbolSortPrefix).append(base::AsciiLowerText(label));
      items.push_back(std::move(item));
    }
  }
  // Built-in types come first in table order, then the symbols by their lowercased labels.
  std::sort(items.begin(), items.end(), [](const CompletionItem& a, const CompletionItem& b) {
    return a.sort_text < b.sort_text;
  });
  return items;
}

std::vector<CompletionItem> ParamNameItems(const ast::Node* root, int64_t offset,
                                           std::string_view prefix) {
  std::vector<CompletionItem> items;
  const ast::Node* declaration = assist::DeclarationAfter(root, offset);
  const ast::NodeList* parameters = nullptr;
  if (const auto* f = ast::As<ast::StmtFunction>(declaration)) {
    parameters = &f->Parameters;
  } else if (const auto* m = ast::As<ast::StmtClassMethod>(declaration)) {
    parameters = &m->Parameters;
  }
  // Only functions and methods have parameters to name. Before any other declaration the list is
  // empty, which still ends the request.
  if (parameters == nullptr) return items;
  std::string_view p = prefix;
  if (p.starts_with('$')) p.remove_prefix(1);
  const std::string lower = base::AsciiLowerText(p);
  const std::vector<assist::DocBlockParam> entries = assist::ParameterDocEntries(*parameters);
  for (size_t i = 0; i < entries.size(); ++i) {
    // Names are compared without "$", as the prefix is, while the label keeps the name as the
    // entry spells it.
    std::string_view name = entries[i].name;
    if (name.starts_with('$')) name.remove_prefix(1);
    if (!base::AsciiLowerText(name).starts_with(lower)) continue;
    CompletionItem item;
    item.label = entries[i].name;
    item.kind = kVariableKind;
    // The index keeps the order of the signature: with parameters $b and $a, "00_$b" sorts before
    // "01_$a".
    item.sort_text = TagSortText(i, entries[i].name);
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace phpq::lsp::completion
