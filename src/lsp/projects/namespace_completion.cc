/*
 * Builds completion items for namespaces and class names out of the PSR-4 map, the file name and
 * the namespaces the project already holds. For a name being typed, CompleteNamespaceNames makes
 * one or two candidates, asks ResolveNamespacePrefix which namespace each one's prefix means, and
 * offers that namespace's children. What is inserted keeps the prefix as typed; the resolved name
 * serves only for the lookup. Nothing is kept between calls.
 */
#include "lsp/projects/namespace_completion.h"

#include <algorithm>
#include <unordered_set>

#include "base/line_table.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/utf8.h"
#include "discovery/composer_settings.h"
#include "parsecache/parse_text.h"
#include "symbols/reference_collector.h"

namespace phpq::lsp::projects {
namespace {

constexpr std::string_view kPhpSuffix = ".php";
// The leading blank matters: it is joined straight to the keyword, as in "class named after the
// file".
constexpr std::string_view kClassNameDetail = " named after the file";
constexpr std::string_view kNamespaceDetail = "namespace (PSR-4)";
// No namespace segment of a project is named so.
constexpr std::string_view kPlaceholderClass = "PhpqPlaceholder0Class";

std::string_view TrimBlanks(std::string_view s) { return base::TrimAsciiSpace(s); }

std::string_view TrimBackslashes(std::string_view s) { return base::TrimBytes(s, "\\"); }

std::string Slashes(std::string_view dir) {
  std::string out(dir);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// Without a backslash find gives npos, and the min makes the whole name the first segment.
std::string_view FirstSegment(std::string_view name) {
  return name.substr(0, std::min(name.find('\\'), name.size()));
}

CompletionPosition PositionAt(std::string_view text, int64_t offset) {
  offset = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(text.size()));
  return {base::LineIndexAt(text, offset), base::Utf16ColumnAt(text, offset)};
}

// Letters beyond ASCII: every code point but blanks, the Latin-1
// punctuation and signs, and the general punctuation block.
bool IsNonAsciiLetter(char32_t cp) {
  if (base::IsSpaceRune(cp)) return false;
  if (cp < 0xC0) return cp == 0xAA || cp == 0xB5 || cp == 0xBA;
  if (cp == 0xD7 || cp == 0xF7) return false;
  return !(cp >= 0x2000 && cp <= 0x206F);
}

// Walks by code point, not by byte: "Foo2" passes, "2Foo" and "my-page" fail, and so does a name
// with invalid UTF-8.
bool IsIdentifier(std::string_view name) {
  if (name.empty()) return false;
  bool first = true;
  for (size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    bool ok = false;
    size_t length = 1;
    if (c < 0x80) {
      ok = c == '_' || std::isalpha(c) != 0 || (!first && std::isdigit(c) != 0);
    } else {
      length = base::ValidRuneLength(name, i);
      if (length == 0) return false;
      size_t decoded = 0;
      ok = IsNonAsciiLetter(base::DecodeRune(name.substr(i, length), &decoded));
    }
    if (!ok) return false;
    first = false;
    i += length;
  }
  return true;
}

// One reading of the typed text: look in `parent` for children matching `segment`, and insert
// `insert_prefix` plus the child. An empty segment asks for children without narrowing them.
// `score` is the base to which the match bonus is added.
struct Candidate {
  std::string parent;
  std::string segment;
  std::string insert_prefix;
  int64_t score = 0;
};

}  // namespace

// With "App\" mapped to "src/", the file src/Http/Kernel.php below the root has dir "src/Http";
// taking off "src" leaves "Http", so the result is "App\Http". A file outside the root gives an
// empty string.
std::string PsrNamespaceForPath(std::string_view root, std::string_view path, const Psr4Map& map) {
  const std::string clean_root = base::AbsoluteCleanPath(root);
  const std::string clean_path = base::AbsoluteCleanPath(path);
  if (clean_root.empty() || !clean_path.starts_with(clean_root + "/")) return "";
  const std::string relative = clean_path.substr(clean_root.size() + 1);
  const size_t slash = relative.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : relative.substr(0, slash);
  std::string chosen;
  int64_t best = -1;
  for (const auto& [raw_prefix, dirs] : map) {
    const std::string prefix(TrimBackslashes(raw_prefix));
    for (const std::string& raw_dir : dirs) {
      std::string_view d = TrimBlanks(raw_dir);
      while (d.ends_with('/')) d.remove_suffix(1);
      if (d.empty() || d == ".") {
        // best is -1 until something matches. A root mapping sets it to 0, and any named directory
        // has a length of at least 1, so it replaces the root mapping whichever comes first in the
        // map.
        if (best == -1) {
          chosen =
              prefix.empty() ? Slashes(dir) : (dir.empty() ? prefix : prefix + "\\" + Slashes(dir));
          best = 0;
        }
        continue;
      }
      // The slash check keeps "src" from matching a sibling such as "src2/Http".
      if (dir != d && !(dir.starts_with(d) && dir.size() > d.size() && dir[d.size()] == '/')) {
        continue;
      }
      std::string_view rest = std::string_view(dir).substr(d.size());
      while (rest.starts_with('/')) rest.remove_prefix(1);
      const std::string converted = Slashes(rest);
      std::string ns = converted.empty() ? prefix
                       : prefix.empty()  ? converted
                                         : prefix + "\\" + converted;
      // Strictly longer, so of two prefixes mapped to the same directory the first in map order
      // stays.
      if (static_cast<int64_t>(d.size()) > best) {
        chosen = std::move(ns);
        best = static_cast<int64_t>(d.size());
      }
    }
  }
  while (chosen.ends_with('\\')) chosen.pop_back();
  return chosen;
}

std::optional<NamespaceItem> SuggestNamespaceDeclaration(const workspace::Workspace* project,
                                                         std::string_view path) {
  if (project == nullptr) return std::nullopt;
  auto settings = discovery::ReadComposerSettings(project->ProjectRoot());
  if (!settings || settings->psr4.empty()) return std::nullopt;
  std::string ns = PsrNamespaceForPath(project->ProjectRoot(), path, settings->psr4);
  if (ns.empty()) return std::nullopt;
  NamespaceItem item;
  item.label = item.insert_text = item.filter_text = ns;
  item.kind = kCompletionKindModule;
  item.detail = std::string(kNamespaceDetail);
  return item;
}

std::optional<NamespaceItem> SuggestClassNameFromFile(std::string_view keyword,
                                                      std::string_view path) {
  const size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!name.ends_with(kPhpSuffix)) return std::nullopt;
  name.remove_suffix(kPhpSuffix.size());
  if (!IsIdentifier(name)) return std::nullopt;
  NamespaceItem item;
  item.label = item.insert_text = item.filter_text = std::string(name);
  item.kind = kCompletionKindClass;
  item.detail = std::string(keyword) + std::string(kClassNameDetail);
  return item;
}

