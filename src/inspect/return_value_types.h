#pragma once

// The type operations of the return-value check: what counts as vague,
// class-like or scalar, and the rewrites (self substituted, null and a
// leading backslash stripped) applied before the assignability test.

#include <string>
#include <string_view>

#include "types/type.h"

namespace phpq::inspect {

class InspectionWalker;

// The printed type holds the vague marker and "?".
bool IsVagueTypeText(const types::Type& type);
// self and static as the walker's class, parent as its parent class.
types::Type SubstituteSelf(const InspectionWalker& w, const types::Type& type);
bool IsClassLike(const types::Type& type);
bool IsAllClasses(const types::Type& type);
// The class name as stored, through nullable and generic; "" otherwise.
std::string ClassNameOfType(const types::Type& type);
// A class the project does not know.
bool IsUnknownClass(const InspectionWalker& w, const types::Type& type);
// The type without its null; absent when nothing else is left.
types::Type StripNull(const types::Type& type);
types::Type StripLeadingBackslash(const types::Type& type);
// "int", "float", "bool" or "string" ("true" and "false" are bool); "".
std::string_view ScalarNameOf(const types::Type& type);
// Two different scalar names: PHP converts one into the other silently
// unless the file declares strict types.
bool IsScalarConversion(const types::Type& actual, const types::Type& declared);

}  // namespace phpq::inspect
