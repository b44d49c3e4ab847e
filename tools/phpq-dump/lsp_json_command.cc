// phpq-dump lsp-json [--record=NAME] FILE: one JSON text per line of FILE,
// checked by the wire reader, or read as a protocol record and written back.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "command.h"
#include "json/reader.h"
#include "json/writer.h"
#include "lsp/record_table.h"

namespace phpq::tools {
namespace {

// The two modes differ in shape: a failed record gives {"error":...,"offset":...}, a failed check
// {"valid":false,"offset":...,"error":...}.
void PrintError(const json::ReadError& err, bool record) {
  json::Writer w;
  w.BeginObject();
  if (record) {
    w.Key("error");
    w.String(err.reason);
    w.Key("offset");
    w.Uint(err.offset);
  } else {
    w.Key("valid");
    w.Bool(false);
    w.Key("offset");
    w.Uint(err.offset);
    w.Key("error");
    w.String(err.reason);
  }
  w.EndObject();
  std::printf("%s\n", w.bytes().c_str());
}

int RunLspJson(int argc, char** argv) {
  std::string record_name;
  std::string path;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--record=")) {
      // An empty name leaves record_name empty, which selects plain checking, as if the flag were
      // absent.
      record_name = arg.substr(9);
    } else if (path.empty() && !arg.starts_with("--")) {
      path = arg;
    } else {
      // Clearing the path sends a second FILE or an unknown flag to the usage message below, even
      // when a valid path came earlier.
      path.clear();
      break;
    }
  }
  if (path.empty()) {
    std::fprintf(stderr, "usage: phpq-dump lsp-json [--record=NAME] FILE\n");
    return 2;
  }
  // Null selects the mode: without a codec each line is only validated, with one it is decoded and
  // written back.
  const lsp::RecordCodec* codec = nullptr;
  if (!record_name.empty()) {
    codec = lsp::FindRecordCodec(record_name);
    if (!codec) {
      std::fprintf(stderr, "lsp-json: unknown record %s; known:", record_name.c_str());
      for (const auto& c : lsp::RecordCodecs()) {
        std::fprintf(stderr, " %.*s", static_cast<int>(c.name.size()), c.name.data());
      }
      std::fprintf(stderr, "\n");
      return 2;
    }
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "lsp-json: cannot read %s\n", path.c_str());
    return 2;
  }
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines are checked too, so every input line has one output line.
    if (!codec) {
      if (auto err = json::Validate(line)) {
        PrintError(*err, false);
      } else {
        std::printf("{\"valid\":true}\n");
      }
      continue;
    }
    std::string out;
    if (auto err = codec->round_trip(line, &out)) {
      PrintError(*err, true);
    } else {
      // The codec's output is already JSON, so it is inserted as is, not quoted as a string.
      std::printf("{\"ok\":%s}\n", out.c_str());
    }
  }
  // Invalid lines show only in the output; the exit code stays 0.
  return 0;
}

}  // namespace

// clang-format off
PHPQ_DUMP_COMMAND(lsp-json, "[--record=NAME] FILE", RunLspJson);
// clang-format on

}  // namespace phpq::tools
