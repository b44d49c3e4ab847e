#include "infer/infer_context.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "ast/name_text.h"
#include "ast/nodes.h"
#include "base/text.h"
#include "infer/doc_var_tags.h"
#include "infer/kept_scratch.h"
#include "types/intern.h"

namespace phpq::infer {
namespace {

// The node kinds lean builds give no vertex: names, literals and the parts
// of interpolated strings, which lean features never ask about.
bool SkippedInLeanMode(ast::NodeType t) {
  using ast::NodeType;
  switch (t) {
    case NodeType::Argument:
    case NodeType::Identifier:
    case NodeType::NameName:
    case NodeType::NameFullyQualified:
    case NodeType::NameRelative:
    case NodeType::NameNamePart:
    case NodeType::ScalarString:
    case NodeType::ScalarLnumber:
    case NodeType::ScalarDnumber:
    case NodeType::ScalarEncapsed:
    case NodeType::ScalarHeredoc:
    case NodeType::ScalarEncapsedStringVar:
    case NodeType::ScalarEncapsedStringBrackets:
    case NodeType::ScalarEncapsedStringPart:
    case NodeType::ScalarMagicConstant:
      return true;
    default:
      return false;
  }
}

using TaggedTokenIndex = internal::TaggedTokenIndex;

// Past this a huge file's index is dropped rather than kept (and cleared at
// its whole size by every later build).
constexpr size_t kMaxKeptTaggedTable = 4096;

// The tagged-token index of the builds on this thread; a build inside a build
// gets one of its own.
class TaggedTokensLease {
 public:
  TaggedTokensLease() {
    if (!in_use_) {
      in_use_ = true;
      held_ = true;
      index_ = &kept_;
    } else {
      own_ = std::make_unique<TaggedTokenIndex>(16);
      index_ = own_.get();
    }
  }
  ~TaggedTokensLease() {
    if (!held_) return;
    if (kept_.TableLength() > kMaxKeptTaggedTable) kept_ = TaggedTokenIndex(16);
    in_use_ = false;
  }
  TaggedTokensLease(const TaggedTokensLease&) = delete;
  TaggedTokensLease& operator=(const TaggedTokensLease&) = delete;

  // The flow walk's index when it built `flow` on this thread, else one
  // built now.
  const TaggedTokenIndex* For(const ast::Node* root, const FlowScope& flow) {
    if (!internal::TakeWalkTaggedTokens(flow, index_)) {
      if (index_->Len() > 0) index_->Reset();
      internal::IndexTaggedTokens(root, index_);
    }
    return index_;
  }

