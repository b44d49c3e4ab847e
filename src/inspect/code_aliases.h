#pragma once

#include <functional>
#include <string_view>

namespace phpq::inspect {

// The own code for another tool's identifier ("class.notFound",
// "PhpUndefinedClassInspection" give UndefinedClass), compared without
// regard to case; any other name comes back unchanged.
std::string_view CanonicalCode(std::string_view name);

// Calls fn with each member code of a group ("Undefined", "Deprecated",
// "Unused"; without regard to case), in table order, until fn answers
// false; with the name itself when it is no group.
void ExpandCodeGroup(std::string_view name, const std::function<bool(std::string_view)>& fn);

// The number of rows of the alias table, for tests.
int CodeAliasCount();

}  // namespace phpq::inspect
