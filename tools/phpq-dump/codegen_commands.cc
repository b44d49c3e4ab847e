// phpq-dump generate and rename-plan: the methods the code actions would
// insert into a class, and the edits of a rename, over ROOT opened and
// indexed as initialize does for the editor's folders.
//   phpq-dump generate accessors|stubs [--which=1|2|3] [--level=NN] ROOT FILE CLASS
//     one {"text":T} per method, in insertion order (getters, setters,
//     stubs with an indent of four spaces)
//   phpq-dump rename-plan ROOT FILE OFFSET NAME
//     {"kind":K,"edits":{PATH:[{"line":L,"start":S,"end":E,"text":T}...]},
//      "renames":[{"old":P,"new":P}...]} or {"error":T}
//   phpq-dump rename ROOT FILE --new-name=NAME --at=OFFSET...
//     one {"offset":N,"prepare":P,"rename":R} per offset, P and R the results
//     the server sends (null included) or {"error":{"code":C,"message":M}}
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ast/nodes.h"
#include "base/paths.h"
#include "base/text.h"
#include "binser/type_names.h"
#include "command.h"
#include "json/writer.h"
#include "lsp/diagnostics/rename_request.h"
#include "lsp/document_store.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/lookups/tree_walks.h"
#include "lsp/navigation/code_generation.h"
#include "lsp/navigation/references.h"
#include "lsp/navigation/rename_plan.h"
#include "lsp/projects/project_rules.h"
#include "lsp/projects/projects.h"
#include "lsp/session/rename_handlers.h"
#include "lsp/text_positions.h"
#include "phpdoc/parse_doc_comment.h"
#include "symbols/type_hint_text.h"

