// `phpq-dump post-pass [--switches=JSON] [--regions=lexer|none|FILE]
// [--php=NN] FILE`: the file after the post-pass, byte for byte.
#include <boost/json.hpp>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "format/formatconfig/format_settings.h"
#include "format/postpass/lexer_regions.h"
#include "format/postpass/post_pass.h"
#include "format/postpass/postpass_texts.h"
#include "input.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;

// An empty file counts as read and gives an empty string: streaming zero bytes marks only s as
// failed, and the result looks at in alone.
bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return !in.bad();
}

// [{"kind":K,"start":N,"end":N}]
bool ReadRegionFile(const std::string& path, format::FormatRegionList* list) {
  std::string text;
  if (!ReadFile(path, &text)) return false;
  boost::system::error_code ec;
  json::value v = json::parse(text, ec);
  if (ec || !v.is_array()) return false;
  // One bad entry refuses the whole file, yet the regions before it are already in list, so a
  // caller must not use the list after false. Numbers must be written as integers: 5 is taken, 5.0
  // is parsed as a double and refused.
  for (const json::value& e : v.get_array()) {
    const json::object* o = e.if_object();
    if (o == nullptr) return false;
    const json::value* kind = o->if_contains("kind");
    const json::value* start = o->if_contains("start");
    const json::value* end = o->if_contains("end");
    if (!kind || !kind->is_string() || !start || !start->is_int64() || !end || !end->is_int64()) {
      return false;
    }
    list->regions.push_back(
        {std::string(kind->get_string()), start->get_int64(), end->get_int64()});
  }
  return true;
}

// The eight align keys (absent: off) and the two layout values (absent:
// "preserve").
bool ReadSwitches(const std::string& text, format::FormatSettingsValues* s,
                  format::FormatOptions* layout) {
  // These defaults come before the early return, so a run without --switches gets them too,
  // whatever values the two structs started with.
  for (bool* b : format::AlignSwitches(*s)) *b = false;
  layout->spaceAfterDoubleSlash = "preserve";
  layout->maxConsecutiveBlankLines = "preserve";
  if (text.empty()) return true;
  boost::system::error_code ec;
  json::value v = json::parse(text, ec);
  // Null both for text that is no JSON and for JSON that is no object, so one check covers the
  // two. o points into v, which must stay alive while o is used.
  const json::object* o = ec ? nullptr : v.if_object();
  if (o == nullptr) return false;
  // Switches and key names are matched by index alone, so AlignSwitches and kAlignKeys must list
  // them in the same order.
  auto switches = format::AlignSwitches(*s);
  for (size_t i = 0; i < switches.size(); ++i) {
    if (const json::value* b = o->if_contains(format::kAlignKeys[i])) {
      if (!b->is_bool()) return false;
      *switches[i] = b->get_bool();
    }
  }
  // Pairs each key with the field it sets. Any string is accepted here, and keys that are not
  // known are passed over without an error.
  for (auto [key, field] :
       {std::pair{"spaceAfterDoubleSlash", &layout->spaceAfterDoubleSlash},
        std::pair{"maxConsecutiveBlankLines", &layout->maxConsecutiveBlankLines}}) {
    if (const json::value* t = o->if_contains(key)) {
      if (!t->is_string()) return false;
      *field = std::string(t->get_string());
    }
  }
  return true;
}

int RunPostPass(int argc, char** argv) {
  std::string switches, regions = "lexer";
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    // The two options are taken out here and the rest goes to ReadInput. "--switches=" with
    // nothing after it is the same as leaving it out.
    if (arg.rfind("--switches=", 0) == 0) {
      switches = arg.substr(11);
    } else if (arg.rfind("--regions=", 0) == 0) {
      regions = arg.substr(10);
    } else {
      rest.push_back(argv[i]);
    }
  }
  Input input;
  if (int code = ReadInput("post-pass [--switches=JSON] [--regions=lexer|none|FILE]",
                           static_cast<int>(rest.size()), rest.data(), &input)) {
    return code;
  }
  format::FormatSettingsValues settings;
  format::FormatOptions layout;
  if (!ReadSwitches(switches, &settings, &layout)) {
    std::fputs("phpq-dump: --switches: expected an object of booleans and two strings\n", stderr);
    return 2;
  }
  format::FormatRegionList list;
  // Any value other than the two words is a path, so a region file named "none" has to be given as
  // "./none". For "none" the && stops before the read and list stays empty.
  if (regions == "lexer") {
    list = format::LexerLiteralRegions(input.text, input.version);
  } else if (regions != "none" && !ReadRegionFile(regions, &list)) {
    std::fprintf(stderr, "phpq-dump: --regions: cannot read %s as a region list\n",
                 regions.c_str());
    return 2;
  }
  // Written by length and with no newline added, so the output holds exactly the bytes of the
  // result.
  const std::string out = format::ApplyPostPass(input.text, settings, layout, list);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(post - pass, "[--switches=JSON] [--regions=lexer|none|FILE] [--php=NN] FILE",
                  RunPostPass);

}  // namespace phpq::tools
