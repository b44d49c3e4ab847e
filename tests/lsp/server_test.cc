/*
 * Tests the server from the outside, as an editor would use it, and through its own calls where
 * the timing must be exact. In the first kind a harness runs Serve on a thread and exchanges
 * frames over two pipes; in the second, requests are registered, dispatched and released directly
 * with no serving thread. Where a test must show that nothing was sent, it puts a request behind
 * the silent message and checks that the first frame out answers that request, or it joins the
 * serving thread and polls the pipe.
 */
#include "lsp/server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "lsp/document_paths.h"
#include "lsp/handlers.h"

namespace phpq::lsp {
namespace {

using namespace std::chrono_literals;

// A server on pipes, serving on its own thread; the test writes frames to
// its input and reads its output with a connection of its own.
class ServerHarness {
 public:
  // One pipe carries frames to the server, the other carries its output back. Serving does not
  // start here, so a test can set handlers before another thread uses the server.
  explicit ServerHarness(std::string version = "9.9") {
    EXPECT_EQ(::pipe(in_), 0);
    EXPECT_EQ(::pipe(out_), 0);
    conn_ = std::make_unique<RpcConn>(in_[0], out_[1]);
    server_ = std::make_unique<Server>(*conn_, std::move(version));
    reader_ = std::make_unique<RpcConn>(out_[0], -1);
  }
  // Closing the input gives Serve its end of file, so the join can return; the descriptors the
  // server uses are closed only after that. A thread still joinable at destruction would end the
  // process.
  ~ServerHarness() {
    CloseInput();
    Join();
    ::close(in_[0]);
    ::close(out_[1]);
    ::close(out_[0]);
  }
  void Start() {
    serve_ = std::thread([this] { server_->Serve(); });
  }
  // Does nothing when serving never started or was joined before, so tests may join early and
  // leave the rest to the destructor.
  void Join() {
    if (serve_.joinable()) serve_.join();
  }
  void CloseInput() {
    if (in_[1] >= 0) ::close(in_[1]);
    // Marks the end as closed, so that the destructor's second call does not close a descriptor
    // number that may by then belong to something else.
    in_[1] = -1;
  }
  void Send(const std::string& body) {
    const std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // A failed assertion here leaves only Send, not the test that called it.
    ASSERT_EQ(::write(in_[1], frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  }
  // Blocks until a frame arrives, so it fits only where an answer is due.
  Message Next() {
    ReadOutcome r = reader_->ReadMessage();
    EXPECT_EQ(r.status, ReadOutcome::kMessage);
    return r.message;
  }
  Server& server() { return *server_; }
  // Output written and not read yet.
  bool OutputPending() {
    // A timeout of zero looks without waiting. "Nothing pending" therefore proves silence only
    // after Join, when no handler can still write.
    pollfd p{out_[0], POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

 private:
  int in_[2] = {-1, -1};
  int out_[2] = {-1, -1};
  // Declared before server_, which is built on it, so it is destroyed after the server.
  std::unique_ptr<RpcConn> conn_;
  std::unique_ptr<Server> server_;
  std::unique_ptr<RpcConn> reader_;
  std::thread serve_;
};

// Waits, bounded, for a condition another thread makes true.
template <class F>
bool Eventually(F f) {
  // Sleeps add up to at least five seconds; the call after the loop catches a condition that came
  // true during the last one.
  for (int i = 0; i < 5000; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return f();
}

TEST(ServerTest, UnknownMethodsShutdownAndEndOfInput) {
  ServerHarness h;
  h.Start();
  h.Send(R"({"jsonrpc":"2.0","method":"no/such/notification"})");
  h.Send(R"({"jsonrpc":"2.0","id":1,"method":"textDocument/hover","params":{}})");
  // The first frame carries id 1, which also shows that the unknown notification before it got no
  // answer.
  Message m = h.Next();
  EXPECT_EQ(m.id->bytes, "1");
  EXPECT_EQ(m.error->code, kMethodNotFound);
  EXPECT_EQ(m.error->message, "method not found: textDocument/hover");
  h.Send(R"({"jsonrpc":"2.0","id":"s","method":"shutdown"})");
  m = h.Next();
  EXPECT_EQ(m.id->bytes, "\"s\"");
  EXPECT_FALSE(m.error);
  h.CloseInput();
  h.Join();
  EXPECT_TRUE(h.server().done().Fired());
}

// A message without an id is never answered: shutdown and initialize sent
// as notifications, and a handler answering one, give no frame; the first
// frame out answers the request behind them.
TEST(ServerTest, MessagesWithoutAnIdGetNoResponse) {
  ServerHarness h;
  // Answers whether or not there is an id, so that the silence for the notification comes from the
  // connection and not from the handler.
  h.server().SetHandler("test/answers", [](Server& s, const RequestContext&, const Message& m) {
    (void)s.conn().SendResult(m.id, std::nullopt);
  });
  h.Start();
  h.Send(R"({"jsonrpc":"2.0","method":"shutdown"})");
  h.Send(R"({"jsonrpc":"2.0","method":"initialize","params":{}})");
  h.Send(R"({"jsonrpc":"2.0","method":"test/answers"})");
  h.Send(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})");
  Message m = h.Next();
  ASSERT_TRUE(m.id.has_value());
  EXPECT_EQ(m.id->bytes, "2");
  EXPECT_FALSE(m.error);
  h.CloseInput();
  h.Join();  // every handler has run
  EXPECT_FALSE(h.OutputPending());
}

// The server's own requests go out under ids of its own; the editor's
// answers to them, results and errors alike, are read and never answered.
TEST(ServerTest, TheEditorsAnswersToServerRequestsGetNoResponse) {
  ServerHarness h;
  h.Start();
  // False means the request went out without an error.
  ASSERT_FALSE(h.server().SendRequestToClient("workspace/codeLens/refresh"));
  const Message request = h.Next();
  ASSERT_TRUE(request.id.has_value());
  // The quotes belong to the id: it is a JSON string, so it cannot equal a numeric id such as the
  // 3 used below.
  EXPECT_EQ(request.id->bytes, "\"phpq-1\"");
  EXPECT_EQ(request.method, "workspace/codeLens/refresh");
  EXPECT_TRUE(request.params.empty());
  h.Send(R"({"jsonrpc":"2.0","id":"phpq-1","result":null})");
  // No request with this id was sent; an answer to an unknown request must be passed over quietly
  // as well.
  h.Send(R"({"jsonrpc":"2.0","id":"phpq-2","error":{"code":-32601,"message":"no"}})");
  h.Send(R"({"jsonrpc":"2.0","id":3,"method":"shutdown"})");
  const Message m = h.Next();
  ASSERT_TRUE(m.id.has_value());
  EXPECT_EQ(m.id->bytes, "3");
  h.CloseInput();
  h.Join();
  EXPECT_FALSE(h.OutputPending());
}

// An editor's text holding half a surrogate pair arrives as a lone "\ud83d":
// the document is stored with U+FFFD in its place (one UTF-16 unit, as in
// the editor), so later incremental changes land where the editor made them.
TEST(ServerTest, LoneSurrogateInTheTextIsStoredAndLaterChangesLandRight) {
  ServerHarness h;
  h.Start();
  const std::string path = "/phpq-none/surrogate.php";
  const std::string uri = PathToUri(path);
  h.Send(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" +
         uri + R"(","languageId":"php","version":1,"text":"a\ud83db = 1;\nline2\n"}}})");
  h.Send(
      R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" +
      uri +
      R"(","version":2},"contentChanges":[)"
      R"({"range":{"start":{"line":0,"character":2},"end":{"line":0,"character":3}},"text":"X"},)"
      R"({"range":{"start":{"line":1,"character":0},"end":{"line":1,"character":4}},)"
      R"("text":"LINE\ud83d"}]}})");
  // The literal is split before the 2, which would otherwise be read as a further digit of the
  // escape \xbd.
  const std::string want =
      "a\xef\xbf\xbdX = 1;\nLINE\xef\xbf\xbd"
      "2\n";
  // Notifications have no answer to wait for, so the stored text is polled until both changes are
  // in.
  EXPECT_TRUE(Eventually([&] {
    auto text = h.server().documents().OpenText(path);
    return text != nullptr && *text == want;
  }));
  auto text = h.server().documents().OpenText(path);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(*text, want);
  h.CloseInput();
  h.Join();
  EXPECT_FALSE(h.OutputPending());  // no parse error went back
}

TEST(ServerTest, ExitEndsServingWithInputOpen) {
  ServerHarness h;
  h.Start();
  h.Send(R"({"jsonrpc":"2.0","method":"exit"})");
  // The write end of the input is still open, so only the exit message can have ended Serve.
  h.Join();
  EXPECT_TRUE(h.server().done().Fired());
}

TEST(ServerTest, ThrowingHandlerAnswersInternalErrorAndServingGoesOn) {
  ServerHarness h;
  h.server().SetHandler("test/throw", [](Server&, const RequestContext&, const Message&) {
    throw std::runtime_error("boom");
  });
  h.Start();
  h.Send(R"({"jsonrpc":"2.0","id":1,"method":"test/throw"})");
  Message m = h.Next();
  EXPECT_EQ(m.error->code, kInternalError);
  EXPECT_NE(m.error->message.find("boom"), std::string::npos);
  h.Send(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})");
  // An answer to a second request shows that the exception ended neither the serving thread nor
  // the process.
  EXPECT_EQ(h.Next().id->bytes, "2");
}

// Ids are compared as JSON, not by their characters alone: 7 and "7" are two requests, and
// cancelling one leaves the other running.
TEST(ServerTest, CancelSevenCancelsTheNumberNotTheString) {
  ServerHarness h;
  std::mutex mu;
  std::condition_variable_any cv;
  bool release = false;
  std::atomic<int> started{0};
  h.server().SetHandler("test/wait", [&](Server& s, const RequestContext& ctx, const Message& m) {
    ++started;
    std::unique_lock lock(mu);
    // Wakes on a stop request, on release, or after ten seconds, so a lost cancel fails the test
    // without hanging it. The answer then tells which request was stopped.
    cv.wait_for(lock, ctx.stop, 10s, [&] { return release; });
    (void)s.conn().SendResult(
        m.id, RawJson{ctx.stop.stop_requested() ? "\"cancelled\"" : "\"finished\""});
  });
  h.server().SetHandler("test/release", [&](Server&, const RequestContext&, const Message&) {
    std::lock_guard lock(mu);
    release = true;
    cv.notify_all();
  });
  h.Start();
  h.Send(R"({"jsonrpc":"2.0","id":7,"method":"test/wait"})");
  h.Send(R"({"jsonrpc":"2.0","id":"7","method":"test/wait"})");
  // Both handlers must be running before the cancel is sent, otherwise it would not be tested
  // against two live requests.
  ASSERT_TRUE(Eventually([&] { return started == 2; }));
  // The blanks around the 7 are deliberate input: the id must match without them.
  h.Send(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id": 7 }})");
  Message m = h.Next();
  EXPECT_EQ(m.id->bytes, "7");
  EXPECT_EQ(m.result.bytes, "\"cancelled\"");
  h.Send(R"({"jsonrpc":"2.0","method":"test/release"})");
  m = h.Next();
  EXPECT_EQ(m.id->bytes, "\"7\"");
  EXPECT_EQ(m.result.bytes, "\"finished\"");
  // Finished requests are gone from the table.
  EXPECT_FALSE(h.server().CancelRequestByID("7"));
}

TEST(ServerTest, NinthSlowNotificationHoldsTheReaderButAReadChangeRuns) {
  ServerHarness h;
  // Opened once, it stays open, so a handler that starts later passes straight through.
  std::latch gate(1);
  std::atomic<int> slow_started{0};
  std::atomic<bool> pinged{false};
  h.server().SetHandler("test/slow", [&](Server&, const RequestContext&, const Message&) {
    ++slow_started;
    gate.wait();
  });
  h.server().SetHandler("test/ping", [&](Server& s, const RequestContext&, const Message& m) {
    pinged = true;
    (void)s.conn().SendResult(m.id, std::nullopt);
  });
  h.Start();
  for (int i = 0; i < 8; ++i) h.Send(R"({"jsonrpc":"2.0","method":"test/slow"})");
  // All eight slots must be taken before more is sent, or the ninth slow message could find a free
  // one.
  ASSERT_TRUE(Eventually([&] { return slow_started == 8; }));
  const std::string uri = PathToUri("/phpq-none/slow.php");
  // The document was never opened and the change has no range, so its text becomes the whole
  // content.
  h.Send(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" +
         uri + R"("},"contentChanges":[{"text":"changed"}]}})");
  h.Send(R"({"jsonrpc":"2.0","method":"test/slow"})");
  h.Send(R"({"jsonrpc":"2.0","id":1,"method":"test/ping"})");
  // The change shows up while all eight handlers still wait, so it needed none of their slots.
  ASSERT_TRUE(Eventually(
      [&] { return h.server().documents().OpenText("/phpq-none/slow.php") != nullptr; }));
  EXPECT_EQ(*h.server().documents().OpenText("/phpq-none/slow.php"), "changed");
  // The ninth waits for a slot, so the request behind it is not read yet.
  EXPECT_EQ(slow_started.load(), 8);
  EXPECT_FALSE(pinged.load());
  // Frees the slots: the ninth message gets one, and only then is the ping behind it read and
  // answered.
  gate.count_down();
  EXPECT_EQ(h.Next().id->bytes, "1");
  EXPECT_EQ(slow_started.load(), 9);
}

