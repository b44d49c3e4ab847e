#pragma once

// Fakes of the inspections' views, for the inspection tests.

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "annotations.h"
#include "inspect/views.h"

namespace phpq::test {

// A project of hand-made symbols:
//   ws.AddClass("A\\B").Extends("C").Method("m");
// Lookups compare class names without regard to case and count their calls.
class FakeWorkspace : public inspect::WorkspaceView {
 public:
  class Builder {
   public:
    Builder& Extends(std::string fqcn);
    Builder& Implements(std::string fqcn);
    Builder& Abstract();
    Builder& Method(std::string name, bool is_static = false);
    Builder& Property(std::string name);  // without "$"
    Builder& Constant(std::string name);
    Builder& Uses(std::string trait);
    // use T { original as alias; } (trait "" for an alias without its trait)
    Builder& TraitAlias(std::string trait, std::string original, std::string alias);
    // use A, B { A::method insteadof B; }
    Builder& Insteadof(std::string winner, std::string method, std::string excluded);
    Builder& File(std::string path);
    Builder& Since(std::string version);
    Builder& Deprecated(std::string in, std::string detail = "");
    Builder& Removed(std::string version);
    Builder& Template(std::string name);
    // A parameter (name without "$") of the symbol added last: the
    // function, or the class's last member.
    struct ParamFlags {
      bool optional = false;  // has a default
      bool variadic = false;
      bool by_ref = false;
    };
    Builder& Param(std::string name, ParamFlags flags);
    Builder& Param(std::string name) { return Param(std::move(name), ParamFlags{}); }
    // The symbol added last: private, its purity, a taint annotation, its
    // declaration's position.
    Builder& Private();
    Builder& Purity(phpdoc::Purity purity);
    Builder& Taint(phpdoc::TaintKind kind, std::string type);
    Builder& At(base::Position pos);

   private:
    friend class FakeWorkspace;
    Builder(FakeWorkspace* ws, size_t index) : ws_(ws), index_(index) {}
    symbols::Symbol& symbol();
    FakeWorkspace* ws_;
    size_t index_;
  };

  explicit FakeWorkspace(std::string php_version = "") : version_(std::move(php_version)) {}

  Builder AddClass(std::string fqcn) { return Add(symbols::SymbolKind::kClass, std::move(fqcn)); }
  Builder AddInterface(std::string fqcn) {
    return Add(symbols::SymbolKind::kInterface, std::move(fqcn));
  }
  Builder AddTrait(std::string fqcn) { return Add(symbols::SymbolKind::kTrait, std::move(fqcn)); }
  Builder AddEnum(std::string fqcn) { return Add(symbols::SymbolKind::kEnum, std::move(fqcn)); }
  Builder AddFunction(std::string fqcn);
  Builder AddConstant(std::string fqcn);
  Builder AddClassAlias(std::string fqcn, std::string target);
  // Lookups answer with every symbol of a name (the view's candidate
  // capability) instead of the first alone.
  void OfferCandidates(bool on) { candidates_ = on; }
  void SetVersion(std::string v) { version_ = std::move(v); }
  void SetUsage(std::string key, inspect::UsageCounts counts) { usage_[key] = counts; }

  // Calls made so far, by operation.
  mutable int lookups = 0, short_lookups = 0, member_lookups = 0, all_calls = 0;

  std::string PHPVersion() const override { return version_; }
  symbols::SymbolPtr LookupSymbol(std::string_view name) const override;
  symbols::SymbolPtr LookupSymbolByShortName(std::string_view name) const override;
  void MembersByOwner(std::string_view owner_fqcn,
                      std::vector<symbols::SymbolPtr>* out) const override;
  std::vector<symbols::SymbolPtr> All() const override;
  int64_t Len() const override { return static_cast<int64_t>(symbols_.size()); }
  std::vector<symbols::SymbolPtr> LookupGlobalVariable(std::string_view) const override {
    return {};
  }
  std::vector<symbols::SymbolPtr> SymbolsForFile(std::string_view path) const override;
  inspect::UsageCounts UsageCountersOf(std::string_view key) const override;
  const inspect::CandidateLookups* Candidates() const override {
    return candidates_ ? &lookups_ : nullptr;
  }

 private:
  class Lookups : public inspect::CandidateLookups {
   public:
    explicit Lookups(const FakeWorkspace* ws) : ws_(ws) {}
    void LookupSymbolCandidates(std::string_view name,
                                std::vector<symbols::SymbolPtr>* out) const override;
    void LookupSymbolByShortNameCandidates(std::string_view name,
                                           std::vector<symbols::SymbolPtr>* out) const override;

   private:
    const FakeWorkspace* ws_;
  };
  bool candidates_ = false;
  Lookups lookups_{this};
  Builder Add(symbols::SymbolKind kind, std::string fqcn);
  void AddMember(size_t owner, symbols::SymbolKind kind, std::string name, bool is_static);

  std::string version_;
  std::deque<symbols::Symbol> symbols_;
  std::map<std::string, inspect::UsageCounts> usage_;
};

// Types of marked ranges: each named range of the annotations gets the type
// text given for its name ("" keeps it untyped).
class FakeTypes : public inspect::TypeView {
 public:
  FakeTypes(const Annotations& marked, const std::map<std::string, std::string>& types);
  types::Type TypeOfNode(const ast::Node* expr) const override;
  std::span<const inspect::TypedSpan> Spans() const override { return spans_; }

 private:
  std::vector<inspect::TypedSpan> spans_;  // end as node positions hold it
};

// A flow analysis with canned answers; counts builds and releases.
class FakeFlow : public inspect::FlowView {
 public:
  std::vector<infer::VarFinding> undefined, top_level, maybe;
  std::vector<infer::NamedPosition> unused_variables, unused_parameters, globals;
  int builds = 0;
  int releases = 0;

  std::unique_ptr<inspect::FlowAnalysis> Build(const ast::Node* root,
                                               infer::TerminatorPredicate never_returns,
                                               std::string_view text) override;
};

}  // namespace phpq::test
