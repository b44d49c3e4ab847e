// phpq-dump lookups: the symbol texts and lookups that hover, completion and
// rename share, over an indexed project.
//   phpq-dump lookups [--php=X.Y] ROOT
// ROOT is opened and indexed as the editor's folder; then one JSON query per
// stdin line and one line per answer (null when nothing is found):
//   {"op":"declaration-at","file":F,"offset":N}  + "symbol":S
//   {"op":"everywhere","file":F,"name":N}        + "symbol":S
//   {"op":"builtin","kind":"function"|"constant","name":N}  + "symbol":S with "params"
//   {"op":"text","name":KEY}     + "declaration","deprecation","source_line"
//   {"op":"doc","name":KEY}      + "comment","markdown"
//   {"op":"context","file":F,"offset":N}  + "kind","word","start","end",
//                                           "in_comment","inline_html"
//   {"op":"inline-html","file":F}         + "ranges":[[S,E],...]
// S is {"kind":K,"fqcn":F,"name":N,"start_line":L}; KEY a full name or
// Class::member. A last line {"queries":N,"p50_us":X,"p99_us":Y}.
#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "base/paths.h"
#include "binser/type_names.h"
#include "command.h"
#include "json_queries.h"
#include "lsp/document_store.h"
#include "lsp/lookups/declaration_text.h"
#include "lsp/lookups/doc_comments.h"
#include "lsp/lookups/hover_context.h"
#include "lsp/lookups/inline_html.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/lookups/symbol_texts.h"
#include "lsp/projects/project_rules.h"
#include "lsp/projects/projects.h"
#include "symbol_json.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;
using lsp::lookups::LookupEnv;
using lsp::projects::ProjectPtr;

// Printed for a missing root, an empty --php= value or an unexpected argument, each of which ends
// the command with exit code 2.
constexpr char kUsage[] = "usage: phpq-dump lookups [--php=X.Y] ROOT\n";

// A null symbol becomes JSON null. A symbol without a position reports start_line 0, so 0 means
// "no position" rather than a line.
json::value SymbolValue(const symbols::SymbolPtr& s) {
  if (s == nullptr) return nullptr;
  json::object o;
  o["kind"] = SymbolKindText(s->kind);
  o["fqcn"] = s->fqcn.view();
  o["name"] = s->name.str();
  o["start_line"] = s->pos ? int64_t{s->pos->StartLine} : int64_t{0};
  return o;
}

// Only numbers the parser stored as int64 pass: 12 is accepted, while 12.0, 1e2 or a value above
// the int64 maximum is kept as another kind and throws. Negative values pass, so no range is
// checked here.
int64_t Int(const json::object& q, std::string_view key) {
  const json::value* v = q.if_contains(key);
  if (v == nullptr || !v->is_int64())
    throw QueryError{"\"" + std::string(key) + "\" must be an integer"};
  return v->as_int64();
}

// Answers queries against one opened project. It keeps pointers and a reference to the Projects
// and DocumentStore objects, so both must outlive it. Bad queries leave Answer as a thrown
// QueryError, which the read loop turns into an error line; a lookup without a result returns null
// instead.
class Session {
 public:
  Session(lsp::projects::Projects& projects, lsp::DocumentStore& documents, ProjectPtr project,
          std::string root)
      : env_{&projects, &documents, {}},
        documents_(documents),
        project_(std::move(project)),
        root_(std::move(root)) {}

