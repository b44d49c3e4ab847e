/*
 * Builds a symbol index of the installed Composer packages in two stages: the declarations of the
 * collected files go in first, then a second pass over the same files adds their reference edges.
 * The builder takes its sources in a fixed order: package autoload rules, the two generated
 * autoload files, then the PHP files of Composer's metadata directory. One set of canonical paths
 * is shared by the builder and the directory listing, so a file reached by several routes is taken
 * once. Files that cannot be read are passed over, while an unreadable package list or a listing
 * error other than not-found ends the build.
 */
#include "workspace/vendor_index.h"

#include <glob.h>
#include <re2/re2.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <stop_token>

#include "base/paths.h"
#include "base/sched/parallel_stream.h"
#include "base/text.h"
#include "discovery/php_files.h"
#include "lexer/php_version.h"
#include "parsecache/parse_text.h"
#include "symbols/collect_file_symbols.h"
#include "symbols/reference_collector.h"

namespace phpq::workspace {
namespace {

using symbols::SymbolIndex;
using symbols::SymbolPtr;

// Matches text such as $vendorDir . '/a/b.php' and captures /a/b.php, leading slash included.
// Compiled on first use and never freed, so it stays valid for threads still running at exit.
const RE2& AutoloadPathPattern() {
  static const RE2* const pattern = new RE2(R"(\$vendorDir\s*\.\s*'(/[^']+\.php)')");
  return *pattern;
}

std::string Join(std::string_view a, std::string_view b) {
  std::string joined(a);
  joined.append("/").append(b);
  return base::CleanPath(joined);
}

// Opens at the end so that tellg gives the size, then rewinds and reads in one go. An empty file
// gives an empty string; null means the file could not be opened, measured or read in full.
std::shared_ptr<const std::string> ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return nullptr;
  const std::streamoff size = in.tellg();
  if (size < 0) return nullptr;
  auto text = std::make_shared<std::string>(static_cast<size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(text->data(), size)) return nullptr;
  return text;
}

// Reads from disk on each call, so a file is read once for its declarations and again for its
// edges.
parsecache::ParsedFilePtr ParseFile(const std::string& path) {
  auto text = ReadText(path);
  if (text == nullptr) return nullptr;
  return parsecache::ParseText(
      std::move(text),
      parsecache::ParseOptions{lexer::kPhpNewest, false, parsecache::ParseMode::kPooled});
}

// Uses stat, so symlinks are followed, and a failed stat of whatever cause counts as not existing.
// *exists lets the caller tell a plain file from a missing path with one system call.
bool IsDirectory(const std::string& path, bool* exists) {
  struct stat st;
  *exists = ::stat(path.c_str(), &st) == 0;
  return *exists && S_ISDIR(st.st_mode);
}

// What one build works on; private to the building thread.
class VendorBuilder {
 public:
  explicit VendorBuilder(std::string_view root)
      : vendor_dir_(Join(root, kVendorDirName)),
        canonical_vendor_(base::CanonicalPath(vendor_dir_)),
        meta_dir_(Join(vendor_dir_, kComposerMetaDir)) {}

  base::Result<VendorBuild> Run(std::string_view root) {
    auto packages = ReadInstalledPackages(root);
    if (!packages) return base::Fail(std::move(packages.error()));
    for (const metafiles::InstalledPackage& package : *packages) {
      // Install paths count from the metadata directory: ../acme/lib leads to a sibling of it, not
      // to a place under the project root.
      const std::string dir = Join(meta_dir_, PackageInstallPath(package));
      for (const auto* list : {&package.autoload.psr4, &package.autoload.psr0}) {
        for (const std::string& entry : *list) {
          if (auto failed = VisitDirectory(ResolvePackagePath(dir, entry))) {
            return base::Fail(std::move(*failed));
          }
        }
      }
      // A classmap entry may name a directory or a single file; one that does not exist is
      // skipped.
      for (const std::string& entry : package.autoload.classmap) {
        const std::string path = ResolvePackagePath(dir, entry);
        bool exists = false;
        if (IsDirectory(path, &exists)) {
          if (auto failed = VisitDirectory(path)) return base::Fail(std::move(*failed));
        } else if (exists) {
          VisitFile(path);
        }
      }
      for (const std::string& entry : package.autoload.files) {
        VisitFile(ResolvePackagePath(dir, entry));
      }
    }
    for (std::string_view name : {kFirstAutoloadFile, kSecondAutoloadFile}) {
      for (const std::string& path : AutoloadFileEntries(vendor_dir_, name)) VisitFile(path);
    }
    for (const std::string& path : ComposerDirFiles()) VisitFile(path);
    // Must come last: CollectReferences is given the index, which by now holds the declarations of
    // the whole build.
    AddVendorEdges(files_, *index_);
    // Index and list are moved out, so a builder is good for one Run.
    return VendorBuild{std::move(index_), std::move(files_)};
  }

