/*
 * Collects the names PHP code hands to templates by visiting calls on engine classes in the
 * reference index, parsing the calling files and reading string literals out of the arguments. One
 * path answers for a single template with a flat list without repeats. The other files what it
 * finds in a TemplateIndex under the template's normalized name, or under the empty name for
 * setVar. Each pass keeps one ParsedFileCache, which also owns the syntax trees that the visited
 * nodes belong to. BuildTemplateIndex joins the parts: it settles the roots, indexes the templates
 * below them and adds the PHP-side variables last.
 */
#include "templates/php_variables.h"

#include <filesystem>
#include <utility>

#include "ast/nodes.h"
#include "symbols/names.h"
#include "templates/index_building.h"
#include "templates/text_utils.h"
#include "templates/texts.h"
#include "types/intern.h"

namespace phpq::templates {

namespace {

// The one walk over engine calls: every call of `method` on an engine class
// that the reference index holds, with the edge that found it.
template <class Visit>
void ForEachEngineCall(const TemplateWorkspace* workspace, const std::vector<std::string>& classes,
                       std::string_view method, ParsedFileCache* cache, Visit visit) {
  // Only the method is lowered here; the class names must already be lower case, as
  // EngineClassNames returns them, or the key finds no edges.
  const std::string member = types::LowerText(method);
  for (const std::string& cls : classes) {
    const std::string key = cls + std::string(symbols::kMemberSeparator) + member;
    for (const symbols::RefEdge& edge : workspace->FindEdgesForMember(key)) {
      // The position is dereferenced below to find the call in the tree, so an edge without one
      // cannot be used.
      if (edge.kind != symbols::RefKind::kCallsMethod || !edge.pos) continue;
      const ast::Node* root = ParseProjectFile(workspace, edge.file, cache);
      if (root == nullptr) continue;
      // One edge may yield several calls: in $e->setVar('a')->setVar('b') both start at $e and
      // carry the wanted name.
      for (const ast::Node* call : FindCallsAt(root, *edge.pos, member)) visit(call, edge);
    }
  }
}

// Null stands for every miss alike: a node that is no method call, an index out of range, or an
// argument that is not an array literal, such as a variable.
const ast::ExprArray* ArrayArgument(const ast::Node* call, int index) {
  const auto* c = ast::As<ast::ExprMethodCall>(call);
  if (c == nullptr || index < 0 || static_cast<size_t>(index) >= c->Arguments.size()) {
    return nullptr;
  }
  const auto* arg = ast::As<ast::Argument>(c->Arguments[index]);
  return arg == nullptr ? nullptr : ast::As<ast::ExprArray>(arg->Expr);
}

// Takes off one matching pair of quotes. The size test keeps a lone quote character from being
// counted as both the opening and the closing one.
std::string_view Unquoted(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  return v;
}

// Returns the node where FirstStringArgument returns the text, because a setVar entry also records
// where the literal stands.
const ast::ScalarString* FirstStringLiteral(const ast::Node* call) {
  const auto* c = ast::As<ast::ExprMethodCall>(call);
  if (c == nullptr || c->Arguments.empty()) return nullptr;
  const auto* arg = ast::As<ast::Argument>(c->Arguments[0]);
  return arg == nullptr ? nullptr : ast::As<ast::ScalarString>(arg->Expr);
}

}  // namespace

std::vector<ArrayKeyEntry> ArrayLiteralKeyEntries(const ast::Node* call, int index) {
  std::vector<ArrayKeyEntry> out;
  const ast::ExprArray* array = ArrayArgument(call, index);
  if (array == nullptr) return out;
  for (const ast::Node* item : array->Items) {
    const auto* i = ast::As<ast::ExprArrayItem>(item);
    if (i == nullptr) continue;
    const auto* key = ast::As<ast::ScalarString>(i->Key);
    // Keys that are not string literals are passed over: ['a' => 1, 5 => 2, $k => 3] yields only
    // a.
    if (key == nullptr) continue;
    const std::string_view name = Unquoted(key->Value);
    if (name.empty()) continue;
    ArrayKeyEntry entry{std::string(name)};
    // A key without a position is still reported, with zeros for its place.
    if (const ast::Position* p = key->GetPosition()) {
      entry.Start = p->StartPos;
      entry.End = p->EndPos;
      entry.Line = p->StartLine;
    }
    out.push_back(std::move(entry));
  }
  return out;
}

std::vector<std::string> ArrayLiteralKeys(const ast::Node* call, int index) {
  std::vector<std::string> out;
  for (ArrayKeyEntry& e : ArrayLiteralKeyEntries(call, index)) out.push_back(std::move(e.Name));
  return out;
}

std::vector<std::string> EngineWideVariables(const TemplateWorkspace* workspace,
                                             ParsedFileCache* cache) {
  std::vector<std::string> out;
  if (workspace == nullptr || cache == nullptr) return out;
  NameSet seen;
  // The order is that of the class list and, within a class, of its edges, so the spelling kept
  // for a name is the first in that order.
  ForEachEngineCall(workspace, EngineClassNames(workspace), kSetVarMethod, cache,
                    [&](const ast::Node* call, const symbols::RefEdge&) {
                      std::string name = FirstStringArgument(call);
                      if (!name.empty() && seen.insert(types::LowerText(name)).second) {
                        out.push_back(std::move(name));
                      }
                    });
  return out;
}

std::vector<VariableInfo> PassedTemplateVariables(const TemplateWorkspace* workspace,
                                                  std::string_view template_name) {
  std::vector<VariableInfo> out;
  if (workspace == nullptr) return out;
  const std::string target = NormalizeTemplateName(template_name);
  // A name that normalizes to nothing ends the query here, before even the engine-wide variables
  // are added.
  if (target.empty()) return out;
  NameSet seen;
  // Shared by the render walks and the setVar walk at the end, so a file that takes part in both
  // is parsed once.
  ParsedFileCache cache;
  const std::vector<std::string> classes = EngineClassNames(workspace);
  for (const std::string& cls : classes) {
    for (std::string_view method : kRenderMethods) {
      // One class is passed at a time, so all render methods of a class are visited before the
      // next class. As the first find of a name wins, this order decides which Origin is shown for
      // a name passed in several places.
      ForEachEngineCall(
          workspace, {cls}, method, &cache,
          [&](const ast::Node* call, const symbols::RefEdge& edge) {
            const std::string name = FirstStringArgument(call);
            if (name.empty() || NormalizeTemplateName(name) != target) return;
            const std::string origin = std::string(kPassedToPrefix) + std::string(method) +
                                       std::string(kOriginJoiner) +
                                       std::string(BaseName(edge.file));
            // Argument 0 is the template name and argument 1 the array of variables; a call
            // without a literal array adds no keys.
            for (std::string& key : ArrayLiteralKeys(call, 1)) {
              if (seen.insert(types::LowerText(key)).second) {
                out.push_back({std::move(key), origin, ""});
              }
            }
            // Layout rendering supplies this variable by itself, so it is added even when the call
            // passes no array; seen keeps it to one entry over many such calls.
            if (method == kLayoutRenderMethod &&
                seen.insert(std::string(kContentVariable)).second) {
              out.push_back({std::string(kContentVariable), std::string(kLayoutContentOrigin), ""});
            }
          });
    }
  }
  // Added last, so a name passed directly to the template keeps its render origin instead of the
  // engine-wide one.
  for (std::string& name : EngineWideVariables(workspace, &cache)) {
    if (seen.insert(types::LowerText(name)).second) {
      out.push_back({std::move(name), std::string(kEngineWideOrigin), ""});
    }
  }
  return out;
}

// Has no seen set, unlike PassedTemplateVariables: each call site of a name goes to AddVariable
// with its own file.
void IndexPassedVariables(TemplateIndex* index, const TemplateWorkspace* workspace) {
  if (index == nullptr || workspace == nullptr) return;
  ParsedFileCache cache;
  const std::vector<std::string> classes = EngineClassNames(workspace);
  for (const std::string& cls : classes) {
    for (std::string_view method : kRenderMethods) {
      ForEachEngineCall(workspace, {cls}, method, &cache,
                        [&](const ast::Node* call, const symbols::RefEdge& edge) {
                          const std::string name = NormalizeTemplateName(FirstStringArgument(call));
                          if (name.empty()) return;
                          for (ArrayKeyEntry& key : ArrayLiteralKeyEntries(call, 1)) {
                            TemplateIndexEntry entry;
                            // The calling file, so that keys of two files at one offset stay apart.
                            entry.File = edge.file;
                            entry.Start = key.Start;
                            entry.End = key.End;
                            entry.Line = key.Line;
                            entry.Name = std::move(key.Name);
                            entry.Kind = EntryKind::kFromPhp;
                            entry.Origin = EntryOrigin::kRender;
                            AddVariable(index, name, std::move(entry));
                          }
                          if (method == kLayoutRenderMethod) {
                            // No literal in the source names this variable, so the entry carries
                            // the calling file but no offsets or line.
                            TemplateIndexEntry entry;
                            entry.File = edge.file;
                            entry.Name = kContentVariable;
                            entry.Kind = EntryKind::kFromPhp;
                            entry.Origin = EntryOrigin::kRender;
                            AddVariable(index, name, std::move(entry));
                          }
                        });
    }
  }
  ForEachEngineCall(workspace, classes, kSetVarMethod, &cache,
                    [&](const ast::Node* call, const symbols::RefEdge& edge) {
                      std::string name = FirstStringArgument(call);
                      if (name.empty()) return;
                      TemplateIndexEntry entry;
                      entry.File = edge.file;
                      entry.Name = std::move(name);
                      entry.Kind = EntryKind::kFromPhp;
                      entry.Origin = EntryOrigin::kSetVar;
                      const ast::ScalarString* lit = FirstStringLiteral(call);
                      if (const ast::Position* p = lit ? lit->GetPosition() : nullptr) {
                        entry.Start = p->StartPos;
                        entry.End = p->EndPos;
                        entry.Line = edge.pos->StartLine;
                      }
                      AddVariable(index, "", std::move(entry));
                    });
}

std::vector<std::string> ResolveTemplateRoots(std::string_view base,
                                              const std::vector<std::string>& roots) {
  std::vector<std::string> out;
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    // An absolute root ignores base, and with an empty base a relative root stays relative. With
    // base /srv/app or /srv/app/, the root views becomes /srv/app/views.
    if (root.front() == '/' || base.empty()) {
      out.push_back(root);
    } else {
      std::string joined(base);
      if (joined.back() != '/') joined += '/';
      out.push_back(joined + root);
    }
  }
  return out;
}

