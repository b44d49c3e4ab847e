#pragma once

// Class, function and constant names written longer than needed, and the
// edits that shorten them (through an existing import, the file's namespace
// or one new import).

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/node.h"
#include "base/position.h"
#include "symbols/import_statements.h"
#include "symbols/symbol.h"
#include "symbols/use_imports.h"

namespace phpq::symbols {

// What the finder needs of the symbol index.
class NamespaceSymbolLookup {
 public:
  virtual ~NamespaceSymbolLookup() = default;
  // The symbols declared directly in the namespace ("" the global one)
  // under the short name, in the index's order.
  virtual std::vector<SymbolPtr> LookupInNamespace(std::string_view namespace_name,
                                                   std::string_view short_name) const = 0;
};

// Which kinds may gain an import of a name without namespace.
struct GlobalImportFlags {
  bool class_names = true;
  bool function_names = false;
  bool const_names = false;
};

struct NameOccurrence {
  ImportKind kind = ImportKind::kClass;
  std::string fqcn;
  std::string replacement;
  const base::Position* pos = nullptr;  // the tree's own
  std::optional<UseImport> new_import;
};

struct NameFix {
  std::string kind_word;
  std::string fqcn;
  std::string replacement;
  const base::Position* pos = nullptr;
  std::vector<LineEdit> edits;  // the use-block edit first when one is needed
  bool adds_import = false;
};

struct NameFixResult {
  std::vector<NameFix> fixes;
  std::vector<LineEdit> fix_all_edits;
};

// The words that never name a class (lower case).
bool IsReservedClassWord(std::string_view text);
// An identifier's bytes, or a name node's parts joined by "\".
std::optional<std::string> WrittenNameText(const ast::Node* name);
// The name relative to the namespace, or none when it lies outside it.
std::optional<std::string> StripNamespacePrefix(std::string_view namespace_name,
                                                std::string_view name);
bool IsUnqualified(std::string_view name);

// One run over one file. A file of several namespace sections gives no
// fixes: one namespace text and import set cannot serve them all.
class ShortNameFinder {
 public:
  ShortNameFinder(std::string_view source, const ast::Node* root,
                  const NamespaceSymbolLookup* index, GlobalImportFlags flags);

  std::optional<std::string> ResolveWrittenName(ImportKind kind, const ast::Node* name) const;
  // The shortest text naming fqcn, and the import it needs, if any.
  std::optional<std::pair<std::string, std::optional<UseImport>>> ShortForm(
      ImportKind kind, std::string_view fqcn) const;
  bool RelativeFormIsSafe(ImportKind kind, std::string_view fqcn, std::string_view text) const;
  bool CanAddImport(ImportKind kind, std::string_view fqcn) const;

  NameFixResult Run();

 private:
  std::string Qualify(std::string_view text) const;
  const UseImport* ClassImportOfFirstSegment(std::string_view text) const;
  void CollectWrittenNames();
  // The walk that finds the written names (shorten_names.cc).
  class Walk;
  void RecordOccurrence(const ast::Node* n, ImportKind kind);
  std::vector<LineEdit> BuildFixAllEdits() const;

  std::string_view source_;
  const ast::Node* root_;
  const NamespaceSymbolLookup* index_;
  GlobalImportFlags flags_;
  std::string namespace_;
  ImportSet imports_;
  bool single_section_ = false;
  // Per kind: the keys of names the file writes unqualified (classes: also
  // first segments) that no import covers; an import under such an alias
  // would change what they mean.
  std::array<std::set<std::string>, 3> written_unqualified_;
  std::vector<NameOccurrence> occurrences_;
};

NameFixResult FindShortenableNames(std::string_view source, const ast::Node* root,
                                   const NamespaceSymbolLookup* index, GlobalImportFlags flags);

// kind "|" lower fqcn "|" replacement "|" start ":" end.
std::string OccurrenceKey(const NameOccurrence& occurrence);
// Replaces the byte range of the position (clamped into the source).
LineEdit ReplaceRangeEdit(std::string_view source, const base::Position* pos,
                          std::string_view text);

}  // namespace phpq::symbols
