#pragma once

// The rename of an import alias: the alias after "as" in a use statement
// names a class in its own file only, so the alias and the names in that
// document that start with it are renamed, nothing else.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/diagnostics/rename_request.h"
#include "lsp/lookups/lookup_env.h"

namespace phpq::lsp::diagnostics {

struct ImportAlias {
  std::string alias;
  int64_t start_pos = 0;  // the alias identifier's bytes
  int64_t end_pos = 0;
};

// The class alias under the cursor (`use function ... as f` and
// `use const ... as C` are none).
std::optional<ImportAlias> FindImportAliasAt(const lookups::Document& doc, int64_t offset);

// The alias itself first, then each usage in the document (sorted), each
// replaced by `new_name`.
std::vector<RenameTextEdit> ImportAliasEdits(const lookups::Document& doc, const ImportAlias& alias,
                                             std::string_view new_name);

}  // namespace phpq::lsp::diagnostics
