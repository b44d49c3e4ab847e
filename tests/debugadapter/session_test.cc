// The adapter against a fake Xdebug that connects to its attach or web port.
#include <gtest/gtest.h>

#include "adapter_harness.h"
#include "debugadapter/php_env.h"

namespace phpq::debugadapter {
namespace {

using namespace std::chrono_literals;
using testing::AdapterHarness;
using testing::Command;
using testing::FakeXdebug;
namespace json = boost::json;

// Echoes the command's name and its transaction id, the value by which a reply finds the request
// waiting for it. Attributes and body are pasted in unescaped, so callers must pass well-formed
// XML: an attributes value of id="110" and no body give a response element that carries only that
// id.
std::string Reply(const Command& c, const std::string& attributes = "",
                  const std::string& body = "") {
  return "<response command=\"" + c.name + "\" transaction_id=\"" + std::to_string(c.id) + "\" " +
         attributes + ">" + body + "</response>";
}

// Attaches and connects the fake debugger; the harness has the session then.
std::unique_ptr<FakeXdebug> Attach(AdapterHarness& h) {
  int port = testing::FreePort();
  // The request is only sent here. Its response is collected after the fake has connected and sent
  // its init, so the port announcement, the connection and the init all take place while the
  // attach is still open from the test's side.
  int64_t seq = h.Request("attach", {{"port", port}});
  auto announce = h.Event("output");
  // EXPECT is used throughout this helper because gtest's fatal ASSERT macros need a function
  // returning void. The if below therefore has to guard the access to the event.
  EXPECT_TRUE(announce.has_value());
  if (announce) {
    EXPECT_EQ(announce->at("body").at("output").as_string(),
              "Waiting for Xdebug on port " + std::to_string(port) + "\n");
  }
  auto xdebug = std::make_unique<FakeXdebug>(port);
  EXPECT_TRUE(xdebug->connected());
  xdebug->Init();
  auto response = h.Response(seq);
  EXPECT_TRUE(response && response->at("success").as_bool());
  EXPECT_TRUE(h.Event("initialized").has_value());
  return xdebug;
}

// Builds the arguments of a setBreakpoints request, which replaces the whole set of one file:
// lines {10, 20} become [{"line":10},{"line":20}]. An empty vector still yields a breakpoints
// array, which is how the tests clear a file.
json::object BreakpointsArgs(const std::string& path, std::vector<int> lines) {
  json::array list;
  for (int l : lines) list.push_back(json::object{{"line", l}});
  return json::object{{"source", json::object{{"path", path}}}, {"breakpoints", std::move(list)}};
}

TEST(SessionTest, BreakpointsAreSetRemovedByIdAndReportErrors) {
  AdapterHarness h;
  auto xdebug = Attach(h);
  const std::string file = "/p/a b.php";
  int64_t seq = h.Request("setBreakpoints", BreakpointsArgs(file, {10, 20}));
  for (int line : {10, 20}) {
    Command c = xdebug->NextSkippingFeatures();
    ASSERT_EQ(c.name, "breakpoint_set");
    EXPECT_EQ(c.options["t"], "line");
    EXPECT_EQ(c.options["s"], "enabled");
    // The path travels as a file URI, so the space in "/p/a b.php" has to arrive as %20.
    EXPECT_EQ(c.options["f"], "file:///p/a%20b.php");
    EXPECT_EQ(c.options["n"], std::to_string(line));
    xdebug->Send("<bogus");  // a malformed packet is dropped
    xdebug->Send(Reply(c, "id=\"" + std::to_string(line + 100) + "\""));
  }
  auto set = h.Response(seq);
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(json::serialize(set->at("body")),
            R"({"breakpoints":[{"verified":true,"line":10},{"verified":true,"line":20}]})");

  seq = h.Request("setBreakpoints", BreakpointsArgs(file, {30, 40}));
  // The new list replaces the old one, so both old ids are removed before a new breakpoint is set.
  // The removals get no reply, and the test goes straight on to read the two breakpoint_set
  // commands.
  for (const char* id : {"110", "120"}) {
    Command c = xdebug->NextSkippingFeatures();
    EXPECT_EQ(c.name, "breakpoint_remove");
    EXPECT_EQ(c.options["d"], id);
  }
  Command c30 = xdebug->NextSkippingFeatures();
  // The two errors cover both sources of the message: the first carries its own text, which is
  // passed on, while the second has only a code, from which "Xdebug error code 200" is made.
  xdebug->Send(Reply(c30, "", R"(<error code="5"><message>no such line</message></error>)"));
  Command c40 = xdebug->NextSkippingFeatures();
  xdebug->Send(Reply(c40, "", R"(<error code="200"></error>)"));
  auto failed = h.Response(seq);
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(json::serialize(failed->at("body")),
            R"({"breakpoints":[{"verified":false,"message":"no such line"},)"
            R"({"verified":false,"message":"Xdebug error code 200"}]})");

  // Entries without an id are not removed; an empty list drops the file.
  seq = h.Request("setBreakpoints", BreakpointsArgs(file, {}));
  auto cleared = h.Response(seq);
  ASSERT_TRUE(cleared.has_value());
  EXPECT_EQ(json::serialize(cleared->at("body")), R"({"breakpoints":[]})");
  auto session = h.dap().CurrentSession();
  ASSERT_TRUE(session);
  // The breakpoints are read under the session's mutex. The lock is declared after the session
  // pointer, so it is released first, while the session is still held, and before the fake and the
  // harness are torn down.
  std::lock_guard lock(session->mu());
  EXPECT_TRUE(session->breakpoints().empty());
}

TEST(SessionTest, StopsFramesScopesVariablesAndStepping) {
  AdapterHarness h;
  auto xdebug = Attach(h);
  int64_t seq = h.Request("configurationDone");
  ASSERT_TRUE(h.Response(seq).has_value());
  Command run = xdebug->NextSkippingFeatures();
  ASSERT_EQ(run.name, "run");
  // The run command is answered only when the script halts, so this reply is what reports the
  // stop. Its break status becomes a stopped event with the reason "breakpoint".
  xdebug->Send(Reply(run, R"(status="break" reason="ok")"));
  auto stopped = h.Event("stopped");
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(json::serialize(stopped->at("body")), R"({"reason":"breakpoint","threadId":1})");

  seq = h.Request("stackTrace", {{"threadId", 1}});
  Command stack = xdebug->NextSkippingFeatures();
  ASSERT_EQ(stack.name, "stack_get");
  // The reply carries a break status, but it is the waiter's: no stopped event.
  xdebug->Send(Reply(stack, R"(status="break")",
                     R"(<stack level="0" where="f" filename="file:///p/x%20y.php" lineno="4"/>)"
                     R"(<stack level="1" where="{main}" filename="file:///p/m.php" lineno="9"/>)"));
  auto frames = h.Response(seq);
  ASSERT_TRUE(frames.has_value());
  EXPECT_FALSE(h.HasEvent("stopped"));
  // Frame ids are 1000 plus the stack level, so levels 0 and 1 become 1000 and 1001. The file URI
  // is decoded again for the path, and the source name is its last component.
  EXPECT_EQ(json::serialize(frames->at("body")),
            R"({"stackFrames":[{"id":1000,"name":"f","line":4,"column":0,)"
            R"("source":{"name":"x y.php","path":"/p/x y.php"}},)"
            R"({"id":1001,"name":"{main}","line":9,"column":0,)"
            R"("source":{"name":"m.php","path":"/p/m.php"}}],"totalFrames":2})");

  // Frame 1001 maps to depth 1 (1001 - 1000), and 5, which lies below the first frame id, falls
  // back to depth 0. The pair with 5 must stay last, because its pass steps and so invalidates the
  // references.
  for (auto [frame, depth] : {std::pair{1001, "1"}, std::pair{5, "0"}}) {
    seq = h.Request("scopes", {{"frameId", frame}});
    auto scopes = h.Response(seq);
    ASSERT_TRUE(scopes.has_value());
    int64_t locals = scopes->at("body").at("scopes").at(0).at("variablesReference").as_int64();
    // Asking for the scopes only hands out a reference; the debugger sees a context_get once that
    // reference is expanded, with the depth remembered from the frame.
    seq = h.Request("variables", {{"variablesReference", locals}});
    Command context = xdebug->NextSkippingFeatures();
    ASSERT_EQ(context.name, "context_get");
    EXPECT_EQ(context.options["c"], "0");
    EXPECT_EQ(context.options["d"], depth);
    xdebug->Send(Reply(
        context, "",
        R"(<property name="$n" fullname="$n" type="int"><![CDATA[3]]></property>)"
        R"(<property name="$a" fullname="$a" type="array" children="1" numchildren="2"></property>)"
        R"(<property name="$o" fullname="$o" type="object" classname="Foo" children="1"></property>)"));
    auto vars = h.Response(seq);
    ASSERT_TRUE(vars.has_value());
    const auto& list = vars->at("body").at("variables").as_array();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].at("value"), "3");
    // Reference 0 tells the client that there is nothing to expand. The array and the object have
    // no text of their own, so their values are built from the child count, giving "array(2)", and
    // from the class name.
    EXPECT_EQ(list[0].at("variablesReference"), 0);
    EXPECT_EQ(list[1].at("value"), "array(2)");
    EXPECT_EQ(list[2].at("value"), "Foo {\u2026}");
    int64_t child = list[1].at("variablesReference").as_int64();
    EXPECT_GT(child, 0);
    if (frame == 5) {
      // After a step every earlier reference is gone.
      seq = h.Request("next", {{"threadId", 1}});
      ASSERT_TRUE(h.Response(seq).has_value());
      // The step is left unanswered, which shows that the references go when the step is sent and
      // not when the next break arrives.
      EXPECT_EQ(xdebug->NextSkippingFeatures().name, "step_over");
      seq = h.Request("variables", {{"variablesReference", child}});
      auto old = h.Response(seq);
      ASSERT_TRUE(old.has_value());
      EXPECT_TRUE(old->at("success").as_bool());
      // A stale reference is no error: the request succeeds, but without a body.
      EXPECT_EQ(old->if_contains("body"), nullptr);
    }
  }

  // An unsolicited break resets the references before its stopped event.
  seq = h.Request("scopes", {{"frameId", 1000}});
  // This hands out a fresh reference, so that the break below has something to drop.
  ASSERT_TRUE(h.Response(seq).has_value());
  xdebug->Send(R"(<response command="step_over" transaction_id="99" status="break" reason="ok"/>)");
  ASSERT_TRUE(h.Event("stopped").has_value());
  auto session = h.dap().CurrentSession();
  ASSERT_TRUE(session);
  EXPECT_FALSE(session->LookupVarRef(1).has_value());
  // Numbering starts again at 1 after the reset, so a number from before a break may later stand
  // for something else. That is why old references must not outlive the stop they were made in.
  EXPECT_EQ(session->AddVarRef(0, 0, ""), 1);

  // Nothing answers: both waits give up after about 5 s, together.
  int64_t trace = h.Request("stackTrace", {{"threadId", 1}});
  int64_t eval = h.Request("evaluate", {{"expression", "$n"}});
  auto timed_out = h.Response(trace);
  auto eval_timed_out = h.Response(eval);
  ASSERT_TRUE(timed_out && eval_timed_out);
  EXPECT_EQ(timed_out->at("body").at("error").at("format"), "timeout waiting for stack_get");
  EXPECT_EQ(eval_timed_out->at("body").at("error").at("format"), "eval timeout");

  // The script's end.
  xdebug->Send(R"(<response command="run" transaction_id="100" status="stopping" reason="ok"/>)");
  // A stopping status ends the attach session with a terminated event, while the connection itself
  // is expected to close by the time the disconnect has been answered.
  EXPECT_TRUE(h.Event("terminated").has_value());
  seq = h.Request("disconnect", {{"terminateDebuggee", true}});
  EXPECT_TRUE(h.Response(seq).has_value());
  EXPECT_TRUE(xdebug->ClosedByPeer());
}

// Every breakpoint_set goes out before any reply is awaited: the debugger
// reads all three, answers the last and the first and leaves the middle one
// unanswered, and the answer gives each breakpoint its own state.
TEST(SessionTest, BreakpointCommandsAreSentTogetherAndEachGetsItsState) {
  AdapterHarness h;
  auto xdebug = Attach(h);
  int64_t seq = h.Request("setBreakpoints", BreakpointsArgs("/p/x.php", {1, 2, 3}));
  std::vector<Command> sets;
  // All three are read before anything is answered. An adapter that waited for each reply in turn
  // would have sent only the first by now.
  for (int i = 0; i < 3; ++i) sets.push_back(xdebug->NextSkippingFeatures());
  for (const Command& c : sets) ASSERT_EQ(c.name, "breakpoint_set");
  xdebug->Send(Reply(sets[2], R"(id="73")"));
  xdebug->Send(Reply(sets[0], R"(id="71")"));
  // The wait is longer here because the answer is complete only once the unanswered middle command
  // has timed out.
  auto set = h.Response(seq, std::chrono::seconds(20));
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(json::serialize(set->at("body")),
            R"({"breakpoints":[{"verified":true,"line":1},)"
            R"({"verified":false,"message":"timeout waiting for breakpoint_set"},)"
            R"({"verified":true,"line":3}]})");
}

// An expression the debugger refuses is a failed request with its message.
TEST(SessionTest, EvaluateThatTheDebuggerRefusesFails) {
  AdapterHarness h;
  auto xdebug = Attach(h);
  int64_t seq = h.Request("evaluate", {{"expression", "no_such_fn()"}});
  Command eval = xdebug->NextSkippingFeatures();
  ASSERT_EQ(eval.name, "eval");
  // The reply has a break status as well as an error; the error decides, and the request fails.
  xdebug->Send(Reply(eval, R"(status="break" reason="ok")",
                     R"(<error code="206"><message><![CDATA[error evaluating code: )"
                     R"(Call to undefined function no_such_fn()]]></message></error>)"));
  auto answer = h.Response(seq);
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->at("success").as_bool()) << json::serialize(*answer);
  EXPECT_EQ(answer->at("body").at("error").at("format"),
            "error evaluating code: Call to undefined function no_such_fn()");
}

TEST(SessionTest, WebModeServesOneConnectionPerRequestAndReappliesBreakpoints) {
  AdapterHarness h;
  auto dir = testing::TempDir("web-fake");
  // The docRoot given below is relative to cwd, so "public" is this directory. The program's URL
  // is its path below that root, percent-encoded: "public/my page.php" becomes "/my%20page.php".
  std::filesystem::create_directories(dir / "public");
  int web_port = testing::FreePort();
  int dbgp_port = testing::FreePort();
  // No probe: the ini path is set (and passed nowhere in this mode).
  int64_t seq = h.Request("launch", {{"mode", "server"},
                                     {"xdebugIniPath", "unused.ini"},
                                     {"port", dbgp_port},
                                     {"cwd", dir.string()},
                                     {"program", (dir / "public/my page.php").string()},
                                     {"env", {{"XDEBUG_MODE", "off"}}},
                                     {"server", {{"webPort", web_port}, {"docRoot", "public"}}}});
  auto launched = h.Response(seq);
  ASSERT_TRUE(launched.has_value());
  ASSERT_TRUE(launched->at("success").as_bool()) << json::serialize(*launched);
  ASSERT_TRUE(h.Event("initialized").has_value());
  // Output of other categories may come before the URL, so events are skipped until one of
  // category "console" appears or none is left.
  auto url = h.Event("output");
  while (url && url->at("body").at("category") != "console") url = h.Event("output");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->at("body").at("output").as_string(),
            "http://127.0.0.1:" + std::to_string(web_port) + "/my%20page.php\n");

