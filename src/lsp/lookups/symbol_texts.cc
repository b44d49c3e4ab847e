/*
 * Turns a cursor position into a word, a declared name or a symbol, and a name into the symbol it
 * stands for. The text helpers work on byte offsets, and their string_view results point into the
 * caller's text, so they live no longer than it. Cursor lookups take the symbols of one file and
 * narrow them by line or byte range. Name lookups try their sources in a fixed order and stop at
 * the first answer they accept, several of them holding an import back until no declaration is
 * found. The one state kept between calls is the memo of documented built-ins, guarded by a mutex.
 */
#include "lsp/lookups/symbol_texts.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "base/text.h"
#include "lexer/lexer.h"
#include "lexer/token.h"
#include "lsp/identifiers.h"
#include "lsp/lookups/declaration_text.h"
#include "lsp/lookups/doc_comments.h"
#include "lsp/lookups/ranking.h"

namespace phpq::lsp::lookups {
namespace {

using symbols::SymbolKind;

// Takes unsigned char because plain char may be signed, and then no byte would ever reach 0x80.
// Digits and the backslash are refused, as neither can start a name.
bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

// Digits count here, unlike in IsNameStart: the byte next to a match decides whether the word goes
// on, and `Foo1` is another word than `Foo`.
bool IsAsciiWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view Trim(std::string_view s) { return base::TrimBytes(s, " \t\r\n"); }

// Drops one backslash at most and copies nothing: the result views the same bytes as the argument.
std::string_view NoBackslash(std::string_view s) {
  if (s.starts_with('\\')) s.remove_prefix(1);
  return s;
}

std::string_view NoDollar(std::string_view s) {
  if (s.starts_with('$')) s.remove_prefix(1);
  return s;
}

// The order of the list decides between several declarations; null entries are passed over.
SymbolPtr FirstNonImport(const SymbolList& list) {
  for (const SymbolPtr& s : list)
    if (s != nullptr && !IsImportKind(s->kind)) return s;
  return nullptr;
}

}  // namespace

std::optional<ByteSpan> WordSpanAt(std::string_view text, int64_t offset) {
  const IdentifierSpan span = IdentifierSpanAt(text, offset);
  if (!span.found) return std::nullopt;
  return ByteSpan{span.start, span.end};
}

std::string_view WordAt(std::string_view text, int64_t offset) {
  auto span = WordSpanAt(text, offset);
  if (!span) return {};
  return text.substr(static_cast<size_t>(span->start),
                     static_cast<size_t>(span->end - span->start));
}

std::string QualifiedNameAt(std::string_view text, int64_t offset) {
  std::string_view word = WordAt(text, offset);
  if (word.find('\\') == std::string_view::npos) return {};
  word = NoBackslash(word);
  // A lone backslash is empty by now, and front() on an empty view is undefined, so the empty test
  // has to come first. `\9a` is refused for its digit.
  if (word.empty() || !IsNameStart(static_cast<unsigned char>(word.front()))) return {};
  return std::string(word);
}

std::optional<ByteSpan> LineBounds(std::string_view text, int64_t line) {
  if (line < 0) return std::nullopt;
  size_t start = 0;
  for (int64_t i = 0; i < line; ++i) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) return std::nullopt;
    start = nl + 1;
  }
  size_t end = text.find('\n', start);
  if (end == std::string_view::npos) end = text.size();
  // On an empty line at the start of the text, end - 1 would wrap below zero; end > start rules
  // that out.
  if (end > start && text[end - 1] == '\r') --end;
  return ByteSpan{static_cast<int64_t>(start), static_cast<int64_t>(end)};
}

std::optional<std::string_view> LineText(std::string_view text, int64_t line) {
  auto b = LineBounds(text, line);
  if (!b) return std::nullopt;
  return text.substr(static_cast<size_t>(b->start), static_cast<size_t>(b->end - b->start));
}

// Brings both spellings of a stored name to the one that stands in the source: a property `id` or
// `$id` is searched as `$id`, and any other kind without the dollar.
std::string DeclarationSearchName(const symbols::Symbol& symbol) {
  const std::string_view bare = NoDollar(symbol.name);
  if (symbol.kind == SymbolKind::kProperty) return "$" + std::string(bare);
  return std::string(bare);
}

