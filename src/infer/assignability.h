#pragma once

#include <span>
#include <string>
#include <vector>

#include "infer/symbol_source.h"
#include "types/type.h"

namespace phpq::infer {

// Whether a value of type `source` may stand where `target` is declared.
// Undecidable cases (an absent type) answer yes; lookup may be null, which
// makes the class-to-class checks that need symbols answer no.
bool IsAssignable(const types::Type& source, const types::Type& target, const SymbolSource* lookup);

// A class-like value of a callable array's first element: a class, a
// class-string, object, string, mixed, or a type holding one.
bool IsClassLikeValue(const types::Type& type);
// A string-like value of a callable array's second element: string, mixed,
// Stringable, or a type holding one.
bool IsStringLike(const types::Type& type);

// A template used against its declared variance in a method signature.
struct VarianceIssue {
  std::string template_name;
  std::string method;
  std::string place;  // "parameter" or "return"
  std::string message;
};

// The covariant templates used in parameter types and the contravariant
// ones used in return types of `methods` (constructors left out).
std::vector<VarianceIssue> CheckTemplateVariance(std::span<const types::TemplateParam> templates,
                                                 std::span<const SymbolPtr> methods);

}  // namespace phpq::infer
