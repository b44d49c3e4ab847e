// `phpq-dump html-tags [--html=JSON] [--delimiters=none|tessary|templating]
// [--layout=LEVEL[,N|tab]] [--attr=NAME]... FILE...`: the tags, PHP blocks
// and raw contents the HTML helpers find in each file, one JSON object a
// line, then the element sets and a summary line per file.
#include <algorithm>
#include <boost/json.hpp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "command.h"
#include "format/formatconfig/format_blocks.h"
#include "format/formatconfig/formatting_config.h"
#include "format/html/attributes.h"
#include "format/html/element_sets.h"
#include "format/html/html_texts.h"
#include "format/html/layout.h"
#include "format/html/tag_walk.h"
#include "format/tplblocks/delimiters.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;
using format::FormatSettings;
using format::html::HtmlToken;
using format::html::HtmlTokenKind;

constexpr const char* kUsage =
    "usage: phpq-dump html-tags [--html=JSON] [--delimiters=none|tessary|templating] "
    "[--layout=LEVEL[,N|tab]] [--attr=NAME]... FILE...\n";

// JSON texts must be UTF-8: a byte that starts no valid sequence becomes
// U+FFFD.
json::string Utf8(std::string_view text) {
  // The loop goes on by whole sequences where ValidRuneLength finds one and by a single byte where
  // it returns 0, so it moves forward on any input. The three bytes 61 FF 62 (hex) come out as
  // "a", U+FFFD, "b". A replaced byte grows from one byte to three, so the reserved size is a
  // starting guess and not a bound.
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t n = base::ValidRuneLength(text, i);
    if (n == 0) {
      base::AppendRune(out, base::kReplacementChar);
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return json::string(out);
}

// Collects the set's keys and sorts them by bytes, so the printed list does not depend on the
// order in which ForEach visits the set. The second argument of the callback is not used.
json::array SortedNames(const format::NameSet& set) {
  std::vector<std::string> names;
  set.ForEach([&](const std::string& name, const auto&) { names.push_back(name); });
  std::sort(names.begin(), names.end());
  json::array out;
  for (const std::string& n : names) out.emplace_back(Utf8(n));
  return out;
}

// Serialized JSON escapes control characters, so a line break or a zero byte inside a name can
// neither split the line nor end the %s early.
void Print(const json::object& o) { std::printf("%s\n", json::serialize(o).c_str()); }

// What the arguments ask for, shared by the visitors of all files. `settings` is not owned: it
// points into the lease held by RunHtmlTags. An empty `level` means no layout is printed, and
// `unit`, the text of one indentation step, matters only when a level is given.
struct Options {
  FormatSettings* settings = nullptr;
  format::tplblocks::ClassifierSet delimiters;
  std::optional<int64_t> level;
  std::string unit = "    ";
  std::vector<std::string> attrs;
};

// Prints each event as the walk reports it and keeps nothing between calls, so the output order is
// the walk's order. It holds a reference to the options, which must outlive it.
class DumpVisitor : public format::html::TagWalkVisitor {
 public:
  explicit DumpVisitor(const Options& options) : options_(options) {}

  void Php(int64_t start, int64_t end) override { Print({{"php", start}, {"end", end}}); }
  void Unclosed(int64_t start) override { Print({{"unclosed", start}}); }
  void RawContent(std::string_view name, int64_t start, int64_t end) override {
    Print({{"raw_content", Utf8(name)}, {"start", start}, {"end", end}});
  }

  void Tag(int64_t start, int64_t end, int64_t line, const HtmlToken& t) override {
    const FormatSettings& s = *options_.settings;
    json::object o;
    o["start"] = start;
    o["end"] = end;
    // The kind is printed as the enum's number, so reordering HtmlTokenKind changes the output.
    o["kind"] = static_cast<int>(t.Kind);
    o["name"] = Utf8(t.Name);
    o["self_closing"] = t.SelfClosing;
    o["line"] = line;
    o["extra_liner"] = format::html::IsExtraLinerTag(s, t.Name, t.Kind == HtmlTokenKind::kEndTag);
    json::array attrs;
    for (const format::html::HtmlAttr& a : t.Attributes) {
      attrs.push_back(json::object{
          {"raw", Utf8(a.Raw)}, {"line", a.Line}, {"php", a.IsPhp}, {"dynamic", a.IsDynamic}});
    }
    o["attrs"] = std::move(attrs);
    // The keys below describe an opening tag, and other kinds of token go out without them.
    // "layout" and "attr" also need their options, and "javascript" appears just on script tags,
    // so a reader must expect missing keys.
    if (t.Kind == HtmlTokenKind::kStartTag) {
      o["unformatted"] = format::html::IsUnformattedTag(s, t.Name);
      if (options_.level) {
        json::array lines;
        for (const std::string& l :
             format::html::LayoutTagAttributes(*options_.level, options_.unit, s, t)) {
          lines.emplace_back(Utf8(l));
        }
        o["layout"] = std::move(lines);
      }
      if (!options_.attrs.empty()) {
        json::object found;
        for (const std::string& name : options_.attrs) {
          // A name the lookup does not find is printed as null, which keeps it apart from an
          // attribute found with an empty value, printed as "".
          std::optional<std::string_view> v = format::html::GetTagAttribute(t.Raw, name);
          found[Utf8(name)] = v ? json::value(Utf8(*v)) : json::value();
        }
        o["attr"] = std::move(found);
      }
      if (t.Name == format::html::kScriptName) {
        o["javascript"] = format::html::IsJavaScriptScriptTag(t.Raw);
      }
    }
    Print(o);
  }

 private:
  const Options& options_;
};

// Splits at the first comma: "2,4" gives level 2 and a unit of four spaces, "2,tab" a tab, and "2"
// alone keeps the default unit. The empty checks are needed because strtoll on an empty string
// stops at its terminating zero, which would pass as fully read. A width of 0 is accepted and
// gives an empty unit. The level is stored before the unit is checked, so after false the options
// are half filled and the caller must give up.
bool ParseLayout(std::string_view text, Options* options) {
  const size_t comma = text.find(',');
  const std::string level(text.substr(0, comma));
  char* end = nullptr;
  const long long value = std::strtoll(level.c_str(), &end, 10);
  if (level.empty() || *end != '\0') return false;
  options->level = value;
  if (comma == std::string_view::npos) return true;
  const std::string unit(text.substr(comma + 1));
  if (unit == "tab") {
    options->unit = "\t";
    return true;
  }
  const long long width = std::strtoll(unit.c_str(), &end, 10);
  if (unit.empty() || *end != '\0' || width < 0 || width > 64) return false;
  options->unit.assign(static_cast<size_t>(width), ' ');
  return true;
}

int RunHtmlTags(int argc, char** argv) {
  format::FormatSettingsLease settings = format::AcquireFormatOptions();
  Options options;
  options.settings = settings.get();
  std::string delimiters = "none";
  std::vector<std::string> files;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--html=", 0) == 0) {
      // The value is wrapped as the "html" member of a full formatting configuration, so it goes
      // through that parser and its error messages. The result is applied to the leased settings
      // at once: a second --html works on top of the first.
      auto config = format::ParseFormattingConfig("{\"html\":" + arg.substr(7) + "}");
      if (!config) {
        std::fprintf(stderr, "phpq-dump: --html: %s\n", config.error().message.c_str());
        return 2;
      }
      if (config->html) format::ApplyHtmlFormatOptions(*settings, *config->html);
    } else if (arg.rfind("--delimiters=", 0) == 0) {
      delimiters = arg.substr(13);
      if (delimiters != "none" && delimiters != "tessary" && delimiters != "templating") {
        std::fputs(kUsage, stderr);
        return 2;
      }
    } else if (arg.rfind("--layout=", 0) == 0) {
      if (!ParseLayout(std::string_view(arg).substr(9), &options)) {
        std::fputs("phpq-dump: --layout: expected LEVEL[,N|tab]\n", stderr);
        return 2;
      }
    } else if (arg.rfind("--attr=", 0) == 0) {
      options.attrs.push_back(arg.substr(7));
    } else if (arg.rfind("--", 0) == 0) {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (delimiters != "none") {
    // The delimiter choice is made on a copy, since TemplateKind and HtmlTemplating serve here
    // just to pick the classifiers. The walk and the element sets below still get the settings as
    // --html left them. With "none" the classifier set stays default-constructed.
    format::FormatSettingsValues flavour = *settings;
    if (delimiters == "tessary") {
      flavour.TemplateKind = 1;
    } else {
      flavour.TemplateKind = 0;
      flavour.HtmlTemplating = true;
    }
    options.delimiters = format::tplblocks::SelectBlockClassifier(flavour);
  }

  int status = 0;
  for (const std::string& path : files) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "phpq-dump: cannot read %s\n", path.c_str());
      // An unreadable file does not stop the run: the others are still printed, and the exit code
      // 2 is kept to the end.
      status = 2;
      continue;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DumpVisitor visitor(options);
    const int64_t tags = format::html::WalkTags(text, *settings, options.delimiters, visitor);
    json::object sets;
    sets["raw_content"] = SortedNames(format::html::RawContentTags(*settings));
    sets["non_indenting"] = SortedNames(format::html::NonIndentingTags(*settings));
    sets["delimiter"] = Utf8(format::html::UnformattedContentDelimiter(*settings));
    Print({{"sets", std::move(sets)}});
    Print({{"file", Utf8(path)}, {"tags", tags}, {"bytes", static_cast<int64_t>(text.size())}});
  }
  return status;
}

}  // namespace

PHPQ_DUMP_COMMAND(html - tags,
                  "[--html=JSON] [--delimiters=none|tessary|templating] "
                  "[--layout=LEVEL[,N|tab]] [--attr=NAME]... FILE...",
                  RunHtmlTags);

}  // namespace phpq::tools
