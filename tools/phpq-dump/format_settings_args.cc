/*
 * Turns option text into the settings the formatter commands run with. TakeFormatSettingsArg only
 * stores the raw text behind a flag, and BuildSettingsFromArgs parses it later, so malformed JSON
 * surfaces in the second step. There a local store, the shared EditorConfig cache and a fixed
 * project root are joined in one context, from which the settings are built.
 */
#include "format_settings_args.h"

#include <boost/json.hpp>
#include <cstdio>
#include <utility>

#include "format/formatconfig/formatting_config.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;

// One project root for every path, with no short-open-tag flag of its own.
class FixedRoot : public format::FormatProjects {
 public:
  explicit FixedRoot(std::string root) : root_(std::move(root)) {}
  std::optional<bool> ProjectShortOpenTags(std::string_view) override { return std::nullopt; }
  std::string ProjectRootFor(std::string_view) override { return root_; }

 private:
  std::string root_;
};

}  // namespace

bool TakeFormatSettingsArg(std::string_view arg, FormatSettingsArgs& args) {
  for (auto [flag, field] : {std::pair{std::string_view("--config="), &args.config_text},
                             std::pair{std::string_view("--options="), &args.options_text},
                             std::pair{std::string_view("--root="), &args.root}}) {
    // A repeated flag overwrites the earlier value, and "--config=" with nothing behind it is
    // taken but then counts as not given.
    if (arg.starts_with(flag)) {
      *field = std::string(arg.substr(flag.size()));
      return true;
    }
  }
  return false;
}

std::optional<format::DocumentFormatSettings> BuildSettingsFromArgs(const FormatSettingsArgs& args,
                                                                    const std::string& file) {
  format::FormattingStore store;
  if (!args.config_text.empty()) {
    auto config = format::ParseFormattingConfig(args.config_text);
    if (!config) {
      std::fprintf(stderr, "phpq-dump: --config: %s\n", config.error().message.c_str());
      return std::nullopt;
    }
    store.StoreFormattingConfig(*config);
  }
  int64_t tab_size = 4;
  bool insert_spaces = true;
  if (!args.options_text.empty()) {
    boost::system::error_code ec;
    json::value v = json::parse(args.options_text, ec);
    // A parse error and JSON that is no object both leave o null, so one test below covers them.
    // Either key may be missing and keeps its default; a tabSize of 4.0 is refused, since it
    // parses as a double.
    const json::object* o = ec ? nullptr : v.if_object();
    const json::value* t = o ? o->if_contains("tabSize") : nullptr;
    const json::value* s = o ? o->if_contains("insertSpaces") : nullptr;
    if (o == nullptr || (t && !t->is_int64()) || (s && !s->is_bool())) {
      std::fputs("phpq-dump: --options: expected {\"tabSize\":N,\"insertSpaces\":B}\n", stderr);
      return std::nullopt;
    }
    if (t) tab_size = t->get_int64();
    if (s) insert_spaces = s->get_bool();
  }
  // "/srv/a.php" gives "/srv"; for "/a.php" the slash is at 0 and the minimum of 1 keeps "/"
  // instead of an empty root.
  FixedRoot projects(args.root.empty() ? file.substr(0, std::max<size_t>(file.rfind('/'), 1))
                                       : args.root);
  format::FormatContext context{&store, &format::SharedEditorConfigCache(), &projects};
  return format::BuildFormatSettings(context, file, tab_size, insert_spaces);
}

}  // namespace phpq::tools
