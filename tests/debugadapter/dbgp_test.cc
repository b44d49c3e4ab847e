/*
 * Tests the DBGp wire format in memory, without sockets. The path followed is that of incoming
 * data: DbgpFrameReader cuts bytes into packet events, and ParseMessage converts the character set
 * and turns a payload into an init, a response or an eval. The oversized test joins the two steps,
 * since the kept start of a skipped packet is turned into an error reply. The other direction is
 * covered by BuildCommand and the base64 helper.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugadapter/dbgp_command.h"
#include "debugadapter/dbgp_frames.h"
#include "debugadapter/dbgp_message.h"
#include "debugadapter/text.h"
#include "debugadapter/xml_charset.h"

namespace phpq::debugadapter {
namespace {

// A packet is the payload's byte count in decimal, a NUL, the payload and another NUL: "<a/>"
// becomes "4\0<a/>\0". The NULs are built as one-character strings because appending the literal
// "\0" would add nothing.
std::string Packet(const std::string& payload) {
  return std::to_string(payload.size()) + std::string(1, '\0') + payload + std::string(1, '\0');
}

// Feeds `bytes` a few at a time and lists what came out: "P:<payload>",
// "O:<length>", "E:<error>", then "end:<error>" as a stream end gives.
std::vector<std::string> Frames(const std::string& bytes, size_t chunk = 3) {
  DbgpFrameReader reader;
  std::vector<std::string> out;
  // One Feed can complete several packets, so this goes on asking Next() until it has nothing
  // more. The first event is passed in so that the same loop serves both Next() and Finish().
  auto drain = [&](std::optional<DbgpFrameEvent> e) {
    for (; e; e = reader.Next()) {
      switch (e->kind) {
        case DbgpFrameEvent::Kind::kPacket:
          out.push_back("P:" + e->payload);
          break;
        case DbgpFrameEvent::Kind::kOversized:
          out.push_back("O:" + std::to_string(e->length));
          break;
        case DbgpFrameEvent::Kind::kError:
          out.push_back("E:" + e->error);
          break;
      }
    }
  };
  // A framing error is final, so feeding stops there and the rest of the input is not used.
  for (size_t i = 0; i < bytes.size() && !reader.failed(); i += chunk) {
    reader.Feed(std::string_view(bytes).substr(i, chunk));
    drain(reader.Next());
  }
  // Finish can still deliver a packet: "3\0abc" without its closing NUL yields "P:abc" only here.
  drain(reader.Finish());
  // An end between two packets is normal. Inside a packet, EndError names the part that was cut
  // off: "12" stops in the length, "10\0abc" in the payload.
  if (!reader.failed() && !reader.at_boundary()) out.push_back("end:" + reader.EndError("EOF"));
  return out;
}

TEST(DbgpFrameReaderTest, FramingTable) {
  using V = std::vector<std::string>;
  std::string nul(1, '\0');
  // A zero length is a valid, empty packet, whereas an empty length is an error. The thirty digits
  // fail although no NUL follows them, so the reader does not go on collecting digits for ever,
  // and the message quotes only some of them.
  struct Case {
    const char* name;
    std::string input;
    V want;
  } cases[] = {
      {"two packets", Packet("<a/>") + Packet("<b/>"), V{"P:<a/>", "P:<b/>"}},
      {"zero length", "0" + nul + nul + Packet("<b/>"), V{"P:", "P:<b/>"}},
      {"not a number", "1x" + nul + "abc", V{"E:dbgp read length: bad length \"1x\""}},
      {"negative", "-4" + nul + "abcd" + nul, V{"E:dbgp read length: bad length \"-4\""}},
      {"empty length", nul + nul, V{"E:dbgp read length: bad length \"\""}},
      {"too many digits", std::string(30, '1'),
       V{"E:dbgp read length: bad length \"11111111111111111111\""}},
      {"short payload", "10" + nul + "abc", V{"end:dbgp read payload: EOF"}},
      {"missing closing nul", "3" + nul + "abc", V{"P:abc"}},
      {"length cut off", Packet("<a/>") + "12", V{"P:<a/>", "end:dbgp read length: EOF"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Frames(c.input), c.want) << c.name;
  }
}

TEST(DbgpFrameReaderTest, OversizedPacketIsSkippedAndTheStreamGoesOn) {
  // Five bytes over the limit. The test really sends them all, as the reader can find the next
  // packet only by counting off this one.
  int64_t length = kMaxDbgpPacket + 5;
  std::string head = "<response command=\"context_get\" transaction_id=\"12\">";
  DbgpFrameReader reader;
  reader.Feed(std::to_string(length) + std::string(1, '\0') + head);
  // Nothing is reported for the oversized packet until it has passed completely.
  EXPECT_FALSE(reader.Next().has_value());
  std::string chunk(1 << 20, 'x');
  // The head went in together with the length, so its bytes already count towards the payload.
  int64_t left = length - static_cast<int64_t>(head.size());
  while (left > 0) {
    // The last chunk is cut to what is left. A full one would put "x" bytes where the closing NUL
    // belongs.
    size_t n = static_cast<size_t>(std::min<int64_t>(left, chunk.size()));
    reader.Feed(std::string_view(chunk).substr(0, n));
    left -= static_cast<int64_t>(n);
    EXPECT_FALSE(reader.Next().has_value());
  }
  // The NUL that ends the skipped packet arrives in the same Feed as the next packet, so two calls
  // to Next() are needed to get both events.
  reader.Feed(std::string(1, '\0') + Packet("<init/>"));
  auto skipped = reader.Next();
  ASSERT_TRUE(skipped.has_value());
  EXPECT_EQ(skipped->kind, DbgpFrameEvent::Kind::kOversized);
  // The event carries just the start of the packet, which is enough to read the command and the
  // transaction id from.
  EXPECT_LE(skipped->payload.size(), 4096u);
  // The reply takes the place of the one that was too big. It keeps transaction 12, so whoever
  // waits for that number gets an error instead of waiting on.
  auto reply = OversizedReply(skipped->payload, skipped->length);
  ASSERT_TRUE(reply && reply->response);
  EXPECT_EQ(reply->response->transaction_id, 12);
  EXPECT_EQ(reply->response->command, "context_get");
  EXPECT_FALSE(reply->response->error_message.empty());
  auto next = reader.Next();
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->payload, "<init/>");
}

TEST(DbgpParseTest, MessageKinds) {
  auto init = ParseMessage(
      R"(<init appid="7" idekey="k" fileuri="file:///a.php" language="PHP" protocol_version="1.0"/>)");
  // The first check is whether parsing worked, the second which kind of message came out.
  ASSERT_TRUE(init && init->init);
  EXPECT_EQ(init->init->fileuri, "file:///a.php");

  // A response to "eval" is a kind of its own: it fills the eval member and carries a property.
  auto eval = ParseMessage(
      R"(<response command="eval" transaction_id="3"><property type="int">43</property></response>)");
  ASSERT_TRUE(eval && eval->eval);
  EXPECT_EQ(eval->eval->property.value, "43");

  auto error = ParseMessage(
      R"(<response command="property_get" transaction_id=" 9 "><error code="5"><message><![CDATA[no such]]></message></error></response>)");
  ASSERT_TRUE(error && error->response);
  EXPECT_EQ(error->response->transaction_id, 9);
  EXPECT_EQ(error->response->error_code, "5");
  EXPECT_EQ(error->response->error_message, "no such");

  auto bp = ParseMessage(
      R"(<response command="breakpoint_get" transaction_id="2" id=""><breakpoint id="77" type="line" state="enabled" filename="file:///a.php" lineno="4"/></response>)");
  ASSERT_TRUE(bp && bp->response && bp->response->breakpoint);
  EXPECT_EQ(bp->response->breakpoint->id, 77);
  // An id attribute that is present but empty reads as 0 and is not refused as a bad integer.
  EXPECT_EQ(bp->response->id, 0);

  // Both are well-formed XML, but only init and response are accepted as the root, and the error
  // names the root it found.
  for (const char* root : {"stream", "notify"}) {
    auto m = ParseMessage(std::string("<") + root + "/>");
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().message, std::string("dbgp parse: unknown root element \"") + root + "\"");
  }
  // Only the beginning of each message is compared. The twenty nines are too large for 64 bits,
  // and "1x" has a character left over after the number. The last payload holds the byte 0xFF, so
  // it is not valid UTF-8 and the declared encoding has to be looked up.
  struct Bad {
    const char* payload;
    const char* starts;
  } bad[] = {
      {"", "dbgp parse: empty payload"},
      {"<response", "dbgp parse: "},
      {R"(<response command="run" transaction_id="99999999999999999999"/>)",
       "dbgp parse response: "},
      {R"(<response command="run" transaction_id="x"/>)", "dbgp parse response: "},
      {R"(<response command="eval" transaction_id="1x"/>)", "dbgp parse eval: "},
      {"<?xml version=\"1.0\" encoding=\"klingon\"?><init a=\"\xff\"/>",
       "dbgp parse: unknown encoding"},
  };
  for (const auto& b : bad) {
    auto m = ParseMessage(b.payload);
    ASSERT_FALSE(m) << b.payload;
    EXPECT_TRUE(m.error().message.starts_with(b.starts)) << m.error().message;
  }
}

// Every attribute of every element lands in the member of its name; integers
// may carry white space and a plus sign.
TEST(DbgpParseTest, EveryAttributeIsRead) {
  auto init =
      ParseMessage(R"(<init appid="a" idekey="i" session="s" thread="t" parent="p" language="PHP" )"
                   R"(protocol_version="1.0" fileuri="file:///f.php"/>)");
  ASSERT_TRUE(init && init->init);
  // Each attribute has a different value, so a value stored in the wrong member shows up.
  const DbgpInit& i = *init->init;
  EXPECT_EQ(std::vector<std::string>({i.appid, i.idekey, i.session, i.thread, i.parent, i.language,
                                      i.protocol_version, i.fileuri}),
            std::vector<std::string>({"a", "i", "s", "t", "p", "PHP", "1.0", "file:///f.php"}));

  // The numbers mix the accepted forms: "+4" gives 4, " 12 " gives 12, and a 7 between a tab and a
  // line break gives 7.
  auto reply = ParseMessage(
      R"(<response command="stack_get" transaction_id="+4" status="break" reason="ok" )"
      R"(state="enabled" id=" 12 "><breakpoint id="3" type="line" state="disabled" )"
      R"(filename="file:///b.php" lineno="9"/><stack level="1" type="file" )"
      R"(filename="file:///c.php" lineno="	7
" where="f"/><property name="$a" fullname="$a[0]" type="array" classname="C" constant="1" )"
      R"(children="1" numchildren="2" size="3" page="4" pagesize="5" address="6" key="7" )"
      R"(encoding="base64">eA==</property></response>)");
  ASSERT_TRUE(reply && reply->response) << (reply ? "" : reply.error().message);
  const DbgpResponse& r = *reply->response;
  // Joining the strings checks several members in one comparison.
  EXPECT_EQ(r.command + r.status + r.reason + r.state, "stack_getbreakokenabled");
  EXPECT_EQ(r.transaction_id, 4);
  EXPECT_EQ(r.id, 12);
  ASSERT_TRUE(r.breakpoint);
  EXPECT_EQ(r.breakpoint->id, 3);
  EXPECT_EQ(r.breakpoint->type + r.breakpoint->state + r.breakpoint->filename,
            "linedisabledfile:///b.php");
  EXPECT_EQ(r.breakpoint->lineno, 9);
  ASSERT_EQ(r.stack.size(), 1u);
  EXPECT_EQ(r.stack[0].level, 1);
  EXPECT_EQ(r.stack[0].type + r.stack[0].filename + r.stack[0].where, "filefile:///c.phpf");
  EXPECT_EQ(r.stack[0].lineno, 7);
  ASSERT_EQ(r.properties.size(), 1u);
  const DbgpProperty& p = r.properties[0];
  // The value stays "eA==" although the encoding is base64: parsing keeps both as sent and does
  // not decode.
  EXPECT_EQ(
      std::vector<std::string>({p.name, p.fullname, p.type, p.classname, p.constant, p.address,
                                p.key, p.encoding, p.value}),
      std::vector<std::string>({"$a", "$a[0]", "array", "C", "1", "6", "7", "base64", "eA=="}));
  EXPECT_EQ(std::vector<int64_t>({p.children, p.numchildren, p.size, p.page, p.pagesize}),
            std::vector<int64_t>({1, 2, 3, 4, 5}));

  // The first bad integer is the one named.
  auto bad = ParseMessage(R"(<response command="run" transaction_id="1"><stack level="x" )"
                          R"(lineno="y"/></response>)");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, R"(dbgp parse response: attribute level: "x" is not an integer)");
}

TEST(DbgpParseTest, PropertyNestingIsBounded) {
  // Opens `depth` property elements inside one another and closes them again, so the deepest one
  // is at level `depth`.
  auto nested = [](int depth) {
    std::string s = "<response command=\"context_get\" transaction_id=\"1\">";
    for (int i = 0; i < depth; ++i) s += "<property name=\"a\">";
    for (int i = 0; i < depth; ++i) s += "</property>";
    return s + "</response>";
  };
  // The limit itself is still allowed, and one level more is refused.
  EXPECT_TRUE(ParseMessage(nested(kMaxPropertyDepth)));
  EXPECT_FALSE(ParseMessage(nested(kMaxPropertyDepth + 1)));
  // Very deep input has to come back as an ordinary error too, not exhaust the stack.
  EXPECT_FALSE(ParseMessage(nested(100000)));
}

TEST(DbgpCharsetTest, DeclaredEncodings) {
  const std::string latin_decl = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>";
  // Valid UTF-8 is read as UTF-8 whatever is declared: Xdebug writes it so.
  auto utf8 = ParseMessage(latin_decl + "<init idekey=\"\xC3\xA9\"/>");
  ASSERT_TRUE(utf8 && utf8->init);
  EXPECT_EQ(utf8->init->idekey, "\xC3\xA9");
  // Not UTF-8: iso-8859-1 is read as windows-1252, so 0x80 is the euro sign.
  auto euro = ParseMessage(latin_decl + "<init idekey=\"\x80\xE9\"/>");
  ASSERT_TRUE(euro && euro->init);
  EXPECT_EQ(euro->init->idekey, "\xE2\x82\xAC\xC3\xA9");
  // The byte 0xC6 followed by a quote is not valid UTF-8, so the declaration counts. In
  // windows-1251 it is the letter U+0416, the bytes D0 96 in UTF-8. The declaration uses single
  // quotes, which XML allows as well.
  auto cyrillic =
      ParseMessage("<?xml version='1.0' encoding='windows-1251'?><init idekey=\"\xC6\"/>");
  ASSERT_TRUE(cyrillic && cyrillic->init);
  EXPECT_EQ(cyrillic->init->idekey, "\xD0\x96");

  // Labels match regardless of case and surrounding spaces, and some names stand for a larger set,
  // such as US-ASCII for windows-1252.
  struct Label {
    const char* label;
    const char* encoding;
  } labels[] = {{" Latin1 ", "windows-1252"},
                {"US-ASCII", "windows-1252"},
                {"utf8", "utf-8"},
                {"sjis", "shift_jis"},
                {"iso-8859-9", "windows-1254"}};
  // "?" stands for an unknown label, so a miss fails the comparison with a readable value.
  for (const auto& l : labels) EXPECT_EQ(EncodingForLabel(l.label).value_or("?"), l.encoding);
  EXPECT_FALSE(EncodingForLabel("klingon"));
}

TEST(DbgpCommandTest, BuildCommand) {
  std::string nul(1, '\0');
  // The options are given as t, n and come out as n, t, in order of their names. BuildCommand
  // takes data that is already base64, so the encoding is up to the caller.
  EXPECT_EQ(
      BuildCommand(7, "breakpoint_set", {{"t", "line"}, {"n", "3"}}, Base64Encode("x")).value(),
      "breakpoint_set -i 7 -n 3 -t line -- eA==" + nul);
  // Without data the " -- " separator is left out too.
  EXPECT_EQ(BuildCommand(1, "run", {}, "").value(), "run -i 1" + nul);
  // A value is quoted when it is empty, starts with "-", or contains a space, a quote or a
  // backslash. Inside the quotes, a quote and a backslash each get a backslash in front, so C:\x
  // is sent as "C:\\x".
  struct Quote {
    const char* value;
    const char* sent;
  } quotes[] = {
      {"$a", "$a"},
      {"", "\"\""},
      {"-x", "\"-x\""},
      {"file:///a b.php", "\"file:///a b.php\""},
      {"$a[\"k\"]", "\"$a[\\\"k\\\"]\""},
      {"C:\\x", "\"C:\\\\x\""},
  };
  for (const auto& q : quotes) {
    EXPECT_EQ(BuildCommand(2, "property_get", {{"n", q.value}}, "").value(),
              std::string("property_get -i 2 -n ") + q.sent + nul);
  }
  // A NUL ends a command on the wire, so a value containing one is refused rather than sent in two
  // halves. The size 3 keeps the NUL in the test string.
  EXPECT_FALSE(BuildCommand(3, "property_get", {{"n", std::string("a\0b", 3)}}, ""));
}

TEST(TextTest, Base64AndUtf8) {
  // Lengths 0 to 3 cover the empty string and the three ways the padding can come out.
  for (std::string s : {"", "x", "xy", "xyz", "h\xC3\xA9llo"}) {
    EXPECT_EQ(Base64Decode(Base64Encode(s)).value_or("?"), s);
  }
  // Padding that is short, misplaced or followed by more data is refused, and so is a character
  // outside the alphabet.
  for (const char* bad : {"eA=", "e===", "eA==eA==", "e@==", "eA= ="})
    EXPECT_FALSE(Base64Decode(bad)) << bad;
  // C3 needs a continuation byte, but "(" follows: only C3 is replaced and "(" stays. ED A0 80
  // would encode a surrogate, which UTF-8 forbids, and each of its three bytes is replaced
  // separately.
  EXPECT_EQ(ToValidUtf8("a\xC3(b\xED\xA0\x80"),
            "a\xEF\xBF\xBD(b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace phpq::debugadapter