namespace phpq::tools {
namespace {

namespace nav = lsp::navigation;
using symbols::SymbolKind;
using symbols::SymbolPtr;

constexpr char kGenerateUsage[] =
    "usage: phpq-dump generate accessors|stubs [--which=1|2|3] [--level=NN] ROOT FILE CLASS\n";
constexpr char kRenameUsage[] = "usage: phpq-dump rename-plan ROOT FILE OFFSET NAME\n";
constexpr char kRenameRequestUsage[] =
    "usage: phpq-dump rename ROOT FILE --new-name=NAME --at=OFFSET...\n";
constexpr std::string_view kIndent = "    ";

// Takes digits only, up to 18 of them: the largest value, 999999999999999999, still fits an
// int64_t, while 19 digits could overflow it. out is left untouched on failure.
bool ParseNumber(std::string_view s, int64_t* out) {
  if (s.empty() || s.size() > 18) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

// ROOT's projects opened and indexed as the server opens them.
class IndexedRoot {
 public:
  // Registers every root first, then starts the projects, but doesn't wait for them. The wait is
  // in ProjectFor, so a command has to call that before it reads symbols.
  explicit IndexedRoot(const std::string& root) : projects_(documents_, nullptr) {
    binser::RegisterTypeNames();
    projects_.SetWorkspaceFolders({root});
    for (const std::string& r : lsp::projects::ExpandProjectRoots({root})) {
      auto opened =
          projects_.registry().GetOrCreate(r, projects_.project_settings().PhpVersionForRoot(r));
      if (opened.workspace) kept_.push_back(std::move(opened.workspace));
    }
    for (const auto& project : kept_) projects_.StartProject(project, nullptr);
  }
  // Runs on every return path once an IndexedRoot exists, so the commands below can return early
  // without any shutdown code. The buffered output is flushed first, then the projects are
  // stopped, joined and closed, in that order.
  ~IndexedRoot() {
    std::fflush(stdout);
    projects_.Stop();
    projects_.Join();
    projects_.CloseAll();
  }
  // Joins after the lookup, so that work the lookup itself starts is finished too when the project
  // is handed out. The result can be null, which callers have to check.
  lsp::projects::ProjectPtr ProjectFor(const std::string& file) {
    auto project = projects_.ProjectFor(file);
    projects_.Join();
    return project;
  }
  lsp::DocumentStore& documents() { return documents_; }
  lsp::projects::Projects& projects() { return projects_; }

 private:
  // Must stay declared before projects_, which is constructed with a reference to it. Members are
  // destroyed in reverse order, so the store also outlives the projects.
  lsp::DocumentStore documents_;
  lsp::projects::Projects projects_;
  std::vector<lsp::projects::ProjectPtr> kept_;
};

// Returns the text as a JSON string with its surrounding quotes, so callers put it straight after
// the colon and add none of their own.
std::string Quoted(std::string_view text) {
  std::string out;
  json::AppendQuoted(text, &out);
  return out;
}

// The properties the class declares in its file, in file order, with their
// types as written there.
std::vector<nav::AccessorProperty> PropertiesOf(lsp::lookups::Project* project,
                                                const ast::Node* root, const std::string& file,
                                                const std::string& fqcn) {
  std::vector<SymbolPtr> declared;
  // Keeps only real property declarations from this file. Properties known from a doc comment are
  // dropped, and so are symbols without a position, because the sort and the tree walk below both
  // read pos.
  for (const SymbolPtr& s : project->MembersByOwner(fqcn)) {
    if (s != nullptr && s->kind == SymbolKind::kProperty && !s->is_docblock && s->pos &&
        s->file == file)
      declared.push_back(s);
  }
  // Sorts by start offset, so the order of the generated methods follows the source and not the
  // order in which the index returns members.
  std::sort(declared.begin(), declared.end(), [](const SymbolPtr& a, const SymbolPtr& b) {
    return a->pos->StartPos < b->pos->StartPos;
  });
  std::vector<nav::AccessorProperty> out;
  for (const SymbolPtr& s : declared) {
    nav::AccessorProperty p;
    // Drops one leading "$", so "$name" becomes "name".
    p.name = std::string(s->name.starts_with('$') ? s->name.substr(1) : s->name.str());
    p.read_only = s->is_readonly;
    p.is_static = s->is_static;
    p.visibility = s->visibility;
    const ast::Node* type_node = nullptr;
    // Start and end are the same offset, so the walk looks only around the property's own
    // position. The type comes from the enclosing property list or, for a property declared as a
    // constructor parameter, from that parameter. In "public int $a, $b;" both properties get
    // "int" from the one list.
    lsp::lookups::WalkNodesAround(root, s->pos->StartPos, s->pos->StartPos,
                                  [&](const ast::Node* n) {
                                    if (const auto* l = ast::As<ast::StmtPropertyList>(n)) {
                                      type_node = l->Type;
                                      return false;
                                    }
                                    if (const auto* q = ast::As<ast::Parameter>(n)) {
                                      type_node = q->Type;
                                      return false;
                                    }
                                    return true;
                                  });
    if (type_node != nullptr) p.native_type = symbols::TypeHintSourceText(type_node);
    const phpdoc::DocBlock doc = phpdoc::ParseDocComment(*s->doc);
    if (doc.var_type) p.doc_type = std::string(base::TrimAsciiSpace(doc.var_type.TypeString()));
    p.type = !p.native_type.empty() ? p.native_type : p.doc_type;
    out.push_back(std::move(p));
  }
  return out;
}

// Collects the names a generated method must not collide with, including those that come from
// traits. They are stored in lower case because PHP method names are case-insensitive: an existing
// GETNAME has to match a generated getName. Methods known only from a doc comment don't count as
// existing.
nav::MethodNameSet MethodsOf(lsp::lookups::Project* project, const std::string& fqcn) {
  nav::MethodNameSet names;
  for (const SymbolPtr& s : project->MembersWithTraits(fqcn)) {
    if (s != nullptr && s->kind == SymbolKind::kMethod && !s->is_docblock)
      names.insert(base::AsciiLowerText(s->name));
  }
  return names;
}

// Checks the arguments, indexes ROOT, looks up CLASS and then either builds accessors from the
// parsed file or stubs from the indexed symbols. All failures return 2; a class with nothing to
// generate prints no lines and returns 0.
int RunGenerate(int argc, char** argv) {
  std::vector<std::string> plain;
  int64_t which = 3;
  // Means that --level wasn't given. An accepted level lies between 50 and 99, so the test for a
  // positive value further down can tell the two apart.
  int64_t level = -1;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--which=")) {
      if (!ParseNumber(arg.substr(8), &which) || which < 1 || which > 3) {
        std::fprintf(stderr, "phpq-dump generate: bad %s\n%s", arg.c_str(), kGenerateUsage);
        return 2;
      }
    } else if (arg.starts_with("--level=")) {
      if (!ParseNumber(arg.substr(8), &level) || level < 50 || level > 99) {
        std::fprintf(stderr, "phpq-dump generate: bad %s\n%s", arg.c_str(), kGenerateUsage);
        return 2;
      }
    } else if (arg.starts_with("--")) {
      std::fprintf(stderr, "phpq-dump generate: unknown option %s\n%s", arg.c_str(),
                   kGenerateUsage);
      return 2;
    } else {
      plain.push_back(arg);
    }
  }
  if (plain.size() != 4 || (plain[0] != "accessors" && plain[0] != "stubs")) {
    std::fputs(kGenerateUsage, stderr);
    return 2;
  }
  const bool accessors = plain[0] == "accessors";
  const std::string root = base::AbsoluteCleanPath(plain[1]);
  const std::string file = base::AbsoluteCleanPath(plain[2]);
  std::string_view class_name = plain[3];
  // Lets the class be given fully qualified: "\App\User" is looked up as "App\User". The view
  // points into plain[3], so plain must not change while class_name is in use.
  if (class_name.starts_with('\\')) class_name.remove_prefix(1);

