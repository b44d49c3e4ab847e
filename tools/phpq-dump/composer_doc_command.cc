// `phpq-dump composer-doc [--search-base=URL --metadata-base=URL] FILE
// OFFSET...`: what langserver answers in a composer.json: per offset
// {"offset":N,"completion":{...},"hover":{...}|null}, then {"lenses":[...]},
// one JSON object a line, protocol JSON throughout. The bases name a
// registry mirror (default: PHPQ_REGISTRY_SEARCH_URL and
// PHPQ_REGISTRY_METADATA_URL, else the public registry).
#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "command.h"
#include "lsp/document_paths.h"
#include "lsp/formatting/composer_front.h"
#include "lsp/marshal.h"
#include "template_dump.h"

namespace phpq::tools {
namespace {

// Answers completion and hover for a list of offsets in one composer.json, then prints its code
// lenses. Registry settings start from the environment, are adjusted by the flags and feed one
// client that serves the whole run. For each offset the list and the optional hover are marshalled
// to JSON text and placed in a hand-written outer object. Offsets are answered in the order given.
constexpr const char* kUsage =
    "usage: phpq-dump composer-doc [--search-base=URL --metadata-base=URL] FILE OFFSET...\n";

// A value that fails to marshal becomes null, which keeps the surrounding line valid JSON.
template <class T>
std::string Json(const T& value) {
  auto json = lsp::MarshalPayload(value);
  return json ? *json : std::string("null");
}

int RunComposerDoc(int argc, char** argv) {
  // The environment is read first so that a flag can override it. Each flag replaces its own base
  // and leaves the other one alone.
  composer::RegistrySettings settings = lsp::formatting::RegistrySettingsFromEnv();
  std::string path;
  std::vector<int64_t> offsets;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--search-base=")) {
      // 14 is the length of "--search-base="; the metadata flag below is 16 long.
      settings.search_base = std::string(arg.substr(14));
    } else if (arg.starts_with("--metadata-base=")) {
      settings.metadata_base = std::string(arg.substr(16));
    } else if (arg.starts_with("--")) {
      std::fputs(kUsage, stderr);
      return 2;
    } else if (path.empty()) {
      path = std::string(arg);
    } else {
      char* end = nullptr;
      // strtoll needs a terminated string, which a string_view does not promise. end points into
      // n, so n has to live until *end has been tested.
      const std::string n(arg);
      const long long at = std::strtoll(n.c_str(), &end, 10);
      // "-1" does not start with "--", so once FILE is set it gets as far as this and is refused
      // for being negative.
      if (*end != '\0' || at < 0) {
        std::fputs(kUsage, stderr);
        return 2;
      }
      offsets.push_back(at);
    }
  }
  if (path.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string text;
  if (!template_dump::ReadFile(path, &text)) {
    std::fprintf(stderr, "phpq-dump: cannot read %s\n", path.c_str());
    return 2;
  }
  composer::RegistryClient client(settings);
  // access holds a pointer to client, so client must outlive the loop below.
  const lsp::formatting::RegistryAccess access{&client, {}};
  for (int64_t offset : offsets) {
    const lsp::CompletionList list = lsp::formatting::ComposerCompletion(access, text, offset);
    // Stays empty when there is no hover text, which prints as null.
    std::optional<lsp::HoverResult> hover;
    if (auto md = lsp::formatting::ComposerHover(access, text, offset)) {
      hover = lsp::HoverResult{{"markdown", std::move(*md)}, std::nullopt};
    }
    // Both values are JSON text already, so they go in unquoted; serializing them again as strings
    // would escape them twice.
    std::printf("{\"offset\":%lld,\"completion\":%s,\"hover\":%s}\n",
                static_cast<long long>(offset), Json(list).c_str(), Json(hover).c_str());
  }
  // The lenses take just the file's URI, so they are asked for once, after the offsets.
  const auto lenses = lsp::formatting::ComposerCodeLenses(lsp::PathToUri(path));
  std::printf("{\"lenses\":%s}\n", Json(lenses).c_str());
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(composer - doc, "[--search-base=URL --metadata-base=URL] FILE OFFSET...",
                  RunComposerDoc);

}  // namespace phpq::tools
