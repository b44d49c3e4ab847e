// Declaration collection, sharing and scope-tree building of every PHP file
// of the given folders, one file at a time on one thread: CPU time of that
// work alone and MB of source per second. With --dump=FILE it writes one
// line per file (path, Symbol count, the hash of every stored field of its
// Symbols, a hash of its scope tree), so two builds can be compared.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "folder_index.h"
#include "parsecache/parse_text.h"
#include "symbols/collect_file_symbols.h"
#include "symbols/scope_tree.h"
#include "symbols/symbol_index.h"

namespace {

using phpq::symbols::ScopeTree;
using phpq::symbols::SymbolPtr;

struct Collected {
  std::vector<SymbolPtr> symbols;
  std::unique_ptr<ScopeTree> tree;
};

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The work measured; kept out of line so callgrind can count it alone.
[[gnu::noinline]] Collected CollectAndBuild(const std::string& path, const phpq::ast::Node* root) {
  Collected c;
  c.symbols = phpq::symbols::CollectSharedFileSymbols(path, root);
  c.tree = phpq::symbols::BuildScopeTree(path, root, c.symbols);
  return c;
}

uint64_t Mix(uint64_t h, std::string_view s) {
  for (unsigned char ch : s) h = (h ^ ch) * 0x100000001b3ULL;
  return (h ^ s.size()) * 0x100000001b3ULL;
}

uint64_t Mix(uint64_t h, int64_t v) { return Mix(h, std::to_string(v)); }

// Every field of every scope, its links as indexes, its symbols by key and
// identity, its imports.
uint64_t TreeHash(const ScopeTree& tree) {
  uint64_t h = 0xcbf29ce484222325ULL;
  std::vector<const phpq::symbols::Scope*> order;
  for (const auto& n : tree.nodes()) order.push_back(n.get());
  auto index_of = [&](const phpq::symbols::Scope* s) -> int64_t {
    for (size_t i = 0; i < order.size(); ++i) {
      if (order[i] == s) return static_cast<int64_t>(i);
    }
    return -1;
  };
  h = Mix(h, index_of(tree.root()));
  for (const phpq::symbols::Scope* s : order) {
    h = Mix(h, static_cast<int64_t>(s->kind));
    h = Mix(h, s->name);
    h = Mix(h, s->fqcn);
    h = Mix(h, s->pos ? s->pos->StartLine : -1);
    h = Mix(h, s->pos ? s->pos->EndLine : -1);
    h = Mix(h, s->pos ? s->pos->StartPos : -1);
    h = Mix(h, s->pos ? s->pos->EndPos : -1);
    h = Mix(h, index_of(s->parent));
    h = Mix(h, s->depth);
    for (const auto* c : s->children) h = Mix(h, index_of(c));
    for (const auto& [key, sym] : s->symbols) {
      h = Mix(h, key);
      h = Mix(h, phpq::symbols::IdentityKey(sym.get()));
      h = Mix(h, sym != nullptr ? static_cast<int64_t>(phpq::symbols::FileSymbolsHash({sym})) : 0);
    }
    for (const auto& [alias, name] : s->imports) h = Mix(Mix(h, alias), name);
  }
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dump;
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--dump=", 7) == 0) {
      dump = argv[i] + 7;
    } else {
      dirs.emplace_back(argv[i]);
    }
  }
  if (dirs.empty()) dirs = {"/usr/share/php/Symfony", "/usr/share/wordpress"};
  std::FILE* out = nullptr;
  if (!dump.empty() && (out = std::fopen(dump.c_str(), "w")) == nullptr) {
    std::fprintf(stderr, "declarations_bench: cannot write %s\n", dump.c_str());
    return 2;
  }
  double cpu_ms = 0;
  size_t files = 0, bytes = 0, symbols = 0;
  for (const std::string& dir : dirs) {
    for (const std::string& path : phpq::tools::PhpFilesBelow(dir)) {
      std::ifstream in(path, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      bytes += text.size();
      ++files;
      phpq::parsecache::ParsedFilePtr parsed = phpq::parsecache::ParseText(std::move(text));
      double before = ThreadCpuMs();
      Collected c = CollectAndBuild(path, parsed->root);
      cpu_ms += ThreadCpuMs() - before;
      symbols += c.symbols.size();
      if (out != nullptr) {
        std::fprintf(out, "%s %zu %016llx %016llx\n", path.c_str(), c.symbols.size(),
                     static_cast<unsigned long long>(phpq::symbols::FileSymbolsHash(c.symbols)),
                     static_cast<unsigned long long>(TreeHash(*c.tree)));
      }
    }
  }
  if (out != nullptr) std::fclose(out);
  double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
  std::printf("files %zu, source %.1f MB, symbols %zu\ncollection cpu %.0f ms, %.1f MB/s\n", files,
              mb, symbols, cpu_ms, cpu_ms > 0 ? mb / (cpu_ms / 1000.0) : 0.0);
  return 0;
}
