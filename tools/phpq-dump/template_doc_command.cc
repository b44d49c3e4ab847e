// `phpq-dump template-doc [--root=DIR] [--at=OFFSET]... FILE`: what langserver
// answers for a template document: {"diagnostics":[...]}, {"tokens":[...]},
// then per offset {"offset":N,"completion":{...},"prepareRename":{...}|null},
// one JSON object a line, protocol JSON throughout. --root indexes the
// project the template belongs to.
#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "command.h"
#include "lsp/formatting/template_completion.h"
#include "lsp/formatting/template_documents.h"
#include "lsp/formatting/template_rename.h"
#include "lsp/marshal.h"
#include "lsp/session/document_handlers.h"
#include "lsp/text_positions.h"
#include "project_workspace.h"
#include "template_dump.h"

namespace phpq::tools {
namespace {

constexpr const char* kUsage = "usage: phpq-dump template-doc [--root=DIR] [--at=OFFSET]... FILE\n";

// Falls back to the text null when marshalling gives no result, so the lines put together by hand
// below stay valid JSON.
template <class T>
std::string Json(const T& value) {
  auto json = lsp::MarshalJSON(value);
  return json ? *json : std::string("null");
}

int RunTemplateDoc(int argc, char** argv) {
  std::string root, path;
  std::vector<int64_t> offsets;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--root=")) {
      root = std::string(arg.substr(7));
    } else if (arg.starts_with("--at=")) {
      char* end = nullptr;
      const std::string n(arg.substr(5));
      const long long at = std::strtoll(n.c_str(), &end, 10);
      // An empty number needs its own test, because strtoll then returns 0 with end on the
      // terminator, just as for a good number. For 12x, end stops at the x and the argument is
      // refused. A number too large for the type comes back as the largest value and is clamped to
      // the text size later.
      if (n.empty() || *end != '\0' || at < 0) {
        std::fputs(kUsage, stderr);
        return 2;
      }
      offsets.push_back(at);
    } else if (arg.starts_with("--") || !path.empty()) {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      path = std::string(arg);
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
  // Stays null without --root, and the calls below then receive a null workspace pointer. It is
  // declared at this level so that the workspace outlives the raw pointers taken from it.
  std::shared_ptr<workspace::Workspace> ws;
  if (!root.empty()) {
    auto opened = OpenProjectWorkspace(root, "");
    if (!opened) {
      std::fprintf(stderr, "phpq-dump: %s\n", opened.error().message.c_str());
      return 2;
    }
    ws = *opened;
  }
  // The file is read under the path as given, while the calls below get the absolute form.
  const std::string file = base::AbsoluteCleanPath(path);

  std::string diagnostics;
  for (const auto& d :
       lsp::formatting::TemplateDocumentDiagnostics(ws.get(), file, text, nullptr)) {
    // The comma goes before an item, and just when something is already there, so an empty list
    // prints as [].
    diagnostics += (diagnostics.empty() ? "" : ",") + Json(lsp::session::ToProtocol(d));
  }
  std::printf("{\"diagnostics\":[%s]}\n", diagnostics.c_str());
  std::string tokens;
  for (uint32_t n : lsp::formatting::EncodeTemplateSemanticTokens(text)) {
    tokens += (tokens.empty() ? "" : ",") + std::to_string(n);
  }
  std::printf("{\"tokens\":[%s]}\n", tokens.c_str());

  for (int64_t offset : offsets) {
    // An offset past the end is moved to the end: with a text of 40 bytes, --at=100 is answered
    // for 40 and also printed as 40. The loop variable is a copy, so the list itself does not
    // change.
    offset = std::min<int64_t>(offset, static_cast<int64_t>(text.size()));
    lsp::formatting::TemplateCompletionRequest request;
    request.workspace = ws.get();
    request.path = file;
    request.text = text;
    request.offset = offset;
    // The request carries the same place twice, as an offset into the text and as a line with a
    // UTF-16 column. Both must come from the clamped offset, or they would disagree.
    request.position = {lsp::LineOf(text, offset), lsp::Utf16Column(text, offset)};
    lsp::CompletionList list;
    list.items = lsp::formatting::TemplateCompletion(request);
    std::string prepared = "null";
    if (auto p = lsp::formatting::PrepareTemplateRename(ws.get(), file, text, offset)) {
      // The placeholder passes through a JSON string so that quotes and backslashes in it are
      // escaped. Without a rename at this offset the value stays null.
      prepared = "{\"range\":" + Json(p->range) + ",\"placeholder\":" +
                 Json(boost::json::value(boost::json::string(p->placeholder))) + "}";
    }
    std::printf("{\"offset\":%lld,\"completion\":%s,\"prepareRename\":%s}\n",
                static_cast<long long>(offset), Json(list).c_str(), prepared.c_str());
  }
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(template - doc, "[--root=DIR] [--at=OFFSET]... FILE", RunTemplateDoc);

}  // namespace phpq::tools