// A namespace scope whose names are both blank is passed over and the search goes on to its
// parent; an empty result means no named namespace encloses the position.
std::string CurrentNamespaceName(const symbols::Scope* scope) {
  for (; scope != nullptr; scope = scope->parent) {
    if (scope->kind != symbols::ScopeKind::kNamespace) continue;
    for (std::string_view name : {std::string_view(scope->fqcn), std::string_view(scope->name)}) {
      name = TrimBackslashes(TrimBlanks(name));
      if (!name.empty()) return std::string(name);
    }
  }
  return "";
}

// Tries in turn: the name as it stands when fully qualified or without a project, the name as
// already absolute, the file's imports and namespace through the symbol resolver, and last the
// current namespace put in front.
std::string ResolveNamespacePrefix(const workspace::Workspace* project, std::string_view path,
                                   std::string_view text, int64_t offset, std::string_view name,
                                   bool fully_qualified) {
  const std::string typed(TrimBackslashes(TrimBlanks(name)));
  if (typed.empty() || fully_qualified || project == nullptr) return typed;
  const auto scope = project->ScopeAt(base::AbsoluteCleanPath(path), offset);
  const std::string current = CurrentNamespaceName(scope.get());
  const std::string_view first = FirstSegment(typed);
  // Inside "App\Http", a typed "App\Models" is taken as counted from the root; otherwise it could
  // come out as "App\Http\App\Models".
  if (!current.empty() && !first.empty() && base::EqualsAsciiFold(first, FirstSegment(current)))
    return typed;
  parsecache::ParseOptions options;
  options.version = project->LexerPHPVersion();
  const auto parsed = parsecache::ParseText(std::string(text), options);
  // The resolver works on class names, so a made-up class is added to turn the typed text into a
  // namespace prefix. With "use App\Models;", "Models" is asked as "Models\PhpqPlaceholder0Class",
  // which resolves below "App\Models"; cutting the ending off leaves the namespace.
  const std::string asked = typed + "\\" + std::string(kPlaceholderClass);
  std::string resolved = symbols::ResolveClassNameAtOffset(
      parsed->root, &const_cast<workspace::Workspace*>(project)->Symbols(), asked, offset);
  std::string_view r = resolved;
  if (r.starts_with('\\')) r.remove_prefix(1);
  const std::string ending = "\\" + std::string(kPlaceholderClass);
  std::string out(r.ends_with(ending) ? r.substr(0, r.size() - ending.size()) : TrimBackslashes(r));
  if (!out.empty()) return out;
  return current.empty() ? typed : current + "\\" + typed;
}

