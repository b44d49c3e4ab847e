/*
 * Runs the server's message loop and the bookkeeping around each message. Serve reads on one
 * thread, runs document sync and cancellation right there, and posts the rest to tasks_,
 * notifications only as slots allow. Each request gets its own stop source, kept in maps under
 * request_mu_, so that a cancel message, a newer request for the same document or the end of the
 * loop can stop it. Handlers, supersession policies and the profiler are read without a lock, so
 * they must be in place before Serve starts.
 */
#include "lsp/server.h"

#include <boost/stacktrace.hpp>
#include <exception>
#include <sstream>
#include <utility>

#include "json/reader.h"
#include "lsp/document_paths.h"
#include "lsp/env_settings.h"
#include "lsp/handlers.h"
#include "lsp/log.h"
#include "lsp/marshal.h"
#include "lsp/text_sync.h"

namespace phpq::lsp {
namespace {

constexpr size_t kMaxStackText = 8192;

std::string StackText() {
  std::ostringstream out;
  out << boost::stacktrace::stacktrace();
  std::string text = out.str();
  if (text.size() > kMaxStackText) text.resize(kMaxStackText);
  return text;
}

// Requests supersede those of their own method for their own document.
std::string SupersededKey(const RequestInfo& info) {
  std::string key = info.method;
  key += '\0';
  key += info.document_key;
  return key;
}

}  // namespace

// Finds the URI by scanning the text instead of decoding the params: the first "textDocument" key,
// a colon and a brace, then the next "uri" key after it. Whatever doesn't fit this shape yields an
// empty string.
std::string ExtractDocumentUri(std::string_view params) {
  constexpr std::string_view kKey = "\"textDocument\"";
  const size_t key = params.find(kKey);
  if (key == std::string_view::npos) return {};
  size_t i = key + kKey.size();
  auto skip_space = [&] {
    while (i < params.size() &&
           (params[i] == ' ' || params[i] == '\t' || params[i] == '\r' || params[i] == '\n')) {
      ++i;
    }
  };
  auto expect = [&](char c) {
    skip_space();
    if (i >= params.size() || params[i] != c) return false;
    ++i;
    return true;
  };
  if (!expect(':') || !expect('{')) return {};
  const size_t uri = params.find("\"uri\"", i);
  if (uri == std::string_view::npos) return {};
  i = uri + 5;
  if (!expect(':')) return {};
  skip_space();
  if (i >= params.size() || params[i] != '"') return {};
  const size_t open = i++;
  while (i < params.size() && params[i] != '"') i += params[i] == '\\' ? 2 : 1;
  if (i >= params.size()) return {};
  json::Reader r(params.substr(open, i + 1 - open));
  std::string out;
  if (!r.ReadString(&out)) return {};
  return out;
}

// With the steady clock the server shares the process-wide timers; another clock gets timers of
// its own. profiler_ may be null, which turns all the profiling below off.
Server::Server(RpcConn& conn, std::string version, std::shared_ptr<base::Clock> clock)
    : conn_(conn),
      version_(std::move(version)),
      profiler_(NewActivityProfiler(ReadActivityProfileSettings())),
      timers_(clock == base::SteadyClock() ? base::ProcessTimers()
                                           : std::make_shared<base::Timers>(std::move(clock))) {
  RegisterCoreHandlers(*this);
  // A newer inlay-hint request for a document supersedes the one before.
  SetSupersession(std::string(kInlayHintMethod), {[](const Message& message) {
                    InlayHintParams params;
                    // An empty key opts the request out: RegisterRequest then neither cancels an
                    // older one nor lets this one be superseded.
                    if (DecodeParams(&message, &params) || params.text_document.uri.empty()) {
                      return std::string();
                    }
                    return CanonicalPath(UriToPath(params.text_document.uri));
                  }});
}

void Server::SetSupersession(std::string method, SupersessionPolicy policy) {
  supersession_[std::move(method)] = std::move(policy);
}

Server::~Server() {
  CancelAllRequests();
  tasks_.Join();
  // The timers may outlive the server: its entry must neither start nor
  // be running once it is gone.
  base::Timers::Id session_timer = 0;
  {
    // The timer id is taken under the lock but waited for outside it. FinishSessionProfile locks
    // session_mu_ as well, so waiting with the lock held could block forever on a callback that is
    // itself waiting for it.
    std::lock_guard lock(session_mu_);
    ++session_generation_;
    session_timer = std::exchange(session_timer_, 0);
  }
  if (session_timer != 0) timers_->CancelAndWait(session_timer);
}

void Server::SetHandler(std::string method, HandlerFn handler) {
  handlers_[std::move(method)] = std::move(handler);
}

bool Server::HasHandler(std::string_view method) const {
  return handlers_.contains(std::string(method));
}

// Cancel messages must not queue behind other notifications for a slot, or they could arrive after
// the work they are meant to stop.
bool Server::RunsOnReader(std::string_view method) {
  // Document sync runs here too, so a change never lands before its open.
  return method == "$/cancelRequest" || method == "workspace/didChangeConfiguration" ||
         IsTextSyncMethod(method);
}

// The stop token is looked at between messages only; a wait inside ReadMessage ends by input, end
// of input, failure or the signal fd.
void Server::Serve(std::stop_token stop) {
  StartSessionProfile();
  for (;;) {
    if (stop.stop_requested()) break;
    ReadOutcome in = conn_.ReadMessage();
    if (in.status == ReadOutcome::kEnd || in.status == ReadOutcome::kSignalled) break;
    if (in.status == ReadOutcome::kFailed) {
      Log().error("reading messages failed: {}", in.detail);
      break;
    }
    if (in.status == ReadOutcome::kBadBody) {
      // The frame was read whole, so the stream is still in step and the loop can go on after the
      // error answer.
      if (auto err = conn_.SendError(in.id, in.error.code, in.error.message)) {
        Log().warn("answering a bad message: {}", err->message);
      }
      continue;
    }
    Message& message = in.message;
    // The editor's answer to a request of the server: nothing waits for it.
    if (message.id && message.method.empty()) {
      if (message.error) {
        Log().warn("the editor answered request {} with an error: {}", RequestKey(*message.id),
                   message.error->message);
      }
      continue;
    }
    if (message.id) {
      // Registered here on the reader and not in the task, so a cancel message that follows at
      // once finds the entry, and supersession follows the order of arrival. It also has to come
      // before the message is moved into the task.
      Registered request = RegisterRequest(message);
      tasks_.Post([this, request, m = std::move(message)] {
        ProfiledDispatch(request.ctx, m);
        ReleaseRequest(request);
      });
      continue;
    }
    if (message.method == "exit") break;
    // Requests only: sent without an id they are invalid and get no answer,
    // since nothing can match a response without an id.
    if (message.method == "initialize" || message.method == "shutdown") {
      Log().warn("ignoring {} sent without an id", message.method);
      continue;
    }
    if (RunsOnReader(message.method)) {
      // Runs to completion before the next message is read, so a slow handler here holds up all
      // input. The context has no RequestInfo, as there is no request to look up.
      ProfiledDispatch(RequestContext{stop, nullptr}, message);
      continue;
    }
    // The reader waits while all notification slots are taken.
    notification_slots_.acquire();
    tasks_.Post([this, stop, m = std::move(message)] {
      ProfiledDispatch(RequestContext{stop, nullptr}, m);
      // Dispatch catches what a handler throws, so a failing handler still gives its slot back.
      notification_slots_.release();
    });
  }
  // The order matters: cancelling first lets running requests finish early, and joining before
  // done_ fires means that no posted task is still using the server by then.
  CancelAllRequests();
  tasks_.Join();
  StopSessionProfile();
  done_.Fire();
}

void Server::ProfiledDispatch(const RequestContext& ctx, const Message& message) {
  if (!profiler_) {
    Dispatch(ctx, message);
    return;
  }
  const std::string_view kind = message.id ? kRequestKind : kNotificationKind;
  const std::string_view method = message.method.empty() ? kNoMethod : message.method;
  const auto start = std::chrono::steady_clock::now();
  Dispatch(ctx, message);
  const std::chrono::nanoseconds elapsed = std::chrono::steady_clock::now() - start;
  // Read before ReleaseRequest runs, since that stops the source of every finished request and
  // would make them all look cancelled.
  const bool cancelled = ctx.stop.stop_requested();
  profiler_->RecordActivity(kind, method, elapsed, cancelled);
  // Only messages at or above the threshold pay for the URI scan and the log line. The log names
  // the kind of document, not its path; an elapsed time of 2500000 ns prints as 2.500ms.
  if (elapsed >= profiler_->settings().min_duration) {
    const std::string uri = ExtractDocumentUri(message.params.bytes);
    const char* document = uri.empty()                                  ? "none"
                           : UriToPath(uri).ends_with("/composer.json") ? "composer"
                                                                        : "document";
    Log().info("activity: {} {} document={} {:.3f}ms cancelled={}", kind, method, document,
               static_cast<double>(elapsed.count()) / 1e6, cancelled);
  }
}

void Server::SetActivityProfiler(std::unique_ptr<ActivityProfiler> profiler) {
  profiler_ = std::move(profiler);
}

bool Server::StartSessionProfile() {
  if (!profiler_) return false;
  return StartSessionProfile(ProfileDuration());
}

bool Server::StartSessionProfile(std::chrono::nanoseconds duration) {
  if (!profiler_) return false;
  {
    std::lock_guard lock(session_mu_);
    // Each start gets a new generation, so a timer callback that Cancel came too late for finds an
    // old number and returns. After a second start the value might be 2, and the callback carrying
    // 1 does nothing.
    const uint64_t generation = ++session_generation_;
    if (session_timer_) timers_->Cancel(session_timer_);
    profiler_->ResetActivity();
    // Set while the lock is held: a callback that fires at once has to wait in
    // FinishSessionProfile until session_timer_ is stored, so its reset to 0 isn't overwritten.
    session_timer_ = timers_->After(
        std::chrono::duration_cast<base::Duration>(duration),
        [this, generation, duration] { FinishSessionProfile(generation, duration); });
  }
  Log().info("activity session started for {:.3f}s", static_cast<double>(duration.count()) / 1e9);
  return true;
}

void Server::FinishSessionProfile(uint64_t generation, std::chrono::nanoseconds duration) {
  if (!profiler_) return;
  {
    std::lock_guard lock(session_mu_);
    if (generation != session_generation_) return;
    session_timer_ = 0;
  }
  Log().info("activity session of {:.3f}s ended", static_cast<double>(duration.count()) / 1e9);
  // Written after the lock is released, so a slow report doesn't block a session start or stop.
  profiler_->WriteActivityReport();
}

// Ends the session without writing a report. The new generation disarms a callback that is still
// waiting for the lock.
void Server::StopSessionProfile() {
  std::lock_guard lock(session_mu_);
  ++session_generation_;
  if (session_timer_) timers_->Cancel(session_timer_);
  session_timer_ = 0;
}

// A handler sends its own answer; this method answers only when there is no handler or when it
// throws. Unknown notifications are dropped silently. Exceptions end here, so that one failing
// handler takes down neither the reader nor a task.
void Server::Dispatch(const RequestContext& ctx, const Message& message) {
  const bool request = message.id.has_value();
  try {
    auto it = handlers_.find(message.method);
    if (it == handlers_.end()) {
      if (request) {
        (void)conn_.SendError(message.id, kMethodNotFound, "method not found: " + message.method);
      }
      return;
    }
    it->second(*this, ctx, message);
  } catch (const std::exception& e) {
    Log().error("handler of {} failed: {}\n{}", message.method, e.what(), StackText());
    if (request) {
      (void)conn_.SendError(message.id, kInternalError, std::string("internal error: ") + e.what());
    }
  } catch (...) {
    Log().error("handler of {} failed: unknown exception\n{}", message.method, StackText());
    if (request) {
      (void)conn_.SendError(message.id, kInternalError, "internal error: unknown exception");
    }
  }
}

Server::Registered Server::RegisterRequest(const Message& message) {
  Registered out;
  out.source = std::make_shared<std::stop_source>();
  auto info = std::make_shared<RequestInfo>();
  info->key = message.id ? RequestKey(*message.id) : std::string();
  info->method = message.method;
  // The policy reads the message before request_mu_ is taken, which keeps its decoding out of the
  // lock.
  if (auto policy = supersession_.find(message.method); policy != supersession_.end()) {
    info->document_key = policy->second.document_of(message);
  }
  std::shared_ptr<std::stop_source> superseded;
  {
    std::lock_guard lock(request_mu_);
    if (!info->key.empty()) request_cancels_[info->key] = out.source;
    if (!info->document_key.empty()) {
      const std::string key = SupersededKey(*info);
      // Say requests 5 and 6 ask for the same method and document: they get sequences 1 and 2,
      // both maps then point to 6, and the source of 5 is picked for cancelling. An entry with the
      // same id is replaced without being stopped.
      info->sequence = ++superseding_counter_;
      latest_superseding_[key] = info->sequence;
      auto& active = active_superseding_[key];
      if (active.source && active.key != info->key) superseded = active.source;
      active = {info->key, info->sequence, out.source};
    }
  }
  // A newer request of the method for the document cancels the older one.
  if (superseded) superseded->request_stop();
  out.ctx = RequestContext{out.source->get_token(), std::move(info)};
  return out;
}

void Server::ReleaseRequest(const Registered& request) {
  // Also stops the source on normal completion, so work that still holds the token learns that its
  // request is over.
  request.source->request_stop();
  const RequestInfo& info = *request.ctx.info;
  std::lock_guard lock(request_mu_);
  if (!info.key.empty()) {
    // A later request with the same key replaced this one's entry: keep it.
    if (auto it = request_cancels_.find(info.key);
        it != request_cancels_.end() && it->second == request.source) {
      request_cancels_.erase(it);
    }
  }
  // An older request often finishes after its successor has registered. Its sequence, say 1, no
  // longer matches the stored 2, so the newer request's entries stay.
  if (!info.document_key.empty()) {
    const std::string key = SupersededKey(info);
    if (auto it = active_superseding_.find(key); it != active_superseding_.end() &&
                                                 it->second.key == info.key &&
                                                 it->second.sequence == info.sequence) {
      active_superseding_.erase(it);
    }
    if (auto it = latest_superseding_.find(key);
        it != latest_superseding_.end() && it->second == info.sequence) {
      latest_superseding_.erase(it);
    }
  }
}

// The key must have the form RequestKey gives, quotes included for string ids. False means that
// nothing is registered under it, as when the request has already finished. The copied pointer
// keeps the source alive if the request is released in between.
bool Server::CancelRequestByID(std::string_view key) {
  if (key.empty()) return false;
  std::shared_ptr<std::stop_source> source;
  {
    std::lock_guard lock(request_mu_);
    auto it = request_cancels_.find(std::string(key));
    if (it == request_cancels_.end()) return false;
    source = it->second;
  }
  source->request_stop();
  return true;
}

// Entries stay in the maps until ReleaseRequest removes them. A source listed in both maps is
// stopped twice, and the second call has no effect.
void Server::CancelAllRequests() {
  std::vector<std::shared_ptr<std::stop_source>> sources;
  {
    std::lock_guard lock(request_mu_);
    for (auto& [key, source] : request_cancels_) sources.push_back(source);
    for (auto& [doc, active] : active_superseding_) sources.push_back(active.source);
  }
  for (auto& source : sources) source->request_stop();
}

bool Server::IsRequestSuperseded(const RequestContext& ctx) const {
  // The token is asked first because the map alone can't tell: once the newer request has
  // finished, its entry is gone, but the older one was already stopped when the newer registered.
  if (ctx.stop.stop_requested()) return true;
  if (!ctx.info || ctx.info->document_key.empty()) return false;
  std::lock_guard lock(request_mu_);
  auto it = latest_superseding_.find(SupersededKey(*ctx.info));
  return it != latest_superseding_.end() && it->second != ctx.info->sequence;
}

void Server::SendRequestCancelled(const std::optional<RawJson>& id) {
  if (!id) return;
  (void)conn_.SendError(id, kRequestCancelled, "request cancelled");
}

// True tells the handler that the answer is already sent and that it must return without another
// one.
bool Server::ReplyIfCancelled(const RequestContext& ctx, const std::optional<RawJson>& id) {
  if (!IsRequestSuperseded(ctx)) return false;
  SendRequestCancelled(id);
  return true;
}

std::optional<base::Error> Server::SendRequestToClient(std::string method) {
  Message request;
  request.jsonrpc = "2.0";
  // The bytes are raw JSON, so the quotes belong to the id: the first one might read "phpq-1".
  // Serve drops the editor's answer apart from logging errors, so this suits only requests whose
  // result isn't needed.
  request.id = RawJson{"\"phpq-" + std::to_string(++client_request_counter_) + "\""};
  request.method = std::move(method);
  return conn_.SendMessage(request);
}

// Returns a copy, so a handler keeps one consistent set of settings even if SetClient replaces
// them meanwhile.
ClientSettings Server::client() const {
  std::shared_lock lock(settings_mu_);
  return client_;
}

void Server::SetClient(ClientSettings settings) {
  std::unique_lock lock(settings_mu_);
  client_ = std::move(settings);
}

std::vector<std::string> Server::WorkspaceFolders() const {
  std::shared_lock lock(settings_mu_);
  return workspace_folders_;
}

// Replaces the whole list under the exclusive lock, so readers see either the old folders or the
// new ones, never a mix.
void Server::SetWorkspaceFolders(std::vector<std::string> folders) {
  std::unique_lock lock(settings_mu_);
  workspace_folders_ = std::move(folders);
}

}  // namespace phpq::lsp