// Judges a match by the bytes on either side of it; a match at an edge of the line has no
// neighbour there and passes on that side. In `use A\Foo;` the match `Foo` at 6 follows a
// backslash, so it counts for an import and for no other kind. A backslash after the match refuses
// it for every kind, since the name is then just a leading part of a longer one.
bool IsWholeWordAt(std::string_view line, int64_t pos, int64_t length, bool dollar_name,
                   bool import_kind) {
  if (pos < 0 || length <= 0 || pos + length > static_cast<int64_t>(line.size())) return false;
  if (pos > 0) {
    const auto before = static_cast<unsigned char>(line[static_cast<size_t>(pos - 1)]);
    // In `$$id` the match `$id` at 1 belongs to a variable variable, not to a declaration of
    // `$id`.
    if (dollar_name && before == '$') return false;
    if (IsAsciiWordByte(before)) return false;
    if (before == '\\' && !import_kind) return false;
  }
  if (pos + length < static_cast<int64_t>(line.size())) {
    const auto after = static_cast<unsigned char>(line[static_cast<size_t>(pos + length)]);
    if (IsAsciiWordByte(after) || after == '\\') return false;
  }
  return true;
}

// Expects a word without its dollar. Properties compare by exact case, everything else without
// regard to ASCII case. An import answers to its name, its alias, its full name and the last part
// of that, because the cursor can stand on any of these in a use statement.
bool SymbolNameMatches(const symbols::Symbol& symbol, std::string_view word) {
  const std::string_view n = NoDollar(symbol.name);
  if (symbol.kind == SymbolKind::kProperty) return n == word;
  if (IsImportKind(symbol.kind)) {
    const std::string_view fqcn = NoBackslash(Trim(symbol.fqcn));
    return base::EqualsAsciiFold(n, word) || base::EqualsAsciiFold(Trim(symbol.alias), word) ||
           base::EqualsAsciiFold(fqcn, word) || base::EqualsAsciiFold(ShortName(fqcn), word);
  }
  return base::EqualsAsciiFold(n, word);
}

std::optional<ByteSpan> DeclarationNameRange(std::string_view text, const symbols::Symbol& symbol) {
  if (!symbol.pos) return std::nullopt;
  // StartLine counts from 1 and LineBounds from 0. A StartLine of 0 becomes -1, which LineBounds
  // turns away.
  auto bounds = LineBounds(text, int64_t{symbol.pos->StartLine} - 1);
  if (!bounds) return std::nullopt;
  const std::string name = DeclarationSearchName(symbol);
  if (name.empty()) return std::nullopt;
  const std::string_view line = text.substr(static_cast<size_t>(bounds->start),
                                            static_cast<size_t>(bounds->end - bounds->start));
  const bool dollar = name.starts_with('$');
  const bool import_kind = IsImportKind(symbol.kind);
  size_t from = 0;
  while (true) {
    // The search is by exact case and goes on past partial hits. For the name `fun` in `function
    // fun()` the hit at 0 is refused because a `c` follows it; the search resumes at 3 and finds
    // the hit at 9, giving columns 9 to 12.
    const size_t at = line.find(name, from);
    if (at == std::string_view::npos) return std::nullopt;
    if (IsWholeWordAt(line, static_cast<int64_t>(at), static_cast<int64_t>(name.size()), dollar,
                      import_kind))
      return ByteSpan{bounds->start + static_cast<int64_t>(at),
                      bounds->start + static_cast<int64_t>(at + name.size())};
    // The name is not empty here, so each round moves forward and the loop ends.
    from = at + name.size();
  }
}

std::string_view ShortName(std::string_view name) {
  // The `::` is tried before the backslash: `A\B::$x` gives `x`, where the backslash alone would
  // give `B::$x`. A rest that is just `$` is kept.
  if (const size_t sep = name.rfind("::"); sep != std::string_view::npos) {
    std::string_view rest = name.substr(sep + 2);
    if (rest.size() > 1 && rest.front() == '$') rest.remove_prefix(1);
    return rest;
  }
  if (const size_t bs = name.rfind('\\'); bs != std::string_view::npos) return name.substr(bs + 1);
  return name;
}

bool IsImportKind(SymbolKind kind) {
  return kind == SymbolKind::kUse || kind == SymbolKind::kUsedTrait;
}