  // Null when nothing is found.
  json::value Answer(const json::object& q) {
    const std::string op = Str(q, "op");
    // The reply starts as a copy of the query, so a caller gets its own fields back, unknown ones
    // included, and can match answers to questions. Result keys are added beside them and
    // overwrite a query field of the same name.
    json::object out = q;
    if (op == "declaration-at") {
      const std::string file = Path(q);
      // The local keeps the text alive for the call that dereferences it. Reading comes before the
      // offset is looked at, so a query wrong in both reports the file first.
      const auto text = Read(file);
      auto s = lsp::lookups::DeclarationAtCursor(project_.get(), file, *text, Int(q, "offset"));
      if (s == nullptr) return nullptr;
      out["symbol"] = SymbolValue(s);
    } else if (op == "everywhere") {
      // Declared outside the call so that the leased list is still held while the symbol is turned
      // into JSON.
      lsp::lookups::SymbolListLease scratch;
      // Unlike the ops that read text, an empty "file" is no error here: Path returns an empty
      // string and the lookup runs with it.
      auto s =
          lsp::lookups::LookupSymbolEverywhere(env_, project_, Path(q), Str(q, "name"), *scratch);
      if (s == nullptr) return nullptr;
      out["symbol"] = SymbolValue(s);
    } else if (op == "builtin") {
      const std::string kind = Str(q, "kind");
      symbols::SymbolPtr s;
      if (kind == "function") {
        s = lsp::lookups::LookupBuiltinFunction(env_, project_.get(), Str(q, "name"));
      } else if (kind == "constant") {
        s = lsp::lookups::LookupBuiltinConstant(env_, project_.get(), Str(q, "name"));
      } else {
        throw QueryError{"\"kind\" must be \"function\" or \"constant\""};
      }
      if (s == nullptr) return nullptr;
      // The null check above guarantees that SymbolValue gives an object, which as_object() needs.
      // The parameter names go inside "symbol", not beside it.
      json::value v = SymbolValue(s);
      json::array params;
      for (const auto& p : s->params) params.emplace_back(p.name.str());
      v.as_object()["params"] = std::move(params);
      out["symbol"] = std::move(v);
    } else if (op == "text") {
      auto s = ByKey(Str(q, "name"));
      if (s == nullptr) return nullptr;
      out["declaration"] = lsp::lookups::DeclarationText(*s);
      out["deprecation"] = lsp::lookups::DeprecationNotice(*s, project_->PHPVersion());
      out["source_line"] = lsp::lookups::DeclarationSourceLine(*s);
    } else if (op == "doc") {
      auto s = ByKey(Str(q, "name"));
      if (s == nullptr) return nullptr;
      // The raw comment and its Markdown come from the same string, so the two fields can be
      // compared to see what the conversion did.
      const std::string comment = lsp::lookups::SymbolDocComment(project_.get(), *s, nullptr);
      out["comment"] = comment;
      out["markdown"] = lsp::lookups::DocToMarkdown(comment);
    } else if (op == "context") {
      const std::string file = Path(q);
      const auto text = Read(file);
      const int64_t offset = Int(q, "offset");
      // The classification and the two tests below get the same text and offset, so their answers
      // describe one position.
      const auto c = lsp::lookups::ClassifyHoverContext(project_.get(), file, *text, offset);
      out["kind"] = lsp::lookups::HoverContextKindName(c.kind);
      out["word"] = c.word;
      out["start"] = c.start;
      out["end"] = c.end;
      out["in_comment"] = lsp::lookups::IsInComment(*text, offset);
      out["inline_html"] = lsp::lookups::IsInInlineHTML(env_, file, *text, offset);
    } else if (op == "inline-html") {
      const auto text = Read(Path(q));
      std::vector<lsp::lookups::OffsetRange> ranges;
      lsp::lookups::CollectInlineHTMLRanges(*text, ranges);
      json::array list;
      for (const auto& r : ranges) list.emplace_back(json::array{r.start, r.end});
      out["ranges"] = std::move(list);
    } else {
      throw QueryError{"unknown op \"" + op + "\""};
    }
    return out;
  }

 private:
  // Turns "file" into a clean absolute path: with root /p, "src/../A.php" becomes /p/A.php, while
  // a path that starts with a slash ignores the root. Empty stays empty, since joining it would
  // name the root directory itself.
  std::string Path(const json::object& q) const {
    const std::string file = Str(q, "file");
    if (file.empty()) return {};
    return base::AbsoluteCleanPath(file.starts_with('/') ? file : root_ + "/" + file);
  }
  // A failed read and a null text both throw, so callers may dereference the result without a
  // check.
  lsp::Text Read(const std::string& file) const {
    if (file.empty()) throw QueryError{"\"file\" is required"};
    auto text = documents_.ReadDocumentText(file);
    if (!text || *text == nullptr) throw QueryError{"cannot read " + file};
    return *text;
  }
  // Keys ignore case, so a method and a constant may share one: the
  // declaration spelled as asked wins.
  symbols::SymbolPtr ByKey(const std::string& key) {
    // One leading backslash is dropped, so \App\Foo and App\Foo match the same declaration. The
    // view points into key and is used only while key lives.
    std::string_view bare = key;
    if (bare.starts_with('\\')) bare.remove_prefix(1);
    // Exact spelling is tried first among the candidates. Without this pass, a query for A::FOO
    // could be answered with the method A::foo.
    for (const symbols::SymbolPtr& s : project_->LookupSymbolCandidates(bare))
      if (s != nullptr && s->fqcn == bare) return s;
    lsp::lookups::SymbolListLease scratch;
    // Reached when no candidate is spelled exactly as asked. It passes the key as given, leading
    // backslash included, and no file.
    return lsp::lookups::LookupSymbolEverywhere(env_, project_, "", key, *scratch);
  }