// Start is not called: registering from this thread fixes the order of the requests exactly.
TEST(ServerTest, NewerInlayHintRequestSupersedesTheOlder) {
  ServerHarness h;
  Message first;
  first.id = RawJson{"1"};
  first.method = std::string(kInlayHintMethod);
  first.params.bytes = R"({"textDocument":{"uri":"file:///phpq-none/h.php"},"range":{}})";
  Message second = first;
  second.id = RawJson{"2"};
  Server& s = h.server();
  // Each registration is paired with a ReleaseRequest call, which takes the request out of the
  // table.
  auto a = s.RegisterRequest(first);
  EXPECT_FALSE(s.IsRequestSuperseded(a.ctx));
  auto b = s.RegisterRequest(second);
  // The older request is both stopped and marked, so a handler can tell being superseded from a
  // plain cancel.
  EXPECT_TRUE(a.ctx.stop.stop_requested());
  EXPECT_TRUE(s.IsRequestSuperseded(a.ctx));
  EXPECT_FALSE(s.IsRequestSuperseded(b.ctx));
  // The newer one goes first, while the older is still registered; releasing in this order must
  // leave neither behind.
  s.ReleaseRequest(b);
  s.ReleaseRequest(a);
  EXPECT_FALSE(s.CancelRequestByID("1"));
  EXPECT_FALSE(s.CancelRequestByID("2"));
  // A third request for the document cancels nothing that is gone.
  auto c = s.RegisterRequest(first);
  EXPECT_FALSE(s.IsRequestSuperseded(c.ctx));
  s.ReleaseRequest(c);
}

