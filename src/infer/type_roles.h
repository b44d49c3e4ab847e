#pragma once

#include <array>
#include <string_view>
#include <utility>

// Fixed type names of the assignability rules and the template-variance
// check, named by the part they play, in lower case (they are compared with
// lower-cased type texts).
namespace phpq::infer::type_roles {

inline constexpr std::string_view kAcceptAll = "mixed";
inline constexpr std::string_view kObject = "object";
inline constexpr std::string_view kNull = "null";
// The first callable target also accepts invokable objects and callable
// arrays.
inline constexpr std::array<std::string_view, 2> kCallableTargets = {"callable", "closure"};
inline constexpr std::string_view kClosureClass = "closure";
inline constexpr std::string_view kIterable = "iterable";
inline constexpr std::string_view kTraversable = "Traversable";
inline constexpr std::string_view kScalar = "scalar";
inline constexpr std::array<std::string_view, 2> kNumberTargets = {"numeric", "number"};
inline constexpr std::string_view kInt = "int";
inline constexpr std::string_view kFloat = "float";
inline constexpr std::string_view kArrayKey = "array-key";
inline constexpr std::array<std::string_view, 2> kArrayKeySources = {"int", "string"};
inline constexpr std::array<std::string_view, 2> kArrayLike = {"array", "list"};
inline constexpr std::string_view kArray = "array";
// Appended to a class name, the member key of its invocation method.
inline constexpr std::string_view kInvokeSuffix = "::__invoke";
inline constexpr std::string_view kConstructor = "__construct";
// Variance messages: the template name, then the method name.
inline constexpr std::string_view kCovariantInParameter =
    "covariant template {} is used in a parameter of {}";
inline constexpr std::string_view kContravariantInReturn =
    "contravariant template {} is used in the return type of {}";

// Pseudo types assignable to their base type.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 27> kRefinements = {{
    {"class-string", "string"},
    {"interface-string", "string"},
    {"trait-string", "string"},
    {"enum-string", "string"},
    {"callable-string", "string"},
    {"numeric-string", "string"},
    {"non-empty-string", "string"},
    {"literal-string", "string"},
    {"non-falsy-string", "string"},
    {"truthy-string", "string"},
    {"lowercase-string", "string"},
    {"non-empty-lowercase-string", "string"},
    {"uppercase-string", "string"},
    {"positive-int", "int"},
    {"non-negative-int", "int"},
    {"negative-int", "int"},
    {"non-positive-int", "int"},
    {"literal-int", "int"},
    {"int-mask", "int"},
    {"int-mask-of", "int"},
    {"literal-float", "float"},
    {"positive-float", "float"},
    {"negative-float", "float"},
    {"non-empty-array", "array"},
    {"non-empty-list", "array"},
    {"list", "array"},
    {"class-string-map", "array"},
}};

}  // namespace phpq::infer::type_roles
