#pragma once

#include "ast/node.h"
#include "symbols/symbol.h"

namespace phpq::inspect {

// The arguments can fill every required parameter of the callee; nothing
// is reported. False for a null callee; true when a spread leaves the
// count unknown.
bool ArgumentsFit(const symbols::Symbol* callee, const ast::NodeList& arguments);

}  // namespace phpq::inspect
