#pragma once

// The fixed texts of the rename requests: refusals, ambiguity lists, the
// change annotations of a class-file rename and the markers the local and
// alias renames read.

#include <string_view>

namespace phpq::lsp::diagnostics {

// The answer's error codes.
inline constexpr int kRenameInvalidParams = -32602;
inline constexpr int kRenameRequestFailed = -32803;

// Refusals.
inline constexpr std::string_view kRenameNotPossible =
    "the element at the cursor cannot be renamed";
inline constexpr std::string_view kNothingToRename = "nothing to rename: ";
inline constexpr std::string_view kAmbiguousMember = "the member is ambiguous, it may be any of: ";
inline constexpr std::string_view kAmbiguousSymbol = "the name is ambiguous, it may be any of: ";
inline constexpr std::string_view kAmbiguitySeparator = "; ";
inline constexpr std::string_view kMemberTextLead = "function ";
inline constexpr std::string_view kFileOpener = " (in ";
inline constexpr std::string_view kEmptyNewName = "the new name is empty";
inline constexpr std::string_view kQualifiedNameMarker = "\\";

// The change annotations of a rename that moves a class's file.
inline constexpr std::string_view kClassEditsAnnotation = "php-class-rename-edits";
inline constexpr std::string_view kClassEditsLabel = "Rename PHP class references";
inline constexpr std::string_view kClassEditsDescription = "Apply declaration and usage changes";
inline constexpr std::string_view kClassFileAnnotation = "php-class-rename-file";
inline constexpr std::string_view kClassFileLabel = "Rename PHP class file";
inline constexpr std::string_view kClassFileDescription = "Rename the file to match the class name";
inline constexpr std::string_view kFileRenameKind = "rename";

// Doc-comment lines that name a variable, and inline doc comments.
inline constexpr std::string_view kParamTag = "@param";
inline constexpr std::string_view kVarTag = "@var";
inline constexpr std::string_view kDocOpen = "/**";
inline constexpr std::string_view kDocClose = "*/";

// Import clauses of these kinds import a function or a constant, never a
// class alias.
inline constexpr std::string_view kFunctionUseKind = "function";
inline constexpr std::string_view kConstUseKind = "const";

}  // namespace phpq::lsp::diagnostics
