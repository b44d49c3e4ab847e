#pragma once

// Template documents of the editor: which open documents are Tessary
// templates, the names their diagnosis needs, their diagnostics (published
// at once or once per burst of edits) and their semantic tokens. The
// session routes the document notifications and the token request here.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sched/timers.h"
#include "lsp/concurrent_map.h"
#include "lsp/diagnostics/document_diagnostic.h"
#include "templates/diagnostics.h"
#include "templates/semantic_tokens.h"
#include "workspace/workspace.h"

namespace phpq::lsp::formatting {

// The editor named the document's language Tessary, or the path (either
// separator, any letter case) ends in a template suffix.
bool IsTemplateDocument(std::string_view language_id, std::string_view path);

// The filter, function and tag names of a workspace, built once for many
// templates; absent sets are built per call.
struct TemplateNameCache {
  std::optional<std::vector<std::string>> filters;
  std::optional<std::vector<std::string>> functions;
  std::optional<std::vector<std::string>> tags;
};
TemplateNameCache BuildTemplateNameCache(const workspace::Workspace* workspace);

// The name the index knows the template at `path` by; empty when none.
std::string TemplateNameOf(const workspace::Workspace* workspace, std::string_view path);

// The names DiagnoseTemplate checks against: with a workspace its filters,
// functions and tags, and the variables its index (else its PHP code)
// gives the template; always the variables the text defines.
templates::KnownNames CollectTemplateNames(const workspace::Workspace* workspace,
                                           std::string_view path, std::string_view text,
                                           const TemplateNameCache* cache);

std::vector<diagnostics::DocumentDiagnostic> TemplateDocumentDiagnostics(
    const workspace::Workspace* workspace, std::string_view path, std::string_view text,
    const TemplateNameCache* cache);

using DiagnosticsSink =
    std::function<void(std::string_view uri, const std::vector<diagnostics::DocumentDiagnostic>&)>;

// Diagnoses the text, stores the list in the workspace (unless its
// dependencies' marker says the index is not trusted yet) and sends it;
// an empty list clears the editor's.
void PublishTemplateDiagnostics(workspace::Workspace* workspace, std::string_view uri,
                                std::string_view path, std::string_view text,
                                const TemplateNameCache* cache, const DiagnosticsSink& send);

// The protocol's relative encoding, five numbers per token, in line and
// start order whatever the input order.
std::vector<uint32_t> EncodeTokenSpans(std::vector<templates::TemplateTokenSpan> spans);
std::vector<uint32_t> EncodeTemplateSemanticTokens(std::string_view text);

// One pending one-shot timer per path on the given timers (a test's clock
// may drive them). A firing timer drops only its own entry, so a newer one
// of the same path stays; Stop cancels everything and waits for a running
// callback, after which nothing is scheduled any more.
class TemplateDiagnosticsTimers {
 public:
  explicit TemplateDiagnosticsTimers(base::Timers& timers) : timers_(timers) {}
  ~TemplateDiagnosticsTimers() { Stop(); }
  TemplateDiagnosticsTimers(const TemplateDiagnosticsTimers&) = delete;
  TemplateDiagnosticsTimers& operator=(const TemplateDiagnosticsTimers&) = delete;

  // Replaces the path's timer by one that runs `fire` after the delay.
  void Schedule(const std::string& path, std::function<void()> fire,
                base::Duration delay = kDefaultDelay());
  // Stops the path's timer; false when none was pending.
  bool Cancel(const std::string& path);
  void Stop();
  size_t Pending() const { return table_.Keys().size(); }

 private:
  static base::Duration kDefaultDelay();

  base::Timers& timers_;
  ConcurrentMap<base::Timers::Id> table_;
  std::mutex mu_;  // orders Schedule against Stop
  bool stopped_ = false;
};

}  // namespace phpq::lsp::formatting
