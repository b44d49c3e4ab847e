// phpq-dump lsp-paths FILE: per line I, {"in":I,"path":UriToPath(I),
// "uri":PathToUri(path),"clean":CleanPath(I),"canonical":CanonicalPath(path),
// "vendor":IsVendorPath(path)}.

#include <cstdio>
#include <fstream>
#include <string>

#include "base/paths.h"
#include "command.h"
#include "json/writer.h"
#include "lsp/document_paths.h"

namespace phpq::tools {
namespace {

// Exit code 2 covers a wrong argument count and an unreadable file.
int RunLspPaths(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: phpq-dump lsp-paths FILE\n");
    return 2;
  }
  std::ifstream in(argv[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "lsp-paths: cannot read %s\n", argv[0]);
    return 2;
  }
  std::string line;
  // Lines end at "\n" only, so a carriage return before it stays part of the input.
  while (std::getline(in, line)) {
    // The URI, canonical and vendor results are computed from this converted path, so comparing
    // "uri" with "in" shows what a round trip changes. Only "clean" works on the raw line.
    const std::string path = lsp::UriToPath(line);
    json::Writer w;
    w.BeginObject();
    w.Key("in");
    w.String(line);
    w.Key("path");
    w.String(path);
    w.Key("uri");
    w.String(lsp::PathToUri(path));
    w.Key("clean");
    // CleanPath is not called for an empty line; the field is then an empty string.
    w.String(line.empty() ? std::string() : base::CleanPath(line));
    w.Key("canonical");
    w.String(lsp::CanonicalPath(path));
    w.Key("vendor");
    w.Bool(lsp::IsVendorPath(path));
    w.EndObject();
    std::printf("%s\n", w.bytes().c_str());
  }
  return 0;
}

}  // namespace

// clang-format off
PHPQ_DUMP_COMMAND(lsp-paths, "FILE", RunLspPaths);
// clang-format on

}  // namespace phpq::tools
