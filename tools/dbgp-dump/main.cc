// dbgp-dump [--map REMOTE=LOCAL]... FILE|-
// Reads the bytes Xdebug sent on one DBGp connection and prints one JSON line
// per packet, with paths mapped and values shown as the editor will see them.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "debugadapter/dap_marshal.h"
#include "debugadapter/dbgp_frames.h"
#include "debugadapter/dbgp_message.h"
#include "debugadapter/path_map.h"
#include "debugadapter/text.h"
#include "debugadapter/value_display.h"

namespace phpq::debugadapter::dump {

// The printed lines, written by the adapter's record codec.
struct PropertyLine {
  // One variable with its children nested inside. Here value is the decoded text and display is
  // the formatted form of the same value.
  std::string name, fullname, type, classname;
  int64_t children = 0, numchildren = 0;
  std::string value, display;
  std::vector<PropertyLine> properties;
};
struct InitLine {
  std::string appid, idekey, fileuri, language, protocol_version;
};
struct EvalLine {
  int64_t transaction_id = 0;
  PropertyLine property;
};
struct StackLine {
  int64_t level = 0;
  std::string where, filename;
  int64_t lineno = 0;
  // The filename after the --map rules; filename itself stays as it was sent.
  std::string path;
};
struct ResponseLine {
  std::string command;
  int64_t transaction_id = 0;
  std::string status, reason;
  int64_t id = 0;
  std::string error_code, error_message;
  std::vector<StackLine> stack;
  std::vector<PropertyLine> properties;
};
// Exactly one member is set.
struct Line {
  // Members that are not set are left out of the JSON, so the single key of a printed line tells
  // its kind.
  std::optional<InitLine> init;
  std::optional<EvalLine> eval;
  std::optional<ResponseLine> response;
  // dropped holds the parse error of a packet that could not be read. end belongs to the last line
  // of the output, and is printed even when its text is empty, because it is set.
  std::optional<std::string> dropped, end;
};

PHPQ_DAP_DECLARE_CODEC(PropertyLine)
PHPQ_DAP_DECLARE_CODEC(InitLine)
PHPQ_DAP_DECLARE_CODEC(EvalLine)
PHPQ_DAP_DECLARE_CODEC(StackLine)
PHPQ_DAP_DECLARE_CODEC(ResponseLine)
PHPQ_DAP_DECLARE_CODEC(Line)

#define PROPERTY_LINE_FIELDS(X)                     \
  X(name, "name", kAlways, ReadField)               \
  X(fullname, "fullname", kAlways, ReadField)       \
  X(type, "type", kAlways, ReadField)               \
  X(classname, "classname", kAlways, ReadField)     \
  X(children, "children", kAlways, ReadField)       \
  X(numchildren, "numchildren", kAlways, ReadField) \
  X(value, "value", kAlways, ReadField)             \
  X(display, "display", kAlways, ReadField)         \
  X(properties, "properties", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(PropertyLine, PROPERTY_LINE_FIELDS, false)

#define INIT_LINE_FIELDS(X)                   \
  X(appid, "appid", kAlways, ReadField)       \
  X(idekey, "idekey", kAlways, ReadField)     \
  X(fileuri, "fileuri", kAlways, ReadField)   \
  X(language, "language", kAlways, ReadField) \
  X(protocol_version, "protocol_version", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(InitLine, INIT_LINE_FIELDS, false)

#define EVAL_LINE_FIELDS(X)                               \
  X(transaction_id, "transaction_id", kAlways, ReadField) \
  X(property, "property", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(EvalLine, EVAL_LINE_FIELDS, false)

#define STACK_LINE_FIELDS(X)                  \
  X(level, "level", kAlways, ReadField)       \
  X(where, "where", kAlways, ReadField)       \
  X(filename, "filename", kAlways, ReadField) \
  X(lineno, "lineno", kAlways, ReadField)     \
  X(path, "path", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(StackLine, STACK_LINE_FIELDS, false)

#define RESPONSE_LINE_FIELDS(X)                           \
  X(command, "command", kAlways, ReadField)               \
  X(transaction_id, "transaction_id", kAlways, ReadField) \
  X(status, "status", kAlways, ReadField)                 \
  X(reason, "reason", kAlways, ReadField)                 \
  X(id, "id", kAlways, ReadField)                         \
  X(error_code, "error_code", kAlways, ReadField)         \
  X(error_message, "error_message", kAlways, ReadField)   \
  X(stack, "stack", kAlways, ReadField)                   \
  X(properties, "properties", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(ResponseLine, RESPONSE_LINE_FIELDS, false)

#define LINE_FIELDS(X)                         \
  X(init, "init", kWhenSet, ReadField)         \
  X(eval, "eval", kWhenSet, ReadField)         \
  X(response, "response", kWhenSet, ReadField) \
  X(dropped, "dropped", kWhenSet, ReadField)   \
  X(end, "end", kWhenSet, ReadField)
PHPQ_DAP_DEFINE_CODEC(Line, LINE_FIELDS, false)

PropertyLine Property(const DbgpProperty& p) {
  // Filled by position, so the order must follow the members of PropertyLine. The final empty list
  // is for the children, which are added next by recursion to the depth the packet has.
  PropertyLine out{p.name,        p.fullname,     p.type,         p.classname, p.children,
                   p.numchildren, DecodeValue(p), FormatValue(p), {}};
  for (const auto& c : p.properties) out.properties.push_back(Property(c));
  return out;
}

// A message with neither init nor eval must carry a response, as that is read without a further
// test.
Line ToLine(const DbgpMessage& m, const std::vector<PathMapping>& maps) {
  Line line;
  if (m.init) {
    const auto& i = *m.init;
    line.init = InitLine{i.appid, i.idekey, i.fileuri, i.language, i.protocol_version};
  } else if (m.eval) {
    line.eval = EvalLine{m.eval->transaction_id, Property(m.eval->property)};
  } else {
    const auto& r = *m.response;
    // Builds the response inside line and fills it through the reference, so nothing has to be
    // copied in afterwards.
    ResponseLine& out = line.response.emplace();
    // Positional as well: the two empty lists stand for stack and properties, which the loops
    // below fill in the order of the packet.
    out = {r.command,    r.transaction_id, r.status, r.reason, r.id,
           r.error_code, r.error_message,  {},       {}};
    for (const auto& s : r.stack) {
      out.stack.push_back({s.level, s.where, s.filename, s.lineno, ToLocalPath(maps, s.filename)});
    }
    for (const auto& p : r.properties) out.properties.push_back(Property(p));
  }
  return line;
}

// Text that is not valid UTF-8 is printed with U+FFFD for its bad bytes.
void Print(const Line& line) { std::cout << WriteDapRecord(line) << '\n'; }

}  // namespace phpq::debugadapter::dump

using namespace phpq::debugadapter;
using namespace phpq::debugadapter::dump;

// Exits with 2 for bad arguments and 1 for a file that cannot be opened. A stream that ends in an
// error still gives 0; the error is reported in the end line.
int main(int argc, char** argv) {
  std::vector<PathMapping> maps;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--map" && i + 1 < argc) {
      std::string m = argv[++i];
      // Splits at the first equals sign, so /srv=/home/a=b maps /srv to /home/a=b.
      size_t eq = m.find('=');
      if (eq == std::string::npos) {
        std::cerr << "dbgp-dump: --map needs REMOTE=LOCAL\n";
        return 2;
      }
      maps.push_back({m.substr(0, eq), m.substr(eq + 1)});
    } else if (file.empty()) {
      file = arg;
    } else {
      // A second file name empties the first, which leads to the usage message below.
      file.clear();
      break;
    }
  }
  if (file.empty()) {
    std::cerr << "usage: dbgp-dump [--map REMOTE=LOCAL]... FILE|-\n";
    return 2;
  }
  std::ifstream in_file;
  if (file != "-") {
    // Binary mode keeps the bytes as they were recorded, which matters because packets are framed
    // by byte counts.
    in_file.open(file, std::ios::binary);
    if (!in_file) {
      std::cerr << "dbgp-dump: cannot open " << file << "\n";
      return 1;
    }
  }
  std::istream& in = file == "-" ? std::cin : in_file;
  // Keeps its state between calls to Feed, so a packet may be spread over several reads.
  DbgpFrameReader reader;
  char buffer[4096];
  std::string end_error;
  // Prints a line for the event it is given and then for those that Next still has ready. The
  // first event is a parameter because it comes from Next during reading and from Finish at the
  // end.
  auto drain = [&](std::optional<DbgpFrameEvent> event) {
    for (; event; event = reader.Next()) {
      if (event->kind == DbgpFrameEvent::Kind::kError) {
        // Setting this stops the read loop and also skips the call to Finish, so nothing is parsed
        // after a framing error.
        end_error = event->error;
        return;
      }
      if (event->kind == DbgpFrameEvent::Kind::kOversized) {
        // An oversized packet does not go through ParseMessage. When no reply can be made from
        // what was kept of it, no line is printed.
        if (auto reply = OversizedReply(event->payload, event->length)) Print(ToLine(*reply, maps));
        continue;
      }
      auto message = ParseMessage(event->payload);
      if (message) {
        Print(ToLine(*message, maps));
      } else {
        // A packet that does not parse costs one line and no more; the loop goes on with the next
        // one.
        Line line;
        line.dropped = message.error().message;
        Print(line);
      }
    }
  };
  while (end_error.empty()) {
    in.read(buffer, sizeof buffer);
    // The last read usually comes up short and sets the stream's fail bit, yet its bytes still
    // count. A 5000-byte file is fed as 4096 and then 904 bytes, and the third read gives 0 and
    // ends the loop.
    std::streamsize n = in.gcount();
    if (n <= 0) break;
    reader.Feed(std::string_view(buffer, static_cast<size_t>(n)));
    drain(reader.Next());
  }
  if (end_error.empty()) {
    drain(reader.Finish());
    // Tested again because draining the events of Finish may have set an error. With none so far,
    // input that stops inside a packet is reported as an unexpected end.
    if (end_error.empty() && !reader.failed() && !reader.at_boundary()) {
      end_error = reader.EndError("unexpected end of stream");
    }
  }
  Line last;
  // Empty text means that the stream ended between packets. As this line is printed after either
  // ending, output without it was cut short.
  last.end = end_error;
  Print(last);
  return 0;
}
