/*
 * Runs each DAP record's codec, found by its name, over JSON texts and compares what it writes or
 * the error it gives. The first test reads a text, writes it, and reads and writes the result once
 * more; it also fails when a listed codec has no case. The second feeds in members of the wrong
 * kind, and the third compares string output with that of Boost.JSON.
 */
#include "debugadapter/dap_records.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace phpq::debugadapter {
namespace {

// Returns a pointer into the list itself, so DapRecordCodecs() has to give out storage that
// outlives the call. An unknown name gives null, which the tests assert against, so a misspelt
// record name fails clearly.
const DapRecordCodec* Find(std::string_view name) {
  for (const auto& codec : DapRecordCodecs()) {
    if (codec.name == name) return &codec;
  }
  return nullptr;
}

// Each record read from JSON and written back: the written bytes, members in
// the field list's order, unknown members dropped, unset members left out.
TEST(DapRecordsTest, EachRecordReadsAndWrites) {
  // For example, a DapRequest read from a text with "command" first, then "seq" 1 and an unknown
  // "extra", is written as seq, type, command, with the type filled in. Some members are written
  // even when the input lacks them, such as the false flags of Capabilities or a
  // variablesReference of 0. Others tell absent from empty: a breakpoint with "line":0 or
  // "message":"" keeps them, while an empty object becomes just "verified":false.
  struct Case {
    std::string_view record, in, out;
  } cases[] = {
      {"DapRequest", R"({"seq":3,"type":"request","command":"next","arguments":{"threadId":1}})",
       R"({"seq":3,"type":"request","command":"next","arguments":{"threadId":1}})"},
      {"DapRequest", R"({"command":"x","seq":1,"extra":[1,{"a":2}]})",
       R"({"seq":1,"type":"request","command":"x"})"},
      {"DapResponse", R"({"seq":2,"request_seq":1,"success":true,"command":"threads"})",
       R"({"seq":2,"type":"response","request_seq":1,"success":true,"command":"threads"})"},
      {"DapEvent", R"({"event":"stopped","seq":4,"body":{"reason":"step"}})",
       R"({"seq":4,"type":"event","event":"stopped","body":{"reason":"step"}})"},
      {"DapMessage", R"({"seq":1,"type":"event","event":"e","future":null})",
       R"({"seq":1,"type":"event","request_seq":0,"success":false,"event":"e"})"},
      {"ErrorResponseBody", R"({"error":{"id":1,"format":"no \"x\"","showUser":true}})",
       R"({"error":{"id":1,"format":"no \"x\""}})"},
      {"Capabilities", R"({"supportsEvaluateForHovers":true})",
       R"({"supportsConfigurationDoneRequest":false,"supportsEvaluateForHovers":true,)"
       R"("supportTerminateDebuggee":false,"supportsSetVariable":false})"},
      {"ThreadsBody", R"({"threads":[{"id":1,"name":"PHP"}]})",
       R"({"threads":[{"id":1,"name":"PHP"}]})"},
      {"SetBreakpointsBody",
       R"({"breakpoints":[{"verified":true,"line":0},{"verified":false,"message":""},{}]})",
       R"({"breakpoints":[{"verified":true,"line":0},{"verified":false,"message":""},)"
       R"({"verified":false}]})"},
      {"StackTraceBody",
       R"({"stackFrames":[{"id":1000,"name":"{main}","line":3,"column":0,)"
       R"("source":{"name":"a.php","path":"/p/a.php"}}],"totalFrames":1})",
       R"({"stackFrames":[{"id":1000,"name":"{main}","line":3,"column":0,)"
       R"("source":{"name":"a.php","path":"/p/a.php"}}],"totalFrames":1})"},
      {"ScopesBody", R"({"scopes":[{"name":"Locals","variablesReference":1,"expensive":false}]})",
       R"({"scopes":[{"name":"Locals","variablesReference":1,"expensive":false}]})"},
      {"VariablesBody", R"({"variables":[{"type":"int","name":"$a","value":"1"}]})",
       R"({"variables":[{"name":"$a","value":"1","type":"int","variablesReference":0}]})"},
      {"EvaluateBody", R"({"result":"<b>&amp;</b>","type":"string"})",
       R"({"result":"<b>&amp;</b>","type":"string","variablesReference":0})"},
      {"ContinueBody", R"({"allThreadsContinued":true})", R"({"allThreadsContinued":true})"},
      {"OutputEventBody", R"({"output":"a\u0001\t\u2028é/"})",
       "{\"category\":\"\",\"output\":\"a\\u0001\\t\xE2\x80\xA8\xC3\xA9/\"}"},
      {"ExitedEventBody", R"({"exitCode":-1})", R"({"exitCode":-1})"},
      {"StoppedEventBody", R"({"threadId":1,"reason":"breakpoint"})",
       R"({"reason":"breakpoint","threadId":1})"},
      // The forgiving arguments: members of the wrong kind count as absent,
      // numbers are cut to integers.
      {"SetBreakpointsArguments",
       R"({"source":{"path":"/a.php","name":3},"breakpoints":[{"line":4},{"line":"5"},7,null,)"
       R"({"line":6.9}],"lines":[4]})",
       R"({"source":{"path":"/a.php"},"breakpoints":[{"line":4},{"line":0},{"line":0},)"
       R"({"line":0},{"line":6}]})"},
      {"SetBreakpointsArguments", R"({"source":"a.php","breakpoints":{"line":1}})",
       R"({"source":{"path":""},"breakpoints":[]})"},
      {"ScopesArguments", R"({"frameId":1e3})", R"({"frameId":1000})"},
      {"ScopesArguments", R"({"frameId":-1e300})", R"({"frameId":-9223372036854775808})"},
      {"VariablesArguments", R"({"variablesReference":true})", R"({"variablesReference":0})"},
      {"EvaluateArguments", R"({"expression":"$a","context":"hover"})", R"({"expression":"$a"})"},
      {"DisconnectArguments", R"({"terminateDebuggee":null,"restart":false})", R"({})"},
      {"AttachConfig", R"({"port":9100,"hostname":"::1","pathMappings":{"/r":"/l"}})",
       R"({"port":9100,"hostname":"::1","pathMappings":{"/r":"/l"}})"},
      {"PhpProbeOutput", R"({"loaded":false,"version":"8.2.7","ext_dir":"/x","more":1})",
       R"({"loaded":false,"version":"8.2.7","ext_dir":"/x"})"},
      {"PhpProbeOutput", R"({"loaded":"yes"})", R"({})"},
  };
  // Names of the records that have a case, compared at the end with the full list of codecs.
  std::set<std::string_view> covered;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.record) + " " + std::string(c.in));
    const DapRecordCodec* codec = Find(c.record);
    ASSERT_NE(codec, nullptr);
    std::string out;
    // The result is an error, or empty on success; the written text comes back through the
    // pointer.
    auto error = codec->round_trip(c.in, &out);
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(out, c.out);
    // What is written reads back to itself.
    std::string again;
    // The first pass may change the text, as 6.9 becomes 6, but a second pass over its own output
    // must change nothing.
    ASSERT_FALSE(codec->round_trip(out, &again));
    EXPECT_EQ(again, out);
    covered.insert(c.record);
  }
  // These are reached inside other records or in the error cases below, so they are entered by
  // hand. A new codec fails the check below until it gets a case above or a name here.
  for (std::string_view nested :
       {"ErrorMessage", "Thread", "Breakpoint", "Source", "StackFrame", "Scope", "Variable",
        "SourceBreakpoint", "ServerConfig", "LaunchConfig"}) {
    covered.insert(nested);
  }
  for (const auto& codec : DapRecordCodecs()) EXPECT_TRUE(covered.count(codec.name)) << codec.name;
}

