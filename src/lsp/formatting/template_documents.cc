/*
 * Decides which documents are templates, gathers the names their diagnosis checks against, and
 * delivers diagnostics and semantic tokens. PublishTemplateDiagnostics collects names through
 * CollectTemplateNames, diagnoses the text, and then stores and sends the list. The name lists
 * come from a prepared cache or are built from the workspace for each call.
 * TemplateDiagnosticsTimers delays such work per path, with a table that holds the id of the
 * path's current timer.
 */
#include "lsp/formatting/template_documents.h"

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>
#include <set>

#include "base/text.h"
#include "lsp/diagnostics/pipeline.h"
#include "lsp/formatting/formatting_texts.h"
#include "lsp/formatting/front_texts.h"
#include "templates/declarations.h"
#include "templates/index_building.h"
#include "templates/php_variables.h"
#include "templates/registrations.h"
#include "templates/signatures.h"
#include "templates/visible.h"

namespace phpq::lsp::formatting {

// The language id alone is enough; otherwise the path is copied with forward slashes and lowered
// before its suffix is tested.
bool IsTemplateDocument(std::string_view language_id, std::string_view path) {
  if (language_id == kTessaryLanguageId) return true;
  std::string cleaned(path);
  std::replace(cleaned.begin(), cleaned.end(), '\\', '/');
  return templates::IsTemplateFile(base::AsciiLowerText(cleaned));
}

namespace {

// Returns copies, because the leased list goes back to the pool when this function ends.
std::vector<std::string> FilterNames(const workspace::Workspace* workspace) {
  auto list = templates::FunctionRuleListPool().Take();
  std::vector<std::string> names;
  for (const templates::FunctionRule& r : templates::AllFilters(workspace, *list)) {
    names.push_back(r.Name);
  }
  return names;
}

std::vector<std::string> FunctionNames(const workspace::Workspace* workspace) {
  auto list = templates::FunctionRuleListPool().Take();
  std::vector<std::string> names;
  for (const templates::FunctionRule& r : templates::AllFunctions(workspace, *list)) {
    names.push_back(r.Name);
  }
  return names;
}

// A tag's end word is known beside its keyword.
std::vector<std::string> TagNames(const workspace::Workspace* workspace) {
  auto list = templates::BlockRuleListPool().Take();
  std::vector<std::string> names;
  for (const templates::BlockRule& r : templates::AllBlocks(workspace, *list)) {
    names.push_back(r.Keyword);
    if (!r.Closer.empty()) names.push_back(r.Closer);
  }
  return names;
}

// Each name once, in the order first met.
std::vector<std::string> Distinct(std::vector<std::string> names) {
  std::set<std::string> seen;
  std::vector<std::string> out;
  for (std::string& n : names) {
    // The insert copies the name into the set, so moving it out afterwards is fine.
    if (seen.insert(n).second) out.push_back(std::move(n));
  }
  return out;
}

}  // namespace

TemplateNameCache BuildTemplateNameCache(const workspace::Workspace* workspace) {
  TemplateNameCache cache;
  // Without a workspace all three sets stay absent, which is different from present but empty.
  if (workspace == nullptr) return cache;
  cache.filters = Distinct(FilterNames(workspace));
  cache.functions = Distinct(FunctionNames(workspace));
  cache.tags = Distinct(TagNames(workspace));
  return cache;
}

std::string TemplateNameOf(const workspace::Workspace* workspace, std::string_view path) {
  if (workspace == nullptr) return {};
  return templates::TemplateNameForPath(workspace->TessaryTemplateRoots(), path);
}

templates::KnownNames CollectTemplateNames(const workspace::Workspace* workspace,
                                           std::string_view path, std::string_view text,
                                           const TemplateNameCache* cache) {
  templates::KnownNames names;
  if (workspace != nullptr) {
    // A cached set is used even when it is empty; only an absent one is rebuilt. Rebuilt lists may
    // hold duplicates, which the cached ones have lost.
    names.filters = cache && cache->filters ? *cache->filters : FilterNames(workspace);
    names.functions = cache && cache->functions ? *cache->functions : FunctionNames(workspace);
    names.blocks = cache && cache->tags ? *cache->tags : TagNames(workspace);
    const std::string name = TemplateNameOf(workspace, path);
    if (!name.empty()) {
      const templates::TemplateIndexPtr index = templates::TemplateIndexFor(workspace);
      // An index that knows no template counts as no index, and the variables passed from PHP code
      // are used instead. With a filled index those are not consulted.
      if (index && !templates::TemplateNames(index.get()).empty()) {
        for (const std::string& v : templates::VisibleVariableNames(index.get(), name, -1)) {
          names.variables.push_back(base::AsciiLowerText(v));
        }
      } else {
        for (templates::VariableInfo& v : templates::PassedTemplateVariables(workspace, name)) {
          names.variables.push_back(std::move(v.Name));
        }
      }
    }
  }
  // Runs without a workspace too, so variables the text defines are always known.
  for (templates::TemplateVariable& v : templates::TemplateVariables(text)) {
    names.variables.push_back(std::move(v.Name));
  }
  return names;
}

std::vector<diagnostics::DocumentDiagnostic> TemplateDocumentDiagnostics(
    const workspace::Workspace* workspace, std::string_view path, std::string_view text,
    const TemplateNameCache* cache) {
  const templates::KnownNames names = CollectTemplateNames(workspace, path, text, cache);
  std::vector<diagnostics::DocumentDiagnostic> out;
  for (templates::TemplateDiagnostic& d : templates::DiagnoseTemplate(text, names)) {
    diagnostics::DocumentDiagnostic p;
    p.start = {d.StartLine, d.StartCharacter};
    p.end = {d.EndLine, d.EndCharacter};
    p.severity = d.Severity;
    p.code = std::string(d.Code);
    p.source = std::string(d.Source);
    p.message = std::move(d.Message);
    out.push_back(std::move(p));
  }
  return out;
}

void PublishTemplateDiagnostics(workspace::Workspace* workspace, std::string_view uri,
                                std::string_view path, std::string_view text,
                                const TemplateNameCache* cache, const DiagnosticsSink& send) {
  const std::vector<diagnostics::DocumentDiagnostic> list =
      TemplateDocumentDiagnostics(workspace, path, text, cache);
  // A pending index holds back only the stored copy; the list is still sent below. Without a
  // workspace there is nowhere to store it.
  if (workspace != nullptr && !diagnostics::IndexPendingWithDependencies(workspace)) {
    workspace->SetDiagnostics(std::string(path), diagnostics::ToCached(list));
  }
  if (send) send(uri, list);
}

std::vector<uint32_t> EncodeTokenSpans(std::vector<templates::TemplateTokenSpan> spans) {
  std::vector<uint32_t> out;
  if (spans.empty()) return out;
  // The differences are cast to unsigned, so a token out of order would wrap to a huge number.
  // Length and kind settle ties, which keeps the output the same for any input order.
  std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) {
    return std::tie(a.Line, a.Character, a.Length, a.Kind) <
           std::tie(b.Line, b.Character, b.Length, b.Kind);
  });
  out.reserve(spans.size() * 5);
  int64_t line = 0;
  int64_t start = 0;
  bool first = true;
  for (const templates::TemplateTokenSpan& s : spans) {
    const bool same_line = !first && s.Line == line;
    out.push_back(static_cast<uint32_t>(s.Line - line));
    // The start is relative only within a line; on a new line it counts from the line's beginning.
    out.push_back(static_cast<uint32_t>(same_line ? s.Character - start : s.Character));
    out.push_back(static_cast<uint32_t>(s.Length));
    out.push_back(s.Kind);
    // The protocol's fifth number is the modifier bit set; no modifiers are reported.
    out.push_back(0);
    line = s.Line;
    start = s.Character;
    first = false;
  }
  return out;
}

