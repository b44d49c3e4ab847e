#pragma once

// "textDocument/signatureHelp": the call around the cursor (from the
// syntax tree, else from a backwards scan of the text while it does not
// parse), its callee resolved to a function, method or constructor, and
// that one signature with the active parameter.

#include <cstdint>
#include <optional>
#include <string>

#include "lsp/lookups/lookup_env.h"
#include "lsp/records.h"

namespace phpq::lsp::navigation {

struct SignatureHelpAnswer {
  std::optional<SignatureHelp> help;  // none: null
  bool cancelled = false;
};

// The answer for a protocol position of the document at `path`.
SignatureHelpAnswer FindSignatureHelp(const lookups::LookupEnv& env, const std::string& path,
                                      int64_t line, int64_t character);

// The result as sent: the SignatureHelp, or null.
std::string SignatureHelpJson(const SignatureHelpAnswer& answer);

}  // namespace phpq::lsp::navigation
