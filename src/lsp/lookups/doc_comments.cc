/*
 * Finds the doc comment that applies to a symbol and turns doc comments into Markdown or single
 * parameter texts. Resolution starts from the symbol's own comment; when that carries an
 * inherit-doc tag, the search moves through the owner's parents, used traits and interfaces, and
 * for a trait also through the types that use it. The search functions call each other recursively
 * and share one set of visited keys, which both ends cycles and bounds the work. The text half is
 * independent of the project: raw comments are split into lines, sorted into description, tags and
 * references, then cleaned piece by piece.
 */
#include "lsp/lookups/doc_comments.h"

#include <re2/re2.h>

#include <fstream>
#include <sstream>

#include "base/pool.h"
#include "base/text.h"
#include "lsp/assist/class_lookup.h"
#include "lsp/assist/front_tables.h"
#include "phpdoc/parse_doc_comment.h"
#include "symbols/names.h"

namespace phpq::lsp::lookups {
namespace {

using symbols::SymbolKind;

constexpr std::string_view kDocOpen = "/**";
constexpr std::string_view kCommentOpen = "/*";
constexpr std::string_view kCommentClose = "*/";
constexpr std::string_view kFence = "```";
constexpr std::string_view kDefaultFence = "```php";
constexpr std::string_view kSeeTag = "@see";
constexpr std::string_view kParagraph = "\n\n";
constexpr std::string_view kLineBreakToken = "<br>";
constexpr std::string_view kBlankRun = "\n\n\n";
// `\1` is RE2's rewrite syntax for the first captured group, so the see-tag pattern has to keep a
// capture group around the target.
constexpr std::string_view kSeeReplacement = "`\\1`";
// The trailing spaces are part of the match: `@param-out` does not pass as `@param `.
// `@deprecated` has none because it is often written without any text, and lines are trimmed
// before the comparison.
constexpr std::string_view kKeptTags[] = {"@param ", "@return ", "@throws ", "@deprecated",
                                          "@since "};
constexpr std::string_view kParamTags[] = {"@param ", "@phpstan-param ", "@psalm-param "};
// Lines searched above a declaration, and below a comment's first line.
constexpr int64_t kCommentSearchLines = 256;
// Each searched member adds a key, so this bounds the depth of the search
// through parents whatever the hierarchy looks like.
constexpr size_t kMaxVisited = 512;

std::string_view Trim(std::string_view s) { return base::TrimBytes(s, " \t\r\n\v\f"); }

bool IsWhiteSpaceOnly(std::string_view s) { return Trim(s).empty(); }

// The result is never empty: an empty text gives one empty line, and "a\n" gives "a" and "". The
// views point into `text`, which must outlive them, and a carriage return before the newline stays
// in the line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

// `to` is inclusive and must be a valid index; no newline follows the last line.
std::string JoinLines(const std::vector<std::string_view>& lines, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i <= to; ++i) {
    if (i > from) out.push_back('\n');
    out.append(lines[i]);
  }
  return out;
}

bool IsOpening(std::string_view t) {
  return t.starts_with(kDocOpen) || t.starts_with(kCommentOpen);
}

// Continues after the inserted text, so a replacement containing `from` is not expanded again.
// `from` must not be empty, since an empty match would be found forever.
void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  size_t at = 0;
  while ((at = s.find(from, at)) != std::string::npos) {
    s.replace(at, from.size(), to);
    at += to.size();
  }
}

// A resolution has to begin with an empty set, because a leftover key would make MemberDocIn treat
// that member as already searched. The pool is deliberately left undeleted, so no destructor runs
// for it at exit.
base::Pool<VisitedMembers>& VisitedSets() {
  static auto* pool =
      new base::Pool<VisitedMembers>([] { return std::make_unique<VisitedMembers>(); },
                                     [](VisitedMembers& set) {
                                       set.clear();
                                       return true;
                                     },
                                     64);
  return *pool;
}

// The returned callback holds the bare project pointer: the project must be non-null when it is
// called and must outlive it.
assist::CandidateLookup CandidatesOf(const Project* project) {
  return [project](std::string_view name, symbols::SymbolList* out) {
    *out = project->LookupSymbolCandidates(name, std::move(*out));
  };
}

// Properties are filed under "Class::$name", other members "Class::name".
SymbolPtr LookupMember(const Project* project, std::string_view class_name, std::string_view member,
                       bool property) {
  std::string key(class_name);
  key.append(property ? symbols::kPropertySeparator : symbols::kMemberSeparator).append(member);
  return project->LookupSymbol(key);
}