  // With no debugger connected the breakpoint is kept but reported as unverified; the loop below
  // expects it on each new connection.
  seq = h.Request("setBreakpoints", BreakpointsArgs("/w/index.php", {7}));
  auto unverified = h.Response(seq);
  ASSERT_TRUE(unverified.has_value());
  EXPECT_EQ(
      json::serialize(unverified->at("body")),
      R"({"breakpoints":[{"verified":false,"line":7,"message":"no active DBGp connection"}]})");
  seq = h.Request("configurationDone");
  ASSERT_TRUE(h.Response(seq).has_value());

  for (int request = 0; request < 2; ++request) {
    FakeXdebug xdebug(dbgp_port);
    ASSERT_TRUE(xdebug.connected());
    xdebug.Init();
    // The kept breakpoint is sent before run, since a script already running could pass the line
    // before the breakpoint exists.
    Command set = xdebug.Next();
    ASSERT_EQ(set.name, "breakpoint_set");
    EXPECT_EQ(set.options["f"], "file:///w/index.php");
    // Each connection gives its own id, 500 and then 501, so the removal below shows that the id
    // from the earlier connection was replaced.
    xdebug.Send(Reply(set, "id=\"" + std::to_string(500 + request) + "\""));
    Command run = xdebug.NextSkippingFeatures();
    ASSERT_EQ(run.name, "run");
    if (request == 0) {
      xdebug.Send(Reply(run, R"(status="stopped" reason="ok")"));
      // A stopped script closes only its own connection. The session stays alive, and the second
      // pass connects to the same port.
      EXPECT_TRUE(xdebug.ClosedByPeer());
      continue;
    }
    // The id learned from the re-sent breakpoint is the one removed.
    seq = h.Request("setBreakpoints", BreakpointsArgs("/w/index.php", {}));
    Command remove = xdebug.NextSkippingFeatures();
    EXPECT_EQ(remove.name, "breakpoint_remove");
    EXPECT_EQ(remove.options["d"], "501");
    // Neither the run nor the removal was answered, yet the request completes: clearing
    // breakpoints waits for no reply and works while a script runs.
    ASSERT_TRUE(h.Response(seq).has_value());
  }
  // Checked after a whole request has ended, because in web mode the end of one script must not
  // end the session.
  EXPECT_FALSE(h.HasEvent("terminated"));
  seq = h.Request("disconnect", {{"terminateDebuggee", true}});
  EXPECT_TRUE(h.Response(seq).has_value());
  std::filesystem::remove_all(dir);
}