// A strict record stops at a member of the wrong kind and names it; nothing
// read from outside crashes.
TEST(DapRecordsTest, WrongKindsAreClearErrors) {
  // The error is only a part of the expected message, so the JSON case can leave out the offset.
  // Strict records do not convert: a port of 1e3 is refused here, though the forgiving frameId
  // above reads 1e3 as 1000. A port too large for an integer gets the range message, with its
  // digits as they were written. For a nested member the message names the inner one, "id" and not
  // "threads".
  struct Case {
    std::string_view record, in, error;
  } cases[] = {
      {"LaunchConfig", R"({"program":7})", R"("program" is not a string)"},
      {"LaunchConfig", R"({"args":["a",1]})", R"("args" is not a list of strings)"},
      {"LaunchConfig", R"({"env":{"A":1}})", R"("env" is not an object of strings)"},
      {"LaunchConfig", R"({"generateIni":"yes"})", R"("generateIni" is not a boolean)"},
      {"LaunchConfig", R"({"server":[]})", R"("server" is not an object)"},
      {"LaunchConfig", R"({"server":{"webPort":80.5}})", R"("webPort" is not an integer)"},
      {"LaunchConfig", R"({"port":1e3})", R"("port" is not an integer)"},
      {"LaunchConfig", R"({"port":99999999999999999999999})",
       R"("port" is not a TCP port (1 to 65535): 99999999999999999999999)"},
      {"AttachConfig", R"({"hostname":{}})", R"("hostname" is not a string)"},
      {"DisconnectArguments", R"({"terminateDebuggee":1})",
       R"("terminateDebuggee" is not a boolean)"},
      {"DapResponse", R"({"seq":"1"})", R"("seq" is not an integer)"},
      {"ThreadsBody", R"({"threads":[{"id":true}]})", R"("id" is not an integer)"},
      {"LaunchConfig", R"({"mode":"x",})", "invalid JSON at offset"},
      {"LaunchConfig", "[1]", "the value is not an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.record) + " " + std::string(c.in));
    const DapRecordCodec* codec = Find(c.record);
    ASSERT_NE(codec, nullptr);
    std::string out;
    auto error = codec->round_trip(c.in, &out);
    // Must stop the test on failure, since the next line reads the message through the error.
    ASSERT_TRUE(error);
    EXPECT_NE(error->message.find(c.error), std::string::npos) << error->message;
  }
}

// Strings are written as Boost.JSON always wrote them, bad bytes as U+FFFD.
TEST(DapRecordsTest, StringsKeepTheirBytes) {
  std::string every;
  // All ASCII bytes but NUL, so each control character, the quote and the backslash pass through
  // the escaping.
  for (int c = 1; c < 0x80; ++c) every.push_back(static_cast<char>(c));
  // One character each of two, three and four UTF-8 bytes.
  every += "\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80";
  // The second text is split into two literals because "b" is a hex digit and would otherwise be
  // read as part of the \xFF escape. Its last byte opens a two-byte character that never ends.
  for (const std::string& text : {every,
                                  std::string("a\xFF"
                                              "b\xC3"),
                                  std::string()}) {
    std::string out = WriteDapRecord(EvaluateArguments{text});
    std::string valid = text;
    // Only the second text holds this byte. Its expected form has one U+FFFD for the stray byte
    // and one for the unfinished character, put in by hand before Boost.JSON writes it.
    if (text.find('\xFF') != std::string::npos)
      valid =
          "a\xEF\xBF\xBD"
          "b\xEF\xBF\xBD";
    EXPECT_EQ(out, boost::json::serialize(boost::json::object{{"expression", valid}}));
  }
}

}  // namespace
}  // namespace phpq::debugadapter
