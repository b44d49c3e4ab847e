#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "types/type.h"

namespace phpq::binser {

// The names under which PHP type records stand inside polymorphic values.
// Filled during start-up, before any stream is written or read; read by
// every writer and reader afterwards.

// Registers the eleven type records under their kind names ("SimpleType",
// ...). Called once from the program's start-up; a second call replaces each
// entry by an equal one.
void RegisterTypeNames();

// Registers `kind` under `name` (empty: the kind name); a second
// registration of a name replaces the kind stored under it.
void RegisterName(types::TypeKind kind, std::string_view name);

// The name `kind` is registered under, or nothing.
std::optional<std::string> NameOfKind(types::TypeKind kind);

// The kind registered under `name`.
base::Result<types::TypeKind> KindByName(std::string_view name);

// Forgets every registration, so a test can start from none.
void ClearTypeNamesForTest();

}  // namespace phpq::binser
