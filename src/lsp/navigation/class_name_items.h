#pragma once

// Class-name completion after keywords that only a declared name may
// follow (`new`, `instanceof`, `extends`, `implements`, an import line, a
// trait use in a class body, the first type of a `catch`): the project's
// top-level declarations that fit, without duplicates, ranked so that the
// current namespace and the project's own sources come first. The position
// is read on the raw text, so it works while the line does not parse. The
// completion request turns the candidates into its items.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lsp/lookups/lookup_env.h"
#include "lsp/navigation/completion_context.h"
#include "lsp/records.h"

namespace phpq::lsp::navigation {

// The keyword contexts, as the program numbers them; 0 is none.
enum KeywordContext : int {
  kNoKeywordContext = 0,
  kAfterNew = 1,
  kAfterInstanceof = 2,
  kAfterExtends = 3,
  kAfterImplements = 4,
  kAfterUseConst = 5,
  kAfterUseFunction = 6,
  kImportLine = 7,
  kTraitUse = 8,
  kCatchType = 9,
};

// At most this many candidates are returned.
inline constexpr size_t kMaxClassCandidates = 200;

struct ClassNameCandidate {
  lookups::SymbolPtr symbol;
  std::string label;
  int score = 0;
  // An import of the name goes with the item (every context but the
  // import line).
  bool import_edit = false;
  // On the import line the full name replaces this span of what was typed
  // (bytes, end exclusive; its protocol range beside it); without a span
  // the full name is inserted.
  std::optional<ScanSpan> span;
  std::optional<Range> span_range;
  std::string insert_text;
};

struct ClassNameCandidates {
  int context = kNoKeywordContext;
  // False: the position is no keyword context (or there is no project);
  // the caller goes on with its other kinds of completion.
  bool handled = false;
  bool incomplete = true;
  std::vector<ClassNameCandidate> items;  // best first
};

// Only invoked completion (trigger kind 1) has a keyword context.
std::pair<int, bool> KeywordContextAt(std::string_view text, int64_t offset, int trigger_kind);
bool MatchesKeywordContext(int context, const symbols::Symbol* symbol);
// The lower-cased fqcn; else the lower-cased file, "|" and name.
std::string CandidateKey(const symbols::Symbol& symbol);
bool IsProjectSourceSymbol(std::string_view root, const symbols::Symbol& symbol);
int ClassCandidateScore(std::string_view root, std::string_view current_namespace,
                        const symbols::Symbol& symbol, std::string_view path);

ClassNameCandidates ClassNameCompletion(const lookups::Project* project, const std::string& path,
                                        std::string_view text, int64_t offset, int trigger_kind);

}  // namespace phpq::lsp::navigation