SymbolList SymbolsOfFile(const Project* project, const std::string& path) {
  if (project == nullptr || path.empty()) return {};
  SymbolList list = project->SymbolsForFile(path);
  if (!list.empty()) return list;
  // Reached when the direct lookup gives nothing, which includes a file without symbols; it then
  // walks every symbol of the project.
  for (const SymbolPtr& s : project->AllSymbols())
    if (s != nullptr && base::EqualsAsciiFold(s->file, path)) list.push_back(s);
  return list;
}

SymbolPtr DeclarationAtCursor(const Project* project, const std::string& path,
                              std::string_view text, int64_t offset) {
  std::string_view word = NoDollar(NoBackslash(WordAt(text, offset)));
  if (word.empty()) return nullptr;
  // A declaration's name stands on its first line: only those of the
  // cursor's line are read.
  const int64_t clamped = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(text.size()));
  const int64_t line = 1 + std::count(text.begin(), text.begin() + clamped, '\n');
  SymbolPtr best;
  int64_t best_span = 0;
  for (const SymbolPtr& s : SymbolsOfFile(project, path)) {
    if (s == nullptr || !s->pos || s->kind == SymbolKind::kVar || s->pos->StartLine != line)
      continue;
    auto range = DeclarationNameRange(text, *s);
    // The end is exclusive, so a cursor just after the name finds nothing here even though WordAt
    // still gives the word. The range and the word can differ: on `use A\Foo;` the range of an
    // import named `Foo` covers `Foo` alone while the word is `A\Foo`, which SymbolNameMatches
    // accepts as the full name.
    if (!range || range->start > offset || offset >= range->end || !SymbolNameMatches(*s, word))
      continue;
    const int64_t span = int64_t{s->pos->EndPos} - s->pos->StartPos;
    // The strict comparison keeps the first of two declarations of equal size.
    if (best == nullptr || span < best_span) {
      best = s;
      best_span = span;
    }
  }
  return best;
}

SymbolPtr EnclosingFunctionAt(const Project* project, const std::string& path, int64_t offset) {
  SymbolPtr best;
  int64_t best_span = 0;
  for (const SymbolPtr& s : SymbolsOfFile(project, path)) {
    if (s == nullptr || !s->pos ||
        (s->kind != SymbolKind::kFunction && s->kind != SymbolKind::kMethod))
      continue;
    if (offset < s->pos->StartPos || offset > s->pos->EndPos) continue;
    // The shortest span is the innermost function. With one at 10 to 100 and another inside it at
    // 40 to 60, offset 50 lies in both, and the span of 20 beats the span of 90.
    const int64_t span = int64_t{s->pos->EndPos} - s->pos->StartPos;
    if (best == nullptr || span < best_span) {
      best = s;
      best_span = span;
    }
  }
  return best;
}

SymbolPtr FindByFullName(const SymbolList& list, std::string_view name) {
  name = NoBackslash(Trim(name));
  if (name.empty()) return nullptr;
  SymbolPtr other, use;
  for (const SymbolPtr& s : list) {
    if (s == nullptr || !base::EqualsAsciiFold(NoBackslash(s->fqcn), name)) continue;
    if (symbols::IsClassLike(s->kind)) return s;
    // Only kUse waits in the last place. A kUsedTrait is kept in `other`, so a caller that wants
    // no import must still test the result with IsImportKind.
    if (s->kind != SymbolKind::kUse) {
      if (other == nullptr) other = s;
    } else if (use == nullptr) {
      use = s;
    }
  }
  return other != nullptr ? other : use;
}

// The first project with any match wins, even when its match is an import and a later project
// holds the declaration. FindByFullNameAnywhere is the one that prefers the declaration.
SymbolPtr FindByFullNameInProjects(const LookupEnv& env, std::string_view name) {
  if (env.projects == nullptr) return nullptr;
  SymbolPtr hit;
  env.projects->registry().ForEach([&](const ProjectPtr& p) {
    if (hit == nullptr)
      hit = FindByFullName(p->LookupSymbolCandidates(NoBackslash(Trim(name))), name);
  });
  return hit;
}

SymbolPtr FindByFullNameAnywhere(const LookupEnv& env, std::string_view name) {
  if (env.projects == nullptr) return nullptr;
  SymbolPtr hit, second;
  env.projects->registry().ForEach([&](const ProjectPtr& p) {
    // The callback cannot end the walk, so once a declaration is found the remaining projects are
    // skipped here without a lookup.
    if (hit != nullptr) return;
    SymbolPtr s = FindByFullName(p->LookupSymbolCandidates(NoBackslash(Trim(name))), name);
    if (s == nullptr) return;
    if (IsImportKind(s->kind)) {
      // An import is remembered but does not end the search, as a later project may hold the
      // declaration itself.
      if (second == nullptr) second = s;
    } else {
      hit = s;
    }
  });
  return hit != nullptr ? hit : second;
}

