// The IDE meta rules of a workspace, cached in the project's cache
// directory, and the template engine's filter, function and block rules
// merged from the meta files and the doc tags of the project's own code.

#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <unordered_set>

#include "base/text.h"
#include "metacache/meta_cache.h"
#include "metafiles/meta_sources.h"
#include "metafiles/meta_texts.h"
#include "phpdoc/parse_doc_comment.h"
#include "templates/php_variables.h"
#include "templates/registrations.h"
#include "templates/texts.h"
#include "typecache/cache_dir.h"
#include "workspace/composer_state.h"
#include "workspace/vendor_index.h"
#include "workspace/workspace.h"

namespace phpq::workspace {
namespace {

// The doc-tag kinds of the three rule lists.
constexpr std::string_view kFilterTag = "filter";
constexpr std::string_view kFunctionTag = "function";
constexpr std::string_view kBlockTag = "block";

// The fixed texts of a template signature.
constexpr std::string_view kParamSeparator = ", ";
constexpr std::string_view kDefaultSeparator = " = ";
constexpr std::string_view kVariadicMarker = "...";
constexpr std::string_view kDescriptionSeparator = " - ";

// name(a, b = 1...) - description
std::string TemplateSignature(std::string_view name, const std::vector<symbols::ParamInfo>& params,
                              std::string_view description) {
  // Precondition: params holds at least one entry, since the variadic check below reads
  // params.back(). DocTagRules tests for an empty list before it calls this. With name "join",
  // params glue and a variadic parts, and no description, the result is "join(glue, parts...)".
  std::string out(name);
  out += '(';
  for (size_t i = 0; i < params.size(); ++i) {
    if (i > 0) out += kParamSeparator;
    out += params[i].name;
    if (params[i].has_default) {
      out += kDefaultSeparator;
      out += params[i].default_value;
    }
  }
  // Variadic is asked of the last parameter alone, after the loop, so the marker lands behind a
  // default value if there is one.
  if (params.back().variadic) out += kVariadicMarker;
  out += ')';
  if (!description.empty()) {
    out += kDescriptionSeparator;
    out += description;
  }
  return out;
}

// These overloads let MergeRules read the name through one call, as a directive keeps it in
// keyword and the other two in name.
const std::string& RuleName(const metafiles::TessaryFilter& r) { return r.name; }
const std::string& RuleName(const metafiles::TessaryFunction& r) { return r.name; }
const std::string& RuleName(const metafiles::TessaryDirective& r) { return r.keyword; }

// Meta-file rules first, then doc-tag rules; the first of a name wins,
// without regard to case.
template <class Rule>
std::vector<Rule> MergeRules(const std::vector<Rule>* from_meta, std::string_view tag_kind,
                             const Workspace& ws) {
  std::vector<Rule> out;
  // Holds lower-cased names from both sources, so a doc tag "Upper" is dropped once a meta rule
  // "upper" is in. Two meta rules that differ in case alone also collapse to the first.
  std::unordered_set<std::string> seen(16);
  if (from_meta != nullptr) {
    for (const Rule& rule : *from_meta) {
      // The rule itself keeps its own spelling; the lower-cased form serves the comparison and is
      // not stored in it.
      if (seen.insert(base::AsciiLowerText(RuleName(rule))).second) out.push_back(rule);
    }
  }
  ws.DocTagRules(tag_kind,
                 [&](std::string_view, std::string_view name, std::string_view description) {
                   // The views passed in may point at temporaries of DocTagRules, so the rule
                   // below takes string copies.
                   if (!seen.insert(base::AsciiLowerText(name)).second) return;
                   Rule rule;
                   // A directive has no name member to fill here, so the choice must be made at
                   // compile time.
                   if constexpr (std::is_same_v<Rule, metafiles::TessaryDirective>) {
                     rule.keyword = std::string(name);
                   } else {
                     rule.name = std::string(name);
                   }
                   rule.description = std::string(description);
                   out.push_back(std::move(rule));
                 });
  return out;
}

}  // namespace

// Picks the first of the two locations that exists. When neither does, the first is still
// returned, so for a non-empty root the result is a path that may not exist; an empty result means
// there is no root.
std::string Workspace::MetaLocation() const {
  if (root_.empty()) return {};
  for (std::string_view name : {metafiles::kMetaFileName, metafiles::kSecondMetaLocation}) {
    const std::string path = root_ + "/" + std::string(name);
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return path;
  }
  return root_ + "/" + std::string(metafiles::kMetaFileName);
}

// Takes the rules from the cache when an entry fits the inputs, else rebuilds them and saves the
// result.
void Workspace::RefreshMetaRules() {
  if (root_.empty()) return;
  // Gathered before any rule is read: if a file changes during the rebuild, the entry is saved
  // under the earlier times rather than under times its rules don't reflect.
  const metacache::MetaCacheInputs inputs{
      LockHash(root_), LockMtime(root_), ComposerFileMtime(root_, kInstalledPackagesFile),
      ComposerFileMtime(root_, kFirstAutoloadFile), FileMtime(MetaLocation())};
  // A workspace made without a cache folder never writes one, nor one
  // without a lock file: no cached rules fit it (MetaCacheValid), and the
  // rules would be written anew at every start.
  if (!cache_files_ || inputs.lock_hash.empty()) {
    RebuildMetaRules();
    return;
  }
  const std::string& dir = cache_files_->dir();
  auto cached = metacache::LoadMetaCache(dir, inputs,
                                         [](std::string_view line) { spdlog::warn("{}", line); });
  // Three things must hold: the load succeeded, it yielded an entry, and that entry carries rules.
  // Otherwise control falls through to the rebuild.
  if (cached && *cached && (*cached)->rules) {
    std::unique_lock lock(meta_mu_);
    meta_rules_ = (*cached)->rules;
    meta_files_ = (*cached)->source_paths;
    return;
  }
  RebuildMetaRules();
  metacache::MetaCachePayload payload;
  {
    // Copies the shared pointer and the paths under the lock, so that the disk write below runs
    // without holding up readers or writers of the rules.
    std::shared_lock lock(meta_mu_);
    payload.rules = meta_rules_;
    payload.source_paths = meta_files_;
  }
  // A failed save is ignored: the rules in memory stay in use, and the cost is another rebuild
  // later.
  if (payload.rules) (void)metacache::SaveMetaCache(dir, payload, inputs);
}

// Reads and merges into locals first and takes meta_mu_ just for the final swap, so readers go on
// with the former rules meanwhile.
void Workspace::RebuildMetaRules() {
  std::vector<metafiles::MetaSource> sources;
  if (std::string location = MetaLocation(); !location.empty()) {
    sources.push_back({std::move(location), "root", "", "", {}, nullptr});
  }
  // The root's own file is already first in the list and package sources follow it. If discovery
  // fails, the root source is merged alone.
  if (auto found = metafiles::DiscoverPackageMetaSources(root_)) {
    for (auto& source : *found) sources.push_back(std::move(source));
  }
  metafiles::LoadSourceRules(sources);
  metafiles::MetaRulesPtr rules = metafiles::MergeMetaRules(sources);
  std::vector<std::string> files;
  for (const auto& source : sources) {
    // MetaLocation may have named a file that doesn't exist, so a source is listed only if loading
    // gave it rules.
    if (source.rules) files.push_back(source.path);
  }
  std::unique_lock lock(meta_mu_);
  meta_rules_ = std::move(rules);
  meta_files_ = std::move(files);
}

// Hands out a shared pointer: a caller's rules stay alive and unchanged in its hands even if a
// rebuild replaces meta_rules_ right after.
metafiles::MetaRulesPtr Workspace::CurrentMetaRules() const {
  std::shared_lock lock(meta_mu_);
  return meta_rules_;
}

std::vector<std::string> Workspace::MetaFiles() const {
  std::shared_lock lock(meta_mu_);
  return meta_files_;
}

std::optional<types::Type> Workspace::OverrideType(std::string_view function, int64_t arg_index,
                                                   std::string_view value) const {
  const metafiles::MetaRulesPtr rules = CurrentMetaRules();
  if (!rules) return std::nullopt;
  // The reader keeps targets in lower case, as PHP's names compare.
  const std::string target = base::AsciiLowerText(function);
  for (const metafiles::OverrideRule& rule : rules->overrides) {
    // A negative arg_index in a rule matches an argument at any position; otherwise the positions
    // must be equal. A rule with index 0 is thus skipped for argument 1.
    if (rule.target != target || (rule.arg_index >= 0 && rule.arg_index != arg_index)) continue;
    auto it = rule.map.find(std::string(value));
    // A matching rule without this value doesn't end the search, since a later rule for the same
    // target may map it.
    if (it != rule.map.end()) return it->second;
  }
  return std::nullopt;
}

// Calls fn for each tag of the given kind, in the order of the symbol list. Names are not made
// unique here; MergeRules does that. The text arguments may not outlive the call, so fn must copy
// what it keeps.
void Workspace::DocTagRules(std::string_view kind, const DocTagFn& fn) const {
  for (const SymbolPtr& symbol : symbols_->All()) {
    if (symbol->doc == nullptr || symbol->doc->empty()) continue;
    for (const phpdoc::TessaryTag& tag : phpdoc::ParseTessaryTags(*symbol->doc)) {
      if (tag.kind != kind) continue;
      // A filter or function with parameters gets its signature put before the description. Block
      // tags, and symbols without parameters, pass the bare description.
      if ((kind == kFilterTag || kind == kFunctionTag) && !symbol->params.empty()) {
        fn(tag.kind, tag.name, TemplateSignature(tag.name, symbol->params, tag.description));
      } else {
        fn(tag.kind, tag.name, tag.description);
      }
    }
  }
}

std::vector<metafiles::TessaryFilter> Workspace::TessaryFilterRules() const {
  // This local pointer must live until MergeRules returns, because the list is passed as a raw
  // pointer into the rules it holds. Null rules leave the doc tags as the sole source.
  const metafiles::MetaRulesPtr rules = CurrentMetaRules();
  return MergeRules(rules ? &rules->tessary_filters : nullptr, kFilterTag, *this);
}

std::vector<metafiles::TessaryFunction> Workspace::TessaryFunctionRules() const {
  const metafiles::MetaRulesPtr rules = CurrentMetaRules();
  return MergeRules(rules ? &rules->tessary_functions : nullptr, kFunctionTag, *this);
}

std::vector<metafiles::TessaryDirective> Workspace::TessaryBlockRules() const {
  const metafiles::MetaRulesPtr rules = CurrentMetaRules();
  return MergeRules(rules ? &rules->tessary_directives : nullptr, kBlockTag, *this);
}

std::vector<std::string> Workspace::TessaryTemplateRoots() const {
  if (root_.empty()) return {};
  const std::string sub = root_ + "/" + std::string(templates::kTemplateSubdirectory);
  struct stat st;
  // The subdirectory comes ahead of the root, and a plain file of that name doesn't count.
  if (::stat(sub.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {sub, root_};
  return {root_};
}

// Builds without holding the lock, so two threads that both find no index may each build one; the
// later store then replaces the earlier.
templates::TemplateIndexPtr Workspace::TessaryIndex() const {
  uint64_t generation = 0;
  {
    std::shared_lock lock(template_mu_);
    if (template_index_ != nullptr) return template_index_;
    generation = template_generation_;
  }
  templates::TemplateIndexPtr built = templates::BuildTemplateIndex(this);
  std::unique_lock lock(template_mu_);
  // An invalidation since the build began: its index may miss the change.
  if (template_generation_ == generation) template_index_ = built;
  // The caller gets its index even when it wasn't kept. If the generation went from 4 to 5 during
  // the build, template_index_ is not set here and a later call builds afresh.
  return built;
}

void Workspace::InvalidateTemplateIndex() {
  templates::TemplateIndexPtr dropped;
  {
    std::unique_lock lock(template_mu_);
    // Must change under the same lock as the index: a build already under way compares this number
    // before it stores its result.
    ++template_generation_;
    // Freed after the lock, the index may be large.
    dropped.swap(template_index_);
  }
  templates::DropTemplateIndex(root_);
  templates::ForgetProjectRules(root_);
}

}  // namespace phpq::workspace