std::string MemberDocIn(const Project* project, std::string_view class_name,
                        std::string_view member, bool property, VisitedMembers& visited);
std::string MemberDocViaUsers(const Project* project, std::string_view trait_name,
                              std::string_view member, bool property, VisitedMembers& visited);
std::string MemberDocInUserOf(const Project* project, const symbols::Symbol& user,
                              std::string_view trait_name, std::string_view member, bool property,
                              VisitedMembers& visited);

// The order decides which comment wins: parent classes, then used traits, then interfaces, each in
// declared order, stopping at the first non-empty result. `skip_trait` keeps a search that came
// from a trait to one of its users from going straight back into that trait.
std::string FirstInParents(const Project* project, const symbols::Symbol& cls,
                           std::string_view member, bool property, VisitedMembers& visited,
                           std::string_view skip_trait = {}) {
  for (const std::string& name : cls.extends())
    if (auto doc = MemberDocIn(project, name, member, property, visited); !doc.empty()) return doc;
  for (const std::string& name : cls.used_traits()) {
    if (!skip_trait.empty() && base::EqualsAsciiFold(name, skip_trait)) continue;
    if (auto doc = MemberDocIn(project, name, member, property, visited); !doc.empty()) return doc;
  }
  for (const std::string& name : cls.implements())
    if (auto doc = MemberDocIn(project, name, member, property, visited); !doc.empty()) return doc;
  return {};
}

std::string MemberDocIn(const Project* project, std::string_view class_name,
                        std::string_view member, bool property, VisitedMembers& visited) {
  if (project == nullptr || class_name.empty() || member.empty()) return {};
  // The key is lower-cased because PHP class and method names ignore case; `Foo::Run` and
  // `foo::run` must count as one visit or a cycle could be walked again under another spelling.
  std::string key = base::AsciiLowerText(class_name);
  key.append(symbols::kMemberSeparator).append(base::AsciiLowerText(member));
  // The size is tested before inserting, so a full set ends every further branch. An already
  // present key yields empty, the same answer as finding nothing, and the caller goes on to its
  // next parent.
  if (visited.size() >= kMaxVisited || !visited.insert(std::move(key)).second) return {};
  // A declared member settles this branch even without a comment: the class's own parents are
  // searched only if the member is not found here, or if its comment asks for inheritance. The
  // null reader means that a comment missing from the index is read from disk, not from an open
  // buffer.
  if (SymbolPtr found = LookupMember(project, class_name, member, property))
    return DocCommentWithInheritance(project, *found, visited, nullptr);
  SymbolPtr cls = assist::FindClassLike(CandidatesOf(project), class_name);
  if (cls == nullptr) return {};
  return FirstInParents(project, *cls, member, property, visited);
}

std::string MemberDocViaUsers(const Project* project, std::string_view trait_name,
                              std::string_view member, bool property, VisitedMembers& visited) {
  if (project == nullptr || trait_name.empty() || member.empty()) return {};
  std::string first;
  for (const SymbolPtr& user : project->DirectSubtypes(trait_name)) {
    if (user == nullptr) continue;
    const SymbolKind k = user->kind;
    if (k != SymbolKind::kClass && k != SymbolKind::kTrait && k != SymbolKind::kEnum &&
        k != SymbolKind::kClassAlias)
      continue;
    if (base::EqualsAsciiFold(user->fqcn, trait_name)) continue;
    // Each user searches with its own copy. With a shared set, a parent common to two users would
    // be visited for the first and come back empty for the second, hiding a comment that should be
    // compared.
    VisitedMembers own = visited;
    std::string doc = MemberDocInUserOf(project, *user, trait_name, member, property, own);
    if (doc.empty()) continue;
    if (first.empty()) {
      first = std::move(doc);
    } else if (Trim(doc) != Trim(first)) {
      return {};  // the users disagree
    }
  }
  return first;
}

std::string MemberDocInUserOf(const Project* project, const symbols::Symbol& user,
                              std::string_view trait_name, std::string_view member, bool property,
                              VisitedMembers& visited) {
  if (project == nullptr || member.empty()) return {};
  // A lookup on the user can return the trait's own member, whose comment is the one being
  // resolved. Only a member with another owner counts as an override; otherwise the search goes on
  // in the user's parents.
  if (SymbolPtr found = LookupMember(project, user.fqcn, member, property);
      found != nullptr && !base::EqualsAsciiFold(found->owner_fqcn, trait_name)) {
    std::string doc = DocCommentWithInheritance(project, *found, visited, nullptr);
    if (!IsWhiteSpaceOnly(doc)) return doc;
  }
  return FirstInParents(project, user, member, property, visited, trait_name);
}