// Supersession is a policy of a method: another method given one supersedes
// only its own requests, and a method without one never.
TEST(ServerTest, SupersessionIsAPolicyOfEachMethod) {
  ServerHarness h;
  Server& s = h.server();
  // The function gives the key under which requests replace each other. A constant key makes every
  // "phpq/test" request compete with the one before it.
  s.SetSupersession("phpq/test", {[](const Message&) { return std::string("doc"); }});
  Message hint;
  hint.id = RawJson{"1"};
  hint.method = std::string(kInlayHintMethod);
  hint.params.bytes = R"({"textDocument":{"uri":"file:///phpq-none/doc"},"range":{}})";
  Message own = hint;
  own.id = RawJson{"2"};
  own.method = "phpq/test";
  Message plain = hint;
  plain.method = "textDocument/hover";
  auto a = s.RegisterRequest(hint);
  auto b = s.RegisterRequest(own);
  auto c = s.RegisterRequest(plain);
  // Three methods with the same document in their parameters are live together, and none has
  // touched another.
  EXPECT_FALSE(s.IsRequestSuperseded(a.ctx));
  EXPECT_FALSE(s.IsRequestSuperseded(b.ctx));
  own.id = RawJson{"3"};
  auto d = s.RegisterRequest(own);
  EXPECT_TRUE(s.IsRequestSuperseded(b.ctx));
  EXPECT_FALSE(s.IsRequestSuperseded(a.ctx));
  plain.id = RawJson{"4"};
  auto e = s.RegisterRequest(plain);
  // Two hover requests for one document live side by side, as that method was given no policy.
  EXPECT_FALSE(s.IsRequestSuperseded(c.ctx));
  for (auto* r : {&a, &b, &c, &d, &e}) s.ReleaseRequest(*r);
}

