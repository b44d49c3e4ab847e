// phpq-dump lsp-edits FILE: each line a document notification body as an
// editor sends it, applied to one store; after each, the document's state:
// {"uri":U,"key":K,"open":B,"version":V,"text":T} (text only while open), or
// {"dropped":"<error>"}.

#include <cstdio>
#include <fstream>
#include <string>

#include "command.h"
#include "json/writer.h"
#include "lsp/marshal.h"
#include "lsp/text_sync.h"

namespace phpq::tools {
namespace {

void PrintDropped(const std::string& error) {
  json::Writer w;
  w.BeginObject();
  w.Key("dropped");
  w.String(error);
  w.EndObject();
  std::printf("%s\n", w.bytes().c_str());
}

int RunLspEdits(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: phpq-dump lsp-edits FILE\n");
    return 2;
  }
  std::ifstream in(argv[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "lsp-edits: cannot read %s\n", argv[0]);
    return 2;
  }
  lsp::DocumentStore store;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    lsp::Message message;
    if (auto err = lsp::UnmarshalJSON(line, &message)) {
      PrintDropped(err->message);
      continue;
    }
    auto doc = lsp::ApplyTextSync(store, message);
    if (!doc) {
      PrintDropped(doc.error().message);
      continue;
    }
    const lsp::Text text = store.OpenText(doc->path);
    json::Writer w;
    w.BeginObject();
    w.Key("uri");
    w.String(doc->uri);
    w.Key("key");
    w.String(store.DocumentKey(doc->path));
    w.Key("open");
    w.Bool(text != nullptr);
    w.Key("version");
    w.Uint(store.VersionOf(doc->path));
    if (text) {
      w.Key("text");
      w.String(*text);
    }
    w.EndObject();
    std::printf("%s\n", w.bytes().c_str());
  }
  return 0;
}

}  // namespace

// clang-format off
PHPQ_DUMP_COMMAND(lsp-edits, "FILE", RunLspEdits);
// clang-format on

}  // namespace phpq::tools
