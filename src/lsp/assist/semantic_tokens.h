#pragma once

// The semantic tokens of a PHP document: the PHPDoc tokens of its doc
// comments (a textual pass, line by line) and the TODO-style markers of its
// comments (one lexer pass, no parse), encoded as the protocol's relative
// integers in UTF-16 units.

#include <cstdint>
#include <string_view>
#include <vector>

#include "lsp/assist/doc_line_tokens.h"

namespace phpq::lsp::assist {

// Working buffers above this many elements are not kept between calls.
inline constexpr size_t kMaxKeptBufferElements = 65536;

// The tokens of the text in byte units, sorted as they are answered, and
// the offsets where its lines start (lines end at "\n" only). `php_version`
// 0 is the lexer's default level.
void CollectPHPSemanticTokens(std::string_view text, int php_version,
                              std::vector<SemanticToken>* tokens,
                              std::vector<int64_t>* line_starts);

// Start and length of each byte token in UTF-16 units of its line.
void ConvertToUtf16(std::string_view text, const std::vector<int64_t>& line_starts,
                    std::vector<SemanticToken>* tokens);

// Sorts the tokens and appends five integers per token to `out`.
void EncodeSemanticTokens(std::vector<SemanticToken>* tokens, std::vector<uint32_t>* out);

// The encoded answer for a PHP text; never fails.
std::vector<uint32_t> ComputePHPSemanticTokens(std::string_view text, int php_version);

// The keyword tokens of the markers in the text's comments.
void CollectCommentMarkerTokens(std::vector<SemanticToken>* tokens, std::string_view text,
                                const std::vector<int64_t>& line_starts, int php_version);

}  // namespace phpq::lsp::assist
