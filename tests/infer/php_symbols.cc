/*
 * Parses a snippet of PHP declarations and moves the symbols found there into a FixtureSymbols,
 * filed under the made-up path /fixture.php.
 */
#include "php_symbols.h"

#include <string>

#include "parsecache/parse_text.h"
#include "symbols/collect_file_symbols.h"

namespace phpq::infer::testing {

FixtureSymbols SymbolsOf(std::string_view code) {
  const parsecache::ParsedFilePtr file = parsecache::ParseText("<?php\n" + std::string(code));
  FixtureSymbols out;
  for (symbols::Symbol& s : symbols::CollectFileSymbols("/fixture.php", file->root))
    out.Add(std::move(s));
  return out;
}

}  // namespace phpq::infer::testing
