/*
 * Leads from a cursor offset to the class that a PHP attribute names. The document's tree is
 * walked for the attribute whose name covers the offset, the name is read from its node and
 * resolved, and the result is looked up as a symbol. AttributeClassAt runs these steps and
 * DeclarationAtOffset turns its symbol into a location. Each step that can fail ends in null,
 * mostly after a debug line saying why.
 */
#include "lsp/lookups/attributes.h"

#include "ast/nodes.h"
#include "lsp/log.h"
#include "lsp/lookups/symbol_texts.h"
#include "lsp/lookups/tree_walks.h"
#include "symbols/reference_collector.h"

namespace phpq::lsp::lookups {
namespace {

std::string PositionText(const ast::Position* p) {
  if (p == nullptr) return "none";
  return std::to_string(p->StartLine) + ":" + std::to_string(p->EndLine) + ":" +
         std::to_string(p->StartPos) + ":" + std::to_string(p->EndPos);
}

}  // namespace

const ast::Node* AttributeAt(const ast::Node* root, int64_t offset) {
  const ast::Node* best = nullptr;
  WalkAllNodes(root, [&](const ast::Node* n) {
    const auto* attr = ast::As<ast::Attribute>(n);
    // An attribute without a position or a name cannot be matched. The test also comes before the
    // reads of both further down.
    if (attr == nullptr || attr->GetPosition() == nullptr || attr->Name == nullptr) return;
    const ast::Position* name = attr->Name->GetPosition();
    // The end counts as inside, so a cursor right behind the last letter still finds the
    // attribute.
    if (name == nullptr || offset < name->StartPos || offset > name->EndPos) return;
    // A candidate replaces the best one when its whole span lies within it: 20..30 replaces
    // 10..50, but not the other way round. Equal spans pass both tests, so the later one wins.
    if (best == nullptr || (attr->Position.StartPos >= best->Position.StartPos &&
                            attr->Position.EndPos <= best->Position.EndPos))
      best = attr;
  });
  return best;
}

std::string NamePartsText(const ast::NodeList& parts) {
  std::string out;
  bool first = true;
  for (const ast::Node* part : parts) {
    // The separator is written before the kind of part is known, so a part of another kind leaves
    // an empty segment rather than joining its neighbours.
    if (!first) out.push_back('\\');
    first = false;
    if (const auto* p = ast::As<ast::NameNamePart>(part)) {
      out.append(p->Value);
    } else if (const auto* id = ast::As<ast::Identifier>(part)) {
      out.append(id->Value);
    }
  }
  return out;
}

// A relative name loses its prefix but is reported as not fully qualified, so AttributeClassAt
// still resolves it. Other kinds of node give empty text, which ends the lookup there.
std::pair<std::string, bool> NameNodeText(const ast::Node* node) {
  if (const auto* id = ast::As<ast::Identifier>(node)) return {std::string(id->Value), false};
  if (const auto* n = ast::As<ast::NameName>(node)) return {NamePartsText(n->Parts), false};
  if (const auto* r = ast::As<ast::NameRelative>(node)) return {NamePartsText(r->Parts), false};
  if (const auto* f = ast::As<ast::NameFullyQualified>(node))
    return {NamePartsText(f->Parts), true};
  return {std::string(), false};
}

std::string WrittenNameOfNode(const ast::Node* node) {
  if (const auto* id = ast::As<ast::Identifier>(node)) return std::string(id->Value);
  if (const auto* n = ast::As<ast::NameName>(node)) return NamePartsText(n->Parts);
  if (const auto* r = ast::As<ast::NameRelative>(node))
    return "namespace\\" + NamePartsText(r->Parts);
  if (const auto* f = ast::As<ast::NameFullyQualified>(node)) return "\\" + NamePartsText(f->Parts);
  return {};
}

void LogAttributes(const ast::Node* root) {
  // Without this test the whole tree would be walked on every lookup, even with debug logging off.
  if (!Log().should_log(spdlog::level::debug)) return;
  int count = 0;
  WalkAllNodes(root, [&](const ast::Node* n) {
    const auto* attr = ast::As<ast::Attribute>(n);
    if (attr == nullptr) return;
    ++count;
    const ast::Position* own = attr->GetPosition();
    const ast::Position* name = attr->Name != nullptr ? attr->Name->GetPosition() : nullptr;
    const std::string written = WrittenNameOfNode(attr->Name);
    // Offsets are read directly only when both positions exist; the other branch goes through
    // PositionText, which accepts null.
    if (own != nullptr && name != nullptr) {
      Log().debug("attribute {} {}: {}..{}, name {}..{}", count, written, own->StartPos,
                  own->EndPos, name->StartPos, name->EndPos);
    } else {
      Log().debug("attribute {} {}: at {}, name at {}", count, written, PositionText(own),
                  PositionText(name));
    }
  });
  if (count == 0) Log().debug("attributes: none in the file");
}

SymbolPtr AttributeClassAt(const Document& doc, int64_t offset) {
  const parsecache::ParsedFilePtr& parsed = doc.parsed();
  if (parsed == nullptr || parsed->root == nullptr) {
    Log().debug("attribute lookup: no parse (root missing: {})", parsed == nullptr);
    return nullptr;
  }
  // The level is used for the trace alone and does not affect the lookup.
  const int level = doc.project() != nullptr ? doc.project()->LexerPHPVersion() : 0;
  Log().debug("attribute lookup: {} syntax errors, text of {} bytes, level {}",
              parsed->errors.size(), doc.text().size(), level);
  LogAttributes(parsed->root);
  const auto* attr = ast::As<ast::Attribute>(AttributeAt(parsed->root, offset));
  if (attr == nullptr) {
    Log().debug("attribute lookup: no attribute name at {}", offset);
    return nullptr;
  }
  auto [name, fq] = NameNodeText(attr->Name);
  if (name.empty()) {
    Log().debug("attribute lookup: the attribute's name is empty");
    return nullptr;
  }
  std::string lookup = name;
  // A fully qualified name is final and skips resolution. With "use App\Route;" in the file, the
  // attribute name Route resolves to App\Route. If resolution gives nothing, the name is looked up
  // as written.
  if (!fq) {
    const symbols::SymbolIndex* index =
        doc.project() != nullptr ? &doc.project()->Symbols() : nullptr;
    std::string resolved = symbols::ResolveClassNameAtOffset(parsed->root, index, name, offset);
    if (!resolved.empty()) lookup = std::move(resolved);
  }
  Log().debug("attribute lookup: name {} (fully qualified: {}) looked up as {}", name, fq, lookup);
  // The view points into lookup, which must not change from here on.
  std::string_view text = lookup;
  if (text.starts_with('\\')) text.remove_prefix(1);
  if (text.empty()) return nullptr;
  SymbolListLease scratch;
  SymbolPtr symbol = LookupNamedSymbol(doc.env(), doc.project(), doc.path(), text, *scratch);
  if (symbol != nullptr) {
    Log().debug("attribute lookup: found {} ({})", symbol->fqcn, symbols::String(symbol->kind));
  } else {
    Log().debug("attribute lookup: nothing known as {}", text);
  }
  return symbol;
}

// The symbol may be declared in another file, so its text is fetched by path through the
// document's environment.
std::optional<Location> DeclarationAtOffset(const Document& doc, int64_t offset) {
  SymbolPtr s = AttributeClassAt(doc, offset);
  if (s == nullptr) return std::nullopt;
  const LookupEnv& env = doc.env();
  return SymbolLocationWith(*s, [&env](std::string_view p) { return ReadDocumentText(env, p); });
}

}  // namespace phpq::lsp::lookups