TEST(ServerTest, InitializeChecksTheVersionAndAnswersCapabilities) {
  ServerHarness h("9.9");
  h.Start();
  // A string where processId needs a number is refused as invalid parameters; the later calls show
  // that a refused initialize can be repeated.
  h.Send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":"x"}})");
  Message m = h.Next();
  EXPECT_EQ(m.error->code, kInvalidParams);
  h.Send(
      R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"initializationOptions":{"extensionVersion":"1.0"}}})");
  m = h.Next();
  EXPECT_EQ(m.error->code, kInvalidRequest);
  EXPECT_NE(m.error->message.find("1.0"), std::string::npos);
  EXPECT_NE(m.error->message.find("9.9"), std::string::npos);
  h.Send(
      R"({"jsonrpc":"2.0","id":3,"method":"initialize","params":{"rootUri":"file:///phpq-none/p","rootPath":"/phpq-none/p/.","workspaceFolders":[{"uri":"file:///phpq-none/q","name":"q"}],"capabilities":{"textDocument":{"completion":{"completionItem":{"labelDetailsSupport":true}}}},"initializationOptions":{"extensionVersion":"9.9","trace":" Verbose ","clientEnvironment":{"appName":"ed"}}}})");
  m = h.Next();
  EXPECT_EQ(m.result.bytes, "{\"capabilities\":" + ServerCapabilitiesJson(h.server()) +
                                ",\"serverInfo\":{\"name\":\"PHQ+\",\"version\":\"9.9\"}}");
  // rootUri and rootPath name the same folder once "/." is dropped, so it is listed once, ahead of
  // the workspace folder.
  EXPECT_EQ(h.server().WorkspaceFolders(),
            (std::vector<std::string>{"/phpq-none/p", "/phpq-none/q"}));
  EXPECT_TRUE(h.server().client().label_details_support);
  EXPECT_EQ(h.server().client().app_name, "ed");
  // " Verbose " counts as level 2 in spite of its blanks and capital letter.
  EXPECT_EQ(h.server().conn().trace_level.load(), 2);
}

