#pragma once

// Choosing, per name, the one declaration of a function or method that fits
// a PHP version, when the stubs declare it several times with version bounds.

#include <string>
#include <string_view>

#include "symbols/pools.h"
#include "symbols/symbol.h"

namespace phpq::stubs {

// The entries of `symbols` (nulls dropped) in their order, with each
// function or method declared more than once under one key, of which one
// declaration has a version bound, replaced by ChooseForVersion's choice.
symbols::SymbolList FilterByVersion(const symbols::SymbolList& symbols, std::string_view version);

// Of a group of two or more declarations: the first that exists in
// `version`; else the one with the highest `since` not above it (the first
// of equals); else the first.
symbols::SymbolPtr ChooseForVersion(const symbols::SymbolList& group, std::string_view version);

// ASCII letters, digits, "-" and "." kept; every other character (each whole
// UTF-8 sequence) becomes "_".
std::string SanitizeVersion(std::string_view version);

}  // namespace phpq::stubs
