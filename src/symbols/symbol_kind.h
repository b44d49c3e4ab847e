#pragma once

#include <cstdint>
#include <string_view>

namespace phpq::symbols {

// What a Symbol declares. The numbers are stored in cache files.
enum class SymbolKind : uint8_t {
  kNamespace = 1,
  kClass = 2,
  kInterface = 3,
  kTrait = 4,
  kEnum = 5,
  kEnumCase = 6,
  kFunction = 7,
  kMethod = 8,
  kProperty = 9,
  kClassConst = 10,
  kConst = 11,
  kUse = 12,
  kVar = 13,
  kUsedTrait = 14,  // a class-like's use of one trait; has no text of its own
  kTypeAlias = 15,
  kClassAlias = 16,
};

enum class Visibility : uint8_t {
  kPublic = 0,
  kProtected = 1,
  kPrivate = 2,
};

// "class", "enum-case", ...; kinds without a text give kUnknownKindText.
std::string_view String(SymbolKind kind);
// "public", "protected", "private"; any other value gives "public".
std::string_view String(Visibility visibility);

// Classes, interfaces, traits and enums.
bool IsClassLike(SymbolKind kind);
// Class-likes, functions and global constants.
bool IsTopLevel(SymbolKind kind);

}  // namespace phpq::symbols
