// phpq-dump namespace-completion ROOT FILE OFFSET [--keyword=K]: the
// namespace items at a byte offset of a file of the project at ROOT: the
// PSR-4 namespace the file should declare, with --keyword the class name
// its file name gives, then the existing namespaces that complete the name
// typed before the offset; one JSON line each.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "command.h"
#include "discovery/composer_settings.h"
#include "json/writer.h"
#include "lsp/projects/namespace_completion.h"
#include "workspace/workspace.h"

namespace phpq::tools {
namespace {

using lsp::projects::CompletionPosition;
using lsp::projects::NamespaceItem;

void WritePosition(json::Writer& w, const CompletionPosition& p) {
  w.BeginObject();
  w.Key("line");
  w.Int(p.line);
  w.Key("character");
  w.Int(p.character);
  w.EndObject();
}

std::string ItemLine(const NamespaceItem& item) {
  json::Writer w;
  w.BeginObject();
  w.Key("label");
  w.String(item.label);
  w.Key("kind");
  w.Int(item.kind);
  w.Key("detail");
  w.String(item.detail);
  w.Key("score");
  w.Int(item.score);
  w.Key("range");
  if (item.range) {
    w.BeginObject();
    w.Key("start");
    WritePosition(w, item.range->first);
    w.Key("end");
    WritePosition(w, item.range->second);
    w.EndObject();
  } else {
    w.Null();
  }
  w.EndObject();
  return w.Take();
}

// Bytes from 0x80 up count, so a UTF-8 name is walked byte by byte without decoding, and the
// backslash counts, so a qualified name stays in one piece. The parameter is unsigned because such
// bytes would be negative in a signed char and fail the test. Or-ing 0x20 folds capitals: 'A'
// (0x41) becomes 'a' (0x61).
bool NamePart(unsigned char c) {
  return c == '_' || c == '\\' || c >= 0x80 || (c >= '0' && c <= '9') ||
         ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

int RunNamespaceCompletion(int argc, char** argv) {
  std::string keyword;
  std::vector<std::string> positional;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--keyword=")) {
      keyword = std::string(arg.substr(10));
    } else {
      positional.emplace_back(arg);
    }
  }
  char* end = nullptr;
  // strtoll runs only when there are exactly three positional arguments. Otherwise end stays null,
  // which is why the check below tests it before reading through it. "12x" leaves end on the x and
  // is refused.
  const long long offset =
      positional.size() == 3 ? std::strtoll(positional[2].c_str(), &end, 10) : -1;
  if (positional.size() != 3 || end == nullptr || *end != '\0' || offset < 0) {
    std::fprintf(stderr, "usage: phpq-dump namespace-completion ROOT FILE OFFSET [--keyword=K]\n");
    return 2;
  }
  const std::string& root = positional[0];
  const std::string& file = positional[1];
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "phpq-dump: cannot read %s\n", file.c_str());
    return 2;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  // An offset equal to the size is allowed: it is the cursor at the very end of the file. The cast
  // keeps the value because negative offsets were refused above.
  if (static_cast<size_t>(offset) > text.size()) {
    std::fprintf(stderr, "phpq-dump: offset %lld is past the end of %s\n", offset, file.c_str());
    return 2;
  }
  // Stays in force only when the composer settings cannot be read or name no PHP version.
  std::string version = "8.5";
  if (auto composer = discovery::ReadComposerSettings(root);
      composer && !composer->phpVersion.empty()) {
    version = composer->phpVersion;
  }
  auto created = workspace::Workspace::CreateWithoutCache(root, version);
  if (!created) {
    std::fprintf(stderr, "phpq-dump: %s\n", created.error().message.c_str());
    return 2;
  }
  const auto& project = *created;
  project->MarkVendorReady();
  // A value here is the error; an empty result means the index is there.
  if (auto failed = project->EnsureIndexed({})) {
    std::fprintf(stderr, "phpq-dump: indexing %s: %s\n", root.c_str(), failed->message.c_str());
    return 2;
  }
  // Walks back from the offset to the first byte of the name being typed. For "use App\Mo" with
  // offset 10, start ends at 4 and typed is "App\Mo". After a space, or at offset 0, start equals
  // the offset and typed is empty. Text after the offset is not part of typed.
  size_t start = static_cast<size_t>(offset);
  while (start > 0 && NamePart(static_cast<unsigned char>(text[start - 1]))) --start;
  const std::string typed = text.substr(start, static_cast<size_t>(offset) - start);

  std::string out;
  // Each suggestion may be empty and then adds no line, so a reader of the output cannot tell the
  // items apart by line number.
  if (auto item = lsp::projects::SuggestNamespaceDeclaration(project.get(), file)) {
    out += ItemLine(*item) + "\n";
  }
  if (!keyword.empty()) {
    if (auto item = lsp::projects::SuggestClassNameFromFile(keyword, file)) {
      out += ItemLine(*item) + "\n";
    }
  }
  // start and offset bound the bytes that typed was cut from, so the three must be changed
  // together.
  for (const NamespaceItem& item : lsp::projects::CompleteNamespaceNames(
           project.get(), file, text, offset, typed, static_cast<int64_t>(start), false)) {
    out += ItemLine(item) + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(namespace - completion, "ROOT FILE OFFSET [--keyword=K]", RunNamespaceCompletion);

}  // namespace phpq::tools
