#pragma once

// Class property declarations: attribute groups, modifiers (one moved
// behind the others), type and entries with their default values, and a
// property's accessor hooks on one line or one per line.

#include <cstdint>
#include <string_view>

#include "ast/node.h"
#include "format/php/format_state.h"

namespace phpq::format::php {

void PrintPropertyDeclaration(FormatState& state, std::string_view source, const ast::Node* node);
// One entry: its name and, with one, " = " and the default value.
void PrintPropertyEntry(FormatState& state, std::string_view source, const ast::Node* entry);
// The rest of a declaration from its first entry with hooks.
void PrintHookedProperty(FormatState& state, std::string_view source, const ast::Node* node);
void PrintHookBlockForm(FormatState& state, std::string_view source, const ast::Node* hook,
                        std::string_view hook_indentation);
void PrintHookInlineForm(FormatState& state, std::string_view source, const ast::Node* hook);
// The end of the entry's name, or 0 without one.
int64_t EntryNameEnd(const ast::Node* entry);

}  // namespace phpq::format::php
