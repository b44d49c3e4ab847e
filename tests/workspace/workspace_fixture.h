/*
 * Turns short declaration rows into shared symbols and filled indexes, and turns lookup results
 * back into text that a test can compare. Fill builds the symbols file by file and hands them to
 * an index, and MakeIndex does the same on a new one. Fqcns writes a result as "fqcn@file", so one
 * comparison checks names, sources and order together.
 */
#pragma once

// Small symbol indexes built from hand-written Symbols, for the workspace's
// lookup tests.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "symbols/symbol_index.h"
#include "workspace/workspace.h"

namespace phpq::workspace::testing {

struct Decl {
  symbols::SymbolKind kind;
  std::string fqcn;
  std::string file;
  int line = 1;
  std::string alias_target = "";
  std::string since = "";
  std::string removed_in = "";
  std::vector<std::string> extends = {};
  std::vector<std::string> used_traits = {};
};

// A member: fqcn "Owner::name", filed under its owner.
inline symbols::SymbolPtr MakeMember(symbols::SymbolKind kind, const std::string& owner,
                                     const std::string& name, const std::string& file) {
  symbols::Symbol s;
  s.kind = kind;
  s.name = name;
  s.fqcn = owner + "::" + name;
  s.owner_fqcn = owner;
  s.file = file;
  s.pos = base::Position{2, 2, 20, 25};
  return symbols::Share(std::move(s));
}

inline symbols::SymbolPtr MakeSymbol(const Decl& d) {
  symbols::Symbol s;
  s.kind = d.kind;
  s.fqcn = d.fqcn;
  // "App\Models\Post" splits at its last backslash into the name "Post" and the namespace
  // "App\Models"; a name without a backslash leaves the namespace empty.
  const size_t cut = d.fqcn.rfind('\\');
  s.name = cut == std::string::npos ? d.fqcn : d.fqcn.substr(cut + 1);
  s.namespace_name = cut == std::string::npos ? "" : d.fqcn.substr(0, cut);
  if (d.kind == symbols::SymbolKind::kVar) s.name = d.fqcn;
  s.file = d.file;
  s.pos = base::Position{};
  s.pos->StartLine = d.line;
  s.pos->EndLine = d.line;
  // Offsets follow from the line, 3 giving 30 to 35, so declarations on different lines never
  // share a position.
  s.pos->StartPos = d.line * 10;
  s.pos->EndPos = d.line * 10 + 5;
  s.set_alias_target_fqcn(d.alias_target);
  s.since = d.since;
  s.set_removed_in(d.removed_in);
  s.set_extends(d.extends);
  s.set_used_traits(d.used_traits);
  return symbols::Share(std::move(s));
}

inline void Fill(symbols::SymbolIndex& index, const std::vector<Decl>& decls) {
  // Rows are grouped first because ReplaceFileSymbols takes a file's whole list. Files go in by
  // path, not in row order.
  std::map<std::string, std::vector<symbols::SymbolPtr>> by_file;
  for (const Decl& d : decls) by_file[d.file].push_back(MakeSymbol(d));
  for (auto& [file, list] : by_file) index.ReplaceFileSymbols(file, std::move(list));
}

inline IndexPtr MakeIndex(const std::vector<Decl>& decls) {
  auto index = std::make_shared<symbols::SymbolIndex>();
  Fill(*index, decls);
  return index;
}

inline std::vector<std::string> Fqcns(const symbols::SymbolList& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s ? s->fqcn + "@" + s->file : "null");
  return out;
}

}  // namespace phpq::workspace::testing
