// Lookups over the four symbol indexes, answered by the merged index; a
// PinnedSource holds the outside indexes of one graph build.

#include <memory>

#include "workspace/workspace.h"

namespace phpq::workspace {

// Answers symbol lookups through the merged index `index_`, with AllSymbols as the exception that
// reads the project's index alone. Methods taking a `buffer` move it into the index call and
// return the list that comes back. PinnedSource asks the same merged index but passes its own
// `outside_`, so the lookups of one graph build see one set of outside indexes even if the
// workspace's set is replaced meanwhile.
SymbolPtr Workspace::LookupSymbol(std::string_view name) const { return index_.Lookup(name); }

// Pairs the merged index's generation with that of the project's symbols. A caller can keep the
// stamp beside a result and compare it later to learn whether either has moved on.
Workspace::LookupStamp Workspace::LookupStampNow() const {
  return {index_.Generation(), index_.Project().SymbolsGeneration()};
}

SymbolList Workspace::LookupSymbolCandidates(std::string_view name, SymbolList buffer) const {
  return index_.Candidates(name, std::move(buffer));
}

SymbolList Workspace::LookupSymbolByShortNameCandidates(std::string_view short_name,
                                                        SymbolList buffer) const {
  return index_.ShortNameCandidates(short_name, std::move(buffer));
}

// Several classes may share a short name; the first candidate is taken, so the merged index's
// order decides. Null when there is none.
SymbolPtr Workspace::LookupSymbolByShortName(std::string_view short_name) const {
  SymbolList found = LookupSymbolByShortNameCandidates(short_name);
  return found.empty() ? nullptr : found.front();
}

SymbolList Workspace::LookupGlobalVariable(std::string_view name) const {
  return index_.GlobalVariable(name);
}

SymbolList Workspace::SymbolsByPrefix(std::string_view /*file*/, std::string_view prefix,
                                      SymbolList buffer) const {
  // The version a workspace without one uses: an empty text would hide
  // every built-in that has a `since`.
  return index_.ByPrefix(prefix, PHPVersion(), std::move(buffer));
}

SymbolList Workspace::NamespaceSymbolsByPrefix(std::string_view /*file*/,
                                               std::string_view namespace_name,
                                               std::string_view prefix, SymbolList buffer) const {
  return index_.NamespaceByPrefix(namespace_name, prefix, PHPVersion(), std::move(buffer));
}

std::vector<std::string> Workspace::ChildNamespaces(std::string_view parent,
                                                    std::string_view prefix) const {
  return index_.ChildNamespaces(parent, prefix);
}

SymbolList Workspace::DirectSubtypes(std::string_view name) const {
  return index_.DirectSubtypes(name);
}

std::vector<SymbolPtr> Workspace::All() const {
  std::vector<SymbolPtr> out;
  // AllTo returns a reference, so a plain return would copy the whole vector; the move hands over
  // its storage.
  return std::move(AllTo(out));
}

std::vector<SymbolPtr>& Workspace::AllTo(std::vector<SymbolPtr>& list) const {
  return index_.AllTo(list);
}

size_t Workspace::Len() const { return index_.Len(); }

SymbolList Workspace::AllSymbols() const { return symbols_->All(); }

SymbolList Workspace::MembersByOwner(std::string_view owner, SymbolList buffer) const {
  return index_.MembersByOwner(owner, std::move(buffer));
}

std::vector<SymbolPtr> Workspace::PinnedSource::All() const {
  std::vector<SymbolPtr> out;
  return std::move(AllTo(out));
}

std::vector<SymbolPtr>& Workspace::PinnedSource::AllTo(std::vector<SymbolPtr>& list) const {
  return ws_.index_.AllToIn(outside_, list);
}

// Starts at depth 0, as the first step of a lookup.
SymbolPtr Workspace::PinnedSource::Lookup(std::string_view name) const {
  return ws_.index_.LookupAtDepth(name, 0, outside_);
}

std::vector<SymbolPtr> Workspace::PinnedSource::LookupAll(std::string_view name) const {
  return ws_.index_.CandidatesIn(outside_, name, {});
}

// Picks the first candidate like the workspace's own short-name lookup, but from the pinned
// indexes.
SymbolPtr Workspace::PinnedSource::LookupByShortName(std::string_view name) const {
  SymbolList found = ws_.index_.ShortNameCandidatesIn(outside_, name, {});
  return found.empty() ? nullptr : found.front();
}

}  // namespace phpq::workspace