std::vector<uint32_t> EncodeTemplateSemanticTokens(std::string_view text) {
  return EncodeTokenSpans(templates::TemplateSemanticTokens(text));
}

base::Duration TemplateDiagnosticsTimers::kDefaultDelay() { return kTemplateDiagnosticsDelay; }

// The callback needs its own timer id, which is known only after the timer is started. It
// therefore waits on a promise that is fulfilled once the id is written and in the table. For this
// reason the timers must not run the callback inside After on the calling thread, where the wait
// would never end.
void TemplateDiagnosticsTimers::Schedule(const std::string& path, std::function<void()> fire,
                                         base::Duration delay) {
  std::lock_guard lock(mu_);
  if (stopped_) return;
  // The old entry is taken out before its timer is cancelled, so an old callback that has already
  // started fails its EraseIf and does not fire.
  if (std::optional<base::Timers::Id> old = table_.Take(path)) timers_.Cancel(*old);
  auto id = std::make_shared<base::Timers::Id>(0);
  auto ready = std::make_shared<std::promise<void>>();
  // A shared_future can be copied along with the lambda that captures it; a plain future cannot.
  std::shared_future<void> stored = ready->get_future().share();
  *id = timers_.After(delay, [this, path, id, stored, fire = std::move(fire)] {
    stored.wait();
    // Only its own entry: a newer timer of the path stays pending.
    if (!table_.EraseIf(path, *id)) return;
    fire();
  });
  table_.Put(path, *id);
  // Must come after both the id and the table entry are written; released earlier, the callback
  // could miss its entry and drop the work.
  ready->set_value();
}

// True needs both a table entry and a timer that could still be cancelled. Removing the entry
// first also stops a callback that has not yet passed its EraseIf.
bool TemplateDiagnosticsTimers::Cancel(const std::string& path) {
  std::optional<base::Timers::Id> id = table_.Take(path);
  return id && timers_.Cancel(*id);
}

void TemplateDiagnosticsTimers::Stop() {
  std::lock_guard lock(mu_);
  if (stopped_) return;
  // Set under the mutex Schedule takes, so no entry can be added after the keys are read below.
  stopped_ = true;
  for (const std::string& key : table_.Keys()) {
    // An entry may have gone since the keys were read, through Cancel or its own callback, and is
    // then passed over.
    if (std::optional<base::Timers::Id> id = table_.Take(key)) timers_.CancelAndWait(*id);
  }
}

}  // namespace phpq::lsp::formatting
