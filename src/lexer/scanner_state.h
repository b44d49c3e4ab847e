#pragma once

namespace phpq::lexer {

// Entry states of the scanner; these numbers are also the values kept on the
// call stack of nested string and brace states.
enum ScannerState : int {
  kStateFailed = 0,
  kStateStart = 133,
  kStateInlineHtml = 136,
  kStatePhp = 143,
  kStateProperty = 506,
  kStateNowdoc = 513,
  kStateHeredoc = 517,
  kStateBackquote = 524,
  kStateDoubleQuotes = 530,
  kStateHeredocEnd = 536,
  kStateStringVar = 538,
  kStateStringOffset = 544,
  kStateVarname = 554,
  kStateHaltCompiler = 556,
  kStateHaltOpen = 560,
  kStateHaltClose = 564,
  kStateHaltRest = 568,
};

}  // namespace phpq::lexer