std::vector<std::string> TemplateRootsOf(const TemplateWorkspace* workspace) {
  if (workspace == nullptr) return {};
  const std::string root = workspace->ProjectRoot();
  const std::vector<std::string> own = workspace->TessaryTemplateRoots();
  // The choice rests on whether the workspace lists roots at all, not on how many are left once
  // empty ones are skipped.
  if (!own.empty()) return ResolveTemplateRoots(root, own);
  if (root.empty()) return {};
  return {root};
}

std::unique_ptr<TemplateIndex> BuildTemplateIndex(const TemplateWorkspace* workspace,
                                                  const std::vector<std::string>& roots) {
  std::unique_ptr<TemplateIndex> index = NewTemplateIndex();
  const std::vector<std::string> walked =
      roots.empty() && workspace != nullptr ? TemplateRootsOf(workspace) : roots;
  // Stays with the workspace's own roots even when the caller gives another list to walk. Without
  // a workspace the two lists are the same.
  const std::vector<std::string> naming =
      workspace != nullptr ? TemplateRootsOf(workspace) : walked;
  for (const std::string& root : walked) IndexTemplateRoot(index.get(), root, naming);
  if (workspace != nullptr) IndexPassedVariables(index.get(), workspace);
  return index;
}

}  // namespace phpq::templates
