#pragma once

// The one object of a language-server session: the connection, the open
// documents, the settings the editor sent, and the table of running
// requests. Serve reads the messages and Dispatch routes each by its method.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/sched/signal.h"
#include "base/sched/timers.h"
#include "lsp/activity_profiler.h"
#include "lsp/document_store.h"
#include "lsp/records.h"
#include "lsp/rpc_conn.h"
#include "lsp/task_pool.h"

namespace phpq::lsp {

inline constexpr std::string_view kInlayHintMethod = "textDocument/inlayHint";

// The uri inside the params' textDocument member, read from the raw bytes
// without decoding the whole params; empty when not found.
std::string ExtractDocumentUri(std::string_view params);

// What a running request carries: its key (the id as written, trimmed), its
// method, and for a method with a supersession policy the document and
// sequence number that supersession compares.
struct RequestInfo {
  std::string key;
  std::string method;
  std::string document_key;
  uint64_t sequence = 0;
};

// The context a handler runs under: cancelled by $/cancelRequest, a newer
// request that supersedes it, or the end of serving.
struct RequestContext {
  std::stop_token stop;
  std::shared_ptr<const RequestInfo> info;  // null for notifications
};

class Server;
using HandlerFn = std::function<void(Server&, const RequestContext&, const Message&)>;

// A method's supersession, a policy of the dispatch table: a newer request
// of the method for the same document cancels the one before, and the older
// one counts as superseded (inlay hints, asked again as the editor scrolls).
struct SupersessionPolicy {
  // The document a request is about; empty for none (nothing supersedes it).
  std::function<std::string(const Message&)> document_of;
};

// Settings of the session that Initialize stores. The folders are replaced
// while requests read them, so they are read and written under a lock.
struct ClientSettings {
  std::string extension_path;
  std::string extension_version;
  std::string app_name;
  std::string app_version;
  std::string ui_kind;
  std::string remote_name;
  bool label_details_support = false;
  // The editor takes "workspace/codeLens/refresh".
  bool code_lens_refresh_support = false;
  // The editor takes "workspace/semanticTokens/refresh".
  bool semantic_tokens_refresh_support = false;
};

class Server {
 public:
  // The activity profiler comes from the environment; `clock` drives the
  // timers (tests move it by hand).
  Server(RpcConn& conn, std::string version,
         std::shared_ptr<base::Clock> clock = base::SteadyClock());
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Reads and routes messages until the input ends or fails, a signal
  // arrives, `exit` is read or `stop` is requested; then cancels the
  // running requests and waits for every task.
  void Serve(std::stop_token stop = {});

  // Routes one message by its method; a handler's exception becomes a log
  // line and, for a request, an error -32603.
  void Dispatch(const RequestContext& ctx, const Message& message);
  // Dispatch, timed into the activity statistics when profiling is on.
  void ProfiledDispatch(const RequestContext& ctx, const Message& message);

  // Activity-profiling sessions: one runs from its start for the profile
  // duration and then writes the reports; a restart discards the
  // statistics and its predecessor's timer writes nothing.
  bool StartSessionProfile();
  bool StartSessionProfile(std::chrono::nanoseconds duration);
  void FinishSessionProfile(uint64_t generation, std::chrono::nanoseconds duration);
  void StopSessionProfile();
  void SetActivityProfiler(std::unique_ptr<ActivityProfiler> profiler);
  ActivityProfiler* activity_profiler() { return profiler_.get(); }

  // Replaces the handler of a method (the handlers of later features, and
  // tests). Only before Serve: Dispatch reads the table without a lock.
  void SetHandler(std::string method, HandlerFn handler);
  bool HasHandler(std::string_view method) const;
  // Sets the supersession of a method (inlay hints have one from the start);
  // only before Serve, as SetHandler.
  void SetSupersession(std::string method, SupersessionPolicy policy);

  // Request tracking.
  struct Registered {
    RequestContext ctx;
    std::shared_ptr<std::stop_source> source;
  };
  Registered RegisterRequest(const Message& message);
  void ReleaseRequest(const Registered& request);
  bool CancelRequestByID(std::string_view key);
  bool IsRequestSuperseded(const RequestContext& ctx) const;
  void SendRequestCancelled(const std::optional<RawJson>& id);
  bool ReplyIfCancelled(const RequestContext& ctx, const std::optional<RawJson>& id);

  // A request to the editor, without params, under an id of the server's
  // own; its answer is read and dropped.
  std::optional<base::Error> SendRequestToClient(std::string method);

  RpcConn& conn() { return conn_; }
  DocumentStore& documents() { return documents_; }
  base::Timers& timers() { return *timers_; }
  const std::string& version() const { return version_; }
  base::Signal& done() { return done_; }

  ClientSettings client() const;
  void SetClient(ClientSettings settings);
  std::vector<std::string> WorkspaceFolders() const;
  void SetWorkspaceFolders(std::vector<std::string> folders);

 private:
  // Notifications that run on the reading thread, in arrival order.
  static bool RunsOnReader(std::string_view method);
  void CancelAllRequests();

  RpcConn& conn_;
  const std::string version_;
  std::unordered_map<std::string, HandlerFn> handlers_;
  std::unordered_map<std::string, SupersessionPolicy> supersession_;
  base::Signal done_;
  std::counting_semaphore<8> notification_slots_{8};

  mutable std::shared_mutex settings_mu_;
  ClientSettings client_;
  std::vector<std::string> workspace_folders_;

  // Request lock: the running requests and their supersession, by method
  // and document (SupersededKey).
  mutable std::mutex request_mu_;
  std::unordered_map<std::string, std::shared_ptr<std::stop_source>> request_cancels_;
  struct ActiveSuperseding {
    std::string key;
    uint64_t sequence = 0;
    std::shared_ptr<std::stop_source> source;
  };
  std::unordered_map<std::string, ActiveSuperseding> active_superseding_;
  std::unordered_map<std::string, uint64_t> latest_superseding_;
  uint64_t superseding_counter_ = 0;

  std::atomic<uint64_t> client_request_counter_{0};

  std::unique_ptr<ActivityProfiler> profiler_;
  std::mutex session_mu_;
  base::Timers::Id session_timer_ = 0;
  uint64_t session_generation_ = 0;

  // Declared last: destroyed first, so no timer or task outlives the
  // fields they use. The process's timers, unless a test's clock drives
  // timers of the server's own; the destructor cancels the server's entries.
  const std::shared_ptr<base::Timers> timers_;
  DocumentStore documents_{timers_.get()};
  TaskPool tasks_;
};

}  // namespace phpq::lsp
