#pragma once

// Stubs that declare the locale functions but no Locale class get one, with
// a static method per function: locale_get_default() is also
// Locale::getDefault().

#include <optional>
#include <string>
#include <string_view>

#include "base/position.h"
#include "symbols/symbol_index.h"

namespace phpq::stubs {

// The locale stub file: <stub dir>/intl/intl.php.
inline constexpr std::string_view kLocaleStubSubdir = "intl";
inline constexpr std::string_view kLocaleStubFile = "intl.php";

// Adds the Locale class and its methods unless the index has a Locale.
void AddLocaleClass(symbols::SymbolIndex& index, std::string_view path, std::string_view bytes);
// AddLocaleClass when the base name of `path` is kLocaleStubFile, any case.
void AddLocaleClassIfStubFile(symbols::SymbolIndex& index, std::string_view path,
                              std::string_view bytes);
// AddLocaleClassIfStubFile of the locale stub file, when it can be read.
void AddLocaleClassFromStubDir(symbols::SymbolIndex& index, std::string_view stub_dir);

// "locale_get_display_name" gives "getDisplayName"; empty when nothing
// follows the prefix.
std::string LocaleMethodName(std::string_view function_name);

// The first occurrence of `text` in `bytes` as a one-line position.
std::optional<base::Position> FindTextPosition(std::string_view bytes, std::string_view text);

}  // namespace phpq::stubs
