#pragma once

namespace phpq::tools {

// `phpq-dump tree [--php=NN] FILE` and `phpq-dump errors [--php=NN] FILE`.
int RunTree(int argc, char** argv);
int RunErrors(int argc, char** argv);

}  // namespace phpq::tools
