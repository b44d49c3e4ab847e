#pragma once

#include "base/quote_tracker.h"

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

// The depths of (), <>, [] and {} outside the quoted parts of a type text
// ("array<int, string>", "callable(int): void", shapes with quoted keys),
// read byte by byte. A closer without its opener counts nothing.
class TypeTextBrackets {
 public:
  // Feeds one byte; returns true when it stands outside quotes (the quote
  // characters themselves count as inside).
  bool Step(char c) {
    if (quotes_.Inside(c)) return false;
    switch (c) {
      case '(':
        ++depth_[0];
        break;
      case ')':
        Lower(0);
        break;
      case '<':
        ++depth_[1];
        break;
      case '>':
        Lower(1);
        break;
      case '[':
        ++depth_[2];
        break;
      case ']':
        Lower(2);
        break;
      case '{':
        ++depth_[3];
        break;
      case '}':
        Lower(3);
        break;
      default:
        break;
    }
    return true;
  }
  bool AtTop() const {
    return !quotes_.Open() && depth_[0] == 0 && depth_[1] == 0 && depth_[2] == 0 && depth_[3] == 0;
  }
  bool InQuotes() const { return quotes_.Open(); }

 private:
  void Lower(int i) {
    if (depth_[i] > 0) --depth_[i];
  }
  long depth_[4] = {0, 0, 0, 0};
  QuoteTracker quotes_;
};

}  // namespace phpq::base
