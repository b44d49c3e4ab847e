#pragma once

// Inlay hints of the visible part of a document: parameter names before the
// arguments of calls and inferred return types after the parameter lists of
// functions and methods that declare none. The work goes in blocks of 128
// lines so that scrolling hits the per-block cache (inlay_hint_cache.h);
// while a document does not parse, the last good hints of a block stay.
// Also the small name helpers of the same unit that completion and the code
// actions use.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ast/node.h"
#include "infer/type_graph.h"
#include "lsp/document_store.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/records.h"

namespace phpq::lsp::navigation {

// Lines per cached block.
inline constexpr int64_t kInlayBlockLines = 128;

// The one per-document type-graph cache of edited documents: the graph of a
// document version and the tree it was built from. Safe for concurrent use.
class DocumentStates {
 public:
  // The graph stored for the path when both the version and the tree match.
  std::shared_ptr<const infer::TypeGraph> Get(const std::string& path, uint64_t version,
                                              const void* root) const;
  // Replaces the path's entry; entries of documents no longer open in
  // `documents` (when given) are dropped on the way.
  void Put(const std::string& path, uint64_t version, const void* root,
           std::shared_ptr<const infer::TypeGraph> graph, const DocumentStore* documents);
  size_t Size() const;

 private:
  struct Entry {
    uint64_t version = 0;
    const void* root = nullptr;
    std::shared_ptr<const infer::TypeGraph> graph;
  };
  mutable std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
};

// The block a requested range is answered from: lines rounded out to
// multiples of kInlayBlockLines; an inverted range is its own block.
Range InlayBlockOf(const Range& range);

struct InlayHintAnswer {
  std::vector<InlayHint> hints;
  bool cancelled = false;  // stopped or superseded: answer -32800
  bool cache_hit = false;
};

// The hints of `range` in the document of `uri`. `documents` holds the
// block cache; `states` may be null (no graph is kept between requests).
// The walk stops as soon as `env.stop` is requested.
InlayHintAnswer InlayHintsFor(const lookups::LookupEnv& env, DocumentStore& documents,
                              DocumentStates* states, const std::string& uri, const Range& range);

// The data of a return-type hint.
inline constexpr std::string_view kReturnTypeInsertKind = "returnTypeInsert";
struct ReturnTypeHintData {
  std::string kind;
  std::string insert_text;
};
std::optional<ReturnTypeHintData> DecodeInlayHintData(const RawJson& data);
std::string EncodeInlayHintData(const ReturnTypeHintData& data);
// The hint as received, with the edit its data stands for when it has none.
InlayHint BuildResolvedInlayHint(InlayHint hint);

// The own-class and late-bound keywords, the untyped catch-all type and the
// callable type, as the hints write them.
inline constexpr std::string_view kSelfKeyword = "self";
inline constexpr std::string_view kStaticKeyword = "static";
inline constexpr std::string_view kMixedType = "mixed";
inline constexpr std::string_view kCallableType = "callable";

// A name node's text (parts joined by backslashes, no leading backslash);
// empty for anything that is no name.
std::string ClassNameOfNode(const ast::Node* node);
// The class a type text names (one leading "?" dropped); empty for the
// built-in scalar and pseudo types.
std::string ClassNameOfTypeText(std::string_view text);
// A built-in type name or keyword type, in any case.
bool IsKeywordType(std::string_view text);
// A magic method whose return type PHP fixes.
bool IsFixedReturnMagicMethod(std::string_view name);

// The function a call names at `offset` of the document: the name resolved
// as a function name (`lookups::ResolveFunctionName`), else the global
// function of the same short name when only the namespace was guessed.
lookups::SymbolPtr ResolveCalledFunction(const lookups::Document& doc, int64_t offset,
                                         std::string_view name);
lookups::SymbolPtr LookupFunctionSymbol(const lookups::LookupEnv& env,
                                        const lookups::ProjectPtr& project, std::string_view name);
// The innermost class-like declaration's name at the offset; empty for none.
std::string EnclosingClassName(const lookups::Project* project, const std::string& path,
                               int64_t offset);

}  // namespace phpq::lsp::navigation
