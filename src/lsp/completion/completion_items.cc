/*
 * Builds protocol completion items from symbols and from namespace suggestions, and encodes the
 * data that leads from an item back to its symbol. CompletionItemForSymbol draws on the kind,
 * location and filter helpers and stores the encoded record in the item. When the editor sends the
 * item back, DecodeCompletionData reads that record again. Both directions share DataRecord and
 * its one field list, so they cannot disagree about the keys.
 */
#include "lsp/completion/completion_items.h"

#include "base/text.h"
#include "lsp/codec.h"
#include "lsp/marshal.h"
#include "symbols/versions.h"

namespace phpq::lsp::completion {
namespace {

using symbols::SymbolKind;

// The record as the codec sees it.
struct DataRecord {
  std::string uri;
  std::string fqcn;
  std::string candidate_key;
  bool needs_import = false;
  int64_t offset = 0;
};
// uri and fqcn are written even when empty. The other keys appear only when set, and a record read
// without them keeps the member defaults.
#define PHPQ_COMPLETION_DATA_FIELDS(X)       \
  X(uri, "uri", kAlways)                     \
  X(fqcn, "fqcn", kAlways)                   \
  X(candidate_key, "candidateKey", kWhenSet) \
  X(needs_import, "needsImport", kWhenSet) X(offset, "offset", kWhenSet)
PHPQ_LSP_DECLARE_CODEC(DataRecord)
PHPQ_LSP_DEFINE_CODEC(DataRecord, PHPQ_COMPLETION_DATA_FIELDS, false)

// The text that stands for no value.
constexpr std::string_view kAbsentData = "null";

// Accepts both kinds of slash and ignores trailing ones: "a/b/" gives "b".
std::string_view BaseName(std::string_view path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "a/b.php" gives "a", "b.php" gives "." and "/b.php" gives "/". SymbolLocationText treats the
// last two as having no directory name to show.
std::string_view DirName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

int64_t CompletionKindOf(SymbolKind kind) {
  switch (kind) {
    case SymbolKind::kClass:
    // The protocol has no kind for traits, so they are shown as classes.
    case SymbolKind::kTrait:
      return 7;
    case SymbolKind::kInterface:
      return 8;
    case SymbolKind::kEnum:
      return 13;
    case SymbolKind::kEnumCase:
      return 20;
    case SymbolKind::kFunction:
      return 3;
    case SymbolKind::kMethod:
      return 2;
    case SymbolKind::kProperty:
      return 5;
    case SymbolKind::kClassConst:
    case SymbolKind::kConst:
      return 21;
    case SymbolKind::kVar:
      return 6;
    default:
      return 14;
  }
}

std::string SymbolLocationText(const symbols::Symbol& symbol) {
  if (!symbol.owner_fqcn.empty()) return std::string(symbol.owner_fqcn);
  if (!symbol.namespace_name.empty()) return std::string(symbol.namespace_name);
  const std::string_view file = symbol.file;
  if (file.empty()) return {};
  // A built-in declaration in "stubs/Core/x.php" is shown as "Core". One without a named directory
  // falls through to its file name.
  if (symbols::IsStubPath(file)) {
    const std::string_view dir = DirName(file);
    if (dir != "." && dir != "/") return std::string(BaseName(dir));
  }
  std::string_view base = BaseName(file);
  // Cuts at the first dot, not the last, so "helpers.inc.php" becomes "helpers".
  const size_t dot = base.find('.');
  // A name that starts with a dot keeps it: nothing would be left.
  if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
  return std::string(base);
}

// For the symbol "$name", an empty label or "NAME" gives "name". A label such as "App\User" for
// "User" differs from the bare name and is kept, so that typing the qualified form still matches.
std::string SymbolFilterText(const symbols::Symbol& symbol, std::string_view label) {
  std::string_view bare = symbol.name;
  if (bare.starts_with('$')) bare.remove_prefix(1);
  if (!bare.empty() && (label.empty() || base::EqualsAsciiFold(label, bare))) {
    return std::string(bare);
  }
  return std::string(label);
}

RawJson EncodeCompletionData(std::string_view uri, std::string_view fqcn,
                             std::string_view candidate_key, bool needs_import, int64_t offset) {
  DataRecord record{std::string(uri), std::string(fqcn), std::string(candidate_key), needs_import,
                    offset};
  auto bytes = MarshalJSON(record);
  if (!bytes || bytes->empty() || *bytes == kAbsentData) return {};
  return RawJson{std::move(*bytes)};
}

std::optional<CompletionItemData> DecodeCompletionData(std::string_view bytes) {
  bytes = base::TrimJsonSpace(bytes);
  // Cheap tests that turn away everything but an object before the parser runs.
  if (bytes.empty() || bytes == kAbsentData || !bytes.starts_with('{')) return std::nullopt;
  DataRecord record;
  // A returned error means the record may be only partly filled, so it is dropped whole.
  if (UnmarshalJSON(bytes, &record)) return std::nullopt;
  if (record.uri.empty() || record.fqcn.empty()) return std::nullopt;
  return CompletionItemData{std::move(record.uri), std::move(record.fqcn),
                            std::move(record.candidate_key), record.needs_import, record.offset};
}

CompletionItem CompletionItemForSymbol(std::string_view uri, bool label_details,
                                       const symbols::Symbol& symbol, std::string_view label,
                                       bool needs_import, int64_t offset) {
  CompletionItem item;
  item.kind = CompletionKindOf(symbol.kind);
  item.label = std::string(label);
  // The label is the default insertion; callers that need an alias or another spelling overwrite
  // it.
  item.insert_text = item.label;
  item.filter_text = SymbolFilterText(symbol, label);
  // The protocol's tag value for a deprecated item.
  if (!symbol.deprecated_in().empty()) item.tags = {1};
  // With label details the return type follows the label, as in ": int", and the location becomes
  // the description. Otherwise the location goes into detail and the return type is left out.
  if (label_details) {
    CompletionItemLabelDetails details;
    if (!symbol.return_type.empty()) {
      details.detail = std::string(kReturnTypeSeparator).append(symbol.return_type);
    }
    details.description = SymbolLocationText(symbol);
    item.label_details = std::move(details);
  } else {
    item.detail = SymbolLocationText(symbol);
  }
  // DecodeCompletionData refuses a record without an fqcn, so such an item gets no data and
  // resolving it changes nothing.
  if (!symbol.fqcn.empty()) {
    item.data = EncodeCompletionData(uri, symbol.fqcn, symbol.IdentityKey(), needs_import, offset);
  }
  return item;
}

CompletionItem CompletionItemForNamespace(const projects::NamespaceItem& n) {
  CompletionItem item;
  item.label = n.label;
  item.kind = n.kind;
  item.detail = n.detail;
  // label_details is created only when there is a description, so other items go out without the
  // member.
  if (!n.label_description.empty()) {
    item.label_details.emplace();
    item.label_details->description = n.label_description;
  }
  item.filter_text = n.filter_text;
  item.insert_text = n.insert_text;
  if (n.range) {
    item.text_edit = TextEdit{Range{{n.range->first.line, n.range->first.character},
                                    {n.range->second.line, n.range->second.character}},
                              n.insert_text};
    // The edit already carries the text, so insert_text is emptied.
    item.insert_text.clear();
  }
  return item;
}

}  // namespace phpq::lsp::completion
