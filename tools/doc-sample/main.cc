// Prints what the doc-comment reader extracts, so that sample.py can check
// it against the text of real comments.
//
//   doc-sample tags    reads NUL-separated doc comments from standard input;
//                      per comment prints "P\t<name>\t<type>" for each
//                      parameter, "R\t<type>", "V\t<type>", then "END".
//   doc-sample types   reads type texts, one a line; prints the type string
//                      of each, one a line.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "phpdoc/parse_doc_comment.h"
#include "types/type_text.h"

namespace {

void PrintTags(std::string_view comment) {
  phpq::phpdoc::DocBlock doc = phpq::phpdoc::ParseDocComment(comment);
  for (const auto& p : doc.params) {
    std::printf("P\t%s\t%s\n", p.name.c_str(), p.type.TypeString().c_str());
  }
  if (doc.return_type) std::printf("R\t%s\n", doc.return_type.TypeString().c_str());
  if (doc.var_type) std::printf("V\t%s\n", doc.var_type.TypeString().c_str());
  std::printf("END\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "tags") {
    std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::string_view rest = input;
    while (!rest.empty()) {
      size_t nul = rest.find('\0');
      PrintTags(rest.substr(0, nul));
      if (nul == std::string_view::npos) break;
      rest.remove_prefix(nul + 1);
    }
    return 0;
  }
  if (mode == "types") {
    std::string line;
    while (std::getline(std::cin, line)) {
      std::printf("%s\n", phpq::types::ParseTypeText(line).TypeString().c_str());
    }
    return 0;
  }
  std::fprintf(stderr, "usage: doc-sample tags|types < input\n");
  return 2;
}
