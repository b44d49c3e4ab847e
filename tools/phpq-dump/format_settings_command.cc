// `phpq-dump format-settings [--config=JSON] [--options=JSON] [--root=DIR]
// FILE`: the FormatSettings and layout a formatting request would build for
// FILE, and what its EditorConfig files said, as one JSON object.
#include <algorithm>
#include <boost/json.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "command.h"
#include "format/formatconfig/document_settings.h"
#include "format/formatconfig/formatting_config.h"
#include "format_args.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;
using format::FormatSettings;

// An unset option becomes null rather than being left out, so the output tells "not configured"
// from an explicit false, 0 or empty string.
json::value Opt(const std::optional<bool>& v) { return v ? json::value(*v) : json::value(); }
json::value Opt(const std::optional<int64_t>& v) { return v ? json::value(*v) : json::value(); }
json::value Opt(const std::optional<std::string>& v) { return v ? json::value(*v) : json::value(); }

// A null set and an empty one both give an empty array. Sorting keeps the output independent of
// the order in which ForEach visits the names.
json::value SortedNames(const format::NameSet* set) {
  std::vector<std::string> names;
  if (set != nullptr)
    set->ForEach([&](const std::string& name, const auto&) { names.push_back(name); });
  std::sort(names.begin(), names.end());
  json::array out;
  for (auto& n : names) out.emplace_back(n);
  return out;
}

// Boost.JSON objects keep insertion order, so the order of these assignments is the order of the
// keys in the output.
json::object SettingsJson(FormatSettings& s) {
  json::object o;
  o["IndentSize"] = s.IndentSize;
  o["InsertSpaces"] = s.InsertSpaces;
  o["TabWidth"] = s.TabWidth;
  o["LineEnding"] = s.LineEnding;
  o["InsertFinalNewline"] = s.InsertFinalNewline;
  o["TrimTrailingWhitespace"] = s.TrimTrailingWhitespace;
  auto switches = format::AlignSwitches(s);
  // Names and switches are paired by index alone: kAlignKeys[i] must belong to the pointer at
  // switches[i], or a value is printed under the wrong key.
  for (size_t i = 0; i < switches.size(); ++i) o[format::kAlignKeys[i]] = *switches[i];
  o["JsEnabled"] = s.JsEnabled;
  o["CssEnabled"] = s.CssEnabled;
  o["CssBraceStyle"] = Opt(s.CssBraceStyle);
  o["CssPreserveNewLines"] = Opt(s.CssPreserveNewLines);
  o["CssMaxPreserveNewLines"] = Opt(s.CssMaxPreserveNewLines);
  o["CssNewlineBetweenRules"] = Opt(s.CssNewlineBetweenRules);
  o["CssNewlineBetweenSelectors"] = Opt(s.CssNewlineBetweenSelectors);
  o["CssSpaceAroundSelectorSeparator"] = Opt(s.CssSpaceAroundSelectorSeparator);
// Expands to one assignment per entry of the field list, so a field added there shows up here by
// itself. The output key is the member's own name, not the entry's key, and the member's type
// needs an Opt overload.
#define PHPQ_X(key, field) o[#field] = Opt(s.field);
  PHPQ_JS_OPTION_FIELDS(PHPQ_X)
#undef PHPQ_X
  o["ShortOpenTags"] = s.ShortOpenTags;
  o["HtmlEnabled"] = s.HtmlEnabled;
  o["HtmlIndentInnerHtml"] = s.HtmlIndentInnerHtml;
  o["HtmlExtraLiners"] = SortedNames(s.HtmlExtraLiners.get());
  o["HtmlIndentHandlebars"] = Opt(s.HtmlIndentHandlebars);
  o["HtmlMaxPreserveNewLines"] = Opt(s.HtmlMaxPreserveNewLines);
  o["HtmlPreserveNewLines"] = Opt(s.HtmlPreserveNewLines);
  o["HtmlTemplating"] = Opt(s.HtmlTemplating);
  o["TemplateKind"] = s.TemplateKind;
  o["HtmlUnformatted"] = SortedNames(s.HtmlUnformatted.get());
  o["HtmlContentUnformatted"] = SortedNames(s.HtmlContentUnformatted.get());
  o["HtmlUnformattedContentDelimiter"] = Opt(s.HtmlUnformattedContentDelimiter);
  o["HtmlWrapAttributes"] = Opt(s.HtmlWrapAttributes);
  o["HtmlWrapAttributesIndentSize"] = Opt(s.HtmlWrapAttributesIndentSize);
  o["HtmlWrapLineLength"] = Opt(s.HtmlWrapLineLength);
  o["HtmlNonIndentingTags"] = SortedNames(s.HtmlNonIndentingTags.get());
  return o;
}

