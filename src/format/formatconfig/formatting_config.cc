/*
 * Turns the JSON formatting section into a FormattingConfig and converts layout blocks to full
 * layouts and back to JSON. Decoding walks the section with small readers, one per JSON object,
 * that all write to the same fault slot. That slot is checked once at the end, so the caller gets
 * either a whole configuration or the first type error with its key path. Layout keys are driven
 * by the shared field list, which keeps reading, testing, merging and writing in step.
 */
#include "format/formatconfig/formatting_config.h"

#include <boost/json/parse.hpp>
#include <cmath>
#include <limits>
#include <utility>

namespace phpq::format {

namespace {

namespace json = boost::json;

// Reads the keys of one JSON object; the first type fault is kept and stops
// the decode.
class ObjectReader {
 public:
  // The object and the fault slot are borrowed and must outlive the reader.
  ObjectReader(const json::object* object, std::string path, std::optional<base::Error>* fault)
      : object_(object), path_(std::move(path)), fault_(fault) {}

  // JSON null counts as absent, so a null key leaves its target unchanged and is not a type error.
  const json::value* Find(std::string_view key) const {
    if (object_ == nullptr) return nullptr;
    const json::value* v = object_->if_contains(key);
    return (v == nullptr || v->is_null()) ? nullptr : v;
  }

  // The root has an empty path, so its keys stand alone; under "html" the key "wrapAttributes"
  // becomes "html.wrapAttributes".
  std::string PathOf(std::string_view key) const {
    return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
  }

  void Fail(std::string_view key, std::string_view expected) {
    // Later faults are ignored, so the error names the first bad key in reading order. Reads after
    // it still run, but their results are discarded with the configuration.
    if (!fault_->has_value()) {
      *fault_ = base::Error(
          "formatting configuration: " + PathOf(key) + ": expected " + std::string(expected),
          base::ErrorKind::kInvalidInput);
    }
  }

  void Bool(std::string_view key, std::optional<bool>* out) {
    const json::value* v = Find(key);
    if (v == nullptr) return;
    if (!v->is_bool()) return Fail(key, "a boolean");
    *out = v->get_bool();
  }
  // Goes through the optional overload so that an absent or mistyped key keeps the value already
  // in the target.
  void Bool(std::string_view key, bool* out) {
    std::optional<bool> b;
    Bool(key, &b);
    if (b) *out = *b;
  }
  void Int(std::string_view key, std::optional<int64_t>* out) {
    const json::value* v = Find(key);
    if (v == nullptr) return;
    // The parser yields an unsigned value only for numbers above the int64 maximum, and those are
    // clamped to it. Whole doubles are accepted, so 4.0 reads as 4 while 4.5 is a fault. The 9e18
    // bound keeps the cast within int64 range.
    if (v->is_int64()) {
      *out = v->get_int64();
    } else if (v->is_uint64()) {
      *out = std::numeric_limits<int64_t>::max();
    } else if (v->is_double() && std::trunc(v->get_double()) == v->get_double() &&
               std::abs(v->get_double()) < 9e18) {
      *out = static_cast<int64_t>(v->get_double());
    } else {
      Fail(key, "an integer");
    }
  }
  void Int(std::string_view key, int64_t* out) {
    std::optional<int64_t> i;
    Int(key, &i);
    if (i) *out = *i;
  }
  void String(std::string_view key, std::optional<std::string>* out) {
    const json::value* v = Find(key);
    if (v == nullptr) return;
    if (!v->is_string()) return Fail(key, "a string");
    *out = std::string(v->get_string());
  }
  void String(std::string_view key, std::string* out) {
    std::optional<std::string> s;
    String(key, &s);
    if (s) *out = std::move(*s);
  }
  void Strings(std::string_view key, std::vector<std::string>* out) {
    const json::value* v = Find(key);
    if (v == nullptr) return;
    if (!v->is_array()) return Fail(key, "a list of strings");
    for (const json::value& e : v->get_array()) {
      // Entries before the bad one are already appended, which does no harm because the fault
      // rejects the whole configuration.
      if (!e.is_string()) return Fail(key, "a list of strings");
      out->emplace_back(e.get_string());
    }
  }
  // The nested object under key: nullopt when absent, a fault when not an
  // object.
  std::optional<ObjectReader> Object(std::string_view key) {
    const json::value* v = Find(key);
    if (v == nullptr) return std::nullopt;
    if (!v->is_object()) {
      Fail(key, "an object");
      return std::nullopt;
    }
    // The child shares the fault slot and extends the path, so an error deep inside is reported
    // with its full key path.
    return ObjectReader(&v->get_object(), PathOf(key), fault_);
  }
  const json::object* object() const { return object_; }

