#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace phpq::debugadapter {

struct DbgpInit {
  std::string appid, idekey, session, thread, parent, language, protocol_version, fileuri;
};

struct DbgpBreakpoint {
  int64_t id = 0;
  std::string type, state, filename;
  int64_t lineno = 0;
};

struct DbgpStackEntry {
  int64_t level = 0;
  std::string type, filename;
  int64_t lineno = 0;
  std::string where;
};

struct DbgpProperty {
  std::string name, fullname, type, classname, constant;
  int64_t children = 0;     // 0 or 1: whether there are children
  int64_t numchildren = 0;  // how many
  int64_t size = 0, page = 0, pagesize = 0;
  std::string address, key, encoding;
  std::string value;  // character data, still encoded as `encoding` says
  std::vector<DbgpProperty> properties;
};

struct DbgpResponse {
  std::string command;
  int64_t transaction_id = 0;
  std::string status, reason, state;
  int64_t id = 0;
  std::string error_code, error_message;
  std::optional<DbgpBreakpoint> breakpoint;
  std::vector<DbgpStackEntry> stack;
  std::vector<DbgpProperty> properties;
};

struct DbgpEvalResponse {
  std::string command;
  int64_t transaction_id = 0;
  std::string error_code, error_message;  // set when the expression failed
  DbgpProperty property;
};

// Exactly one part is set.
struct DbgpMessage {
  std::optional<DbgpInit> init;
  std::optional<DbgpResponse> response;
  std::optional<DbgpEvalResponse> eval;
};

// Deepest nesting of property elements accepted.
inline constexpr int kMaxPropertyDepth = 64;

base::Result<DbgpMessage> ParseMessage(std::string_view payload);

// The payload as UTF-8 for the XML reader: a payload that is valid UTF-8 is
// taken as it is whatever it declares (Xdebug declares iso-8859-1 but writes
// UTF-8); any other is converted from its declared encoding.
base::Result<std::string> PayloadToUtf8(std::string_view payload);

// For a packet too large to read: the reply its command waits for, an error
// reply built from the command and transaction id in its first bytes.
std::optional<DbgpMessage> OversizedReply(std::string_view head, int64_t length);

}  // namespace phpq::debugadapter