// Shows the EditorConfig side apart from the merged settings: which files were found for the path,
// which patterns matched, and the values that came out of them.
json::object EditorConfigJson(format::EditorConfigCache& cache, const std::string& path) {
  json::object o;
  json::array files;
  for (const std::string& f : cache.FindEditorConfigFiles(path)) files.emplace_back(f);
  std::vector<format::EditorConfigMatch> matched;
  // This call also fills matched, so it has to come before the loop that reads it.
  const format::EditorConfigSettings ec = cache.EditorConfigFor(path, &matched);
  json::array matches;
  for (const auto& m : matched)
    matches.push_back(json::object{{"file", m.file}, {"pattern", m.pattern}});
  o["files"] = std::move(files);
  o["matched"] = std::move(matches);
  // The Set flags decide between value and null; without them a property no file mentions would
  // look like one set to its default.
  o["indent_style"] = ec.IndentStyleSet ? json::value(ec.IndentStyle) : json::value();
  // Three outcomes: null when the property is absent, "tab" when it was given as that word, else
  // the number. The tab case is tested before IndentSizeValue is read, so a number is printed only
  // when one was given.
  o["indent_size"] = !ec.IndentSizeSet    ? json::value()
                     : ec.IndentSizeIsTab ? json::value("tab")
                                          : json::value(ec.IndentSizeValue);
  o["tab_width"] = ec.TabWidthSet ? json::value(ec.TabWidthValue) : json::value();
  o["end_of_line"] = ec.EndOfLineSet ? json::value(ec.EndOfLine) : json::value();
  o["insert_final_newline"] =
      ec.InsertFinalNewlineSet ? json::value(ec.InsertFinalNewlineValue) : json::value();
  o["trim_trailing_whitespace"] =
      ec.TrimTrailingWhitespaceSet ? json::value(ec.TrimTrailingWhitespaceValue) : json::value();
  return o;
}

constexpr const char* kUsage =
    "usage: phpq-dump format-settings [--config=JSON] [--options=JSON] [--root=DIR] FILE\n";

// Reads its own arguments instead of going through TakeFormatSettingsArg. A repeated option
// replaces the earlier one, but a second FILE is a usage error.
int RunFormatSettings(int argc, char** argv) {
  std::string config_text, options_text, root, file;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--config=", 0) == 0) {
      // The substr counts are the flag lengths, equals sign included: "--config=" has 9
      // characters, so "--config={}" leaves "{}".
      config_text = arg.substr(9);
    } else if (arg.rfind("--options=", 0) == 0) {
      options_text = arg.substr(10);
    } else if (arg.rfind("--root=", 0) == 0) {
      root = arg.substr(7);
    } else if (arg.rfind("--", 0) == 0 || !file.empty()) {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      file = arg;
    }
  }
  if (file.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // The same absolute path serves the settings and the EditorConfig lookup, so both parts of the
  // output describe one file.
  file = base::AbsoluteCleanPath(file);
  format::DocumentFormatSettings built;
  // built is filled through the pointer and is dereferenced only once the code is 0.
  if (int code = BuildToolFormatSettings(config_text, options_text, root, file, &built)) {
    return code;
  }
  format::EditorConfigCache& cache = format::SharedEditorConfigCache();
  format::FormatOptions layout = *built.layout;
  // Normalises a copy, as RunFormatCore does before it prints, so "layout" shows the values the
  // core would work with and not the raw ones.
  format::NormalizeFormatOptions(layout);

  json::object out;
  out["settings"] = SettingsJson(*built.settings);
  out["layout"] = format::FormatOptionsToJson(layout);
  out["editorconfig"] = EditorConfigJson(cache, file);
  // The serializer escapes control characters, a zero byte included, so %s prints the whole
  // object.
  std::printf("%s\n", json::serialize(out).c_str());
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(format - settings, "[--config=JSON] [--options=JSON] [--root=DIR] FILE",
                  RunFormatSettings);

}  // namespace phpq::tools