TEST(SessionTest, CancelledBeforeConfigurationDoneEndsWebModeWithoutAccepting) {
  AdapterHarness h;
  auto dir = testing::TempDir("web-cancel");
  int dbgp_port = testing::FreePort();
  int64_t seq = h.Request("launch", {{"mode", "server"},
                                     {"xdebugIniPath", "unused.ini"},
                                     {"port", dbgp_port},
                                     {"cwd", dir.string()},
                                     {"env", {{"XDEBUG_MODE", "off"}}},
                                     {"server", {{"webPort", testing::FreePort()}}}});
  auto launched = h.Response(seq);
  ASSERT_TRUE(launched && launched->at("success").as_bool());
  h.Cancel();
  // No configurationDone was sent, so the wait for it has to notice the cancellation by itself and
  // still report the end.
  EXPECT_TRUE(h.Event("terminated").has_value());
  // The listener was never served: a debugger that connects gets no commands.
  FakeXdebug late(dbgp_port);
  // Both outcomes are accepted: the connect may be refused, or the kernel may complete it from the
  // listen backlog although nobody accepts. Only in the second case is there a stream to check,
  // and an empty name after 300 ms means that no command came.
  if (late.connected()) {
    EXPECT_TRUE(late.Next(300ms).name.empty());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace phpq::debugadapter
