#pragma once

#include <expected>
#include <string>
#include <vector>

namespace phpq::tools {

// One token as both sides are compared: kind name (the character itself for
// one-character tokens), bytes, start line and start offset (-1 where a side
// does not give them, as for free-floating tokens of phpq-dump).
struct Tok {
  std::string kind;
  std::string value;
  int line = -1;
  int offset = -1;
};

// PHP's token_get_all() of each file, one PHP process per batch of files.
// The texts are the files' bytes, read by the caller, in the same order.
std::expected<std::vector<std::vector<Tok>>, std::string> PhpTokens(
    const std::string& php, const std::vector<std::string>& files,
    const std::vector<std::string>& texts);

// `phpq-dump tokens --php=82 FILE`, flattened: each token's free-floating
// tokens, then the token itself; the end-of-input token gives only its list.
std::expected<std::vector<Tok>, std::string> OurTokens(const std::string& phpq_dump,
                                                       const std::string& file);

}  // namespace phpq::tools
