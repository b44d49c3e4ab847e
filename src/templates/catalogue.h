#pragma once

// The engine's built-in catalogue: 43 filters, 4 functions, 28 block
// directives, and the engine classes on which registrations are looked for.
// Built once, read-only afterwards, safe from any thread.

#include <span>
#include <string_view>
#include <vector>

#include "templates/rules.h"

namespace phpq::templates {

const std::vector<FunctionRule>& BuiltinFilters();
const std::vector<FunctionRule>& BuiltinFunctions();
const std::vector<BlockRule>& BuiltinBlocks();
// Lower-case fully qualified names.
std::span<const std::string_view> BuiltinEngineClasses();

// Whether name (as written) is a built-in filter or function.
bool IsBuiltinFilter(std::string_view name);
bool IsBuiltinFunction(std::string_view name);

// The end word of the built-in directive lw (lower case), empty when there
// is none or it is a single tag.
std::string_view EndWordOf(std::string_view lw);
// Whether lw (lower case) opens a built-in directive.
bool IsDirectiveOpener(std::string_view lw);
// Whether lw (lower case) is the end word of a built-in directive.
bool IsEndWord(std::string_view lw);

}  // namespace phpq::templates