// Null means either no index or no such name; the caller cannot tell the two apart.
SymbolPtr LookupBuiltin(const LookupEnv& env, const Project* project, std::string_view name) {
  auto index = BuiltinIndex(env, project);
  return index != nullptr ? index->Lookup(name) : nullptr;
}

SymbolPtr LookupBuiltinByShortName(const LookupEnv& env, const Project* project,
                                   std::string_view name) {
  auto index = BuiltinIndex(env, project);
  return index != nullptr ? index->LookupByShortName(name) : nullptr;
}

namespace {

// Whether a built-in has a doc comment, stored or in its stub file;
// memoised per declaration, as the stub files are large and read-only.
bool IsDocumented(const symbols::Symbol& symbol) {
  if (!Trim(*symbol.doc).empty()) return true;
  static std::mutex mu;
  // Allocated once and never deleted, so no destructor runs at exit while another thread may still
  // read it.
  static auto* memo = new std::unordered_map<std::string, bool>();
  const std::string key = symbol.IdentityKey();
  {
    std::lock_guard lock(mu);
    if (auto it = memo->find(key); it != memo->end()) return it->second;
  }
  // Runs without the lock, so a slow file read holds up no other thread. Two threads may work out
  // the same key at once; emplace then keeps the entry that came first.
  const bool documented = !Trim(SymbolDocComment(nullptr, symbol, nullptr)).empty();
  std::lock_guard lock(mu);
  // At 65536 entries the whole memo is dropped, which costs no more than working the answers out
  // again.
  if (memo->size() >= (size_t{1} << 16)) memo->clear();
  memo->emplace(key, documented);
  return documented;
}

// The best-scored built-in of one kind filed under the name; equal scores
// go to the first full name in byte order.
SymbolPtr BestBuiltin(const LookupEnv& env, const Project* project, std::string_view name,
                      SymbolKind kind) {
  if (name.empty()) return nullptr;
  auto index = BuiltinIndex(env, project);
  if (index == nullptr) return nullptr;
  SymbolListLease lease;
  *lease = index->LookupAll(name);
  std::stable_sort(lease->begin(), lease->end(),
                   [](const SymbolPtr& a, const SymbolPtr& b) { return a->fqcn < b->fqcn; });
  SymbolPtr best;
  int best_score = -1;
  for (const SymbolPtr& s : *lease) {
    if (s == nullptr || s->kind != kind || !base::EqualsAsciiFold(s->name, name)) continue;
    const bool exact = base::EqualsAsciiFold(NoBackslash(s->fqcn), name);
    const bool documented = IsDocumented(*s);
    int score;
    if (kind == SymbolKind::kFunction) {
      // The tiers are 50 apart. An exact name with the prefix, a doc comment and 2 parameters
      // scores 150 + 10 + 2 = 162, and the same without the prefix 112. Doc comment and parameters
      // together stay below 50 up to 39 parameters, so within that they decide only inside a tier.
      score = (DeclarationLineHasPrefix(*s) ? (exact ? 150 : 50) : (exact ? 100 : 0)) +
              (documented ? 10 : 0) + static_cast<int>(s->params.size());
    } else {
      // An exact full name scores at least 100 and any other at most 10, so a doc comment decides
      // only between candidates that are alike in this.
      score = documented ? (exact ? 110 : 10) : (exact ? 100 : 0);
    }
    // Starting from -1 lets a candidate with score 0 win. The strict comparison leaves a tie with
    // the one sorted first.
    if (score > best_score) {
      best = s;
      best_score = score;
    }
  }
  return best;
}

}  // namespace

SymbolPtr LookupBuiltinFunction(const LookupEnv& env, const Project* project,
                                std::string_view name) {
  return BestBuiltin(env, project, name, SymbolKind::kFunction);
}

SymbolPtr LookupBuiltinConstant(const LookupEnv& env, const Project* project,
                                std::string_view name) {
  return BestBuiltin(env, project, name, SymbolKind::kConst);
}

