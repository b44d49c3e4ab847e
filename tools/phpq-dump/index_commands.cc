// phpq-dump index [--php=NN] [--threads=N] DIR: indexes every *.php file
// below DIR and prints what the index holds and what it cost, as one JSON
// object.
// phpq-dump refs [--php=NN] DIR NAME: indexes DIR the same way, then prints
// the edges to NAME (through traits when NAME names a member), one JSON
// object per line sorted by file, offset and kind, and a last line with the
// count of edges and NAME's usage counts.

#include <algorithm>
#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "command.h"
#include "folder_index.h"
#include "symbol_json.h"
#include "symbols/symbol_index.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;

// Zero stands for an option not given and is passed on to IndexFiles as it is. `positional` holds
// DIR for index, and DIR then NAME for refs.
struct IndexArgs {
  int version = 0;
  int threads = 0;
  std::vector<std::string> positional;
};

// The result says whether arg is this flag at all, and a wrong value is reported through `bad`. So
// "--threads=0" returns true and sets bad instead of being tried as another argument. `bad` is
// never cleared here, which lets one wrong value survive the arguments after it.
bool NumberFlag(const std::string& arg, const char* name, long min, long max, long* out,
                bool* bad) {
  std::string prefix = std::string("--") + name + "=";
  if (arg.rfind(prefix, 0) != 0) return false;
  char* end = nullptr;
  const char* digits = arg.c_str() + prefix.size();
  long v = std::strtol(digits, &end, 10);
  // The first test catches a flag without digits, such as "--php=", the second catches trailing
  // text, as in "--php=8.3", where strtol stops at the dot.
  if (end == digits || *end != '\0' || v < min || v > max) *bad = true;
  *out = v;
  return true;
}

// 0, or 2 after a message for a usage error or a folder that cannot be read.
int ParseArgs(const char* command, const char* usage, bool threads_allowed, size_t positional,
              int argc, char** argv, IndexArgs* args) {
  bool bad = false;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    long v = 0;
    if (NumberFlag(arg, "php", 0, 99, &v, &bad)) {
      args->version = static_cast<int>(v);
    } else if (threads_allowed && NumberFlag(arg, "threads", 1, 1024, &v, &bad)) {
      args->threads = static_cast<int>(v);
    } else if (arg.rfind("--", 0) == 0) {
      // With threads_allowed false, --threads=N ends up here too, so refs refuses it as an unknown
      // option.
      bad = true;
    } else {
      args->positional.push_back(arg);
    }
  }
  // The count is checked before positional[0] is used below, so a caller must ask for at least one
  // positional argument.
  if (bad || args->positional.size() != positional) {
    std::fprintf(stderr, "usage: phpq-dump %s %s\n", command, usage);
    return 2;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(args->positional[0], ec)) {
    std::fprintf(stderr, "phpq-dump: cannot read %s: not a folder\n", args->positional[0].c_str());
    return 2;
  }
  return 0;
}