 private:
  static thread_local TaggedTokenIndex kept_;
  static thread_local bool in_use_;
  TaggedTokenIndex* index_ = nullptr;
  std::unique_ptr<TaggedTokenIndex> own_;
  bool held_ = false;
};
thread_local TaggedTokenIndex TaggedTokensLease::kept_{16};
thread_local bool TaggedTokensLease::in_use_ = false;

}  // namespace

NodeRangeResult NodeRange(const ast::Node* node) {
  const ast::Position* p = node != nullptr ? node->GetPosition() : nullptr;
  if (p == nullptr) return {};
  return {p->StartPos, p->EndPos, true};
}

std::string_view VarNameText(const ast::Node* node) {
  if (const auto* v = ast::As<ast::ExprVariable>(node)) return VarNameText(v->Name);
  if (const auto* id = ast::As<ast::Identifier>(node)) {
    std::string_view name = id->Value;
    if (name.starts_with('$')) name.remove_prefix(1);
    return name;
  }
  return {};
}

std::string_view MemberNameText(const ast::Node* node) {
  const auto* id = ast::As<ast::Identifier>(node);
  return id != nullptr ? id->Value : std::string_view();
}

bool IsNullConstFetch(const ast::Node* node) {
  const auto* c = ast::As<ast::ExprConstFetch>(node);
  if (c == nullptr) return false;
  std::string name = ast::NameText(c->Const);
  if (name.starts_with('\\')) name.erase(0, 1);
  return base::EqualsAsciiFold(name, "null");
}

InferContext::InferContext(std::string_view path, SymbolLookup* source, TypeGraph* graph, bool lean)
    : Path(path),
      Source(source),
      Graph(graph),
      DocVarMode(lean ? 1 : 0),
      imports_lease_(symbols::StringMaps()) {
  Imports = imports_lease_.get();
  if (source != nullptr && source->Source() != nullptr) Meta = source->Source()->AsMeta();
}

InferContext::~InferContext() = default;

void InferContext::RecordVertex(const ast::Node* node, Type type) {
  if (Graph == nullptr || node == nullptr || node->GetPosition() == nullptr) return;
  if (DocVarMode != 0 && SkippedInLeanMode(node->node_type)) return;
  Graph->MutableVertices().push_back(
      {node->Position.StartPos, node->Position.EndPos, std::move(type)});
}

void InferContext::RecordVarBinding(std::string_view name, const ast::Node* variable, Type type,
                                    bool by_ref) {
  if (Graph == nullptr || name.empty() || variable == nullptr ||
      variable->GetPosition() == nullptr || variable->Position.StartPos < 0)
    return;
  Graph->MutableBindings().emplace_back(name, variable->Position.StartPos, std::move(type), by_ref);
}

VarScope* InferContext::NewBuildScope(VarScope* parent) {
  build_scopes_.push_back(NewVarScope(parent));
  return build_scopes_.back().get();
}

std::shared_ptr<const TypeGraph> BuildTypeGraph(std::string_view path, const ast::Node* root,
                                                const SymbolSource* source, bool lean) {
  FlowScopeLease flow = BuildFlowScope(root, nullptr, lean);
  return BuildTypeGraph(path, root, source, lean, *flow);
}

namespace {

// The room a build's lists grow in, this thread's, kept from build to
// build (until the kept scratch is released): the graph then gets copies of
// just their length, instead of fresh room by its text's length that the
// lists leave a third unused. A build begun inside another (none is) would
// find it taken.
struct GraphRoom {
  std::vector<TypeVertex> vertices;
  std::vector<VarBinding> bindings;
};
thread_local bool graph_room_taken = false;
// Past these a large file's room is dropped rather than kept: every thread
// that ever built a graph keeps its room for the life of the process, and
// the pass's large files, which go first, would leave a megabyte on each.
// These hold the lists of nearly every file (16 bytes an entry).
constexpr size_t kMaxKeptVertices = 1 << 13;
constexpr size_t kMaxKeptBindings = 1 << 11;

// Moves the list into one of its exact length; the room is left empty.
template <typename T>
void TakeExactly(std::vector<T>& room, std::vector<T>& out, size_t max_kept) {
  out.assign(std::make_move_iterator(room.begin()), std::make_move_iterator(room.end()));
  room.clear();
  if (room.capacity() > max_kept) std::vector<T>().swap(room);
}

}  // namespace

std::shared_ptr<const TypeGraph> BuildTypeGraph(std::string_view path, const ast::Node* root,
                                                const SymbolSource* source, bool lean,
                                                const FlowScope& flow) {
  SymbolLookup lookup(source);
  auto graph = BuildTypeGraph(path, root, lookup, lean, flow);
  lookup.Release();
  return graph;
}

std::shared_ptr<const TypeGraph> BuildTypeGraph(std::string_view path, const ast::Node* root,
                                                SymbolLookup& lookup, bool lean,
                                                const FlowScope& flow) {
  const bool with_source = lookup.Source() != nullptr;
  const bool own_room = !graph_room_taken;
  size_t vertex_capacity = 256;
  size_t binding_capacity = 64;
  if (const ast::Position* p = root != nullptr ? root->GetPosition() : nullptr;
      p != nullptr && p->EndPos > 0) {
    vertex_capacity = std::min<size_t>(std::max<size_t>(p->EndPos / 24, 256), 8192);
    binding_capacity = std::min<size_t>(std::max<size_t>(p->EndPos / 96, 64), 2048);
  }
  auto graph = own_room ? std::make_shared<TypeGraph>(0, 0)
                        : std::make_shared<TypeGraph>(vertex_capacity, binding_capacity);
  if (own_room) {
    graph_room_taken = true;
    const KeptScratch<GraphRoom>::Lease room = KeptScratch<GraphRoom>::Take();
    graph->MutableVertices().swap(room->vertices);
    graph->MutableBindings().swap(room->bindings);
  }
  graph->SetFlow(flow);
  {
    TaggedTokensLease tagged;
    InferContext ctx(path, with_source ? &lookup : nullptr, graph.get(), lean);
    ctx.TaggedTokens = tagged.For(root, flow);
    VarScope* scope = ctx.NewBuildScope(nullptr);
    if (const auto* r = ast::As<ast::Root>(root)) ctx.ProcessStatementList(r->Statements, scope);
  }
  if (own_room) {
    const KeptScratch<GraphRoom>::Lease room = KeptScratch<GraphRoom>::Take();
    room->vertices.swap(graph->MutableVertices());
    room->bindings.swap(graph->MutableBindings());
    TakeExactly(room->vertices, graph->MutableVertices(), kMaxKeptVertices);
    TakeExactly(room->bindings, graph->MutableBindings(), kMaxKeptBindings);
    graph_room_taken = false;
  }
  return graph;
}

}  // namespace phpq::infer