// "$id" gives {"id", true} and "run" gives {"run", false}. The name is a view into the argument.
std::pair<std::string_view, bool> MemberName(std::string_view member) {
  if (member.starts_with('$')) return {member.substr(1), true};
  return {member, false};
}

}  // namespace

std::string SymbolDocComment(const Project* project, const symbols::Symbol& symbol,
                             const FileTextReader& reader) {
  auto visited = VisitedSets().Take();
  return DocCommentWithInheritance(project, symbol, *visited, reader);
}

// The parents are consulted only when the symbol's own comment contains the inherit-doc tag; an
// absent comment stays absent. Inherited text replaces the whole comment, and when there is none
// the comment is kept with just the tag cut out.
std::string DocCommentWithInheritance(const Project* project, const symbols::Symbol& symbol,
                                      VisitedMembers& visited, const FileTextReader& reader) {
  std::string text = RawDocComment(symbol, reader);
  if (text.empty()) return text;
  if (!RE2::PartialMatch(text, assist::InheritDocPattern())) return text;
  std::string inherited = InheritedDocComment(project, symbol, visited);
  if (!inherited.empty()) return inherited;
  return RemoveInheritDocTag(text);
}

std::string RawDocComment(const symbols::Symbol& symbol, const FileTextReader& reader) {
  if (!IsWhiteSpaceOnly(*symbol.doc)) return *symbol.doc;
  if (symbol.file.empty() || !symbol.pos || symbol.pos->StartLine <= 1) return {};
  const std::string path(std::string_view(symbol.file));
  // An open buffer is preferred over the file, but a null or empty one falls back to disk. `lines`
  // below are views into `bytes`, which therefore has to stay alive until the result is joined.
  Text bytes = reader ? reader(path) : nullptr;
  if (bytes == nullptr || bytes->empty()) {
    std::ifstream in{path, std::ios::binary};
    if (!in) return {};
    std::ostringstream read;
    read << in.rdbuf();
    bytes = std::make_shared<const std::string>(read.str());
  }
  const std::vector<std::string_view> lines = SplitLines(*bytes);
  const int64_t start_line = symbol.pos->StartLine;
  const int64_t count = static_cast<int64_t>(lines.size());
  auto t = [&](int64_t i) { return Trim(lines[static_cast<size_t>(i)]); };

  // A comment right above the declaration.
  for (int64_t i = std::min(start_line - 2, count - 1);
       i >= 0 && i > start_line - 2 - kCommentSearchLines; --i) {
    const std::string_view line = t(i);
    if (IsOpening(line)) {
      // Takes the first closing marker at or below the opening line, so a one-line comment ends
      // where it starts. With none in range, this pass gives up and the attribute pass still runs.
      for (int64_t j = i; j < count && j < i + kCommentSearchLines; ++j)
        if (lines[static_cast<size_t>(j)].find(kCommentClose) != std::string_view::npos)
          return JoinLines(lines, static_cast<size_t>(i), static_cast<size_t>(j));
      break;
    }
    // Blank lines, closing markers and starred lines may lie between the declaration and the
    // opening line; anything else, such as code or an attribute, ends this pass.
    if (line.empty() || line.starts_with(kCommentClose) || line.starts_with('*')) continue;
    break;
  }
  // A comment above the attributes of the declaration.
  int64_t close = std::min(start_line - 2, count - 1);
  while (close >= 0 && (t(close).empty() || t(close).starts_with('#') || t(close).starts_with('[')))
    --close;
  if (close < 0 || lines[static_cast<size_t>(close)].find(kCommentClose) == std::string_view::npos)
    return {};
  for (int64_t i = close; i >= 0; --i)
    if (IsOpening(t(i)))
      return JoinLines(lines, static_cast<size_t>(i), static_cast<size_t>(close));
  return {};
}

std::string RemoveInheritDocTag(std::string_view text) {
  std::string out(text);
  RE2::GlobalReplace(&out, assist::InheritDocPattern(), "");
  return std::string(Trim(out));
}

