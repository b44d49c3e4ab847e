// `phpq-dump format [--config=JSON] [--options=JSON] [--root=DIR] [--php=NN]
// [--core] [--regions] FILE`: the file formatted by the PHP formatter core
// (statements, gaps, final pass), byte for byte; --regions prints the
// islands' regions, the language spans and both streams as JSON lines.
#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command.h"
#include "format/php/final_pass.h"
#include "format/php/format_state.h"
#include "format_core_run.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;

constexpr const char* kUsage =
    "usage: phpq-dump format [--config=JSON] [--options=JSON] [--root=DIR] [--php=NN] [--core] "
    "[--regions] FILE\n";

std::string RegionsJson(const format::php::FormatState& state) {
  std::string out;
  for (size_t i = 0; i < state.Regions.size(); ++i) {
    const format::php::CodeRegion& r = state.Regions[i];
    json::object o;
    o["region"] = i;
    o["language"] = r.Language;
    o["code_start"] = r.CodeStart;
    o["code_end"] = r.CodeEnd;
    o["host_offset"] = r.HostOffset;
    o["opened"] = r.Opened;
    o["pre_delta"] = r.PreDelta;
    o["net_delta"] = r.NetDelta;
    o["base_level"] = r.BaseLevel;
    out += json::serialize(o);
    out += '\n';
  }
  const auto& spans = state.LanguageSpans->regions;
  for (size_t k = 0; k < spans.size(); ++k) {
    json::object o;
    o["span"] = k;
    o["kind"] = spans[k].Kind;
    o["start"] = spans[k].Start;
    o["end"] = spans[k].End;
    out += json::serialize(o);
    out += '\n';
  }
  json::object o;
  o["code"] = json::string(state.CodeBuffer->Bytes());
  o["host"] = json::string(state.HostBuffer->Bytes());
  out += json::serialize(o);
  out += '\n';
  return out;
}

int RunFormat(int argc, char** argv) {
  bool regions = false;
  std::string out;
  const int rc = RunFormatCore(
      "format", kUsage, argc, argv,
      [&](const std::string& flag) {
        // The core alone is the only mode until the whole pipeline lands.
        if (flag == "--core") return true;
        if (flag == "--regions") return regions = true;
        return false;
      },
      [&](format::php::FormatState& state) {
        std::string result = format::php::FinalPass(state);
        out = regions ? RegionsJson(state) : std::move(result);
      });
  if (rc != 0) return rc;
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(format,
                  "[--config=JSON] [--options=JSON] [--root=DIR] [--php=NN] [--core] "
                  "[--regions] FILE",
                  RunFormat);

}  // namespace phpq::tools