TEST(ServerTest, SessionProfileRestartDiscardsAndOldTimerWritesNothing) {
  char pattern[] = "/tmp/phpq_session_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  // Time moves only through Advance, so the timers fire at known points without real waiting.
  auto clock = std::make_shared<base::ManualClock>();
  {
    RpcConn conn(in[0], out[1]);
    Server server(conn, "", clock);
    ::setenv("PHPQ_PROFILE_PREFIX", dir.c_str(), 1);
    server.SetActivityProfiler(
        std::make_unique<ActivityProfiler>(ActivitySettingsFrom("1", dir, "0")));
    ActivityProfiler& p = *server.activity_profiler();
    ASSERT_TRUE(server.StartSessionProfile(std::chrono::seconds(2)));
    p.RecordActivity("request", "old", std::chrono::milliseconds(1), false);
    // The first session would end at 2 s. The second starts at 1 s and ends at 3 s, so a timer
    // left from the first would fire in the middle of it.
    clock->Advance(std::chrono::seconds(1));
    // The restart discards "old"; the first session's timer is gone.
    ASSERT_TRUE(server.StartSessionProfile(std::chrono::seconds(2)));
    EXPECT_TRUE(p.SortedStats().empty());
    server.FinishSessionProfile(1, std::chrono::seconds(2));  // a stale generation
    EXPECT_FALSE(std::filesystem::exists(dir + "/activity.json"));

    // A cancelled request counts as such.
    Message m;
    m.id = RawJson{"5"};
    m.method = "test/cancelled";
    server.SetHandler("test/cancelled", [](Server&, const RequestContext&, const Message&) {});
    auto request = server.RegisterRequest(m);
    // Cancelled before dispatch: the handler does nothing, so the cancelled count can come only
    // from the request's stop state.
    server.CancelRequestByID("5");
    server.ProfiledDispatch(request.ctx, m);
    server.ReleaseRequest(request);
    // Brings the clock to 3 s, when the second session is due to write its file.
    clock->Advance(std::chrono::seconds(2));
    server.timers().Settle();
    std::ifstream json(dir + "/activity.json");
    const std::string text((std::istreambuf_iterator<char>(json)), {});
    EXPECT_NE(text.find("\"method\": \"test/cancelled\",\n      \"count\": 1,\n      "
                        "\"cancelled\": 1"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("old"), std::string::npos);
    ::unsetenv("PHPQ_PROFILE_PREFIX");
  }
  // Connection and server are gone with the inner scope, so nothing uses these descriptors any
  // more.
  for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace phpq::lsp