SymbolPtr LookupVariableSymbol(const LookupEnv& env, const ProjectPtr& project,
                               std::string_view name) {
  name = Trim(name);
  if (project == nullptr || name.empty()) return nullptr;
  std::vector<ProjectPtr> scope{project};
  if (env.projects != nullptr) {
    // The project is already first in the list; leaving it out here keeps it from being asked
    // twice.
    for (ProjectPtr& p : env.projects->SearchScope(project->ProjectRoot(), project))
      if (p != project) scope.push_back(std::move(p));
  }
  for (const ProjectPtr& p : scope)
    if (SymbolPtr s = FirstNonImport(p->LookupSymbolCandidates(name))) return s;
  // Unlike the project candidates, the built-in answer is not filtered for imports.
  return LookupBuiltin(env, project.get(), name);
}

bool IsInlineHTMLAt(std::string_view text, int64_t offset) {
  if (text.empty() || offset < 0 || offset >= static_cast<int64_t>(text.size())) return false;
  lexer::Lexer lex;
  lex.Reset(text, 0, true, false, nullptr);
  // Lexes from the start of the text, since whether a byte is HTML depends on the tags before it;
  // the cost grows with the offset.
  for (lexer::Token* t = lex.Lex(); t->ID != 0; t = lex.Lex()) {
    auto decide = [&](const lexer::Token* tok) -> std::optional<bool> {
      if (tok->Pos.StartPos <= offset && offset < tok->Pos.EndPos)
        return tok->ID == lexer::T_INLINE_HTML;
      return std::nullopt;
    };
    if (auto d = decide(t)) return *d;
    // Free-floating tokens hang on another token instead of coming from Lex themselves, so an
    // offset inside one is found only here.
    for (const lexer::Token* f : t->FreeFloating)
      if (auto d = decide(f)) return *d;
    // Tokens come in text order, so once one starts past the offset no later one can cover it.
    if (t->Pos.StartPos > offset) return false;
  }
  return false;
}

}  // namespace phpq::lsp::lookups

namespace phpq::lsp::lookups {

SymbolPtr ResolveImportTarget(const LookupEnv& env, const ProjectPtr& project,
                              const std::string& path, const SymbolPtr& symbol) {
  // Null, a symbol without a full name and anything but an import come back as they are.
  if (symbol == nullptr || symbol->fqcn.empty() || !IsImportKind(symbol->kind)) return symbol;
  const std::string_view target = symbol->fqcn;
  if (project != nullptr) {
    SymbolListLease best;
    LookupBestSymbols(env, project, path, target, *best);
    // Only the best-ranked symbol is looked at. If it is an import, the search moves on to the
    // built-ins, then to every project, and an import is refused at each step; when all fail the
    // caller gets its own symbol back.
    if (!best->empty() && !IsImportKind(best->front()->kind)) return best->front();
  }
  if (SymbolPtr b = LookupBuiltin(env, project.get(), target); b && !IsImportKind(b->kind))
    return b;
  if (SymbolPtr a = FindByFullNameAnywhere(env, target); a && !IsImportKind(a->kind)) return a;
  return symbol;
}

SymbolPtr LookupSymbolEverywhere(const LookupEnv& env, const ProjectPtr& project,
                                 const std::string& path, std::string_view name,
                                 SymbolList& scratch) {
  // The ranking at the end gets the name as it was asked, with its leading backslash and spaces;
  // the direct lookups get the trimmed one.
  const std::string_view asked = name;
  name = Trim(name);
  if (name.starts_with('\\')) name.remove_prefix(1);
  if (name.empty()) return nullptr;
  if (project != nullptr) {
    if (SymbolPtr s = project->LookupSymbol(name)) return s;
    if (env.projects != nullptr) {
      for (const ProjectPtr& p : env.projects->SearchScope(path, project))
        if (p != project)
          if (SymbolPtr s = p->LookupSymbol(name)) return s;
    }
  }
  // Any kind of symbol ends the search here, imports included; a caller that wants the declaration
  // passes the result through ResolveImportTarget.
  if (SymbolPtr b = LookupBuiltin(env, project.get(), name)) return b;
  if (SymbolPtr a = FindByFullNameAnywhere(env, name)) return a;
  // Scratch is touched only on this last path, so after an earlier hit it still holds what the
  // caller left in it.
  scratch.clear();
  LookupBestSymbols(env, project, path, asked, scratch);
  return scratch.empty() ? nullptr : scratch.front();
}

}  // namespace phpq::lsp::lookups
