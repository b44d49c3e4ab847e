// `phpq-dump format-js [--config=JSON] [--options=JSON] [--root=DIR]
// [--level=N] FILE`: FILE's bytes as a script through the JavaScript
// formatter, with the settings a formatting request would build for FILE;
// its PHP islands are cut out and handed over as written. The formatted
// script and one line feed.
#include <algorithm>
#include <boost/json.hpp>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/paths.h"
#include "command.h"
#include "format/formatconfig/document_settings.h"
#include "format/formatconfig/formatting_config.h"
#include "format/js/js_format.h"
#include "format/js/js_islands.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;

class FixedRoot : public format::FormatProjects {
 public:
  explicit FixedRoot(std::string root) : root_(std::move(root)) {}
  std::optional<bool> ProjectShortOpenTags(std::string_view) override { return std::nullopt; }
  std::string ProjectRootFor(std::string_view) override { return root_; }

 private:
  std::string root_;
};

constexpr const char* kUsage =
    "usage: phpq-dump format-js [--config=JSON] [--options=JSON] [--root=DIR] [--level=N] "
    "FILE\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int RunFormatJs(int argc, char** argv) {
  std::string config_text, options_text, root, file;
  int64_t level = 0;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--config=", 0) == 0) {
      config_text = arg.substr(9);
    } else if (arg.rfind("--options=", 0) == 0) {
      options_text = arg.substr(10);
    } else if (arg.rfind("--root=", 0) == 0) {
      root = arg.substr(7);
    } else if (arg.rfind("--level=", 0) == 0) {
      const std::string v = arg.substr(8);
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), level);
      if (v.empty() || ec != std::errc() || end != v.data() + v.size() || level < 0 ||
          level > 1000) {
        std::fputs("phpq-dump: --level: expected a number from 0 to 1000\n", stderr);
        return 2;
      }
    } else if (arg.rfind("--", 0) == 0 || !file.empty()) {
      return Usage();
    } else {
      file = arg;
    }
  }
  if (file.empty()) return Usage();
  std::string script;
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "phpq-dump: cannot read %s\n", file.c_str());
      return 2;
    }
    std::ostringstream s;
    s << in.rdbuf();
    script = s.str();
  }
  file = base::AbsoluteCleanPath(file);
  if (root.empty()) root = file.substr(0, std::max<size_t>(file.rfind('/'), 1));

  format::FormattingStore store;
  if (!config_text.empty()) {
    auto config = format::ParseFormattingConfig(config_text);
    if (!config) {
      std::fprintf(stderr, "phpq-dump: --config: %s\n", config.error().message.c_str());
      return 2;
    }
    store.StoreFormattingConfig(*config);
  }
  int64_t tab_size = 4;
  bool insert_spaces = true;
  if (!options_text.empty()) {
    boost::system::error_code ec;
    json::value v = json::parse(options_text, ec);
    const json::object* o = ec ? nullptr : v.if_object();
    const json::value* t = o ? o->if_contains("tabSize") : nullptr;
    const json::value* s = o ? o->if_contains("insertSpaces") : nullptr;
    if (o == nullptr || (t && !t->is_int64()) || (s && !s->is_bool())) {
      std::fputs("phpq-dump: --options: expected {\"tabSize\":N,\"insertSpaces\":B}\n", stderr);
      return 2;
    }
    if (t) tab_size = t->get_int64();
    if (s) insert_spaces = s->get_bool();
  }
  FixedRoot projects(root);
  format::FormatContext context{&store, &format::SharedEditorConfigCache(), &projects};
  format::DocumentFormatSettings built =
      format::BuildFormatSettings(context, file, tab_size, insert_spaces);
  const format::FormatSettings& settings = *built.settings;
  const std::string unit =
      settings.InsertSpaces
          ? std::string(static_cast<size_t>(std::clamp<int64_t>(
                            settings.IndentSize > 0 ? settings.IndentSize : 4, 1, 64)),
                        ' ')
          : std::string("\t");

  const format::js::CutScript cut = format::js::CutPhpIslands(script);
  const std::string out =
      format::FormatJavaScript(cut.script, level, unit, settings, cut.regions, cut.offsets).first;
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(format - js, "[--config=JSON] [--options=JSON] [--root=DIR] [--level=N] FILE",
                  RunFormatJs);

}  // namespace phpq::tools