 private:
  const json::object* object_;
  std::string path_;
  std::optional<base::Error>* fault_;
};

LayoutBlock ReadLayout(ObjectReader r) {
  LayoutBlock b;
  FormatOptions& o = b.keys;
// The field name itself is the JSON key, so renaming a field in the list also renames the
// configuration key. Absent keys leave "", 0 or false, which the code below takes as not given.
#define PHPQ_S(name) r.String(#name, &o.name);
#define PHPQ_I(name) r.Int(#name, &o.name);
#define PHPQ_B(name) r.Bool(#name, &o.name);
#define PHPQ_O(name) r.Bool(#name, &o.name);
  PHPQ_FORMAT_OPTION_FIELDS(PHPQ_S, PHPQ_I, PHPQ_B, PHPQ_O)
#undef PHPQ_S
#undef PHPQ_I
#undef PHPQ_B
#undef PHPQ_O
  return b;
}

HtmlFormatOptions ReadHtml(ObjectReader r) {
  HtmlFormatOptions h;
  r.Bool("enable", &h.enable);
  r.Strings("unformatted", &h.unformatted);
  r.Strings("contentUnformatted", &h.contentUnformatted);
  r.Strings("extraLiners", &h.extraLiners);
  r.Bool("indentHandlebars", &h.indentHandlebars);
  r.Bool("indentInnerHtml", &h.indentInnerHtml);
  r.Int("maxPreserveNewLines", &h.maxPreserveNewLines);
  r.Bool("preserveNewLines", &h.preserveNewLines);
  r.Bool("templating", &h.templating);
  r.String("unformattedContentDelimiter", &h.unformattedContentDelimiter);
  r.String("wrapAttributes", &h.wrapAttributes);
  r.Int("wrapAttributesIndentSize", &h.wrapAttributesIndentSize);
  r.Int("wrapLineLength", &h.wrapLineLength);
  r.Strings("nonIndentingTags", &h.nonIndentingTags);
  return h;
}

JsFormatOptions ReadJs(ObjectReader r) {
  JsFormatOptions j;
  r.Bool("enable", &j.enable);
// Only the key is used here; the settings field of each pair matters when the block is applied.
#define PHPQ_X(key, field) r.Bool(#key, &j.key);
  PHPQ_JS_OPTION_FIELDS(PHPQ_X)
#undef PHPQ_X
  return j;
}

CssFormatOptions ReadCss(ObjectReader r) {
  CssFormatOptions c;
  r.Bool("enable", &c.enable);
  r.String("braceStyle", &c.braceStyle);
  r.Bool("preserveNewLines", &c.preserveNewLines);
  r.Int("maxPreserveNewLines", &c.maxPreserveNewLines);
  r.Bool("newlineBetweenRules", &c.newlineBetweenRules);
  r.Bool("newlineBetweenSelectors", &c.newlineBetweenSelectors);
  r.Bool("spaceAroundSelectorSeparator", &c.spaceAroundSelectorSeparator);
  return c;
}

void ReadAlign(ObjectReader& r, AlignKeyValues* align) {
  // Slot i belongs to kAlignKeys[i]. The keys sit directly in the given object, at the root or in
  // a folder's block, not in a nested one.
  for (size_t i = 0; i < kAlignKeys.size(); ++i) r.Bool(kAlignKeys[i], &(*align)[i]);
}

}  // namespace

// Values that read the same as absent do not count: a block holding only maxInlineWidth 0 or
// elseOnNewLine false has no key. An indentSwitchCase of false does count, because that field is
// optional.
bool LayoutBlock::HasAnyKey() const {
  bool any = false;
#define PHPQ_S(name) any = any || !keys.name.empty();
#define PHPQ_I(name) any = any || keys.name > 0;
#define PHPQ_B(name) any = any || keys.name;
#define PHPQ_O(name) any = any || keys.name.has_value();
  PHPQ_FORMAT_OPTION_FIELDS(PHPQ_S, PHPQ_I, PHPQ_B, PHPQ_O)
#undef PHPQ_S
#undef PHPQ_I
#undef PHPQ_B
#undef PHPQ_O
  return any;
}

// Starts from the server defaults and lets the block override them field by field, so the result
// is complete even for an empty block.
FormatOptions ToFormatterLayout(const LayoutBlock& block) {
  FormatOptions o = ServerDefaultFormatOptions();
  const FormatOptions& k = block.keys;
#define PHPQ_S(name) \
  if (!k.name.empty()) o.name = k.name;
// A width of 0 or less keeps the default: 120 gives 120, -5 gives 80.
#define PHPQ_I(name) \
  if (k.name > 0) o.name = k.name;
// A plain boolean can only switch a setting on, since false looks the same as a missing key.
#define PHPQ_B(name) \
  if (k.name) o.name = true;
#define PHPQ_O(name) \
  if (k.name.has_value()) o.name = k.name;
  PHPQ_FORMAT_OPTION_FIELDS(PHPQ_S, PHPQ_I, PHPQ_B, PHPQ_O)
#undef PHPQ_S
#undef PHPQ_I
#undef PHPQ_B
#undef PHPQ_O
  return o;
}

// Writes every field, including empty ones. An absent optional becomes null, which the reader
// above takes as absent again.
json::object FormatOptionsToJson(const FormatOptions& o) {
  json::object out;
#define PHPQ_S(name) out[#name] = o.name;
#define PHPQ_I(name) out[#name] = o.name;
#define PHPQ_B(name) out[#name] = o.name;
#define PHPQ_O(name) out[#name] = o.name.has_value() ? json::value(*o.name) : json::value(nullptr);
  PHPQ_FORMAT_OPTION_FIELDS(PHPQ_S, PHPQ_I, PHPQ_B, PHPQ_O)
#undef PHPQ_S
#undef PHPQ_I
#undef PHPQ_B
#undef PHPQ_O
  return out;
}

base::Result<FormattingConfig> DecodeFormattingConfig(const json::value& section) {
  FormattingConfig config;
  // A null section is valid and means a default configuration; other non-objects are errors.
  if (section.is_null()) return config;
  if (!section.is_object()) {
    return base::Fail("formatting configuration: expected an object",
                      base::ErrorKind::kInvalidInput);
  }
  // Shared by the root reader and all the nested ones, so it must be declared before them and
  // outlive them.
  std::optional<base::Error> fault;
  ObjectReader root(&section.get_object(), "", &fault);
  if (auto files = root.Object("files")) {
    files->String("eol", &config.eol);
    files->Bool("insertFinalNewline", &config.insertFinalNewline);
    files->Bool("trimTrailingWhitespace", &config.trimTrailingWhitespace);
  }
  if (auto layout = root.Object("layout")) config.layout = ReadLayout(*layout);
  if (auto html = root.Object("html")) config.html = ReadHtml(*html);
  if (auto js = root.Object("js")) config.js = ReadJs(*js);
  if (auto css = root.Object("css")) config.css = ReadCss(*css);
  ReadAlign(root, &config.align);
  if (auto folders = root.Object("formattingByWorkspaceFolder")) {
    for (const auto& [path, value] : *folders->object()) {
      std::string key(path);
      // A null folder entry is skipped and gets no block, the same as if it were not listed.
      if (value.is_null()) continue;
      if (!value.is_object()) {
        folders->Fail(key, "an object");
        break;
      }
      // The folder key becomes part of the path, so a fault in one folder's block can be told from
      // the same fault in another.
      ObjectReader r(&value.get_object(), folders->PathOf(key), &fault);
      FolderFormattingBlock block;
      if (auto layout = r.Object("layout")) block.layout = ReadLayout(*layout);
      if (auto html = r.Object("html")) block.html = ReadHtml(*html);
      if (auto js = r.Object("js")) block.js = ReadJs(*js);
      if (auto css = r.Object("css")) block.css = ReadCss(*css);
      ReadAlign(r, &block.align);
      // The key is stored exactly as written, with no path clean-up here.
      config.formattingByWorkspaceFolder[key] = std::move(block);
    }
  }
  // Must come before the return, because after a fault the configuration may be only partly
  // filled.
  if (fault) return base::Fail(std::move(*fault));
  return config;
}

base::Result<FormattingConfig> ParseFormattingConfig(std::string_view json_text) {
  // With an error code, malformed text is reported as a result instead of an exception. The text
  // "null" parses and yields the default configuration, while empty text is an error.
  boost::system::error_code ec;
  json::value v = json::parse(json_text, ec);
  if (ec) {
    return base::Fail("formatting configuration: " + ec.message(), base::ErrorKind::kInvalidInput);
  }
  return DecodeFormattingConfig(v);
}

}  // namespace phpq::format
