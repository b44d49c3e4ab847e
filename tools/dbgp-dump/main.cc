// dbgp-dump [--map REMOTE=LOCAL]... FILE|-
// Reads the bytes Xdebug sent on one DBGp connection and prints one JSON line
// per packet, with paths mapped and values shown as the editor will see them.
#include <boost/json.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "debugadapter/dbgp_frames.h"
#include "debugadapter/dbgp_message.h"
#include "debugadapter/path_map.h"
#include "debugadapter/text.h"
#include "debugadapter/value_display.h"

namespace {

namespace json = boost::json;
using namespace phpq::debugadapter;

json::string Text(std::string_view s) {
  std::string valid = ToValidUtf8(s);
  return json::string(valid);
}

json::object Property(const DbgpProperty& p) {
  json::array children;
  for (const auto& c : p.properties) children.push_back(Property(c));
  return json::object{{"name", Text(p.name)},
                      {"fullname", Text(p.fullname)},
                      {"type", Text(p.type)},
                      {"classname", Text(p.classname)},
                      {"children", p.children},
                      {"numchildren", p.numchildren},
                      {"value", Text(DecodeValue(p))},
                      {"display", Text(FormatValue(p))},
                      {"properties", std::move(children)}};
}

json::object Line(const DbgpMessage& m, const std::vector<PathMapping>& maps) {
  if (m.init) {
    const auto& i = *m.init;
    return json::object{{"init", json::object{{"appid", Text(i.appid)},
                                              {"idekey", Text(i.idekey)},
                                              {"fileuri", Text(i.fileuri)},
                                              {"language", Text(i.language)},
                                              {"protocol_version", Text(i.protocol_version)}}}};
  }
  if (m.eval) {
    return json::object{{"eval", json::object{{"transaction_id", m.eval->transaction_id},
                                              {"property", Property(m.eval->property)}}}};
  }
  const auto& r = *m.response;
  json::array stack, properties;
  for (const auto& s : r.stack) {
    stack.push_back(json::object{{"level", s.level},
                                 {"where", Text(s.where)},
                                 {"filename", Text(s.filename)},
                                 {"lineno", s.lineno},
                                 {"path", Text(ToLocalPath(maps, s.filename))}});
  }
  for (const auto& p : r.properties) properties.push_back(Property(p));
  return json::object{{"response", json::object{{"command", Text(r.command)},
                                                {"transaction_id", r.transaction_id},
                                                {"status", Text(r.status)},
                                                {"reason", Text(r.reason)},
                                                {"id", r.id},
                                                {"error_code", Text(r.error_code)},
                                                {"error_message", Text(r.error_message)},
                                                {"stack", std::move(stack)},
                                                {"properties", std::move(properties)}}}};
}

void Print(const json::object& line) { std::cout << json::serialize(line) << '\n'; }

}  // namespace

int main(int argc, char** argv) {
  std::vector<PathMapping> maps;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--map" && i + 1 < argc) {
      std::string m = argv[++i];
      size_t eq = m.find('=');
      if (eq == std::string::npos) {
        std::cerr << "dbgp-dump: --map needs REMOTE=LOCAL\n";
        return 2;
      }
      maps.push_back({m.substr(0, eq), m.substr(eq + 1)});
    } else if (file.empty()) {
      file = arg;
    } else {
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
    in_file.open(file, std::ios::binary);
    if (!in_file) {
      std::cerr << "dbgp-dump: cannot open " << file << "\n";
      return 1;
    }
  }
  std::istream& in = file == "-" ? std::cin : in_file;
  DbgpFrameReader reader;
  char buffer[4096];
  std::string end_error;
  auto drain = [&](std::optional<DbgpFrameEvent> event) {
    for (; event; event = reader.Next()) {
      if (event->kind == DbgpFrameEvent::Kind::kError) {
        end_error = event->error;
        return;
      }
      if (event->kind == DbgpFrameEvent::Kind::kOversized) {
        if (auto reply = OversizedReply(event->payload, event->length)) Print(Line(*reply, maps));
        continue;
      }
      auto message = ParseMessage(event->payload);
      if (message) {
        Print(Line(*message, maps));
      } else {
        Print(json::object{{"dropped", Text(message.error().message)}});
      }
    }
  };
  while (end_error.empty()) {
    in.read(buffer, sizeof buffer);
    std::streamsize n = in.gcount();
    if (n <= 0) break;
    reader.Feed(std::string_view(buffer, static_cast<size_t>(n)));
    drain(reader.Next());
  }
  if (end_error.empty()) {
    drain(reader.Finish());
    if (end_error.empty() && !reader.failed() && !reader.at_boundary()) {
      end_error = reader.EndError("unexpected end of stream");
    }
  }
  Print(json::object{{"end", Text(end_error)}});
  return 0;
}
