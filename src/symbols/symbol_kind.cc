/*
 * Maps kinds and visibilities to fixed words and sorts kinds into two nested groups, by the
 * argument alone, with no shared state.
 */
#include "symbols/symbol_kind.h"

#include "symbols/names.h"

namespace phpq::symbols {

std::string_view String(SymbolKind kind) {
  // There is no default label, so a compiler that checks enum switches can report a kind added
  // without a text.
  switch (kind) {
    case SymbolKind::kNamespace:
      return "namespace";
    case SymbolKind::kClass:
      return "class";
    case SymbolKind::kInterface:
      return "interface";
    case SymbolKind::kTrait:
      return "trait";
    case SymbolKind::kEnum:
      return "enum";
    case SymbolKind::kEnumCase:
      return "enum-case";
    case SymbolKind::kFunction:
      return "function";
    case SymbolKind::kMethod:
      return "method";
    case SymbolKind::kProperty:
      return "property";
    case SymbolKind::kClassConst:
      return "class-const";
    case SymbolKind::kConst:
      return "const";
    case SymbolKind::kUse:
      return "use";
    case SymbolKind::kVar:
      return "var";
    case SymbolKind::kTypeAlias:
      return "type-alias";
    case SymbolKind::kClassAlias:
      return "class-alias";
    case SymbolKind::kUsedTrait:
      break;
  }
  // Reached by kUsedTrait and by numbers outside the enum, such as 0 or 17.
  return kUnknownKindText;
}

std::string_view String(Visibility visibility) {
  switch (visibility) {
    case Visibility::kProtected:
      return "protected";
    case Visibility::kPrivate:
      return "private";
    case Visibility::kPublic:
      break;
  }
  // kPublic shares this exit with out-of-range values: 3 gives "public" too.
  return "public";
}

bool IsClassLike(SymbolKind kind) {
  return kind == SymbolKind::kClass || kind == SymbolKind::kInterface ||
         kind == SymbolKind::kTrait || kind == SymbolKind::kEnum;
}

bool IsTopLevel(SymbolKind kind) {
  // Builds on IsClassLike, so a kind added there becomes top-level as well; kNamespace, kTypeAlias
  // and kClassAlias give false.
  return IsClassLike(kind) || kind == SymbolKind::kFunction || kind == SymbolKind::kConst;
}

}  // namespace phpq::symbols
