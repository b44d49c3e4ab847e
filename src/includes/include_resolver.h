#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ast/function_ref.h"
#include "ast/node.h"
#include "includes/include_info.h"
#include "includes/path_eval.h"

namespace phpq::includes {

// The exported constants of an included file, none when it has none.
using ExportsOf = std::function<std::optional<ConstantMap>(const std::string& target)>;

// The same without a copy: hands the exported constants of `target` to
// `use` when it has some; the map need live only during the call.
using ExportsUse = ast::FunctionRef<void(const ConstantMap& exported)>;
using VisitExports = ast::FunctionRef<void(const std::string& target, ExportsUse use)>;

// What the include resolver reads of a tree, in the order of a walk over
// the whole tree: namespaces (and the ends of braced ones), constant
// declarations, define() calls with a literal name, and include
// expressions; namespaces after the last other step are left out. One walk
// finds them; building a record from them for any entry constants gives
// what a walk of the tree gives. Holds nothing of the tree, which may go.
struct IncludeSkeleton {
  enum class Kind : uint8_t { kNamespace, kNamespaceEnd, kConst, kDefine, kInclude };
  struct Step {
    Kind kind;
    bool braced = false;            // kNamespace: a body in braces, ended by kNamespaceEnd
    const char* include_kind = "";  // kInclude: "include", "require_once", ...
    // kInclude: where the include expression is, when the node had a position.
    std::optional<base::Position> pos;
    // The value of kConst and kDefine, the path of kInclude.
    PathExprs::Handle expr = PathExprs::kNever;
    std::string name;  // kNamespace, kConst (as written), kDefine (unescaped)

    bool operator==(const Step& o) const {
      return kind == o.kind && braced == o.braced &&
             std::string_view(include_kind) == o.include_kind && pos == o.pos && expr == o.expr &&
             name == o.name;
    }
  };
  std::vector<Step> steps;
  PathExprs exprs;  // of the steps

  // No step: the record of the file is its path alone, whatever the
  // constants.
  bool Empty() const { return steps.empty(); }
  bool operator==(const IncludeSkeleton&) const = default;
};

// Walks the tree once; with `stop_at`, the walk ends after that node (an
// include expression, then the last step).
IncludeSkeleton ScanIncludeSkeleton(const ast::Node* root, const ast::Node* stop_at = nullptr);

// Whether a text may hold an include expression or a define() call: it has
// one of the words include, include_once, require, require_once or define,
// in any case, not within a longer name nor right after a '$' (or a capital
// I with a dot, which lowers to an i).
bool MayIncludeOrDefine(std::string_view text);

// ScanIncludeSkeleton for a tree the parser made of `text`. Constants and
// namespaces are declared by top-level statements only: without include or
// define words, those are all there is to look at.
IncludeSkeleton ScanParsedSkeleton(const ast::Node* root, std::string_view text);

// BuildIncludeInfo over a skeleton.
IncludeInfo BuildIncludeInfo(std::string_view path, const IncludeSkeleton& skeleton,
                             const ConstantMap& constants, VisitExports exports);

// Per target, the state of the known constants (a count of their changes
// within one build) when a build took its entry constants; targets included
// more than once are left out. Entries with one epoch are equal.
using EntryEpochs = std::unordered_map<std::string, uint64_t>;

// The same as a revision of `base` (may be null): entry constants of a
// target equal to the base's are kept, those close to them given as a
// patch. `base_epochs`, when given, are those of the build `base` came from
// (equal epochs there spare comparing again); `epochs` receives this build's.
// `given` receives `constants` back, as they were. Entry constants equal to
// `constants` share their map.
IncludeRevision BuildIncludeRevision(std::string_view path, const IncludeSkeleton& skeleton,
                                     SharedConstants constants, VisitExports exports,
                                     std::shared_ptr<const IncludeInfo> base,
                                     const EntryEpochs* base_epochs = nullptr,
                                     EntryEpochs* epochs = nullptr,
                                     SharedConstants* given = nullptr);

// The include expression at a cursor.
struct IncludeSite {
  std::string Kind;  // "include", "include_once", "require" or "require_once"
  std::string Path;  // the resolved target, empty when dynamic
  bool Dynamic = false;
  std::string Reason;  // kDynamicIncludeReason when dynamic
  base::Position Pos;
};

struct IncludeTarget {
  std::string Path;
  base::Position Pos;
};

// The include record of one parsed file. `constants` are string constants
// known on entry (by any case, trimmed); `exports_of` supplies the constants
// an included file defines. Works on the tree and on strings only.
IncludeInfo BuildIncludeInfo(std::string_view path, const ast::Node* root,
                             const ConstantMap& constants = {},
                             const ExportsOf& exports_of = nullptr);

// The outermost include expression on the chain of nodes covering the byte
// offset (ast::NodePathAt).
std::optional<IncludeSite> IncludeSiteAt(std::string_view path, const ast::Node* root, int offset,
                                         const ConstantMap& constants = {},
                                         const ExportsOf& exports_of = nullptr);

// As IncludeSiteAt, only when the site resolved to a file.
std::optional<IncludeTarget> IncludeTargetAt(std::string_view path, const ast::Node* root,
                                             int offset, const ConstantMap& constants = {},
                                             const ExportsOf& exports_of = nullptr);

}  // namespace phpq::includes