std::string InheritedDocComment(const Project* project, const symbols::Symbol& symbol,
                                VisitedMembers& visited) {
  if (project == nullptr || symbol.owner_fqcn.empty()) return {};
  const SymbolPtr owner = assist::FindClassLikeInFile(
      CandidatesOf(project),
      [project](std::string_view file) { return project->SymbolsForFile(file); }, symbol.owner_fqcn,
      symbol.file);
  if (owner == nullptr) return {};
  const bool property = symbol.kind == SymbolKind::kProperty;
  std::string_view member = symbol.name;
  // The `$` is dropped because LookupMember adds it back through the property separator; leaving
  // it would build a key with two.
  if (member.starts_with('$')) member.remove_prefix(1);
  if (auto doc = FirstInParents(project, *owner, member, property, visited); !doc.empty())
    return doc;
  // Users of a trait are asked only after its own parents gave nothing, and only for traits.
  if (owner->kind == SymbolKind::kTrait)
    return MemberDocViaUsers(project, owner->fqcn, member, property, visited);
  return {};
}

std::string MemberDocInClass(const Project* project, std::string_view class_name,
                             std::string_view member, VisitedMembers& visited) {
  auto [name, property] = MemberName(member);
  return MemberDocIn(project, class_name, name, property, visited);
}

std::string MemberDocViaTraitUsers(const Project* project, std::string_view trait_name,
                                   std::string_view member, VisitedMembers& visited) {
  auto [name, property] = MemberName(member);
  return MemberDocViaUsers(project, trait_name, name, property, visited);
}

std::string MemberDocInUser(const Project* project, const symbols::Symbol& user,
                            std::string_view trait_name, std::string_view member,
                            VisitedMembers& visited) {
  auto [name, property] = MemberName(member);
  return MemberDocInUserOf(project, user, trait_name, name, property, visited);
}

// Removes one star and at most one space, so the indentation of code examples survives: " *   $x;"
// becomes "  $x;". The star has to be reached by trimming first, hence a line without one loses
// its indentation.
std::string StripDocLinePrefix(std::string_view line) {
  line = Trim(line);
  if (line.starts_with('*')) {
    line.remove_prefix(1);
    if (line.starts_with(' ')) line.remove_prefix(1);
  }
  return std::string(line);
}

std::vector<std::string> SplitDocLines(std::string_view raw) {
  std::string_view t = Trim(raw);
  if (t.starts_with(kDocOpen)) t.remove_prefix(kDocOpen.size());
  if (t.starts_with(kCommentOpen)) t.remove_prefix(kCommentOpen.size());
  if (t.ends_with(kCommentClose)) t.remove_suffix(kCommentClose.size());
  std::vector<std::string> lines;
  for (std::string_view line : SplitLines(t)) lines.push_back(StripDocLinePrefix(line));
  return lines;
}

// Only a bare opening fence gains the default language. Inside a fence the same three backticks
// are the closing line, and a language there would stop it from closing the block.
std::string NormalizeFenceLine(std::string_view line, bool inside_fence) {
  const std::string_view t = Trim(line);
  if (!t.starts_with(kFence) || inside_fence) return std::string(t);
  if (t == kFence) return std::string(kDefaultFence);
  return std::string(t);
}

std::string CleanDocText(std::string_view text) {
  std::string s(Trim(text));
  if (s.empty()) return s;
  // Line breaks are produced before the text is split, so each becomes a line of its own in the
  // trimming loop below.
  ReplaceAll(s, kLineBreakToken, "\n");
  ReplaceAll(s, "\r", "\n");
  s = assist::ReplaceDocHtml(s);
  RE2::GlobalReplace(&s, assist::SeeTagPattern(), std::string(kSeeReplacement));
  while (s.find(kBlankRun) != std::string::npos) ReplaceAll(s, kBlankRun, kParagraph);
  std::string out;
  bool fence = false;
  bool first = true;
  for (std::string_view line : SplitLines(s)) {
    if (!first) out.push_back('\n');
    first = false;
    if (Trim(line).starts_with(kFence)) {
      out += NormalizeFenceLine(line, fence);
      fence = !fence;
    } else if (!fence) {
      out += Trim(line);
    } else {
      out += line;
    }
  }
  return std::string(Trim(out));
}

