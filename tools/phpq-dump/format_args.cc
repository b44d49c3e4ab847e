/*
 * Turns the raw texts of the tool's options into the inputs of BuildFormatSettings: a store
 * holding the given configuration, the shared editor-config cache, and a project lookup that
 * answers with one root. An empty text leaves the defaults in place, and a malformed one ends with
 * status 2 before the output is written.
 */
#include "format_args.h"

#include <algorithm>
#include <boost/json.hpp>
#include <cstdio>
#include <optional>
#include <string_view>

#include "format/formatconfig/formatting_config.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;

// The tool's project: one root (given or the file's directory), no project
// short-open-tag flag.
class FixedRoot : public format::FormatProjects {
 public:
  explicit FixedRoot(std::string root) : root_(std::move(root)) {}
  std::optional<bool> ProjectShortOpenTags(std::string_view) override { return std::nullopt; }
  std::string ProjectRootFor(std::string_view) override { return root_; }

 private:
  std::string root_;
};

}  // namespace

int BuildToolFormatSettings(const std::string& config_text, const std::string& options_text,
                            std::string root, const std::string& file,
                            format::DocumentFormatSettings* out) {
  // "/a/b.php" has its last slash at 2 and gives "/a". "/b.php" has it at 0, and the minimum of 1
  // keeps "/" instead of an empty root.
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
  // These stand when there are no options or when a key is absent from them.
  int64_t tab_size = 4;
  bool insert_spaces = true;
  if (!options_text.empty()) {
    boost::system::error_code ec;
    json::value v = json::parse(options_text, ec);
    // Points into `v`, as do `t` and `s` below, so `v` has to stay alive until the values are
    // read.
    const json::object* o = ec ? nullptr : v.if_object();
    const json::value* t = o ? o->if_contains("tabSize") : nullptr;
    const json::value* s = o ? o->if_contains("insertSpaces") : nullptr;
    // Absent keys pass, but a wrong type does not: 4 is accepted for tabSize, while "4" and 4.0
    // are refused.
    if (o == nullptr || (t && !t->is_int64()) || (s && !s->is_bool())) {
      std::fputs("phpq-dump: --options: expected {\"tabSize\":N,\"insertSpaces\":B}\n", stderr);
      return 2;
    }
    if (t) tab_size = t->get_int64();
    if (s) insert_spaces = s->get_bool();
  }
  FixedRoot projects(root);
  format::FormatContext context{&store, &format::SharedEditorConfigCache(), &projects};
  *out = format::BuildFormatSettings(context, file, tab_size, insert_spaces);
  return 0;
}

}  // namespace phpq::tools
