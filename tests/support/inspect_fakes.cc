/*
 * Stands in for the project, type and flow views with data that a test sets up by hand.
 * FakeWorkspace keeps classes, functions and members alike in one deque in the order added, and
 * its symbol lookups scan it from the front. Its builders add to that deque and change its
 * entries: some setters go to the symbol the builder was made for, others to whichever symbol was
 * added last, so the order of chained calls matters. FakeTypes matches nodes to marked ranges by
 * exact position, and FakeFlow hands out analyses that read their answers back from it.
 */
#include "inspect_fakes.h"

#include "symbols/names.h"
#include "types/intern.h"
#include "types/type_text.h"

namespace phpq::test {
namespace {

bool SameFold(std::string_view a, std::string_view b) {
  return types::CompareFold(a, b, 0, 0, a.size(), b.size()) == 0;
}

std::string_view ShortOf(std::string_view fqcn) {
  const size_t slash = fqcn.rfind('\\');
  return slash == std::string_view::npos ? fqcn : fqcn.substr(slash + 1);
}

}  // namespace

symbols::Symbol& FakeWorkspace::Builder::symbol() { return ws_->symbols_[index_]; }

FakeWorkspace::Builder& FakeWorkspace::Builder::Extends(std::string fqcn) {
  symbol().mutable_extends().push_back(std::move(fqcn));
  return *this;
}
FakeWorkspace::Builder& FakeWorkspace::Builder::Implements(std::string fqcn) {
  symbol().mutable_implements().push_back(std::move(fqcn));
  return *this;
}
FakeWorkspace::Builder& FakeWorkspace::Builder::Abstract() {
  symbol().is_abstract = true;
  return *this;
}
// The member is hung on the builder's own symbol, not on the last one, so Method("a").Method("b")
// gives one class two methods. Since after Method still changes the class, while Param or Private
// changes the method.
FakeWorkspace::Builder& FakeWorkspace::Builder::Method(std::string name, bool is_static) {
  ws_->AddMember(index_, symbols::SymbolKind::kMethod, std::move(name), is_static);
  return *this;
}
FakeWorkspace::Builder& FakeWorkspace::Builder::Property(std::string name) {
  ws_->AddMember(index_, symbols::SymbolKind::kProperty, std::move(name), false);
  return *this;
}
FakeWorkspace::Builder& FakeWorkspace::Builder::Constant(std::string name) {
  ws_->AddMember(index_, symbols::SymbolKind::kClassConst, std::move(name), false);
  return *this;
}

FakeWorkspace::Builder& FakeWorkspace::Builder::Uses(std::string trait) {
  symbol().mutable_used_traits().push_back(std::move(trait));
  return *this;
}
FakeWorkspace::Builder& FakeWorkspace::Builder::TraitAlias(std::string trait, std::string original,
                                                           std::string alias) {
  symbol().mutable_trait_aliases().push_back(
      {std::move(trait), std::move(original), std::move(alias)});
  return *this;
}
// Each call adds one rule with a single excluded trait; excluding two takes two calls and leaves
// two entries.
FakeWorkspace::Builder& FakeWorkspace::Builder::Insteadof(std::string winner, std::string method,
                                                          std::string excluded) {
  symbols::TraitPrecedence p;
  p.trait_fqcn = std::move(winner);
  p.method_name = std::move(method);
  p.excluded_traits.push_back(std::move(excluded));
  symbol().mutable_trait_precedences().push_back(std::move(p));
  return *this;
}
// Members copy the file when they are added, so this must come before Method, Property or Constant
// for them to get the path.
FakeWorkspace::Builder& FakeWorkspace::Builder::File(std::string path) {
  symbol().file = std::move(path);
  return *this;
}
FakeWorkspace::Builder& FakeWorkspace::Builder::Since(std::string version) {
  symbol().since = std::move(version);
  return *this;
}
FakeWorkspace::Builder& FakeWorkspace::Builder::Deprecated(std::string in, std::string detail) {
  symbol().set_deprecated_in(std::move(in));
  symbol().set_deprecated_detail(std::move(detail));
  return *this;
}
FakeWorkspace::Builder& FakeWorkspace::Builder::Removed(std::string version) {
  symbol().set_removed_in(std::move(version));
  return *this;
}
FakeWorkspace::Builder& FakeWorkspace::Builder::Template(std::string name) {
  types::TemplateParam t;
  t.name = std::move(name);
  symbol().mutable_templates().push_back(std::move(t));
  return *this;
}

// Duplicates are kept: of two symbols with one name, LookupSymbol returns the first and the
// candidate lookup both.
FakeWorkspace::Builder FakeWorkspace::Add(symbols::SymbolKind kind, std::string fqcn) {
  symbols::Symbol s;
  s.kind = kind;
  // Taken before fqcn is moved from. The short name also names the file, so `A\X` and `B\X` both
  // land in /fake/X.php unless File changes it.
  s.name = std::string(ShortOf(fqcn));
  s.fqcn = std::move(fqcn);
  s.file = "/fake/" + s.name + ".php";
  symbols_.push_back(std::move(s));
  return Builder(this, symbols_.size() - 1);
}

// Goes to the end of the deque whatever symbol the builder was made for, so finish one chain
// before adding the next symbol to the workspace.
FakeWorkspace::Builder& FakeWorkspace::Builder::Param(std::string name, ParamFlags flags) {
  symbols::ParamInfo p;
  p.name = std::move(name);
  p.has_default = flags.optional;
  p.variadic = flags.variadic;
  p.by_ref = flags.by_ref;
  ws_->symbols_.back().params.push_back(std::move(p));
  return *this;
}

FakeWorkspace::Builder& FakeWorkspace::Builder::Private() {
  ws_->symbols_.back().visibility = symbols::Visibility::kPrivate;
  return *this;
}
FakeWorkspace::Builder& FakeWorkspace::Builder::Purity(phpdoc::Purity purity) {
  ws_->symbols_.back().pure = purity;
  return *this;
}
FakeWorkspace::Builder& FakeWorkspace::Builder::Taint(phpdoc::TaintKind kind, std::string type) {
  phpdoc::TaintTag t;
  t.kind = kind;
  t.type = std::move(type);
  ws_->symbols_.back().mutable_taints().push_back(std::move(t));
  return *this;
}
FakeWorkspace::Builder& FakeWorkspace::Builder::At(base::Position pos) {
  ws_->symbols_.back().pos = pos;
  return *this;
}

FakeWorkspace::Builder FakeWorkspace::AddFunction(std::string fqcn) {
  return Add(symbols::SymbolKind::kFunction, std::move(fqcn));
}

FakeWorkspace::Builder FakeWorkspace::AddConstant(std::string fqcn) {
  return Add(symbols::SymbolKind::kConst, std::move(fqcn));
}

FakeWorkspace::Builder FakeWorkspace::AddClassAlias(std::string fqcn, std::string target) {
  Builder b = Add(symbols::SymbolKind::kClassAlias, std::move(fqcn));
  b.symbol().set_alias_target_fqcn(std::move(target));
  return b;
}

// Shares the `lookups` counter with LookupSymbol, so a test's count covers both. Matches are
// appended; what out already holds stays.
void FakeWorkspace::Lookups::LookupSymbolCandidates(std::string_view name,
                                                    std::vector<symbols::SymbolPtr>* out) const {
  ++ws_->lookups;
  for (const symbols::Symbol& s : ws_->symbols_) {
    if (SameFold(s.fqcn, name)) out->push_back(symbols::Share(s));
  }
}

void FakeWorkspace::Lookups::LookupSymbolByShortNameCandidates(
    std::string_view name, std::vector<symbols::SymbolPtr>* out) const {
  ++ws_->short_lookups;
  for (const symbols::Symbol& s : ws_->symbols_) {
    if (s.owner_fqcn.empty() && SameFold(s.name, name)) out->push_back(symbols::Share(s));
  }
}

void FakeWorkspace::AddMember(size_t owner, symbols::SymbolKind kind, std::string name,
                              bool is_static) {
  symbols::Symbol m;
  m.kind = kind;
  m.owner_fqcn = symbols_[owner].fqcn;
  m.is_static = is_static;
  m.file = symbols_[owner].file;
  // A property carries the `$` in its name but not in its fqcn: Property("p") gets the name `$p`
  // and an fqcn that ends in `p`.
  if (kind == symbols::SymbolKind::kProperty) {
    m.fqcn = m.owner_fqcn + std::string(symbols::kPropertySeparator) + name;
    m.name = "$" + name;
  } else {
    m.fqcn = m.owner_fqcn + std::string(symbols::kMemberSeparator) + name;
    m.name = std::move(name);
  }
  symbols_.push_back(std::move(m));
}

// Members are found too, by their full fqcn, since the scan does not look at the owner.
symbols::SymbolPtr FakeWorkspace::LookupSymbol(std::string_view name) const {
  ++lookups;
  for (const symbols::Symbol& s : symbols_) {
    if (SameFold(s.fqcn, name)) return symbols::Share(s);
  }
  return nullptr;
}

symbols::SymbolPtr FakeWorkspace::LookupSymbolByShortName(std::string_view name) const {
  ++short_lookups;
  for (const symbols::Symbol& s : symbols_) {
    // Members have an owner and are passed over, so a method `m` does not hide a function `m`.
    if (s.owner_fqcn.empty() && SameFold(s.name, name)) return symbols::Share(s);
  }
  return nullptr;
}

void FakeWorkspace::MembersByOwner(std::string_view owner_fqcn,
                                   std::vector<symbols::SymbolPtr>* out) const {
  ++member_lookups;
  for (const symbols::Symbol& s : symbols_) {
    // An empty owner_fqcn finds nothing, rather than every symbol without an owner.
    if (!s.owner_fqcn.empty() && SameFold(s.owner_fqcn, owner_fqcn)) {
      out->push_back(symbols::Share(s));
    }
  }
}

std::vector<symbols::SymbolPtr> FakeWorkspace::All() const {
  ++all_calls;
  std::vector<symbols::SymbolPtr> out;
  for (const symbols::Symbol& s : symbols_) out.push_back(symbols::Share(s));
  return out;
}

std::vector<symbols::SymbolPtr> FakeWorkspace::SymbolsForFile(std::string_view path) const {
  std::vector<symbols::SymbolPtr> out;
  for (const symbols::Symbol& s : symbols_) {
    if (s.file == path) out.push_back(symbols::Share(s));
  }
  return out;
}

// Unlike the symbol lookups, this matches the key in its exact case; an unknown key gives default
// counts.
inspect::UsageCounts FakeWorkspace::UsageCountersOf(std::string_view key) const {
  auto it = usage_.find(std::string(key));
  return it == usage_.end() ? inspect::UsageCounts{} : it->second;
}

// Spans follow the map's order of names, then the start within a name, so the list as a whole need
// not be sorted by position. A name without a marked range adds no span.
FakeTypes::FakeTypes(const Annotations& marked, const std::map<std::string, std::string>& types) {
  for (const auto& [name, text] : types) {
    for (const Range& r : marked.ranges(name)) {
      spans_.push_back({r.start.offset, r.end.offset,
                        text.empty() ? types::Type() : types::ParseTypeText(text)});
    }
  }
}

types::Type FakeTypes::TypeOfNode(const ast::Node* expr) const {
  const ast::Position* p = expr != nullptr ? expr->GetPosition() : nullptr;
  if (p == nullptr) return {};
  // From the back, so the span added last wins when two cover the same bytes: in `$a[[$b[[x]]]]`
  // with types for both names, the type of b is returned.
  for (auto it = spans_.rbegin(); it != spans_.rend(); ++it) {
    if (it->Start == p->StartPos && it->End == p->EndPos) return it->type;
  }
  return {};
}

namespace {

// Reads the lists from the FakeFlow at each call, so changes made after Build show up. The flow
// must outlive the analyses it hands out, as their destructor still writes to it.
class FakeAnalysis final : public inspect::FlowAnalysis {
 public:
  explicit FakeAnalysis(FakeFlow* flow) : flow_(flow) {}
  ~FakeAnalysis() override { ++flow_->releases; }
  std::vector<infer::VarFinding> UndefinedInFunctions() const override { return flow_->undefined; }
  std::vector<infer::VarFinding> UndefinedAtTopLevel() const override { return flow_->top_level; }
  std::vector<infer::VarFinding> MaybeUndefined() const override { return flow_->maybe; }
  std::vector<infer::NamedPosition> UnusedVariables() const override {
    return flow_->unused_variables;
  }
  std::vector<infer::NamedPosition> UnusedParameters(const std::vector<int32_t>&) const override {
    return flow_->unused_parameters;
  }
  std::vector<infer::NamedPosition> GlobalStatementVariables() const override {
    return flow_->globals;
  }
  void MarkDefinedByReference(const ast::Node*) override {}

 private:
  FakeFlow* flow_;
};

}  // namespace

// The arguments play no part in the answers. builds minus releases is the number of analyses still
// alive.
std::unique_ptr<inspect::FlowAnalysis> FakeFlow::Build(const ast::Node*, infer::TerminatorPredicate,
                                                       std::string_view) {
  ++builds;
  return std::make_unique<FakeAnalysis>(this);
}

}  // namespace phpq::test