std::string DocToMarkdown(std::string_view raw) {
  std::vector<std::string> description, tags, references;
  // Index into `tags` of the tag that takes continuation lines, or -1 when plain lines belong to
  // the description. An index stays valid when `tags` grows, where a pointer would not.
  int64_t tag = -1;
  bool fence = false;
  for (const std::string& raw_line : SplitDocLines(raw)) {
    const std::string_view line = Trim(raw_line);
    if (line.starts_with(kFence)) {
      description.emplace_back(line);
      tag = -1;
      fence = !fence;
    } else if (fence) {
      // Fenced lines skip every other test, so an `@` inside example code is not read as a tag,
      // and their indentation is kept.
      description.push_back(raw_line);
    } else if (line.empty()) {
      if (tag >= 0) {
        tags[static_cast<size_t>(tag)].push_back('\n');
      } else {
        description.emplace_back();
      }
    } else if (line.starts_with(kSeeTag)) {
      const std::string_view target = Trim(line.substr(kSeeTag.size()));
      if (!target.empty()) {
        std::string ref = "See: [";
        ref.append(target).append("](").append(target).append(")");
        references.push_back(std::move(ref));
      }
      tag = -1;
    } else if (line.starts_with('@')) {
      tag = -1;
      for (std::string_view kept : kKeptTags) {
        if (line.starts_with(kept)) {
          tags.emplace_back(line);
          tag = static_cast<int64_t>(tags.size()) - 1;
          break;
        }
      }
    } else if (tag >= 0) {
      std::string& t = tags[static_cast<size_t>(tag)];
      // A blank line may already have ended the tag text with a newline, in which case no second
      // one is added.
      if (!t.ends_with('\n')) t.push_back('\n');
      t.append(line);
    } else {
      description.emplace_back(line);
    }
  }
  while (!description.empty() && description.back().empty()) description.pop_back();
  std::string out;
  if (!description.empty()) {
    std::string joined;
    for (size_t i = 0; i < description.size(); ++i) {
      if (i > 0) joined.push_back('\n');
      joined += description[i];
    }
    out = CleanDocText(joined);
  }
  // Tags are cleaned one at a time, so a fence left open in one piece cannot change how the next
  // is read.
  if (!tags.empty()) {
    if (!out.empty()) out.append(kParagraph);
    for (size_t i = 0; i < tags.size(); ++i) {
      if (i > 0) out.append(kParagraph);
      out += CleanDocText(tags[i]);
    }
  }
  for (const std::string& ref : references) {
    if (!out.empty()) out.append(kParagraph);
    out += ref;
  }
  return std::string(Trim(out));
}

// For "@param int $id The key" and `id` this gives "The key"; empty when the name does not occur.
std::string TextAfterParameterName(std::string_view line, std::string_view name) {
  const std::string needle = "$" + std::string(name);
  const size_t at = line.find(needle);
  if (at == std::string_view::npos) return {};
  return std::string(Trim(line.substr(at + needle.size())));
}

bool ParseParamTagLine(std::string_view line, phpdoc::ParamTag* out) {
  const std::string s = StripDocLinePrefix(line);
  bool tag = false;
  for (std::string_view prefix : kParamTags) tag = tag || s.starts_with(prefix);
  if (!tag) return false;
  // The line is wrapped as a complete comment so that the ordinary doc parser reads its type and
  // name. Anything but exactly one parameter is refused, and `out` is written only on success; it
  // may be null to just test the line.
  phpdoc::DocBlock block = phpdoc::ParseDocComment("/** " + s + " */");
  if (block.params.size() != 1) return false;
  if (out != nullptr) *out = std::move(block.params.front());
  return true;
}

// Offsets refer to `line` as passed, not to its stripped form, and the end is exclusive. "@param
// int $a" with `a` gives 11 and 13, the `$` included. On false both outputs are left untouched.
bool ParamNameRangeInLine(std::string_view line, std::string_view name, int64_t* start,
                          int64_t* end) {
  phpdoc::ParamTag entry;
  if (!ParseParamTagLine(line, &entry) || entry.name != name) return false;
  const size_t at = line.find("$" + std::string(name));
  if (at == std::string_view::npos) return false;
  *start = static_cast<int64_t>(at);
  *end = static_cast<int64_t>(at + name.size() + 1);
  return true;
}

std::string ParamDescription(std::string_view comment, std::string_view name) {
  if (IsWhiteSpaceOnly(comment)) return {};
  std::string collected;
  bool collecting = false;
  for (const std::string& raw : SplitDocLines(comment)) {
    const std::string_view line = Trim(raw);
    if (line.empty()) continue;
    if (line.starts_with('@')) {
      phpdoc::ParamTag entry;
      // Another tag for the same parameter directly after the first starts the text over, so the
      // later one is returned; a tag for anything else ends the collection.
      if (ParseParamTagLine(line, &entry) && entry.name == name) {
        collected = std::string(line);
        collecting = true;
      } else if (collecting) {
        break;
      }
      continue;
    }
    if (collecting) {
      if (!collected.empty()) collected.push_back(' ');
      collected.append(line);
    }
  }
  return std::string(Trim(collected));
}

}  // namespace phpq::lsp::lookups
