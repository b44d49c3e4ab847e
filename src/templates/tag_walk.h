#pragma once

// The walk the index scans share: every tag, print and comment of a
// template in order, with the 1-based line of its opener; a construct
// without its closer ends the walk.

#include <cstdint>
#include <string_view>

#include "templates/text_utils.h"
#include "templates/texts.h"

namespace phpq::templates {

struct TagVisit {
  char kind = 0;       // '%' tag, '{' print, '#' comment
  size_t start = 0;    // of the opener
  size_t body_at = 0;  // of the body
  std::string_view body;
  size_t end = 0;  // just after the closer
  int64_t line = 0;
};

template <class Fn>
void WalkTags(std::string_view text, Fn&& fn) {
  int64_t line = 1;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    if (c == '{' && i + 1 < text.size()) {
      const char next = text[i + 1];
      std::string_view closer;
      if (next == '%') {
        closer = kTagCloser;
      } else if (next == '{') {
        closer = kPrintCloser;
      } else if (next == '#') {
        closer = kCommentCloser;
      }
      if (!closer.empty()) {
        const int64_t close = IndexFrom(text, static_cast<int64_t>(i + 2), closer);
        if (close < 0) return;
        TagVisit v;
        v.kind = next;
        v.start = i;
        v.body_at = i + 2;
        v.body = text.substr(i + 2, static_cast<size_t>(close) - i - 2);
        v.end = static_cast<size_t>(close) + 2;
        v.line = line;
        fn(v);
        for (char b : v.body) line += b == '\n';
        i = v.end;
        continue;
      }
    }
    ++i;
  }
}

}  // namespace phpq::templates
