#pragma once

// Type expressions of template annotations: a name, a generic, a shape in
// braces, a list in brackets, a union, an intersection or a literal. The
// parser is forgiving and never fails; records keep their parts as texts,
// which alias expansion and key computation parse again.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace phpq::templates {

enum class TypeExprKind : int8_t {
  kName = 0,
  kShape = 1,
  kList = 2,
  kGeneric = 3,
  kUnion = 4,
  kIntersection = 5,
  kLiteral = 6,
};

// "Name", "Shape", ...: the names the dumps print.
std::string_view TypeExprKindName(TypeExprKind kind);

struct ShapeEntry {
  std::string Key = {};  // empty for an entry without a key
  std::string Value = {};
};

struct TypeExpr {
  TypeExprKind Kind = TypeExprKind::kName;
  std::string Name = {};  // of a Name or Generic; an unread text whole
  std::vector<ShapeEntry> Entries = {};
  std::string Elem = {};  // of a List whose one entry has no key
  std::vector<std::string> Args = {};
  std::vector<std::string> Union = {};
  std::vector<std::string> Intersection = {};
  std::string Literal = {};  // quotes included
  std::string Source = {};
};

TypeExpr ParseTypeExpr(std::string_view text);

// The text a record is named by as a member, an entry value or a resolved
// type.
std::string TypeExprText(const TypeExpr& expr);

}  // namespace phpq::templates
