#pragma once

// The completion item of a declared symbol, whichever provider found it:
// its kind, label, filter and secondary texts, the deprecated tag, and the
// `data` with which resolving the item finds the symbol again (and knows
// whether to add an import).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lsp/projects/namespace_completion.h"
#include "lsp/records.h"
#include "symbols/symbol.h"

namespace phpq::lsp::completion {

// Put in front of a return type in the label details.
inline constexpr std::string_view kReturnTypeSeparator = ": ";

// The protocol's completion item kind of a symbol kind (14, Keyword, for
// the kinds without one of their own).
int64_t CompletionKindOf(symbols::SymbolKind kind);

// Where a symbol comes from: its owner, else its namespace, else the
// directory of a built-in declaration file, else the file's base name
// without its extensions.
std::string SymbolLocationText(const symbols::Symbol& symbol);

// The bare name (no "$") when the label is empty or that name in another
// letter case, else the label.
std::string SymbolFilterText(const symbols::Symbol& symbol, std::string_view label);

// What an item's `data` carries, in the order of its JSON keys.
struct CompletionItemData {
  std::string uri;
  std::string fqcn;
  std::string candidate_key;
  bool needs_import = false;
  int64_t offset = 0;
  bool operator==(const CompletionItemData&) const = default;
};

// Compact JSON of the record; empty when it cannot be written.
RawJson EncodeCompletionData(std::string_view uri, std::string_view fqcn,
                             std::string_view candidate_key, bool needs_import, int64_t offset);
// None for no value, null, anything but such a record, or an empty uri or
// fqcn.
std::optional<CompletionItemData> DecodeCompletionData(std::string_view bytes);

// The item of a symbol. `needs_import` asks the resolve step for an import;
// `offset` is the cursor's byte offset. No sortText, textEdit or command.
CompletionItem CompletionItemForSymbol(std::string_view uri, bool label_details,
                                       const symbols::Symbol& symbol, std::string_view label,
                                       bool needs_import, int64_t offset);

// The item of a namespace, a file's namespace or a class name from its
// file; a replaced range becomes the text edit.
CompletionItem CompletionItemForNamespace(const projects::NamespaceItem& n);

}  // namespace phpq::lsp::completion
