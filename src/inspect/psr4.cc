// PSR-4 autoloading expects a file named after the one class-like it
// declares.

#include <filesystem>
#include <string>

#include "ast/nodes.h"
#include "inspect/names.h"
#include "inspect/texts.h"
#include "inspect/walker.h"

namespace phpq::inspect {

// Compares the base name of a source file with the name of the class-like it declares.
// Declarations are gathered from the top level and from namespaces, and the comparison takes place
// when there is exactly one. The collected names are views of the tree's text, so the tree must
// outlive the list.
void CollectClassLikeDeclarations(const ast::NodeList& statements,
                                  std::vector<ClassLikeDeclaration>* out) {
  for (const ast::Node* s : statements) {
    if (s == nullptr) continue;
    const ast::Node* name = nullptr;
    switch (s->node_type) {
      case ast::NodeType::StmtNamespace:
        // Appends to the same list, so declarations spread over several namespaces are counted
        // together.
        CollectClassLikeDeclarations(ast::Cast<ast::StmtNamespace>(s)->Statements, out);
        continue;
      case ast::NodeType::StmtClass:
        name = ast::Cast<ast::StmtClass>(s)->Name;
        break;
      case ast::NodeType::StmtInterface:
        name = ast::Cast<ast::StmtInterface>(s)->Name;
        break;
      case ast::NodeType::StmtTrait:
        name = ast::Cast<ast::StmtTrait>(s)->Name;
        break;
      case ast::NodeType::StmtEnum:
        name = ast::Cast<ast::StmtEnum>(s)->Name;
        break;
      default:
        continue;
    }
    // A class-like without a name cannot be compared with a file name.
    if (name == nullptr) continue;
    out->push_back({VariableNameView(name), PositionOf(name)});
  }
}

void InspectionWalker::CheckPsr4ClassName(const ast::Node* root, std::string_view path) {
  if (root == nullptr || path.empty() || !path.ends_with(texts::kSourceFileExtension)) return;
  const std::string base = std::filesystem::path(std::string(path)).filename().string();
  // A view into base, which therefore has to stay alive and unchanged. The message shows base with
  // its extension.
  std::string_view expected = base;
  if (expected.ends_with(texts::kSourceFileExtension)) {
    expected.remove_suffix(texts::kSourceFileExtension.size());
  }
  const auto* r = ast::As<ast::Root>(root);
  if (r == nullptr) return;
  std::vector<ClassLikeDeclaration> declarations;
  CollectClassLikeDeclarations(r->Statements, &declarations);
  if (declarations.size() != 1) return;
  const ClassLikeDeclaration& d = declarations.front();
  // Case counts here, so "user" does not match "User". The namespace plays no part.
  if (d.name == expected) return;
  Report(d.position, 3, FormatMessage(texts::kPsr4ClassNameMessage, {d.name, base}),
         texts::kPsr4ClassName, 9);
}

}  // namespace phpq::inspect
