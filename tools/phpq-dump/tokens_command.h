#pragma once

namespace phpq::tools {

// `phpq-dump tokens [--php=NN] FILE`: one JSON object per token and per
// lexical error, one per line.
int RunTokens(int argc, char** argv);

}  // namespace phpq::tools
