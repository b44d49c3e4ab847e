// phpq-dump document-symbols and signature-help: the outline and the
// signature help as the language server answers them.
//   phpq-dump document-symbols ROOT FILE...
//     one line per file: {"file":F,"result":[...]}, F relative to ROOT when
//     it lies inside it, the result the DocumentSymbol list the server sends.
//   phpq-dump signature-help ROOT FILE --at=OFFSET...
//     one line per offset: {"offset":N,"result":R}, R the SignatureHelp JSON
//     the server sends, or null.
// ROOT is opened and indexed first.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "binser/type_names.h"
#include "command.h"
#include "json/writer.h"
#include "lsp/document_paths.h"
#include "lsp/document_store.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/marshal.h"
#include "lsp/navigation/document_symbols.h"
#include "lsp/navigation/signature_help.h"
#include "lsp/projects/project_rules.h"
#include "lsp/projects/projects.h"
#include "lsp/text_positions.h"

namespace phpq::tools {
namespace {

constexpr char kSymbolsUsage[] = "usage: phpq-dump document-symbols ROOT FILE...\n";
constexpr char kSignatureUsage[] = "usage: phpq-dump signature-help ROOT FILE --at=OFFSET...\n";

// stoll throws on text without digits and on overflow, and both end as false. `used` catches
// trailing text: "12x" gives 2 against a size of 3. On false, *out may already have been written,
// as with "-1".
bool ParseOffset(const std::string& s, int64_t* out) {
  if (s.empty()) return false;
  size_t used = 0;
  try {
    *out = std::stoll(s, &used);
  } catch (...) {
    return false;
  }
  return used == s.size() && *out >= 0;
}

// ROOT opened and indexed as the server opens an editor's folder.
class IndexedRoot {
 public:
  // Creates the projects of all expanded roots first and starts them in a second loop, so none is
  // started before the others exist. `kept` holds them between the loops; a root that yields no
  // workspace is skipped.
  explicit IndexedRoot(const std::string& root) : projects_(documents_, nullptr) {
    binser::RegisterTypeNames();
    projects_.SetWorkspaceFolders({root});
    std::vector<lsp::projects::ProjectPtr> kept;
    for (const std::string& r : lsp::projects::ExpandProjectRoots({root})) {
      auto opened =
          projects_.registry().GetOrCreate(r, projects_.project_settings().PhpVersionForRoot(r));
      if (opened.workspace) kept.push_back(std::move(opened.workspace));
    }
    for (const auto& project : kept) projects_.StartProject(project, nullptr);
  }
  // The order matters: Stop, then Join to wait, and CloseAll last, so that projects are closed
  // after the wait is over.
  ~IndexedRoot() {
    projects_.Stop();
    projects_.Join();
    projects_.CloseAll();
  }
  // Opens the projects of the file and waits for every index.
  void Prepare(const std::vector<std::string>& files) {
    for (const std::string& f : files) (void)projects_.ProjectFor(f);
    // Without this wait the lookups that follow could run against a partly built index.
    projects_.Join();
  }
  lsp::DocumentStore& documents() { return documents_; }
  // The result holds raw pointers to both members, so it must not outlive this IndexedRoot.
  lsp::lookups::LookupEnv env() { return {&projects_, &documents_, {}}; }

