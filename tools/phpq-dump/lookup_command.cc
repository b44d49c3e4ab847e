// phpq-dump lookup: fills a Workspace's project index from a project's files
// and each outside folder into its own index, then answers one JSON query
// per stdin line with one JSON line.

#include <boost/json.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "binser/type_names.h"
#include "command.h"
#include "discovery/project_scan.h"
#include "folder_index.h"
#include "includes/include_resolver.h"
#include "infer/infer_context.h"
#include "infer/member_refs.h"
#include "parsecache/parse_text.h"
#include "stubs/stub_dir.h"
#include "stubs/stub_store.h"
#include "symbol_json.h"
#include "workspace/normalize_root.h"
#include "workspace/workspace.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;
using workspace::Workspace;

// Flushes after the line, so a program that talks to this one over a pipe can read an answer
// before it sends its next query.
void Print(const json::object& o) {
  const std::string text = json::serialize(o);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

json::value SymbolJson(const symbols::SymbolPtr& s) {
  if (!s) return nullptr;
  json::object o;
  o["fqcn"] = s->fqcn.view();
  o["kind"] = SymbolKindText(s->kind);
  o["file"] = s->file.str();
  o["line"] = s->pos ? s->pos->StartLine : 0;
  return o;
}

json::array SymbolsJson(const symbols::SymbolList& list) {
  json::array out;
  for (const auto& s : list) {
    if (s) out.push_back(SymbolJson(s));
  }
  return out;
}

json::array EdgesJson(const std::vector<symbols::RefEdge>& edges) {
  json::array out;
  for (const auto& e : edges) {
    json::object o;
    o["target"] = e.target_fqcn;
    o["kind"] = symbols::String(e.kind);
    o["file"] = e.file;
    o["line"] = e.pos ? e.pos->StartLine : 0;
    o["offset"] = e.pos ? e.pos->StartPos : 0;
    out.push_back(std::move(o));
  }
  return out;
}

// PHPQ_USAGE_COUNTS_FIELDS applies the local macro to its list of counters, and each application
// expands to one assignment under that counter's key. A counter added to the list thus shows up
// here without a change.
json::object CountersJson(const symbols::UsageCounts& c) {
  json::object o;
#define PHPQ_COUNTER_JSON(member, key) o[key] = c.member;
  PHPQ_USAGE_COUNTS_FIELDS(PHPQ_COUNTER_JSON)
#undef PHPQ_COUNTER_JSON
  return o;
}

std::string Text(const json::object& q, std::string_view key) {
  const json::value* v = q.if_contains(key);
  return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

// Puts the files of all the given folders into one index, so repeated options of one kind share
// it.
std::shared_ptr<symbols::SymbolIndex> IndexFolders(const std::vector<std::string>& dirs,
                                                   int level) {
  auto index = std::make_shared<symbols::SymbolIndex>();
  std::vector<std::string> files;
  for (const auto& dir : dirs) {
    for (auto& f : PhpFilesBelow(workspace::NormalizeRoot(dir))) files.push_back(std::move(f));
  }
  IndexFiles(files, *index, level, 0);
  return index;
}

// With root "/p", "src/A.php" becomes "/p/src/A.php" and "/x/A.php" stays as it is. An empty name
// stays empty, as the added slash would turn it into the project folder.
std::string AbsoluteIn(const Workspace& ws, const std::string& file) {
  if (file.empty() || file.front() == '/') return file;
  return ws.ProjectRoot() + "/" + file;
}

// The member edges type inference finds in the file as it is on disk.
std::vector<symbols::RefEdge> MemberRefsOf(Workspace& ws, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const parsecache::ParsedFilePtr file = parsecache::ParseText(std::move(text));
  std::vector<symbols::RefEdge> edges;
  if (file == nullptr || file->root == nullptr) return edges;
  auto graph = infer::BuildTypeGraph(path, file->root, &ws, /*lean=*/false);
  if (graph != nullptr) infer::CollectMemberRefs(file->root, *graph, &ws, path, edges);
  return edges;
}

// Binary mode keeps the bytes as they are on disk, so query offsets count file bytes. An
// unreadable file reads as empty, which puts offsets above 0 out of range in AnswerAtCursor.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The name that starts at the offset: identifier bytes after one optional
// `$`, and backslashes too when `with_namespace`.
std::string NameAt(std::string_view text, int64_t offset, bool with_namespace) {
  // In "$foo->bar" offset 0 gives "$foo" and offset 6 gives "bar". There is no search backwards:
  // from offset 7 the result is "ar".
  if (offset < 0 || static_cast<size_t>(offset) >= text.size()) return {};
  size_t end = static_cast<size_t>(offset);
  if (text[end] == '$') ++end;
  // PHP allows bytes from 0x80 up in names, so UTF-8 letters pass. The parameter is unsigned
  // because a signed char would never reach 0x80.
  const auto part = [&](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c >= 0x80 || (with_namespace && c == '\\');
  };
  while (end < text.size() && part(static_cast<unsigned char>(text[end]))) ++end;
  return std::string(text.substr(static_cast<size_t>(offset), end - static_cast<size_t>(offset)));
}

int64_t Number(const json::object& q, std::string_view key) {
  const json::value* v = q.if_contains(key);
  return v != nullptr && v->is_int64() ? v->as_int64() : -1;
}

// The member lookups at a cursor: the operator before the name chooses
// the instance or the static form.
void AnswerAtCursor(Workspace& ws, const std::string& op, const json::object& q, json::object& a) {
  const std::string path = AbsoluteIn(ws, Text(q, "file"));
  const std::string text = FileText(path);
  const int64_t at = Number(q, "offset");
  // Accepts 0 up to and including the text's size, the position just after the last byte. Anything
  // else becomes -1, which leaves both `before` and the name empty.
  const int32_t offset =
      at < 0 || at > static_cast<int64_t>(text.size()) ? -1 : static_cast<int32_t>(at);
  // The two bytes before the name pick the form: with "$a->b" and offset 4 they are "->". "?->"
  // ends in the same two bytes, so it counts as instance access. A space after the operator
  // matches neither form.
  const std::string_view before =
      offset >= 2 ? std::string_view(text).substr(offset - 2, 2) : std::string_view();
  const bool instance = before == "->";
  const bool is_static = before == "::";
  if (op == "class_at") {
    // Here the offset stands at the class name, not at the member after the operator. Backslashes
    // belong to the name, so "App\Foo::X" at offset 0 gives "App\Foo".
    const std::string name = NameAt(text, offset, true);
    a["name"] = name;
    a["symbol"] =
        SymbolJson(offset < 0 ? nullptr : ws.ClassBeforeStaticOperator(path, text, offset, name));
    return;
  }
  const std::string name = NameAt(text, offset, false);
  if (op == "member_at") {
    // Echoes the number from the query, not the checked one, so an out-of-range offset comes back
    // as sent.
    a["offset"] = at;
    a["name"] = name;
    symbols::SymbolPtr found;
    std::string receiver;
    if (instance) {
      found = ws.MemberAtInstanceOperator(path, text, offset, name);
      receiver = ws.ReceiverClassAtInstanceOperator(path, text, offset);
    } else if (is_static) {
      found = ws.StaticMemberAt(path, text, offset, name);
      receiver = ws.StaticReceiverClassAt(path, text, offset);
    }
    a["receiver"] = receiver;
    a["symbol"] = SymbolJson(found);
  } else if (op == "trait_users_at") {
    symbols::SymbolList found;
    if (instance) found = ws.TraitUserMembersAtInstanceOperator(path, text, offset, name);
    if (is_static) found = ws.TraitUserMembersAtStaticOperator(path, text, offset, name);
    a["symbols"] = SymbolsJson(found);
  } else {
    // What remains is enum_case_at, the fourth op that Answer sends here. If nothing is found, the
    // symbol is null and the property falls back to the name at the offset.
    const auto found = offset < 0 ? std::nullopt : ws.EnumCasePropertyAt(path, text, offset, name);
    a["symbol"] = SymbolJson(found ? found->enum_case : nullptr);
    a["property"] = found ? found->property : name;
  }
}

// Keys that an op does not use are ignored and missing strings read as "", so a query lacking its
// name is still looked up, with an empty one.
json::object Answer(Workspace& ws, const json::object& q) {
  const std::string op = Text(q, "op");
  json::object a;
  a["op"] = op;
  const std::string name = Text(q, "name");
  if (op == "symbol") {
    auto s = ws.LookupSymbol(name);
    a["symbols"] = SymbolsJson(s ? symbols::SymbolList{s} : symbols::SymbolList{});
  } else if (op == "candidates") {
    a["symbols"] = SymbolsJson(ws.LookupSymbolCandidates(name));
  } else if (op == "short") {
    a["symbols"] = SymbolsJson(ws.LookupSymbolByShortNameCandidates(name));
  } else if (op == "global") {
    a["symbols"] = SymbolsJson(ws.LookupGlobalVariable(name));
  } else if (op == "subtypes") {
    a["symbols"] = SymbolsJson(ws.DirectSubtypes(name));
  } else if (op == "edges") {
    a["edges"] = EdgesJson(ws.EdgesTo(name));
  } else if (op == "member_edges") {
    a["edges"] = EdgesJson(ws.FindEdgesForMember(Text(q, "key")));
  } else if (op == "member_refs") {
    a["edges"] = EdgesJson(MemberRefsOf(ws, AbsoluteIn(ws, Text(q, "file"))));
  } else if (op == "member_at" || op == "trait_users_at" || op == "enum_case_at" ||
             op == "class_at") {
    AnswerAtCursor(ws, op, q, a);
  } else if (op == "members") {
    a["symbols"] = SymbolsJson(ws.MembersOf(name));
  } else if (op == "find_method") {
    a["symbol"] = SymbolJson(ws.FindMethod(Text(q, "class"), name));
  } else if (op == "siblings") {
    a["symbols"] = SymbolsJson(ws.SiblingTraitImplementations(ws.LookupSymbol(Text(q, "key"))));
  } else if (op == "counters") {
    a["counters"] = CountersJson(ws.UsageCounters(name));
  } else if (op == "prefix") {
    a["symbols"] = SymbolsJson(ws.SymbolsByPrefix("", Text(q, "prefix")));
  } else if (op == "ns_prefix") {
    a["symbols"] =
        SymbolsJson(ws.NamespaceSymbolsByPrefix("", Text(q, "namespace"), Text(q, "prefix")));
  } else if (op == "children") {
    json::array names;
    for (const auto& n : ws.ChildNamespaces(Text(q, "parent"), Text(q, "prefix"))) {
      names.push_back(json::string(n));
    }
    a["names"] = std::move(names);
  } else if (op == "visible") {
    a["symbols"] =
        SymbolsJson(ws.LookupVisibleSymbolCandidates(AbsoluteIn(ws, Text(q, "file")), name));
  } else if (op == "visible_short") {
    a["symbols"] = SymbolsJson(
        ws.LookupVisibleSymbolByShortNameCandidates(AbsoluteIn(ws, Text(q, "file")), name));
  } else if (op == "len") {
    a["len"] = ws.Len();
  } else if (op == "php") {
    // Changes the workspace itself, so the setting outlasts this query. The reply reads the
    // version back from the workspace rather than repeating the text sent.
    ws.SetPHPVersion(Text(q, "version"));
    a["version"] = ws.PHPVersion();
  } else {
    a["error"] = "unknown op";
  }
  return a;
}

// Sets up in a fixed order: arguments, workspace, built-ins, project files, outside folders, then
// queries. Returns 2 for bad arguments, 1 when setup fails and 0 at the end of stdin, whatever the
// queries' answers were.
int RunLookup(int argc, char** argv) {
  std::string php, root;
  std::vector<std::string> vendor, stubs, include_paths;
  bool builtins = false;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--php=")) {
      php = std::string(arg.substr(6));
    } else if (arg.starts_with("--vendor=")) {
      vendor.emplace_back(arg.substr(9));
    } else if (arg.starts_with("--stubs=")) {
      stubs.emplace_back(arg.substr(8));
    } else if (arg == "--builtins") {
      builtins = true;
    } else if (arg.starts_with("--include-path=")) {
      include_paths.emplace_back(arg.substr(15));
    } else if (arg.starts_with("--") || !root.empty()) {
      std::fprintf(stderr, "lookup: unexpected argument %s\n", argv[i]);
      return 2;
    } else {
      root = std::string(arg);
    }
  }
  if (root.empty()) {
    std::fprintf(stderr, "lookup: missing ROOT\n");
    return 2;
  }
  auto created = Workspace::CreateWithoutCache(root, php);
  if (!created) {
    std::fprintf(stderr, "lookup: %s\n", created.error().message.c_str());
    return 1;
  }
  Workspace& ws = **created;
  // Done before IndexProject, so the built-in symbols are in place while the project is indexed.
  // Asking for them without a stub folder ends the command instead of running without them.
  if (builtins) {
    const std::string dir = stubs::StubDirBesideProgram();
    if (dir.empty()) {
      std::fprintf(stderr, "lookup: no built-in stubs beside the program\n");
      return 1;
    }
    binser::RegisterTypeNames();
    auto built = stubs::LoadStubIndex(dir, ws.PHPVersion());
    if (!built) {
      std::fprintf(stderr, "lookup: %s\n", built.error().message.c_str());
      return 1;
    }
    ws.SetStubSymbols(built->index);
  }
  if (auto failed = ws.IndexProject({}).error) {
    std::fprintf(stderr, "lookup: %s\n", failed->message.c_str());
    return 1;
  }
  // References may still be in the works when IndexProject returns. Waiting here keeps "edges" and
  // "counters" answers from depending on timing.
  ws.ReferencesDone()->Wait();
  // The outside folders are indexed at the level the workspace itself reports. With both
  // --builtins and --stubs, SetStubSymbols is called a second time below.
  const int level = ws.LexerPHPVersion();
  if (!vendor.empty()) ws.SetVendorSymbols(IndexFolders(vendor, level));
  if (!stubs.empty()) ws.SetStubSymbols(IndexFolders(stubs, level));
  if (!include_paths.empty()) ws.SetIncludePathSymbols(IndexFolders(include_paths, level));

  std::string line;
  while (std::getline(std::cin, line)) {
    // A blank line, such as a lone "\r", gets no answer at all, so answers pair up with the other
    // lines. A bad line does get one, an error object, and the loop goes on.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    boost::system::error_code ec;
    json::value v = json::parse(line, ec);
    if (ec || !v.is_object()) {
      Print(json::object{{"error", "not a JSON object"}});
      continue;
    }
    Print(Answer(ws, v.as_object()));
  }
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(lookup,
                  "[--php=X.Y] [--builtins] [--vendor=DIR] [--stubs=DIR] [--include-path=DIR]... "
                  "ROOT "
                  "(JSON queries on stdin)",
                  RunLookup);

}  // namespace phpq::tools
