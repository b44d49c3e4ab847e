#pragma once

#include <string_view>

#include "infer/fixture_symbols.h"

namespace phpq::infer::testing {

// The declarations of "<?php\n" + code, as a symbol source.
FixtureSymbols SymbolsOf(std::string_view code);

}  // namespace phpq::infer::testing