std::vector<NamespaceItem> CompleteNamespaceNames(const workspace::Workspace* project,
                                                  std::string_view path, std::string_view text,
                                                  int64_t offset, std::string_view typed_raw,
                                                  int64_t start, bool label_details) {
  std::vector<NamespaceItem> out;
  const std::string_view typed = TrimBlanks(typed_raw);
  if (project == nullptr || typed.empty()) return out;
  std::vector<Candidate> candidates;
  const auto add = [&](Candidate c) {
    if (c.parent.empty() && c.segment.empty() && c.insert_prefix.empty()) return;
    // Parent and segment compare without case, as PHP namespaces do, but the prefix must match
    // exactly because it is inserted text.
    for (const Candidate& earlier : candidates) {
      if (base::EqualsAsciiFold(earlier.parent, c.parent) &&
          base::EqualsAsciiFold(earlier.segment, c.segment) &&
          earlier.insert_prefix == c.insert_prefix) {
        return;
      }
    }
    candidates.push_back(std::move(c));
  };
  const auto resolve = [&](std::string_view name, bool fq) {
    return ResolveNamespacePrefix(project, path, text, offset, name, fq);
  };
  const size_t last = typed.rfind('\\');
  if (last == std::string_view::npos) {
    // A single word has two readings: the start of a top-level namespace, or a complete name whose
    // children come next. The second scores higher and adds the backslash itself.
    add({"", std::string(typed), "", 120});
    add({resolve(typed, false), "", std::string(typed) + "\\", 180});
  } else {
    const bool fq = typed.starts_with('\\');
    // "App\Ht" first looks in App for children matching "Ht", then takes "App\Ht" as complete and
    // looks below it. After a trailing backslash the first reading already lists the children, so
    // the second is left out. A leading backslash stays in the inserted prefix.
    add({resolve(typed.substr(0, last), fq), std::string(typed.substr(last + 1)),
         std::string(typed.substr(0, last + 1)), 170});
    if (!typed.ends_with('\\')) add({resolve(typed, fq), "", std::string(typed) + "\\", 150});
  }
  if (candidates.empty()) return out;
  // The range covers the typed text from its start to the cursor, which is why each item carries
  // the whole name and not just the missing part.
  const CompletionPosition from = PositionAt(text, std::max<int64_t>(start, 0));
  const CompletionPosition to = PositionAt(text, std::max<int64_t>(offset, 0));
  std::unordered_set<std::string> seen;
  const std::string typed_lower = base::AsciiLowerText(typed);
  for (const Candidate& c : candidates) {
    const std::string segment_lower = base::AsciiLowerText(c.segment);
    for (const std::string& child : project->ChildNamespaces(c.parent, c.segment)) {
      std::string full = c.insert_prefix + child;
      const std::string full_lower = base::AsciiLowerText(full);
      // Drops what is already typed in full, and names an earlier candidate gave, whose score then
      // stands.
      if (full.empty() || full_lower == typed_lower || !seen.insert(full_lower).second) continue;
      NamespaceItem item;
      item.label = item.filter_text = item.insert_text = full;
      item.kind = kCompletionKindModule;
      if (label_details) {
        item.label_description = "namespace";
      } else {
        item.detail = "namespace";
      }
      item.range = {from, to};
      const std::string child_lower = base::AsciiLowerText(child);
      item.score = c.score;
      // For "App\Ht" the child "Http" gets 170 + 25 = 195, while a child found below "App\Ht" gets
      // 150 + 10 = 160.
      if (segment_lower.empty()) {
        item.score += 10;
      } else if (child_lower == segment_lower) {
        item.score += 40;
      } else if (child_lower.starts_with(segment_lower)) {
        item.score += 25;
      }
      out.push_back(std::move(item));
    }
  }
  return out;
}

}  // namespace phpq::lsp::projects
