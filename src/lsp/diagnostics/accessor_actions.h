#pragma once

// What the code generated inside a class needs (accessors, method stubs):
// the class at an offset with its full name, its members as the index and
// the unsaved text know them, the indentation of its members and the edit
// that puts code before its closing brace.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ast/nodes.h"
#include "lsp/navigation/code_generation.h"
#include "lsp/records.h"
#include "symbols/symbol.h"
#include "workspace/workspace.h"

namespace phpq::lsp::diagnostics {

// Lower-cased owner → the file's own symbols of that owner.
using OwnerMemberMap = std::unordered_map<std::string, std::vector<symbols::SymbolPtr>>;
OwnerMemberMap OwnerMembers(const std::vector<symbols::SymbolPtr>& fresh);

struct ClassAt {
  const ast::StmtClass* node = nullptr;
  std::string name;  // full name
};
// The named class (no interface, trait, enum or anonymous class) whose span
// holds the offset.
ClassAt ClassAtOffset(const ast::Node* root, int64_t offset,
                      const std::vector<symbols::SymbolPtr>& fresh,
                      const workspace::Workspace& project, const std::string& path);

// The class under the cursor with the file's own symbols, worked out once
// per request for the families that write code into it. The file's symbols
// are collected only when a named class holds the offset.
struct CursorClass {
  ClassAt cls;
  std::vector<symbols::SymbolPtr> fresh;
  OwnerMemberMap owners;
};
CursorClass FindCursorClass(const ast::Node* root, int64_t offset,
                            const workspace::Workspace& project, const std::string& path);

// The index's members without the file's own ones of the class, then the
// file's current ones: unsaved edits count, deleted members no longer do.
symbols::SymbolList MergeMembers(symbols::SymbolList indexed,
                                 const std::vector<symbols::SymbolPtr>* fresh,
                                 std::string_view class_name, std::string_view path);
navigation::MethodNameSet ExistingMethodNames(const symbols::SymbolList& members);
std::string MemberIndent(std::string_view text, const ast::StmtClass* cls);

// Inserts the methods before the class's closing brace: at the start of its
// line when it stands alone there, else right in front of it.
TextEdit InsertBeforeClosingBrace(std::string_view text, const ast::StmtClass* cls,
                                  const std::vector<std::string>& methods);

}  // namespace phpq::lsp::diagnostics