  IndexedRoot indexed(root);
  const auto project = indexed.ProjectFor(file);
  if (project == nullptr) {
    std::fprintf(stderr, "phpq-dump generate: no project for %s\n", file.c_str());
    return 2;
  }
  const SymbolPtr cls = project->LookupSymbol(class_name);
  // The name may also belong to a symbol that isn't a class, so the kind is checked before its
  // members are asked for.
  if (cls == nullptr || !symbols::IsClassLike(cls->kind)) {
    std::fprintf(stderr, "phpq-dump generate: no class %s\n", plain[3].c_str());
    return 2;
  }
  // An explicit --level overrides the project's own PHP version. Only the accessors use the value,
  // since stubs are rendered without a language level.
  const int lang = level > 0 ? static_cast<int>(level) : project->LexerPHPVersion();
  const nav::MethodNameSet existing = MethodsOf(project.get(), cls->fqcn);
  std::vector<std::string> texts;
  if (accessors) {
    const auto text = indexed.documents().ReadDocumentText(file);
    if (!text) {
      std::fprintf(stderr, "phpq-dump generate: cannot read %s\n", file.c_str());
      return 2;
    }
    const auto parsed = lsp::lookups::ParseDocument(project.get(), file, **text);
    const ast::Node* tree = parsed ? parsed->root : nullptr;
    // parsed owns the tree that PropertiesOf walks, so it has to live until this call is done.
    texts = nav::GenerateAccessors(PropertiesOf(project.get(), tree, file, cls->fqcn),
                                   static_cast<int>(which), existing, kIndent, lang);
  } else {
    auto* p = project.get();
    // Missing methods are found through two callbacks, one from a name to its symbol and one from
    // a name to its members. Both capture the raw pointer p, which stays valid because project
    // holds the handle for the whole function.
    const auto missing = nav::CollectMissingMethods(
        cls->fqcn, [p](std::string_view n) { return p->LookupSymbol(n); },
        [p](std::string_view n) { return p->MembersWithTraits(n); });
    texts = nav::RenderMethodStubs(missing, existing, kIndent);
  }
  for (const std::string& t : texts) std::printf("{\"text\":%s}\n", Quoted(t).c_str());
  return 0;
}

// Writes the error to stdout as a result line. The callers then return 0: a refused rename is an
// answer, unlike a usage error or an unreadable file, which goes to stderr with exit code 2.
void PrintError(std::string_view text) { std::printf("{\"error\":%s}\n", Quoted(text).c_str()); }

// Works on the declaration found at OFFSET and prints the planned edits; it doesn't apply them.
// The new name is checked before ROOT is opened, so a bad name is reported without waiting for the
// indexing.
int RunRenamePlan(int argc, char** argv) {
  std::vector<std::string> plain;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--")) {
      std::fprintf(stderr, "phpq-dump rename-plan: unknown option %s\n%s", arg.c_str(),
                   kRenameUsage);
      return 2;
    }
    plain.push_back(arg);
  }
  int64_t offset = 0;
  if (plain.size() != 4 || !ParseNumber(plain[2], &offset)) {
    std::fputs(kRenameUsage, stderr);
    return 2;
  }
  const std::string root = base::AbsoluteCleanPath(plain[0]);
  const std::string file = base::AbsoluteCleanPath(plain[1]);
  const std::string& name = plain[3];
  // The rename request checks the name without its one leading "$".
  if (auto bad = nav::CheckNewName(name.starts_with('$') ? std::string_view(name).substr(1)
                                                         : std::string_view(name))) {
    PrintError(*bad);
    return 0;
  }
  IndexedRoot indexed(root);
  const auto project = indexed.ProjectFor(file);
  const auto text = indexed.documents().ReadDocumentText(file);
  if (!text) {
    std::fprintf(stderr, "phpq-dump rename-plan: cannot read %s\n", file.c_str());
    return 2;
  }
  // An offset past the end is moved to the end of the text: with 120 bytes, 500 becomes 120. No
  // lower bound is needed because ParseNumber accepts no negative numbers.
  offset = std::min<int64_t>(offset, static_cast<int64_t>((*text)->size()));
  SymbolPtr symbol;
  if (project != nullptr) {
    const lsp::lookups::LookupEnv env{&indexed.projects(), &indexed.documents(), {}};
    lsp::lookups::Document doc(env, project, file, **text);
    lsp::lookups::SymbolListLease found;
    nav::DeclarationsAtCursor(doc, offset, *found);
    // When several declarations match, the first one decides. It is copied out because found ends
    // with this block while symbol is needed below. Without a project or a match symbol stays
    // null, and ComputeRenameEdits is still called.
    if (!found->empty()) symbol = found->front();
  }
  const lsp::DocumentStore& documents = indexed.documents();
  // The plan gets a callback for the text of open documents plus the list of their keys. The name
  // is passed as typed, with its "$" if it has one; only the check above strips it.
  const auto plan = nav::ComputeRenameEdits(
      project.get(), symbol, name,
      [&documents](const std::string& path) { return documents.OpenTextCopy(path); },
      documents.OpenKeys());
  if (!plan) {
    PrintError(plan.error().message);
    return 0;
  }
  // The JSON is put together by hand: numbers go in directly, while paths and texts go through
  // Quoted. The kind is printed as the enum's numeric value, so reordering that enum changes the
  // output.
  std::string out = "{\"kind\":" + std::to_string(static_cast<int>(plan->kind)) + ",\"edits\":{";
  bool first_file = true;
  for (const auto& [path, edits] : plan->edits) {
    // The edits are grouped by path and the loop has no index, hence a flag to decide on the
    // comma.
    if (!first_file) out.push_back(',');
    first_file = false;
    out += Quoted(path) + ":[";
    for (size_t i = 0; i < edits.size(); ++i) {
      if (i > 0) out.push_back(',');
      out += "{\"line\":" + std::to_string(edits[i].line) +
             ",\"start\":" + std::to_string(edits[i].start_column) +
             ",\"end\":" + std::to_string(edits[i].end_column) +
             ",\"text\":" + Quoted(edits[i].new_text) + "}";
    }
    out.push_back(']');
  }
  out += "},\"renames\":[";
  for (size_t i = 0; i < plan->renames.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += "{\"old\":" + Quoted(plan->renames[i].old_path) +
           ",\"new\":" + Quoted(plan->renames[i].new_path) + "}";
  }
  out += "]}";
  std::printf("%s\n", out.c_str());
  return 0;
}

