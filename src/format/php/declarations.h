#pragma once

// The statements that own a braced body: functions, methods, classes,
// interfaces, traits and enums, namespaces, try with its catch and finally
// clauses, and anonymous classes inside expressions. Each writes its header,
// places the opening brace by its option and hands the body to the
// statement list one level deeper; class-like headers are copied (their
// inner lines re-indented), function headers come from the one header
// printer. A declaration that lacks a token, has a blank header or a comment
// where rebuilding would drop it, is copied as written.

#include <cstdint>
#include <string_view>

#include "ast/node.h"

namespace phpq::format::php {

class FormatState;

void PrintFunctionDeclaration(FormatState& state, std::string_view source, const ast::Node* node);
void PrintMethodDeclaration(FormatState& state, std::string_view source, const ast::Node* node);
// Class, interface, trait and enum declarations.
void PrintClassLikeDeclaration(FormatState& state, std::string_view source, const ast::Node* node);
void PrintNamespaceDeclaration(FormatState& state, std::string_view source, const ast::Node* node);
void PrintTryStatement(FormatState& state, std::string_view source, const ast::Node* node);

// What follows "new " for an anonymous class (a class node) inside an
// expression whose output line is indented by `line_indent`: the header as
// written, the brace by classBracePosition, the members one level deeper
// than that line.
void PrintAnonymousClass(FormatState& state, std::string_view source, const ast::Node* node,
                         std::string_view line_indent);

// A text copied from the source whose line began with `old_indent`: its
// first line as it is, the lines after it moved to the state's indentation
// (lines inside a string keep their bytes).
void WriteReindented(FormatState& state, std::string_view text, std::string_view old_indent);

// Attribute groups before a declaration's words, each followed by a line
// feed and the indentation where the source breaks the line after it, else
// by a blank. Groups before `node_start` lie in the gap before the
// statement, which the statement list writes.
void WriteAttributeGroups(FormatState& state, std::string_view source, const ast::NodeList& groups,
                          int64_t node_start);
// Whether the group lies inside the statement's own span.
bool GroupInside(const ast::Node* group, int64_t node_start);

}  // namespace phpq::format::php