 private:
  // Inside the vendor directory and not taken before; taken from now on.
  bool Take(const std::string& path) {
    const std::string canonical = base::CanonicalPath(path);
    if (canonical.empty() || canonical_vendor_.empty()) return false;
    // The byte after the prefix must be a slash: with /p/vendor, /p/vendor/a.php is inside, but
    // /p/vendor-old/a.php is not, although it starts with the same text.
    if (canonical != canonical_vendor_ &&
        !(canonical.starts_with(canonical_vendor_) && canonical.size() > canonical_vendor_.size() &&
          canonical[canonical_vendor_.size()] == '/')) {
      return false;
    }
    return visited_.insert(canonical).second;
  }

  std::optional<base::Error> VisitDirectory(const std::string& dir) {
    if (!Take(dir)) return std::nullopt;
    // Passing visited_ on keeps overlapping rules apart: after src has been listed, a rule for
    // src/Sub adds none of the same files again.
    auto listed = IndexVendorDirectory(dir, *index_, &visited_);
    if (!listed) {
      if (listed.error().IsNotFound()) return std::nullopt;
      return std::move(listed.error());
    }
    files_.insert(files_.end(), listed->begin(), listed->end());
    return std::nullopt;
  }

  void VisitFile(const std::string& path) {
    if (!Take(path)) return;
    bool exists = false;
    if (IsDirectory(path, &exists) || !exists) return;
    // The suffix is compared in lower case, so X.PHP passes too.
    if (!base::AsciiLowerText(path).ends_with(kPhpSuffix)) return;
    IndexVendorFile(path, *index_);
    files_.push_back(path);
  }

  // With no flags glob sorts its matches, which keeps the order stable between builds. No match
  // and a failed glob both give an empty list.
  std::vector<std::string> ComposerDirFiles() const {
    const std::string pattern = meta_dir_ + "/" + std::string(kComposerDirPattern);
    glob_t matches{};
    std::vector<std::string> out;
    if (::glob(pattern.c_str(), 0, nullptr, &matches) == 0) {
      for (size_t i = 0; i < matches.gl_pathc; ++i) out.emplace_back(matches.gl_pathv[i]);
    }
    ::globfree(&matches);
    return out;
  }

  const std::string vendor_dir_;
  const std::string canonical_vendor_;
  const std::string meta_dir_;
  std::shared_ptr<SymbolIndex> index_ = std::make_shared<SymbolIndex>();
  SeenPaths visited_;
  // Paths as listed or joined, not canonical. Symbols are filed under the same spelling, so the
  // edge pass must use it too.
  std::vector<std::string> files_;
};

}  // namespace

base::Result<VendorBuild> BuildVendorIndex(std::string_view root) {
  VendorBuilder builder(root);
  return builder.Run(root);
}

base::Result<std::vector<metafiles::InstalledPackage>> ReadInstalledPackages(
    std::string_view root) {
  const std::string path =
      Join(Join(Join(root, kVendorDirName), kComposerMetaDir), kInstalledPackagesFile);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Copied at once, since building the message could overwrite errno.
    const int err = errno;
    if (err == ENOENT) return std::vector<metafiles::InstalledPackage>();
    return base::Fail("reading " + path + ": " + std::strerror(err), base::ErrorKind::kIo);
  }
  // The extra parentheses keep this line from being parsed as a function declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    return base::Fail("reading " + path + ": " + std::strerror(errno), base::ErrorKind::kIo);
  }
  return metafiles::ParseInstalledPackages(text);
}

