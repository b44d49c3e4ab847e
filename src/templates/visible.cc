/*
 * Works out which entries a template can see by following the references in the index. Variables
 * are gathered from the template itself, the engine-wide table, the extends chain, the included
 * partials and the imported macros, in that order; blocks and macros have shorter walks of their
 * own. Sets of visited templates and seen entries end circles and drop repeats, so the first
 * sighting decides what is kept. The name lookups filter these lists, while EntryAt and SymbolAt
 * search the template's own tables by offset.
 */
#include "templates/visible.h"

#include <set>

#include "base/utf8.h"
#include "templates/text_utils.h"
#include "types/intern.h"

namespace phpq::templates {

namespace {

// Entries are the same when their file and start are.
class EntrySet {
 public:
  // True only for the first insertion, so the order in which tables are added decides which origin
  // an entry keeps.
  bool Insert(const TemplateIndexEntry& e) { return seen_.emplace(e.File, e.Start).second; }

 private:
  std::set<std::pair<std::string, int64_t>> seen_;
};

const EntryTable* TableOf(const OrderedMap<EntryTable>& map, std::string_view name) {
  return map.Find(name);
}

// Good for one Run: the sets and the result build up across its steps, and the result is moved out
// at the end. The index is held by reference and must outlive the object.
class VariableCollector {
 public:
  VariableCollector(const TemplateIndex& index, int64_t offset) : index_(index), offset_(offset) {}

  VisibleVariables Run(const std::string& name) {
    // The order of these steps is part of the result: the first to add an entry sets its origin,
    // and the first to declare a name becomes its declarer.
    AddAll(name, EntryOrigin::kTemplate, true);
    AddAll("", EntryOrigin::kSetVar, true);
    // Marked before any reference is followed, so a circle of includes or parents does not add
    // this template again.
    visited_.insert(name);
    Parents(name);
    if (const auto* refs = index_.References.Find(name)) {
      for (const TemplateReference& r : *refs) {
        if (r.Kind != "include" && r.Kind != "embed") continue;
        // At offset 100 an include starting at 120 is passed over, while one starting at 100
        // counts. The test stands before the visited mark, so a skipped include does not use up
        // its target.
        if (offset_ != -1 && r.Start > offset_) continue;
        const std::string target = NormalizeTemplateName(r.Name);
        if (target.empty() || !visited_.insert(target).second) continue;
        AddAll(target, EntryOrigin::kPartial, true);
        // A partial brings in its own extends chain, but its includes are not followed.
        Parents(target);
      }
      // Imports count wherever they stand, with no regard to the offset. A target visited before
      // is skipped, so of two imports of one template the first sets the origin.
      for (const TemplateReference& r : *refs) {
        EntryOrigin origin;
        if (r.Kind == "import") {
          origin = EntryOrigin::kImportedMacro;
        } else if (r.Kind == "from") {
          origin = EntryOrigin::kImportedFrom;
        } else if (r.Kind == "use") {
          origin = EntryOrigin::kImportedUse;
        } else {
          // Other kinds leave here, so origin is always set when it is read below.
          continue;
        }
        const std::string target = NormalizeTemplateName(r.Name);
        if (target.empty() || !visited_.insert(target).second) continue;
        // Passing false for file keeps macros out of declared_in, from which VisibleVariableNames
        // takes its names; they appear among the entries only.
        if (const EntryTable* macros = TableOf(index_.Macros, target))
          Add(*macros, origin, "", false);
      }
    }
    // out_ is a member, so without the move it would be copied.
    return std::move(out_);
  }

 private:
  void AddAll(const std::string& name, EntryOrigin origin, bool file) {
    if (const EntryTable* t = TableOf(index_.Variables, name)) Add(*t, origin, name, file);
  }

  void Add(const EntryTable& table, EntryOrigin origin, const std::string& declarer, bool file) {
    for (const auto& [key, entries] : table.Items()) {
      for (const TemplateIndexEntry& e : entries) {
        if (!seen_.Insert(e)) continue;
        // The table belongs to the index, which is only read, so the origin is set on a copy.
        TemplateIndexEntry copy = e;
        copy.Origin = origin;
        // Entries of other kinds are listed but introduce no name. A name declared both here and
        // in a parent keeps the template that was added first.
        if (file && (e.Kind == EntryKind::kDeclared || e.Kind == EntryKind::kFromPhp) &&
            out_.declared_in.Find(key) == nullptr) {
          out_.declared_in.GetOrAdd(key) = declarer;
        }
        out_.entries.push_back(std::move(copy));
      }
    }
  }