 private:
  // Must stay declared before projects_, whose constructor takes it. Members are destroyed in
  // reverse order, so the store is still alive while projects_ is torn down.
  lsp::DocumentStore documents_;
  lsp::projects::Projects projects_;
};

// With root /w, the file /w/src/A.php is shown as src/A.php, while /x/B.php would come out as
// ../x/B.php and is therefore returned unchanged. An empty relative path means that none exists,
// and also falls back to the file as given.
std::string Shown(const std::string& root, const std::string& file) {
  const std::string rel = std::filesystem::path(file).lexically_relative(root).generic_string();
  return rel.empty() || rel.starts_with("..") ? file : rel;
}

std::string JsonString(const std::string& s) {
  json::Writer w;
  w.String(s);
  return w.Take();
}

int RunDocumentSymbols(int argc, char** argv) {
  std::vector<std::string> plain;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--")) {
      std::fprintf(stderr, "phpq-dump document-symbols: unknown option %s\n%s", arg.c_str(),
                   kSymbolsUsage);
      return 2;
    }
    plain.push_back(arg);
  }
  if (plain.size() < 2) {
    std::fputs(kSymbolsUsage, stderr);
    return 2;
  }
  const std::string root = base::AbsoluteCleanPath(plain[0]);
  std::vector<std::string> files;
  for (size_t i = 1; i < plain.size(); ++i) files.push_back(base::AbsoluteCleanPath(plain[i]));
  IndexedRoot indexed(root);
  indexed.Prepare(files);
  int rc = 0;
  const lsp::lookups::LookupEnv env = indexed.env();
  for (const std::string& file : files) {
    // An unreadable file turns the exit code into 2, but the remaining files are still answered.
    if (!indexed.documents().ReadDocumentText(file)) {
      std::fprintf(stderr, "phpq-dump document-symbols: cannot read %s\n", file.c_str());
      rc = 2;
      continue;
    }
    const auto answer =
        lsp::navigation::DocumentSymbolsOf(env, indexed.documents(), lsp::PathToUri(file));
    const auto json = lsp::MarshalPayload(answer.symbols);
    // The JsonString temporary lives until printf returns, so its c_str() is valid here. A payload
    // that yields no JSON is printed as an empty list.
    std::printf("{\"file\":%s,\"result\":%s}\n", JsonString(Shown(root, file)).c_str(),
                json ? json->c_str() : "[]");
  }
  std::fflush(stdout);
  return rc;
}

int RunSignatureHelp(int argc, char** argv) {
  std::vector<std::string> plain;
  std::vector<int64_t> offsets;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--at=")) {
      int64_t offset = 0;
      // substr(5) drops "--at=". The option may be repeated, and the answers are printed in the
      // order given.
      if (!ParseOffset(arg.substr(5), &offset)) {
        std::fprintf(stderr, "phpq-dump signature-help: bad offset %s\n%s", arg.c_str(),
                     kSignatureUsage);
        return 2;
      }
      offsets.push_back(offset);
    } else if (arg.starts_with("--")) {
      std::fprintf(stderr, "phpq-dump signature-help: unknown option %s\n%s", arg.c_str(),
                   kSignatureUsage);
      return 2;
    } else {
      plain.push_back(arg);
    }
  }
  if (plain.size() != 2 || offsets.empty()) {
    std::fputs(kSignatureUsage, stderr);
    return 2;
  }
  const std::string root = base::AbsoluteCleanPath(plain[0]);
  const std::string file = base::AbsoluteCleanPath(plain[1]);
  IndexedRoot indexed(root);
  indexed.Prepare({file});
  const auto text = indexed.documents().ReadDocumentText(file);
  if (!text) {
    std::fprintf(stderr, "phpq-dump signature-help: cannot read %s\n", file.c_str());
    return 2;
  }
  const lsp::lookups::LookupEnv env = indexed.env();
  for (int64_t offset : offsets) {
    // An offset past the end is clamped, and the clamped value is the one printed: --at=500 on a
    // 120-byte file reports offset 120.
    offset = std::min<int64_t>(offset, static_cast<int64_t>((*text)->size()));
    // The language server protocol addresses text by line and, by default, UTF-16 column, so the
    // byte offset is converted using the very text the store returned.
    const int64_t line = lsp::LineOf(**text, offset);
    const int64_t character = lsp::Utf16Column(**text, offset);
    const auto answer = lsp::navigation::FindSignatureHelp(env, file, line, character);
    std::printf("{\"offset\":%lld,\"result\":%s}\n", static_cast<long long>(offset),
                lsp::navigation::SignatureHelpJson(answer).c_str());
  }
  // Pushes the answers out before the return runs ~IndexedRoot, which stops and joins the
  // projects.
  std::fflush(stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(signature - help, "ROOT FILE --at=OFFSET...", RunSignatureHelp);
PHPQ_DUMP_COMMAND(document - symbols, "ROOT FILE...", RunDocumentSymbols);

}  // namespace phpq::tools