// A recorded install path wins. Otherwise the path is made from the name with its outer slashes
// stripped, so acme/lib gives ../acme/lib, and an empty name gives the prefix alone.
std::string PackageInstallPath(const metafiles::InstalledPackage& package) {
  std::string_view install = base::TrimAsciiSpace(package.install_path);
  if (!install.empty()) return std::string(install);
  std::string_view name = base::TrimAsciiSpace(package.name);
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  if (name.empty()) return std::string(kInstallPrefix);
  return std::string(kInstallPrefix) + "/" + std::string(name);
}

// An empty entry or "." is the package directory itself, an absolute entry ignores the package,
// and anything else is taken below it.
std::string ResolvePackagePath(std::string_view package_dir, std::string_view entry) {
  if (entry.empty() || entry == ".") return std::string(package_dir);
  if (entry.front() == '/') return base::CleanPath(entry);
  return Join(package_dir, entry);
}

std::vector<std::string> AutoloadFileEntries(std::string_view vendor_dir,
                                             std::string_view file_name) {
  auto text = ReadText(Join(Join(vendor_dir, kComposerMetaDir), file_name));
  if (text == nullptr) return {};
  std::vector<std::string> out;
  re2::StringPiece input(*text);
  re2::StringPiece path;
  while (RE2::FindAndConsume(&input, AutoloadPathPattern(), &path)) {
    std::string_view rest(path.data(), path.size());
    // Drops the captured slash, as Join adds its own. The pattern guarantees that there is one.
    rest.remove_prefix(1);
    out.push_back(Join(vendor_dir, rest));
  }
  return out;
}

base::Result<std::vector<std::string>> IndexVendorDirectory(const std::string& dir,
                                                            SymbolIndex& index, SeenPaths* seen) {
  auto listed = discovery::ListPHPFiles(dir);
  if (!listed) return listed;
  if (seen != nullptr) {
    // The insert both tests and marks a path. It runs before the parallel pass, so the set needs
    // no lock against the workers.
    std::erase_if(*listed, [seen](const std::string& path) {
      return !seen->insert(base::CanonicalPath(path)).second;
    });
  }
  using Declared = std::pair<std::string, std::vector<SymbolPtr>>;
  // The first function captures nothing and does the parsing; only the second one writes to the
  // index.
  base::ParallelMapInOrder(
      *listed,
      [](const std::string& path) -> base::Result<Declared> {
        auto parsed = ParseFile(path);
        if (parsed == nullptr) return base::Fail("cannot read " + path);
        return Declared{path, symbols::CollectSharedFileSymbols(path, parsed->root)};
      },
      [&index](Declared& d) { index.AddSymbols(d.second); });
  return listed;
}

void IndexVendorFile(const std::string& path, SymbolIndex& index) {
  if (index.HasFile(path)) return;
  auto parsed = ParseFile(path);
  if (parsed == nullptr) return;
  index.ReplaceFileSymbols(path, symbols::CollectSharedFileSymbols(path, parsed->root));
}

size_t AddVendorEdges(const std::vector<std::string>& files, SymbolIndex& index) {
  size_t batches = 0;
  std::vector<symbols::FileEdges> batch;
  // An empty batch is not counted: 130 readable files make batches of 64, 64 and 2, and the result
  // is 3.
  auto flush = [&] {
    if (batch.empty()) return;
    index.SetFileEdgesBatch(std::move(batch));
    batch.clear();
    ++batches;
  };
  base::ParallelMapInOrder(
      files,
      [&index](const std::string& path) -> base::Result<symbols::FileEdges> {
        auto parsed = ParseFile(path);
        if (parsed == nullptr) return base::Fail("cannot read " + path);
        return symbols::FileEdges{path, symbols::CollectReferences(path, parsed->root, &index, {})};
      },
      [&](symbols::FileEdges& entry) {
        batch.push_back(std::move(entry));
        if (batch.size() == kEdgeBatch) flush();
      });
  flush();
  return batches;
}

}  // namespace phpq::workspace