  // The extends chain from `name`, each parent once, at most 8 deep.
  void Parents(std::string name) {
    // The limit counts from the template this call began with, so the chain of each partial gets
    // its own 8 levels.
    for (int depth = 0; depth < kMaxParentDepth; ++depth) {
      const auto* refs = index_.References.Find(name);
      if (refs == nullptr) return;
      std::string next;
      for (const TemplateReference& r : *refs) {
        if (r.Kind != "extends") continue;
        const std::string target = NormalizeTemplateName(r.Name);
        // When A extends B and B extends A, the target is already visited, next stays empty and
        // the walk ends.
        if (target.empty() || !visited_.insert(target).second) continue;
        next = target;
        break;
      }
      if (next.empty()) return;
      AddAll(next, EntryOrigin::kParent, true);
      name = std::move(next);
    }
  }

  const TemplateIndex& index_;
  const int64_t offset_;
  NameSet visited_;
  EntrySet seen_;
  VisibleVariables out_;
};

// Takes null, so callers can pass on the result of Find directly. Unlike in VariableCollector,
// entries keep the origin stored in the index.
void AppendTable(const EntryTable* table, EntrySet& seen, std::vector<TemplateIndexEntry>& out) {
  if (table == nullptr) return;
  for (const auto& [_, entries] : table->Items()) {
    for (const TemplateIndexEntry& e : entries) {
      if (seen.Insert(e)) out.push_back(e);
    }
  }
}

std::vector<TemplateIndexEntry> Named(std::vector<TemplateIndexEntry> entries,
                                      std::string_view wanted) {
  std::vector<TemplateIndexEntry> out;
  // An empty name asks for nothing; without this it would match entries that have no name.
  if (wanted.empty()) return out;
  for (TemplateIndexEntry& e : entries) {
    if (base::EqualFold(e.Name, wanted)) out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

std::string_view EntryOriginText(EntryOrigin origin) {
  switch (origin) {
    case EntryOrigin::kRender:
      return "Passed from render()";
    case EntryOrigin::kSetVar:
      return "Engine-wide variable (setVar)";
    case EntryOrigin::kParent:
      return "Inherited from parent template";
    case EntryOrigin::kPartial:
      return "Included from partial";
    case EntryOrigin::kEmbed:
      return "Embedded template";
    case EntryOrigin::kImportedMacro:
      return "Imported macro";
    case EntryOrigin::kImportedFrom:
      return "Imported via from";
    case EntryOrigin::kImportedUse:
      return "Imported via use";
    // The template's own entries get their text here, as kTemplate has no case above.
    default:
      return "Template variable";
  }
}

VisibleVariables CollectVisibleVariables(const TemplateIndex* index, std::string_view name,
                                         int64_t offset) {
  const std::string key = NormalizeTemplateName(name);
  // The empty name is the key of the engine-wide table, so it must not pass for a template.
  if (index == nullptr || key.empty()) return {};
  return VariableCollector(*index, offset).Run(key);
}

std::vector<VariableOrigin> VariableOrigins(const TemplateIndex* index, std::string_view name,
                                            int64_t offset) {
  std::vector<VariableOrigin> out;
  NameSet seen;
  // The range is a member of the returned temporary, which the loop keeps alive until it ends.
  for (const TemplateIndexEntry& e : CollectVisibleVariables(index, name, offset).entries) {
    // One result for each name without regard to case, with the origin of the entry collected
    // first.
    if (e.Name.empty() || !seen.insert(types::LowerText(e.Name)).second) continue;
    out.push_back({e.Name, std::string(EntryOriginText(e.Origin))});
  }
  return out;
}

NameSet VisibleVariableNames(const TemplateIndex* index, std::string_view name, int64_t offset) {
  NameSet out;
  const VisibleVariables visible = CollectVisibleVariables(index, name, offset);
  for (const auto& [key, _] : visible.declared_in.Items()) out.insert(key);
  return out;
}

std::optional<VariableOrigin> VariableOriginOf(const TemplateIndex* index, std::string_view name,
                                               std::string_view variable, int64_t offset) {
  if (variable.empty()) return std::nullopt;
  // The first match decides, so an entry of the template itself wins over one of the same name
  // from a parent.
  for (const TemplateIndexEntry& e : CollectVisibleVariables(index, name, offset).entries) {
    if (base::EqualFold(e.Name, variable)) {
      return VariableOrigin{e.Name, std::string(EntryOriginText(e.Origin))};
    }
  }
  return std::nullopt;
}

// Lists the template's own blocks, then those of each parent up the chain. A block that a child
// defines again appears for both templates, the nearest first, since only entries with equal file
// and start are dropped.
std::vector<TemplateIndexEntry> CollectVisibleBlocks(const TemplateIndex* index,
                                                     std::string_view name) {
  std::vector<TemplateIndexEntry> out;
  std::string key = NormalizeTemplateName(name);
  if (index == nullptr || key.empty()) return out;
  EntrySet seen;
  NameSet visited{key};
  AppendTable(index->Blocks.Find(key), seen, out);
  for (int depth = 0; depth < kMaxParentDepth; ++depth) {
    const auto* refs = index->References.Find(key);
    if (refs == nullptr) break;
    std::string next;
    for (const TemplateReference& r : *refs) {
      if (r.Kind != "extends") continue;
      std::string target = NormalizeTemplateName(r.Name);
      if (target.empty() || !visited.insert(target).second) continue;
      next = std::move(target);
      break;
    }
    if (next.empty()) break;
    AppendTable(index->Blocks.Find(next), seen, out);
    // Comes after the lookup above, which still needs the string that is moved away here.
    key = std::move(next);
  }
  return out;
}

// Covers the template's own macros and those of its direct imports; parents and the imports of
// imported templates are not followed.
std::vector<TemplateIndexEntry> CollectVisibleMacros(const TemplateIndex* index,
                                                     std::string_view name) {
  std::vector<TemplateIndexEntry> out;
  const std::string key = NormalizeTemplateName(name);
  if (index == nullptr || key.empty()) return out;
  EntrySet seen;
  AppendTable(index->Macros.Find(key), seen, out);
  if (const auto* refs = index->References.Find(key)) {
    NameSet visited{key};
    for (const TemplateReference& r : *refs) {
      if (r.Kind != "import" && r.Kind != "from" && r.Kind != "use") continue;
      const std::string target = NormalizeTemplateName(r.Name);
      if (target.empty() || !visited.insert(target).second) continue;
      AppendTable(index->Macros.Find(target), seen, out);
    }
  }
  return out;
}

std::vector<TemplateIndexEntry> FindVisibleVariables(const TemplateIndex* index,
                                                     std::string_view name,
                                                     std::string_view variable) {
  // With -1 every include counts, wherever it stands in the template.
  return Named(CollectVisibleVariables(index, name, -1).entries, variable);
}

std::vector<TemplateIndexEntry> FindVisibleBlocks(const TemplateIndex* index, std::string_view name,
                                                  std::string_view block) {
  return Named(CollectVisibleBlocks(index, name), block);
}

std::vector<TemplateIndexEntry> FindVisibleMacros(const TemplateIndex* index, std::string_view name,
                                                  std::string_view macro) {
  // A lone "@" becomes empty here, and Named then finds nothing.
  if (!macro.empty() && macro.front() == '@') macro.remove_prefix(1);
  return Named(CollectVisibleMacros(index, name), macro);
}

std::optional<TemplateIndexEntry> EntryAt(const TemplateIndex* index, std::string_view name,
                                          int64_t offset, int kind) {
  if (index == nullptr || offset < 0) return std::nullopt;
  const std::string key = NormalizeTemplateName(name);
  if (key.empty()) return std::nullopt;
  // Every kind other than 1 and 2 reads the variables.
  const OrderedMap<EntryTable>& map =
      kind == 1 ? index->Blocks : (kind == 2 ? index->Macros : index->Variables);
  const EntryTable* table = map.Find(key);
  if (table == nullptr) return std::nullopt;
  const TemplateIndexEntry* best = nullptr;
  for (const auto& [_, entries] : table->Items()) {
    for (const TemplateIndexEntry& e : entries) {
      // The end offset counts too, so a cursor right after the last character still hits, while an
      // entry of no length covers nothing. With entries at 10 to 15 and 15 to 20, offset 15 is
      // covered by both, and the later start wins.
      const bool covers =
          (e.Start <= offset && offset < e.End) || (offset == e.End && e.Start < e.End);
      if (covers && (best == nullptr || e.Start > best->Start)) best = &e;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::pair<int, std::optional<TemplateIndexEntry>> SymbolAt(const TemplateIndex* index,
                                                           std::string_view name, int64_t offset,
                                                           std::string_view text) {
  // Gives NUL outside the text, so neither offset 0 minus one nor an offset past the end reads out
  // of bounds.
  auto byte_at = [&](int64_t at) {
    return at >= 0 && static_cast<uint64_t>(at) < text.size() ? text[static_cast<size_t>(at)]
                                                              : '\0';
  };
  // The "@" tests come before the block lookup, as a block entry covering the same offset would
  // otherwise answer first.
  if (offset > 0 && byte_at(offset) == '@') {
    if (auto e = EntryAt(index, name, offset, 2)) return {2, e};
  }
  // The cursor stands just after the sign, so the lookup goes one back, onto the "@" itself.
  if (byte_at(offset - 1) == '@') {
    if (auto e = EntryAt(index, name, offset - 1, 2)) return {2, e};
  }
  if (auto e = EntryAt(index, name, offset, 1)) return {1, e};
  if (auto e = EntryAt(index, name, offset, 2)) return {2, e};
  if (auto e = EntryAt(index, name, offset, 0)) return {0, e};
  // Kind 0 also means a variable, so only the empty optional tells that nothing was found.
  return {0, std::nullopt};
}

}  // namespace phpq::templates
