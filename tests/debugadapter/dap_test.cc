/*
 * Tests the DAP side at two levels. The frame reader and the message codec are called in process
 * on bytes held in memory, while the adapter binary runs as a child process that is driven through
 * its input and output. Request builds the framed input for the child, and Messages turns the
 * child's output back into JSON objects with the same reader and parser that the first tests
 * check. The child tests write first, then read the output, and then compare the exit status.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <boost/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "dap_oracle.h"
#include "debugadapter/byte_source.h"
#include "debugadapter/dap_codec.h"

namespace phpq::debugadapter {
namespace {

namespace json = boost::json;
using testing::Child;

// The length counts bytes, not characters, which is what size() gives. "{}" becomes
// "Content-Length: 2\r\n\r\n{}".
std::string Frame(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// `args` is pasted in as raw JSON, so a caller can send arguments of the wrong type, such as
// "[1]". When it is empty the "arguments" key is left out altogether.
std::string Request(int seq, const std::string& command, const std::string& args = "") {
  std::string body = "{\"seq\":" + std::to_string(seq) + ",\"type\":\"request\",\"command\":\"" +
                     command + "\"" + (args.empty() ? "" : ",\"arguments\":" + args) + "}";
  return Frame(body);
}

// Splits the adapter's output into its messages.
std::vector<json::object> Messages(const std::string& output) {
  std::vector<json::object> out;
  MemorySource source(output, 7);  // odd chunks: frames straddle reads
  DapFrameReader reader(source);
  for (;;) {
    auto frame = reader.ReadFrame();
    EXPECT_TRUE(frame.has_value()) << frame.error().message;
    // Two results end the loop: an error, already recorded as a failure above, and a value holding
    // an empty optional, which is the normal end of the output.
    if (!frame || !*frame) break;
    auto message = ParseDapMessage(**frame);
    EXPECT_TRUE(message.has_value());
    if (message) out.push_back(*message);
  }
  return out;
}

TEST(DapFrameReaderTest, FramingTable) {
  struct Case {
    std::string input;
    bool ok;
    std::string body;  // when ok; "<end>" for the end of input
  };
  // One byte over the limit. The whole body is really supplied, so the refusal cannot come from
  // input that is too short.
  std::string big(kMaxDapBody + 1, ' ');
  const Case cases[] = {
      {Frame("{}"), true, "{}"},
      {"content-length:2\r\n\r\n{}", true, "{}"},
      {"", true, "<end>"},
      {"Content-Length: 2\r\nContent-Type: x\r\n\r\n{}", false, ""},
      {"Content-Length: 2\n\n{}", false, ""},
      {"Content-Length: x\r\n\r\n", false, ""},
      {"Content-Length: -1\r\n\r\n", false, ""},
      {"Content-Length: " + std::to_string(kMaxDapBody + 1) + "\r\n\r\n" + big, false, ""},
      {"Content-Length: 5\r\n\r\n{}", false, ""},
      {"Content-Length: 2\r\n", false, ""},
      {std::string(2000, 'a'), false, ""},
  };
  for (const auto& c : cases) {
    // Three bytes per read, so the header and its "\r\n\r\n" are spread over several reads.
    MemorySource source(c.input, 3);
    DapFrameReader reader(source);
    auto frame = reader.ReadFrame();
    // Cut to 40 characters because one input is longer than kMaxDapBody.
    SCOPED_TRACE(c.input.substr(0, 40));
    ASSERT_EQ(frame.has_value(), c.ok) << (frame ? "" : frame.error().message);
    if (c.ok) {
      // The outer value is the success of the read, the inner optional the frame. An empty inner
      // one is written as "<end>" to compare it with the table.
      EXPECT_EQ(*frame ? **frame : "<end>", c.body);
    }
  }
}

TEST(DapCodecTest, DecodeAndEncode) {
  EXPECT_TRUE(DecodeDapMessage(R"({"seq":1,"type":"request","command":"x"})"));
  EXPECT_TRUE(DecodeDapMessage(R"({"seq":1,"type":"event","event":"x"})"));
  // In order: not an object, cut-off JSON, no seq, no command, an unknown type, and a seq that is
  // a string.
  for (const char* bad :
       {"[]", "{", R"({"type":"request","command":"x"})", R"({"seq":1,"type":"request"})",
        R"({"seq":1,"type":"other"})", R"({"seq":"1","type":"event","event":"x"})"}) {
    EXPECT_FALSE(DecodeDapMessage(bad)) << bad;
  }
  // The literal is split after \xff because a hex escape would also swallow the following "b". The
  // byte 0xFF cannot occur in UTF-8 and must come out as U+FFFD, the bytes EF BF BD.
  std::string frame = EncodeDapFrame(OutputEventBody{"stdout",
                                                     "a\xff"
                                                     "b"});
  EXPECT_NE(frame.find("a\xEF\xBF\xBD"
                       "b"),
            std::string::npos);
  EXPECT_EQ(frame.substr(0, 16), "Content-Length: ");
}

TEST(DebugAdapterTest, AnswersInitializeThreadsUnknownAndDisconnect) {
  Child adapter({DEBUGADAPTER_BIN});
  // Four requests go out in a single write, so the adapter has to find the frame borders itself.
  adapter.Write(Request(1, "initialize", R"({"adapterID":"php"})") + Request(2, "threads") +
                Request(3, "setExceptionBreakpoints", R"({"filters":[]})") +
                Request(4, "disconnect", "[1]"));
  // The disconnect with bad arguments is answered with an error and ends nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  adapter.Write(Request(5, "disconnect"));
  auto messages = Messages(adapter.ReadAll());
  EXPECT_EQ(adapter.Wait(), 0);
  ASSERT_EQ(messages.size(), 5u);
  // The checks do not depend on the order of the answers: the adapter's own numbers are compared
  // as a set, and each answer is found by its request_seq. Five messages with the set 1 to 5 leave
  // no room for a gap or a repeated number.
  std::set<int64_t> seqs;
  std::map<std::string, json::object> by_seq;
  for (const auto& m : messages) {
    seqs.insert(m.at("seq").as_int64());
    by_seq[std::to_string(m.at("request_seq").as_int64())] = m;
  }
  EXPECT_EQ(seqs, (std::set<int64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(json::serialize(by_seq["1"].at("body")),
            R"({"supportsConfigurationDoneRequest":true,"supportsEvaluateForHovers":true,)"
            R"("supportTerminateDebuggee":true,"supportsSetVariable":false})");
  EXPECT_EQ(by_seq["1"].at("command"), "initialize");
  EXPECT_EQ(json::serialize(by_seq["2"].at("body")), R"({"threads":[{"id":1,"name":"PHP"}]})");
  // Request 3 names a command the adapter does not know, and request 4 has an array as its
  // arguments. Both get a normal response with success false and an error body.
  for (const char* failed : {"3", "4"}) {
    EXPECT_EQ(by_seq[failed].at("success"), false);
    EXPECT_EQ(by_seq[failed].at("body").at("error").at("id"), 1);
  }
  EXPECT_EQ(by_seq["5"].at("success"), true);
  EXPECT_EQ(by_seq["5"].at("command"), "disconnect");
}

TEST(DebugAdapterTest, TwoDisconnectsEndTheAdapterOnce) {
  Child adapter({DEBUGADAPTER_BIN});
  adapter.Write(Request(1, "disconnect") +
                Request(2, "disconnect", R"({"terminateDebuggee":true})"));
  auto messages = Messages(adapter.ReadAll());
  EXPECT_EQ(adapter.Wait(), 0);
  // The adapter may end after its first answer, so the second one is not required; whatever does
  // arrive must report success.
  ASSERT_GE(messages.size(), 1u);
  for (const auto& m : messages) EXPECT_EQ(m.at("success"), true);
}

TEST(DebugAdapterTest, ExitStatusByHowInputEnds) {
  std::string big(kMaxDapBody + 1, ' ');
  struct Case {
    const char* name;
    std::string input;
    // An input that simply ends gives 0, while broken framing or JSON gives 1.
    int status;
  } cases[] = {
      {"end of input", Request(1, "threads"), 0},
      {"extra header", "Content-Length: 2\r\nContent-Type: json\r\n\r\n{}", 1},
      {"oversized body", "Content-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big, 1},
      {"invalid json", Frame("{nope"), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Child adapter({DEBUGADAPTER_BIN});
    adapter.Write(c.input);
    adapter.CloseInput();
    adapter.ReadAll();
    EXPECT_EQ(adapter.Wait(), c.status);
  }
}

TEST(DebugAdapterTest, SignalEndsAPendingRead) {
  for (int sig : {SIGTERM, SIGINT}) {
    Child adapter({DEBUGADAPTER_BIN});
    adapter.Write(Request(1, "threads"));
    // The time limit is needed because the adapter keeps running here. The one answer also shows
    // that the adapter was up and serving requests before the signal is sent.
    EXPECT_EQ(Messages(adapter.ReadAll(std::chrono::milliseconds(500))).size(), 1u);
    adapter.Signal(sig);  // input stays open: the read must end by itself
    EXPECT_EQ(adapter.Wait(), 0);
  }
}

}  // namespace
}  // namespace phpq::debugadapter
