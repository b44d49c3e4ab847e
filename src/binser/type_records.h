#pragma once

// The binding of the type records: the cache codecs' own types, which
// every record of the domain types above them uses (their bindings are in
// typecache/records.h).

#include "binser/compact_traits.h"
#include "binser/record.h"
#include "types/type.h"

namespace phpq::binser {

PHPQ_BINSER_RECORD(types::SimpleType, "SimpleType", PHPQ_SIMPLE_TYPE_FIELDS);
PHPQ_BINSER_RECORD(types::ClassType, "ClassType", PHPQ_CLASS_TYPE_FIELDS);
PHPQ_BINSER_RECORD(types::ArrayType, "ArrayType", PHPQ_ARRAY_TYPE_FIELDS);
PHPQ_BINSER_RECORD(types::UnionType, "UnionType", PHPQ_UNION_TYPE_FIELDS);
PHPQ_BINSER_RECORD(types::IntersectionType, "IntersectionType", PHPQ_INTERSECTION_TYPE_FIELDS);
PHPQ_BINSER_RECORD(types::NullableType, "NullableType", PHPQ_NULLABLE_TYPE_FIELDS);
PHPQ_BINSER_RECORD(types::CallableType, "CallableType", PHPQ_CALLABLE_TYPE_FIELDS);
PHPQ_BINSER_RECORD(types::UnknownType, "UnknownType", PHPQ_UNKNOWN_TYPE_FIELDS);
PHPQ_BINSER_RECORD(types::TemplateType, "TemplateType", PHPQ_TEMPLATE_TYPE_FIELDS);
PHPQ_BINSER_RECORD(types::GenericType, "GenericType", PHPQ_GENERIC_TYPE_FIELDS);
PHPQ_BINSER_RECORD(types::ShapeType, "ShapeType", PHPQ_SHAPE_TYPE_FIELDS);
PHPQ_BINSER_RECORD(types::ShapeField, "ShapeField", PHPQ_SHAPE_FIELD_FIELDS);
PHPQ_BINSER_RECORD(types::TemplateParam, "TemplateParam", PHPQ_TEMPLATE_PARAM_FIELDS);
PHPQ_BINSER_RECORD(types::GenericRef, "GenericRef", PHPQ_GENERIC_REF_FIELDS);

}  // namespace phpq::binser
