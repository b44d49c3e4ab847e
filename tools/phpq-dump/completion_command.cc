// phpq-dump completion: completion as the language server answers it.
//   phpq-dump completion [--context=JSON] [--label-details] [--resolve] ROOT FILE
//                        --at=OFFSET...
// ROOT is opened and indexed first; then one line per offset:
// {"offset":N,"result":L}, L the CompletionList JSON the server sends; with
// --resolve, {"offset":N,"resolved":[I...]}, each item of that list sent
// back as JSON and answered as "completionItem/resolve" answers it.
// --context is the request's CompletionContext (triggerKind,
// triggerCharacter); --label-details answers as for a client that shows
// label details.
#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "binser/type_names.h"
#include "command.h"
#include "lsp/completion/completion.h"
#include "lsp/completion/completion_resolve.h"
#include "lsp/document_paths.h"
#include "lsp/document_store.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/marshal.h"
#include "lsp/projects/project_rules.h"
#include "lsp/projects/projects.h"

namespace phpq::tools {
namespace {

constexpr char kUsage[] =
    "usage: phpq-dump completion [--context=JSON] [--label-details] [--resolve] ROOT FILE "
    "--at=OFFSET...\n";

// Digits only, at most 18, which always fits an int64_t. out is written only on success.
bool ParseOffset(const std::string& s, int64_t* out) {
  if (s.empty() || s.size() > 18) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

// Each item as the editor sends it back (its JSON decoded again), resolved.
std::string ResolvedItemsJson(const lsp::lookups::LookupEnv& env, const lsp::CompletionList& list) {
  std::string out = "[";
  // A list without an items array gives "[]", the same as an empty one.
  if (list.items) {
    for (const lsp::CompletionItem& item : *list.items) {
      lsp::CompletionItem sent;
      const auto bytes = lsp::MarshalJSON(item);
      // UnmarshalJSON returns a true value on failure, so either failure skips the item. Skipped
      // items leave no gap, and the array can be shorter than the completion list.
      if (!bytes || lsp::UnmarshalJSON(*bytes, &sent)) continue;
      const auto resolved =
          lsp::MarshalJSON(lsp::completion::ResolveCompletionItem(env, std::move(sent)));
      if (!resolved) continue;
      // A length above 1 means that an item already follows the "[". An index would put a stray
      // comma when the first item was skipped.
      if (out.size() > 1) out.push_back(',');
      out += *resolved;
    }
  }
  out.push_back(']');
  return out;
}

// Parses the arguments, indexes ROOT, then answers the offsets in the order given, all with the
// same context and label setting.
int RunCompletion(int argc, char** argv) {
  std::vector<std::string> plain;
  std::vector<int64_t> offsets;
  lsp::CompletionContext context;
  bool label_details = false;
  bool resolve = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--context=")) {
      const std::string json = arg.substr(10);
      // Only text starting with a brace reaches the decoder, so "null" or a bare number is refused
      // here whatever the decoder would make of it. A true result from UnmarshalJSON means
      // failure.
      if (!json.starts_with('{') || lsp::UnmarshalJSON(json, &context)) {
        std::fprintf(stderr, "phpq-dump completion: bad context %s\n%s", json.c_str(), kUsage);
        return 2;
      }
    } else if (arg == "--label-details") {
      // The two switches must match exactly; "--resolve=1" falls through to the unknown-option
      // error.
      label_details = true;
    } else if (arg == "--resolve") {
      resolve = true;
    } else if (arg.starts_with("--at=")) {
      int64_t offset = 0;
      if (!ParseOffset(arg.substr(5), &offset)) {
        std::fprintf(stderr, "phpq-dump completion: bad offset %s\n%s", arg.c_str(), kUsage);
        return 2;
      }
      offsets.push_back(offset);
    } else if (arg.starts_with("--")) {
      std::fprintf(stderr, "phpq-dump completion: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    } else {
      plain.push_back(arg);
    }
  }
  if (plain.size() != 2 || offsets.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string root = base::AbsoluteCleanPath(plain[0]);
  const std::string file = base::AbsoluteCleanPath(plain[1]);
  binser::RegisterTypeNames();

  lsp::DocumentStore documents;
  lsp::projects::Projects projects(documents, nullptr);
  projects.SetWorkspaceFolders({root});
  std::vector<lsp::projects::ProjectPtr> kept;
  for (const std::string& r : lsp::projects::ExpandProjectRoots({root})) {
    auto opened =
        projects.registry().GetOrCreate(r, projects.project_settings().PhpVersionForRoot(r));
    // Roots for which no workspace comes back are skipped. The kept handles last until the
    // function returns, after CloseAll.
    if (opened.workspace) kept.push_back(std::move(opened.workspace));
  }
  for (const auto& project : kept) projects.StartProject(project, nullptr);
  (void)projects.ProjectFor(file);
  // Waits for the projects started above, including work the ProjectFor call may have started, so
  // completion doesn't run on a half-built index.
  projects.Join();

  const auto text = documents.ReadDocumentText(file);
  int rc = 0;
  if (!text) {
    std::fprintf(stderr, "phpq-dump completion: cannot read %s\n", file.c_str());
    rc = 2;
  } else {
    const lsp::lookups::LookupEnv env{&projects, &documents, {}};
    const std::string uri = lsp::PathToUri(file);
    for (int64_t offset : offsets) {
      // offset is the loop's own copy, and the clamped value is also the one printed: for a text
      // of 120 bytes, --at=500 is reported as offset 120.
      offset = std::min<int64_t>(offset, static_cast<int64_t>((*text)->size()));
      const auto answer =
          lsp::completion::CompleteAt(env, uri, file, **text, offset, context, label_details);
      // With --resolve the resolved items replace the list; the two are never printed for the same
      // run.
      if (resolve) {
        std::printf("{\"offset\":%lld,\"resolved\":%s}\n", static_cast<long long>(offset),
                    ResolvedItemsJson(env, answer.list).c_str());
      } else {
        std::printf("{\"offset\":%lld,\"result\":%s}\n", static_cast<long long>(offset),
                    lsp::completion::CompletionListJson(answer.list).c_str());
      }
    }
    std::fflush(stdout);
  }
  // Runs after a read failure too, which is why that branch sets rc and doesn't return.
  projects.Stop();
  projects.Join();
  projects.CloseAll();
  return rc;
}

}  // namespace

// Repeats the options listed in kUsage, so both texts have to change together.
PHPQ_DUMP_COMMAND(completion,
                  "[--context=JSON] [--label-details] [--resolve] ROOT FILE --at=OFFSET...",
                  RunCompletion);

}  // namespace phpq::tools
