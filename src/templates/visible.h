#pragma once

// What a template can see through the index: its variables with their
// origins (its own, engine-wide, of its parents, of the partials it
// includes, the macros it imports), its blocks and macros, the entries of
// a name and the symbol at an offset. Only reads the index; results belong
// to the caller. Template names are normalised first.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "templates/name_set.h"
#include "templates/template_index.h"

namespace phpq::templates {

// How many parents an extends chain is followed through.
inline constexpr int kMaxParentDepth = 8;

std::string_view EntryOriginText(EntryOrigin origin);

struct VisibleVariables {
  std::vector<TemplateIndexEntry> entries;
  // Lower-cased name to the first template that declares it (a Declared or
  // FromPhp entry); "" for engine-wide names.
  OrderedMap<std::string> declared_in;
};

struct VariableOrigin {
  std::string Name;
  std::string Origin;
};

// offset -1: no position (every include counts).
VisibleVariables CollectVisibleVariables(const TemplateIndex* index, std::string_view name,
                                         int64_t offset);
std::vector<VariableOrigin> VariableOrigins(const TemplateIndex* index, std::string_view name,
                                            int64_t offset);
// The names visible Declared or FromPhp entries introduce: what the
// undefined-variable check takes as known.
NameSet VisibleVariableNames(const TemplateIndex* index, std::string_view name, int64_t offset);
std::optional<VariableOrigin> VariableOriginOf(const TemplateIndex* index, std::string_view name,
                                               std::string_view variable, int64_t offset);

std::vector<TemplateIndexEntry> CollectVisibleBlocks(const TemplateIndex* index,
                                                     std::string_view name);
std::vector<TemplateIndexEntry> CollectVisibleMacros(const TemplateIndex* index,
                                                     std::string_view name);

std::vector<TemplateIndexEntry> FindVisibleVariables(const TemplateIndex* index,
                                                     std::string_view name,
                                                     std::string_view variable);
std::vector<TemplateIndexEntry> FindVisibleBlocks(const TemplateIndex* index, std::string_view name,
                                                  std::string_view block);
// One leading "@" of macro is dropped.
std::vector<TemplateIndexEntry> FindVisibleMacros(const TemplateIndex* index, std::string_view name,
                                                  std::string_view macro);

// kind 0 variables, 1 blocks, 2 macros: the innermost entry of the
// template's own table covering offset (greatest Start, the first added of
// equal ones).
std::optional<TemplateIndexEntry> EntryAt(const TemplateIndex* index, std::string_view name,
                                          int64_t offset, int kind);
// A macro on or right after an "@", a block, a macro, a variable: the first
// hit with its kind (0 variable, 1 block, 2 macro); else kind 0 and none.
std::pair<int, std::optional<TemplateIndexEntry>> SymbolAt(const TemplateIndex* index,
                                                           std::string_view name, int64_t offset,
                                                           std::string_view text);

}  // namespace phpq::templates
