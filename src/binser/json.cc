/*
 * Turns a type into a JSON object with a single key, the name of its kind, whose value is the
 * record of the concrete type. The kind picks the concrete type to view it as, so each case must
 * name the class that belongs to its kind.
 */
#include "binser/json.h"

#include "binser/type_records.h"

namespace phpq::binser {

boost::json::value TypeToJson(const types::Type& type) {
  // An absent type is a plain JSON null, with no object around it.
  if (!type) return nullptr;
  boost::json::value record;
  using types::TypeKind;
  // There is no default case: a kind added without one here would keep the record's initial null
  // and lose its contents.
  switch (type.Kind()) {
    case TypeKind::kSimple:
      record = RecordToJson(*type.As<types::SimpleType>());
      break;
    case TypeKind::kClass:
      record = RecordToJson(*type.As<types::ClassType>());
      break;
    case TypeKind::kArray:
      record = RecordToJson(*type.As<types::ArrayType>());
      break;
    case TypeKind::kUnion:
      record = RecordToJson(*type.As<types::UnionType>());
      break;
    case TypeKind::kIntersection:
      record = RecordToJson(*type.As<types::IntersectionType>());
      break;
    case TypeKind::kNullable:
      record = RecordToJson(*type.As<types::NullableType>());
      break;
    case TypeKind::kCallable:
      record = RecordToJson(*type.As<types::CallableType>());
      break;
    case TypeKind::kUnknown:
      record = RecordToJson(*type.As<types::UnknownType>());
      break;
    case TypeKind::kTemplate:
      record = RecordToJson(*type.As<types::TemplateType>());
      break;
    case TypeKind::kGeneric:
      record = RecordToJson(*type.As<types::GenericType>());
      break;
    case TypeKind::kShape:
      record = RecordToJson(*type.As<types::ShapeType>());
      break;
  }
  boost::json::object out;
  out[types::KindName(type.Kind())] = std::move(record);
  return out;
}

}  // namespace phpq::binser