  LookupEnv env_;
  lsp::DocumentStore& documents_;
  ProjectPtr project_;
  // Base for relative "file" values; already absolute and clean when the session is built.
  std::string root_;
};

// Nearest rank.
int64_t Percentile(const std::vector<int64_t>& sorted, size_t pct) {
  // Expects ascending input. Adding 99 rounds the rank up: for 10 values, pct 50 gives 599 / 100 =
  // 5, the fifth value, and pct 99 gives 1089 / 100 = 10, the last. An empty list yields 0.
  if (sorted.empty()) return 0;
  const size_t rank = std::max<size_t>(1, (sorted.size() * pct + 99) / 100);
  return sorted[std::min(rank, sorted.size()) - 1];
}

// main strips the program and command names, so argv[0] is the first real argument. Exit code 2
// means bad arguments or a root that could not be opened; queries that fail still end in 0.
int RunLookups(int argc, char** argv) {
  std::string php, root_arg;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--php=")) {
      php = arg.substr(6);
      // An empty version later means "take it from the project settings", so an explicit but empty
      // --php= is refused instead of being read as that.
      if (php.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
      }
    } else if (arg.starts_with("--") || !root_arg.empty()) {
      std::fprintf(stderr, "phpq-dump lookups: unexpected argument %s\n%s", arg.c_str(), kUsage);
      return 2;
    } else {
      root_arg = arg;
    }
  }
  if (root_arg.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string root = base::AbsoluteCleanPath(root_arg);
  binser::RegisterTypeNames();
  // Must be declared before projects, which is built on it: locals are destroyed in reverse order,
  // so the store goes last.
  lsp::DocumentStore documents;
  lsp::projects::Projects projects(documents, nullptr);
  projects.SetWorkspaceFolders({root});
  std::vector<ProjectPtr> kept;
  // One folder may expand to several project roots. Each takes the version from its own settings
  // unless --php forces one for them all, and roots that yield no workspace are left out.
  for (const std::string& r : lsp::projects::ExpandProjectRoots({root})) {
    const std::string version =
        php.empty() ? projects.project_settings().PhpVersionForRoot(r) : php;
    auto opened = projects.registry().GetOrCreate(r, version);
    if (opened.workspace) kept.push_back(std::move(opened.workspace));
  }
  // Starting is a second pass, after every root has been opened, and Join comes before the first
  // query.
  for (const auto& project : kept) projects.StartProject(project, nullptr);
  projects.Join();
  // Queries run against the first root that opened; the others are started too, but the session
  // does not hold them as its project.
  ProjectPtr project = kept.empty() ? nullptr : kept.front();
  if (project == nullptr) {
    std::fprintf(stderr, "phpq-dump lookups: cannot open %s\n", root.c_str());
    // The same Stop, Join, CloseAll sequence as at the normal end.
    projects.Stop();
    projects.Join();
    projects.CloseAll();
    return 2;
  }
  Session session(projects, documents, project, root);
  std::vector<int64_t> micros;
  std::string line;
  // A blank line is not skipped: it fails to parse and gets an error reply, which keeps replies
  // and input lines paired one to one.
  while (std::getline(std::cin, line)) {
    json::value reply;
    const auto start = std::chrono::steady_clock::now();
    try {
      boost::system::error_code ec;
      json::value q = json::parse(line, ec);
      if (ec) throw QueryError{"bad JSON: " + ec.message()};
      if (!q.is_object()) throw QueryError{"a query must be a JSON object"};
      reply = session.Answer(q.as_object());
    } catch (const QueryError& e) {
      // Failures become the reply for that line and the loop goes on. The second handler covers
      // exceptions from the libraries.
      reply = json::object{{"error", e.text}};
    } catch (const std::exception& e) {
      reply = json::object{{"error", e.what()}};
    }
    // Covers parsing and the lookup but not serializing or printing. Failed queries count as well,
    // and the cast drops fractions, so 900 ns is recorded as 0.
    micros.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count());
    std::string out = json::serialize(reply);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  // Percentile indexes by rank, so the times must be in order first.
  std::sort(micros.begin(), micros.end());
  std::printf("{\"queries\":%zu,\"p50_us\":%lld,\"p99_us\":%lld}\n", micros.size(),
              static_cast<long long>(Percentile(micros, 50)),
              static_cast<long long>(Percentile(micros, 99)));
  std::fflush(stdout);
  projects.Stop();
  projects.Join();
  projects.CloseAll();
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(lookups, "[--php=X.Y] ROOT", RunLookups);

}  // namespace phpq::tools
