#pragma once

namespace phpq::base {

// The open (), [] and {} of a text read byte by byte, each kind counted on
// its own, so scanners can tell a separator at the top level from one inside
// brackets. A closer without its opener counts nothing: a line that starts
// inside brackets does not go below the top level.
struct BracketDepth {
  int paren = 0;
  int bracket = 0;
  int brace = 0;

  // Counts c when it is a bracket; whether it was one.
  bool Step(char c) {
    switch (c) {
      case '(':
        ++paren;
        return true;
      case ')':
        if (paren > 0) --paren;
        return true;
      case '[':
        ++bracket;
        return true;
      case ']':
        if (bracket > 0) --bracket;
        return true;
      case '{':
        ++brace;
        return true;
      case '}':
        if (brace > 0) --brace;
        return true;
      default:
        return false;
    }
  }

  bool AtTop() const { return paren == 0 && bracket == 0 && brace == 0; }
};

}  // namespace phpq::base
