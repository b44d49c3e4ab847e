// member_lookup_bench [--root=DIR]...: indexes each project (WordPress and
// Laravel's framework by default) with the built-ins, then asks
// MemberAtInstanceOperator at every name after `->` of every file, the
// first ask of a file with its graph not yet built (cold) and the others
// warm, and prints p50 and p99 in µs of each. Then times the index pass with
// and without member edges, one after the other.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "ast/nodes.h"
#include "binser/type_names.h"
#include "infer/subtree_walk.h"
#include "parsecache/parse_text.h"
#include "stubs/stub_dir.h"
#include "stubs/stub_store.h"
#include "workspace/workspace.h"

namespace {

using Clock = std::chrono::steady_clock;
using phpq::workspace::Workspace;

// Returns null when the workspace cannot be created or indexed, and then leaves *seconds as it
// was. The time covers indexing and the wait for references, not the creation or the loading of
// the built-ins.
std::shared_ptr<Workspace> Open(const std::string& root, bool member_edges, double* seconds) {
  auto created = Workspace::CreateWithoutCache(root, "");
  if (!created) return nullptr;
  std::shared_ptr<Workspace> ws = *created;
  // Set before IndexProject, so that the pass timed below runs with the chosen setting.
  ws->SetMemberEdges(member_edges);
  if (const std::string dir = phpq::stubs::StubDirBesideProgram(); !dir.empty()) {
    if (auto built = phpq::stubs::LoadStubIndex(dir, ws->PHPVersion()))
      ws->SetStubSymbols(built->index);
  }
  const auto start = Clock::now();
  if (ws->IndexProject(std::stop_token{}).error) return nullptr;
  // The wait is inside the timed span: without it, reference work still running after IndexProject
  // returns would be missing from the comparison.
  ws->ReferencesDone()->Wait();
  *seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return ws;
}

// Sorts the caller's vector in place and takes the element at p times the size, rounded down. With
// 4 values p = 0.5 gives index 2, the third smallest; with 10 values p = 0.99 gives 9.9, so index
// 9, the largest. The clamp matters when p is 1, and an empty vector gives 0.
double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void Run(const std::string& root) {
  double with_edges = 0, without_edges = 0;
  std::shared_ptr<Workspace> plain = Open(root, false, &without_edges);
  // The first workspace serves only for its time. It is released before the second is opened, so
  // that the two indexes are not held at once.
  plain.reset();
  std::shared_ptr<Workspace> ws = Open(root, true, &with_edges);
  if (ws == nullptr) {
    std::fprintf(stderr, "member_lookup_bench: cannot index %s\n", root.c_str());
    return;
  }
  std::vector<double> cold, warm;
  size_t found = 0;
  std::vector<std::string> files;
  std::error_code ec;
  // The error_code overloads keep the walk from throwing. An error ends the loop, and the files
  // found up to then are used.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".php")
      files.push_back(it->path().string());
  }
  // Directory order is unspecified; sorting makes runs ask in the same order, which matters
  // because earlier asks can warm state for later ones.
  std::sort(files.begin(), files.end());
  for (const std::string& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = phpq::parsecache::ParseText(text);
    // Names are gathered with their byte offsets before any ask is timed, so this parse and walk
    // stay out of the figures.
    std::vector<std::pair<int32_t, std::string>> names;
    phpq::infer::internal::WalkPreOrder(parsed->root, [&](const phpq::ast::Node* n) {
      const phpq::ast::Node* name = nullptr;
      if (const auto* f = phpq::ast::As<phpq::ast::ExprPropertyFetch>(n)) name = f->Property;
      if (const auto* m = phpq::ast::As<phpq::ast::ExprMethodCall>(n)) name = m->Method;
      // Keeps only names written out as identifiers. In `$a->$b` the name is an expression, so
      // there is no fixed text to ask for.
      if (const auto* id = phpq::ast::As<phpq::ast::Identifier>(name))
        names.emplace_back(id->Position.StartPos, std::string(id->Value));
      // Returning true lets the walk go on below this node, so `$a->b()->c` yields both names, the
      // outer `c` before `b`.
      return true;
    });
    // Reset for each file, so cold holds one sample per file that has at least one name.
    bool first = true;
    for (const auto& [offset, name] : names) {
      const auto start = Clock::now();
      // The offset is the start of the name and counts in this same text, so both must come from
      // one read of the file.
      found += ws->MemberAtInstanceOperator(path, text, offset, name) != nullptr ? 1 : 0;
      // The time is taken before the sample is stored, so growth of the vectors is not measured.
      const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      (first ? cold : warm).push_back(us);
      first = false;
    }
  }
  const size_t asked = cold.size() + warm.size();
  std::printf("%s: %zu files, %zu names, %zu found\n", root.c_str(), files.size(), asked, found);
  std::printf("  cold: p50 %.1f us, p99 %.1f us (%zu)\n", Percentile(cold, 0.5),
              Percentile(cold, 0.99), cold.size());
  std::printf("  warm: p50 %.1f us, p99 %.1f us (%zu)\n", Percentile(warm, 0.5),
              Percentile(warm, 0.99), warm.size());
  std::printf("  index pass: %.2f s with member edges, %.2f s without\n", with_edges,
              without_edges);
}

}  // namespace

int main(int argc, char** argv) {
  // Done once, before any Open call loads the stub index.
  phpq::binser::RegisterTypeNames();
  std::vector<std::string> roots;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--root=")) {
      roots.emplace_back(arg.substr(7));
    } else {
      std::fprintf(stderr, "member_lookup_bench: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (roots.empty()) roots = {"/usr/share/wordpress", "/usr/share/php/Illuminate"};
  for (const std::string& root : roots) Run(root);
  return 0;
}
