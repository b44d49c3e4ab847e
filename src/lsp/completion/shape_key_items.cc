/*
 * Offers the keys of an array shape while a quoted key is typed after "[". The text before the
 * cursor is scanned backwards for the variable, its type is asked of the given source, and the
 * shapes within that type supply the items. The table of superglobals is the fallback.
 */
#include "lsp/completion/shape_key_items.h"

#include "lsp/assist/front_tables.h"

namespace phpq::lsp::completion {
namespace {

constexpr int64_t kFieldKind = 5;
// Shapes inside unions inside nullables: deeper nesting is not followed.
constexpr int kMaxTypeDepth = 64;

bool IsKeyChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Nullables and unions are opened up until a shape is met; a null type or one of another sort adds
// nothing.
void CollectKeys(const types::Type& type, int depth, std::vector<CompletionItem>& out) {
  if (!type || depth > kMaxTypeDepth) return;
  if (const auto* shape = type.As<types::ShapeType>()) {
    for (const types::ShapeField& field : shape->fields) {
      CompletionItem item;
      item.label = item.insert_text = field.key;
      item.kind = kFieldKind;
      item.detail = field.type.TypeString();
      if (field.optional) item.detail += kOptionalKeyMark;
      out.push_back(std::move(item));
    }
  } else if (const auto* nullable = type.As<types::NullableType>()) {
    CollectKeys(nullable->inner, depth + 1, out);
  } else if (const auto* u = type.As<types::UnionType>()) {
    for (const types::Type& member : u->types) CollectKeys(member, depth + 1, out);
  }
}

}  // namespace

std::optional<ShapeKeyPlace> ShapeKeyContext(std::string_view text, int64_t offset) {
  if (offset <= 0 || offset > static_cast<int64_t>(text.size())) return std::nullopt;
  // In `$row['na` with the cursor at 8, the scan stops at the quote at 5, finds the bracket at 4
  // and returns `row`, without the "$".
  int64_t i = offset - 1;
  while (i >= 0 && IsKeyChar(text[i])) --i;
  // `i < 1` also covers a scan that ran off the start, and keeps `text[i - 1]` in range.
  if (i < 1 || (text[i] != '\'' && text[i] != '"') || text[i - 1] != '[') return std::nullopt;
  const int64_t bracket = i - 1;
  int64_t end = bracket - 1;
  while (end >= 0 && (text[end] == ' ' || text[end] == '\t')) --end;
  int64_t start = end;
  while (start >= 0 && IsKeyChar(text[start])) --start;
  // No name directly before the bracket, as in `foo()['a`, means there is no variable to look up.
  if (start == end) return std::nullopt;
  return ShapeKeyPlace{bracket, std::string(text.substr(start + 1, end - start))};
}

std::vector<CompletionItem> ShapeKeyItemsOfType(const types::Type& type) {
  std::vector<CompletionItem> out;
  CollectKeys(type, 0, out);
  return out;
}

std::optional<std::vector<CompletionItem>> ArrayShapeKeyItems(std::string_view text, int64_t offset,
                                                              const VarTypeSource& source) {
  const std::optional<ShapeKeyPlace> place = ShapeKeyContext(text, offset);
  if (!place) return std::nullopt;
  if (source) {
    // The type is asked for at the bracket, not at the cursor.
    if (const types::Type type = source(place->variable, place->bracket)) {
      std::vector<CompletionItem> items = ShapeKeyItemsOfType(type);
      if (!items.empty()) return items;
    }
  }
  // Reached too when the source knew a type but it held no keys.
  if (const types::Type* shape = assist::SuperglobalShape(place->variable)) {
    std::vector<CompletionItem> items = ShapeKeyItemsOfType(*shape);
    if (!items.empty()) return items;
  }
  return std::nullopt;
}

}  // namespace phpq::lsp::completion
