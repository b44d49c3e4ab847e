#pragma once

// Short plain texts of one declaration, for hover cards, rename messages and
// the built-in lookups: its one-line declaration, the printed form of its
// types, its deprecation note, its first code line read back from its file,
// and the template parameters it takes over from its direct parents.

#include <string>
#include <string_view>
#include <vector>

#include "lsp/lookups/lookup_env.h"
#include "symbols/symbol.h"

namespace phpq::lsp::lookups {

// "class A\B", "A\B::$p: int", "A\B::f(int $a, &...$b = <default>): void",
// "const A\C = 1". Modifiers and attributes are never part of it.
std::string DeclarationText(const symbols::Symbol& symbol);

// The canonical printed form of a type text, class names without their
// leading backslash; a text that reads as no known type, trimmed.
std::string NormalizeTypeText(std::string_view text);

// The one-line deprecation note for the project's PHP version (empty: no
// project); empty when none applies.
std::string DeprecationNotice(const symbols::Symbol& symbol, std::string_view php_version);

// The first code line of the declaration in its file on disk, comment,
// attribute and blank lines skipped, within 17 lines of its start; empty
// when none.
std::string DeclarationSourceLine(const symbols::Symbol& symbol);
// Whether that line begins with "function " (a declaration of its own, not
// an alias filed under the name). Memoised per declaration.
bool DeclarationLineHasPrefix(const symbols::Symbol& symbol);

// One line per template parameter of the direct parents, interfaces and
// traits, for a class-like without templates of its own.
std::vector<std::string> InheritedTemplateLines(const symbols::Symbol& symbol,
                                                const Project* project);

}  // namespace phpq::lsp::lookups
