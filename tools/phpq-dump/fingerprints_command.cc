// phpq-dump fingerprints: for each FILE of the indexed root (--root, else
// the first FILE's folder), what its edits are compared by: the digest of
// its declarations' signatures, the global variables it writes, and the
// hash of its outgoing references. One JSON object a file.
#include <boost/json.hpp>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/paths.h"
#include "command.h"
#include "lsp/projects/document_fingerprints.h"
#include "project_workspace.h"

namespace phpq::tools {
namespace {

// Returns the exit status as well as printing, so a caller can refuse its arguments with a single
// return. Status 2 is also what an unreadable file or a failed open gives.
int Usage(const char* why) {
  std::fprintf(stderr, "phpq-dump fingerprints: %s\n", why);
  std::fprintf(stderr, "usage: phpq-dump fingerprints [--root=DIR] FILE...\n");
  return 2;
}

// Arguments and paths are checked first, then the root is opened, then each file is looked up in
// the finished index.
int RunFingerprints(int argc, char** argv) {
  std::string root;
  std::vector<std::string> files;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The prefix is seven characters long, so "--root=src" leaves "src". When the option is
    // repeated, the last one wins.
    if (arg.starts_with("--root=")) {
      root = std::string(arg.substr(7));
      if (root.empty()) return Usage("--root: no directory");
    } else if (arg.starts_with("--")) {
      return Usage("unknown argument");
    } else {
      files.push_back(base::AbsoluteCleanPath(arg));
    }
  }
  if (files.empty()) return Usage("no file");
  std::error_code ec;
  // All files are checked before the index is built, so a mistyped path costs no indexing and
  // yields no partial output.
  for (const std::string& file : files) {
    if (!std::filesystem::is_regular_file(file, ec)) {
      std::fprintf(stderr, "phpq-dump: cannot read %s\n", file.c_str());
      return 2;
    }
  }
  // The file paths are already absolute here, so a first file of /a/b/c.php gives the root /a/b.
  // Later files do not widen it.
  root = root.empty() ? std::filesystem::path(files.front()).parent_path().string()
                      : base::AbsoluteCleanPath(root);
  if (!std::filesystem::is_directory(root, ec)) {
    std::fprintf(stderr, "phpq-dump: not a directory: %s\n", root.c_str());
    return 2;
  }
  auto opened = OpenProjectWorkspace(root, "");
  if (!opened) {
    std::fprintf(stderr, "phpq-dump: %s\n", opened.error().message.c_str());
    return 2;
  }
  const std::shared_ptr<workspace::Workspace> ws = *opened;
  std::string out;
  for (const std::string& file : files) {
    // One edge list feeds both the global writes and the hash, so the two describe the same state
    // of the file.
    const std::vector<symbols::RefEdge> references = ws->Symbols().EdgesOfFile(file);
    char hash[32];
    // "0x", sixteen zero-padded digits and the terminator take 19 bytes of the buffer. The hash
    // goes out as a string because many JSON readers lose integer precision above 2^53.
    std::snprintf(hash, sizeof hash, "0x%016" PRIx64,
                  lsp::projects::ReferenceFingerprint(references));
    boost::json::object o;
    o["file"] = file;
    o["api"] = lsp::projects::DeclarationsDigest(ws->SymbolsForFile(file));
    o["global_writes"] = lsp::projects::GlobalWriteNames(references);
    o["reference_hash"] = hash;
    out += boost::json::serialize(o);
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(fingerprints, "[--root=DIR] FILE...", RunFingerprints);

}  // namespace phpq::tools
