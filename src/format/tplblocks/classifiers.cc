#include "format/tplblocks/classifiers.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/text.h"
#include "format/tplblocks/block_texts.h"
#include "format/tplblocks/delimiters.h"

namespace phpq::format::tplblocks {
namespace {

// The tables are a few words each: a linear scan beats hashing them.
template <size_t N>
bool InTable(const std::array<std::string_view, N>& table, std::string_view word) {
  return std::find(table.begin(), table.end(), word) != table.end();
}

constexpr std::array<std::string_view, 8> kErbOpenerWords = {"if",   "unless", "for",  "while",
                                                             "case", "begin",  "loop", "until"};
constexpr std::array<std::string_view, 27> kGenericOpenerWords = {
    "if",         "for",       "while",  "unless",    "foreach", "block",      "with",
    "autoescape", "spaceless", "filter", "ifchanged", "ifequal", "ifnotequal", "macro",
    "section",    "component", "embed",  "let",       "in",      "is",         "has",
    "exists",     "capture",   "case",   "tablerow",  "form",    "paginate"};
constexpr std::array<std::string_view, 15> kTessaryBlockTags = {
    "if",       "for",       "foreach", "while", "block", "macro",   "with",     "autoescape",
    "verbatim", "spaceless", "filter",  "cache", "embed", "sandbox", "component"};
constexpr std::array<std::string_view, 8> kTessarySingleTags = {
    "set", "extends", "include", "import", "from", "use", "do", "flush"};

bool Prefix(std::string_view text, std::string_view word) { return text.starts_with(word); }

// The first word (up to the first blank), lower-cased.
std::string FirstWord(std::string_view text) {
  return base::AsciiLowerText(text.substr(0, text.find(' ')));
}

// Trimmed, one leading and one trailing trim mark dropped, trimmed again.
std::string_view TrimMarks(std::string_view text) {
  text = base::TrimAsciiSpace(text);
  if (!text.empty() && text.front() == kTrimMark) text.remove_prefix(1);
  if (!text.empty() && text.back() == kTrimMark) text.remove_suffix(1);
  return base::TrimAsciiSpace(text);
}

class Erb final : public BlockClassifier {
 public:
  BlockClass Classify(std::string_view text, bool marker) const override {
    if (marker) return BlockClass::kNone;  // output tags never open blocks
    text = base::TrimAsciiSpace(text);
    if (text.empty()) return BlockClass::kNone;
    if (text.front() == kTrimMark) {
      text = base::TrimAsciiSpace(text.substr(1));
      if (text.empty()) return BlockClass::kNone;
    }
    if (text == kCloseWord || Prefix(text, kSecondCloseWord)) return BlockClass::kClose;
    if (text == kMiddle1 || Prefix(text, kMiddle2) || Prefix(text, kMiddle8) ||
        Prefix(text, kMiddle6) || Prefix(text, kMiddle9) || Prefix(text, kMiddle10)) {
      return BlockClass::kMiddle;
    }
    return IsErbOpenerWord(FirstWord(text)) ? BlockClass::kOpen : BlockClass::kNone;
  }
  std::string_view CloseDelim() const override { return kErbCloser; }
  std::string_view Name() const override { return kErbName; }
  std::string_view OpenDelim() const override { return kErbOpener; }
};

class Handlebars final : public BlockClassifier {
 public:
  BlockClass Classify(std::string_view text, bool) const override {
    if (text.empty()) return BlockClass::kNone;
    switch (text.front()) {
      case kHandlebarsClose:
        return BlockClass::kClose;
      case kHandlebarsOpen:
        return BlockClass::kOpen;
      case kHandlebarsPartial:
        return BlockClass::kNone;
      case kHandlebarsInverse:
        return text.size() == 1 ? BlockClass::kMiddle : BlockClass::kOpen;
      default:
        break;
    }
    if (text == kHandlebarsElse || Prefix(text, kHandlebarsElseAndBlank)) {
      return BlockClass::kMiddle;
    }
    return BlockClass::kNone;
  }
  std::string_view CloseDelim() const override { return kOutputCloser; }
  std::string_view Name() const override { return kHandlebarsName; }
  std::string_view OpenDelim() const override { return kOutputOpener; }
};

class Generic final : public BlockClassifier {
 public:
  BlockClass Classify(std::string_view text, bool) const override {
    if (text.empty()) return BlockClass::kNone;
    text = TrimMarks(text);
    if (text.empty()) return BlockClass::kNone;
    if (Prefix(text, kCloseWord)) return BlockClass::kClose;
    if (text == kMiddle1 || Prefix(text, kMiddle2) || Prefix(text, kMiddle4) ||
        Prefix(text, kMiddle3) || Prefix(text, kMiddle6) || text == kMiddle5 || text == kMiddle7) {
      return BlockClass::kMiddle;
    }
    return IsGenericOpenerWord(FirstWord(text)) ? BlockClass::kOpen : BlockClass::kNone;
  }
  std::string_view CloseDelim() const override { return kStatementCloser; }
  std::string_view Name() const override { return kGenericName; }
  std::string_view OpenDelim() const override { return kStatementOpener; }
};

class Tessary final : public BlockClassifier {
 public:
  BlockClass Classify(std::string_view text, bool) const override {
    if (text.empty()) return BlockClass::kNone;
    text = TrimMarks(text);
    if (text.empty()) return BlockClass::kNone;
    if (Prefix(text, kCloseWord)) return BlockClass::kClose;
    if (text == kMiddle1 || Prefix(text, kMiddle2) || Prefix(text, kMiddle3) ||
        Prefix(text, kMiddle4) || text == kMiddle5 || Prefix(text, kMiddle6)) {
      return BlockClass::kMiddle;
    }
    std::string_view word = text.substr(0, text.find(' '));
    word = word.substr(0, word.find('('));
    const std::string lowered = base::AsciiLowerText(word);
    if (!lowered.empty() && lowered.front() == kTessaryAtMark) return BlockClass::kNone;
    if (IsTessarySingleTag(lowered)) return BlockClass::kNone;
    return IsTessaryBlockTag(lowered) ? BlockClass::kOpen : BlockClass::kNone;
  }
  std::string_view CloseDelim() const override { return kStatementCloser; }
  std::string_view Name() const override { return kTessaryName; }
  std::string_view OpenDelim() const override { return kStatementOpener; }
};

}  // namespace

const BlockClassifier& ErbClassifier() {
  static const Erb instance;
  return instance;
}
const BlockClassifier& HandlebarsClassifier() {
  static const Handlebars instance;
  return instance;
}
const BlockClassifier& GenericTagClassifier() {
  static const Generic instance;
  return instance;
}
const BlockClassifier& TessaryClassifier() {
  static const Tessary instance;
  return instance;
}

bool IsErbOpenerWord(std::string_view w) { return InTable(kErbOpenerWords, w); }
bool IsGenericOpenerWord(std::string_view w) { return InTable(kGenericOpenerWords, w); }
bool IsTessaryBlockTag(std::string_view w) { return InTable(kTessaryBlockTags, w); }
bool IsTessarySingleTag(std::string_view w) { return InTable(kTessarySingleTags, w); }

}  // namespace phpq::format::tplblocks
