// `phpq-dump template-semantic-tokens FILE`: the semantic-token spans of a
// template in order, then their count.
#include <boost/json.hpp>
#include <cstdio>
#include <string>

#include "command.h"
#include "template_dump.h"
#include "templates/semantic_tokens.h"

namespace phpq::tools {
namespace {

// A usage error and an unreadable FILE both return 2, and in either case nothing has been written
// to stdout yet.
int RunTemplateSemanticTokens(int argc, char** argv) {
  if (argc != 1 || std::string_view(argv[0]).starts_with("--")) {
    std::fputs("usage: phpq-dump template-semantic-tokens FILE\n", stderr);
    return 2;
  }
  std::string text;
  if (!template_dump::ReadFile(argv[0], &text)) {
    std::fprintf(stderr, "phpq-dump: cannot read %s\n", argv[0]);
    return 2;
  }
  const auto spans = templates::TemplateSemanticTokens(text);
  const auto legend = templates::SemanticTokenLegend();
  for (const templates::TemplateTokenSpan& s : spans) {
    // s.Kind is an index into the legend, so each object carries both the number and the name
    // found at that index.
    template_dump::Print({{"line", s.Line},
                          {"character", s.Character},
                          {"length", s.Length},
                          {"kind", s.Kind},
                          {"type", template_dump::Utf8(legend[s.Kind])}});
  }
  // Printed even when the template yields no spans, as a count of 0, so this object closes every
  // successful run.
  template_dump::Print({{"spans", spans.size()}});
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(template - semantic - tokens, "FILE", RunTemplateSemanticTokens);

}  // namespace phpq::tools