void Print(const json::value& v) {
  std::string line = json::serialize(v);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

constexpr const char* kIndexUsage = "[--php=NN] [--threads=N] DIR";
constexpr const char* kRefsUsage = "[--php=NN] DIR NAME";

int RunIndex(int argc, char** argv) {
  IndexArgs args;
  if (int rc = ParseArgs("index", kIndexUsage, true, 1, argc, argv, &args); rc != 0) return rc;
  symbols::SymbolIndex index;
  double cpu_before = ProcessCpuMs();
  // The list of files is made inside the measured call, so the CPU figure covers finding the files
  // as well as indexing them, but not the counting below.
  FolderIndexStats stats =
      IndexFiles(PhpFilesBelow(args.positional[0]), index, args.version, args.threads);
  double cpu_ms = ProcessCpuMs() - cpu_before;

  // One slot for each value of a byte, so the cast kind is a valid index whatever it holds. Slots
  // that stay 0 are left out of the output.
  std::array<size_t, 256> kinds{};
  size_t anonymous = 0, doc_methods = 0, doc_properties = 0;
  for (const symbols::SymbolPtr& s : index.All()) {
    ++kinds[static_cast<uint8_t>(s->kind)];
    if (s->kind == symbols::SymbolKind::kClass && s->name.empty()) ++anonymous;
    if (s->is_docblock && s->kind == symbols::SymbolKind::kMethod) ++doc_methods;
    if (s->is_docblock && s->kind == symbols::SymbolKind::kProperty) ++doc_properties;
  }
  json::object o;
  o["files"] = stats.files;
  o["bytes"] = stats.bytes;
  o["threads"] = stats.threads;
  json::object by_kind;
  for (size_t k = 0; k < kinds.size(); ++k) {
    if (kinds[k] > 0) by_kind[SymbolKindText(static_cast<symbols::SymbolKind>(k))] = kinds[k];
  }
  o["symbols"] = std::move(by_kind);
  o["anonymous_classes"] = anonymous;
  o["docblock_members"] = json::object{{"method", doc_methods}, {"property", doc_properties}};
  json::object edges;
  for (size_t k = 0; k < stats.edges_by_kind.size(); ++k) {
    if (stats.edges_by_kind[k] > 0) {
      edges[symbols::String(static_cast<symbols::RefKind>(k))] = stats.edges_by_kind[k];
    }
  }
  o["edges"] = std::move(edges);
  // Adding 0.5 before the cast rounds to the nearest whole number: 12.6 becomes 13.1 and prints as
  // 13, where the cast alone would give 12.
  o["wall_ms"] = static_cast<int64_t>(stats.wall_ms + 0.5);
  o["cpu_ms"] = static_cast<int64_t>(cpu_ms + 0.5);
  o["peak_rss_mb"] = static_cast<int64_t>(PeakRssMb() + 0.5);
  Print(o);
  return 0;
}

int RunRefs(int argc, char** argv) {
  IndexArgs args;
  if (int rc = ParseArgs("refs", kRefsUsage, false, 2, argc, argv, &args); rc != 0) return rc;
  symbols::SymbolIndex index;
  IndexFiles(PhpFilesBelow(args.positional[0]), index, args.version, 0);
  const std::string& name = args.positional[1];
  // A "::" marks a member name, such as App\Foo::bar, and selects the member query. Any other name
  // is taken as a plain target.
  std::vector<symbols::RefEdge> edges =
      name.find("::") != std::string::npos ? index.FindEdgesForMember(name) : index.EdgesTo(name);
  // make_tuple turns std::cref into a plain reference, so comparing two edges copies no file name.
  // An edge without a position counts as offset -1 and comes before the file's edges at real
  // offsets. Edges equal in all three keys keep the index's order, since the sort is stable.
  auto order = [](const symbols::RefEdge& e) {
    return std::make_tuple(std::cref(e.file), e.pos ? e.pos->StartPos : -1,
                           static_cast<int>(e.kind));
  };
  std::stable_sort(edges.begin(), edges.end(),
                   [&](const auto& a, const auto& b) { return order(a) < order(b); });
  for (const symbols::RefEdge& e : edges) {
    json::object o;
    o["target"] = e.target_fqcn;
    o["kind"] = symbols::String(e.kind);
    o["file"] = e.file;
    if (e.pos) {
      o["start_line"] = e.pos->StartLine;
      o["end_line"] = e.pos->EndLine;
      o["start_offset"] = e.pos->StartPos;
      o["end_offset"] = e.pos->EndPos;
    }
    Print(o);
  }
  symbols::UsageCounts counts = index.UsageCountsOf(name);
  json::object c;
// The field list macro expands this once per counter, so a counter added to that list is printed
// here without further change. Zero counters are left out, and "counts" is an empty object when
// nothing was counted.
#define PHPQ_PUT_COUNT(member, key) \
  if (counts.member != 0) c[key] = counts.member;
  PHPQ_USAGE_COUNTS_FIELDS(PHPQ_PUT_COUNT)
#undef PHPQ_PUT_COUNT
  Print(json::object{{"edges", edges.size()}, {"counts", std::move(c)}});
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(index, "[--php=NN] [--threads=N] DIR", RunIndex);
PHPQ_DUMP_COMMAND(refs, "[--php=NN] DIR NAME", RunRefs);

}  // namespace phpq::tools
