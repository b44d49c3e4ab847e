#pragma once

// Values from a declared taint source that reach an argument of a sink of
// the same taint type, followed through plain variables within one file.
// Sources, sinks and escapes are the taint annotations of the project's
// functions and static methods.

#include <optional>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "inspect/settings.h"
#include "inspect/text_arena.h"
#include "inspect/views.h"
#include "inspect/walker.h"
#include "symbols/symbol.h"

namespace phpq::inspect {

// "TaintedDataInSink", at level 9 and "max" only. Returns the findings with
// its own appended in the order found.
std::vector<DiagnosticRecord> RunTaintCheck(const ast::Node* root, const WorkspaceView* workspace,
                                            std::vector<DiagnosticRecord> findings,
                                            const InspectionSettings* settings);

// The taint types of one symbol's annotations by kind; views of the
// symbol's texts, which `symbol` keeps alive.
struct TaintSets {
  symbols::SymbolPtr symbol;
  std::vector<std::string_view> sources;
  std::vector<std::string_view> sinks;
  std::vector<std::string_view> escapes;
};
// None for a missing symbol or one without taint annotations.
std::optional<TaintSets> TaintSetsOf(symbols::SymbolPtr symbol);

// The function a call's name stands for: the name as written, then by its
// short name; null unless a function.
symbols::SymbolPtr LookupTaintFunction(const WorkspaceView* workspace, std::string_view name);

// The method a static call names: its class by the name as written, then
// by its short name, and the method under the class's fqcn. The class
// symbol goes to *cls when asked for. Null when either is unknown.
symbols::SymbolPtr ClassMethodSymbol(const WorkspaceView* workspace, const ast::Node* call,
                                     TextArena* arena, symbols::SymbolPtr* cls = nullptr);

// Files a warning of the taint or purity pass through the settings' gate
// at the position's line (severity 2 without settings).
void FileWarning(std::vector<DiagnosticRecord>& findings, const InspectionSettings* settings,
                 std::string_view code, InspectionLevel level, const Position* pos,
                 std::string message);

}  // namespace phpq::inspect