// Errors are formatted here, with a numeric code and a quoted message; the other kinds go through
// the server's own RenameResultJson.
std::string AnswerJson(const lsp::diagnostics::RenameAnswer& answer) {
  if (answer.kind != lsp::diagnostics::RenameAnswer::Kind::kError)
    return lsp::session::RenameResultJson(answer);
  return "{\"error\":{\"code\":" + std::to_string(answer.code) +
         ",\"message\":" + Quoted(answer.message) + "}}";
}

// Unlike rename-plan, this goes through the two requests an editor makes, prepare and rename, and
// does so for each offset.
int RunRename(int argc, char** argv) {
  std::vector<std::string> plain;
  std::vector<int64_t> offsets;
  // Optional, so that a missing --new-name is a usage error while "--new-name=" passes an empty
  // name on to the rename request.
  std::optional<std::string> new_name;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    int64_t offset = 0;
    if (arg.starts_with("--new-name=")) {
      new_name = arg.substr(11);
    } else if (arg.starts_with("--at=")) {
      if (!ParseNumber(std::string_view(arg).substr(5), &offset)) {
        std::fprintf(stderr, "phpq-dump rename: bad offset %s\n%s", arg.c_str(),
                     kRenameRequestUsage);
        return 2;
      }
      offsets.push_back(offset);
    } else if (arg.starts_with("--")) {
      std::fprintf(stderr, "phpq-dump rename: unknown option %s\n%s", arg.c_str(),
                   kRenameRequestUsage);
      return 2;
    } else {
      plain.push_back(arg);
    }
  }
  if (plain.size() != 2 || !new_name || offsets.empty()) {
    std::fputs(kRenameRequestUsage, stderr);
    return 2;
  }
  const std::string root = base::AbsoluteCleanPath(plain[0]);
  const std::string file = base::AbsoluteCleanPath(plain[1]);
  // The project returned below isn't used; the call is needed because it waits for the indexing
  // that the constructor only starts.
  IndexedRoot indexed(root);
  (void)indexed.ProjectFor(file);
  const auto text = indexed.documents().ReadDocumentText(file);
  if (!text) {
    std::fprintf(stderr, "phpq-dump rename: cannot read %s\n", file.c_str());
    return 2;
  }
  const lsp::lookups::LookupEnv env{&indexed.projects(), &indexed.documents(), {}};
  for (int64_t offset : offsets) {
    // Only the lookup uses the clamped offset. The output line repeats the offset as given, so it
    // can be matched to its --at option.
    const int64_t at = std::min<int64_t>(offset, static_cast<int64_t>((*text)->size()));
    const int64_t line = lsp::LineOf(**text, at);
    // The request counts columns in UTF-16 units, whereas the offset counts bytes. On a line that
    // starts with "é", two bytes in UTF-8, the offset just after it is byte 2 of the line but
    // column 1.
    const int64_t character = lsp::Utf16Column(**text, at);
    const auto prepare = lsp::diagnostics::PrepareRenameAt(env, file, line, character);
    // Asked for even when prepare gave an error, so both answers can be compared. The loop applies
    // no edits, so every offset is answered against the same text.
    const auto rename = lsp::diagnostics::RenameAt(env, file, line, character, *new_name);
    std::printf("{\"offset\":%lld,\"prepare\":%s,\"rename\":%s}\n", static_cast<long long>(offset),
                AnswerJson(prepare).c_str(), AnswerJson(rename).c_str());
  }
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(generate, "accessors|stubs [--which=1|2|3] [--level=NN] ROOT FILE CLASS",
                  RunGenerate);
// One file can register several commands because the macro builds each variable name from
// __COUNTER__.
PHPQ_DUMP_COMMAND(rename - plan, "ROOT FILE OFFSET NAME", RunRenamePlan);
PHPQ_DUMP_COMMAND(rename, "ROOT FILE --new-name=NAME --at=OFFSET...", RunRename);

}  // namespace phpq::tools
