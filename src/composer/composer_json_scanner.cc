/*
 * Reads composer.json text in one forward pass, keeping values together with their byte ranges.
 * ParseComposerDocument copies the text, then ScanDocument walks the top-level object and hands
 * the known sections to readers that fill their part of the document. The readers share one
 * position, pos_: they expect it on the first byte of a value and, on success, leave it just past
 * what they read. A false from a nested reader passes up through ForEachMember and stops the walk,
 * leaving the parts filled so far.
 */
#include "composer/composer_json_scanner.h"

#include <utility>

#include "base/text.h"

namespace phpq::composer {
namespace {}  // namespace

std::string DecodeStringBody(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    // A lone backslash at the end, as half-typed text can have, is kept as an ordinary character.
    if (c != '\\' || i + 1 >= body.size()) {
      out += c;
      continue;
    }
    char next = body[++i];
    switch (next) {
      case '"':
      case '/':
      case '\\':
        out += next;
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      default:
        // Unicode and other escapes stay as written.
        out += '\\';
        out += next;
    }
  }
  return out;
}

void ComposerJsonScanner::SkipBlanks() {
  while (!AtEnd() && base::IsJsonSpace(Peek())) ++pos_;
}

// The comma is optional, so {"a":1 "b":2} still yields both members.
void ComposerJsonScanner::SkipMemberSeparator() {
  SkipBlanks();
  if (!AtEnd() && Peek() == ',') ++pos_;
}

// At an opening quote; an unterminated string runs to the end of the text.
TextSpan ComposerJsonScanner::ReadString() {
  TextSpan span;
  span.Start = static_cast<int>(pos_);
  size_t body_start = ++pos_;
  while (!AtEnd() && Peek() != '"') pos_ += (Peek() == '\\') ? 2 : 1;
  if (pos_ > text_.size()) pos_ = text_.size();
  span.Text = DecodeStringBody(text_.substr(body_start, pos_ - body_start));
  if (!AtEnd()) ++pos_;  // the closing quote
  span.End = static_cast<int>(pos_);
  return span;
}

// A bare value ends before a comma, closer or blank; when pos_ already stands on one of these,
// nothing moves.
void ComposerJsonScanner::SkipValue() {
  if (AtEnd()) return;
  char c = Peek();
  if (c == '"') {
    ReadString();
    return;
  }
  if (c == '[' || c == '{') {
    int depth = 0;
    bool in_string = false;
    // Both bracket kinds share one depth count, and brackets inside strings are ignored: in
    // [{"a":"]"}] the depth goes 1, 2, 1, 0 and the scan ends after the last bracket.
    for (; !AtEnd(); ++pos_) {
      char b = Peek();
      if (in_string) {
        if (b == '\\') {
          ++pos_;
        } else if (b == '"') {
          in_string = false;
        }
        continue;
      }
      if (b == '"') {
        in_string = true;
      } else if (b == '[' || b == '{') {
        ++depth;
      } else if ((b == ']' || b == '}') && --depth == 0) {
        ++pos_;
        return;
      }
    }
    pos_ = text_.size();
    return;
  }
  while (!AtEnd()) {
    char b = Peek();
    if (b == ',' || b == ']' || b == '}' || base::IsJsonSpace(b)) break;
    ++pos_;
  }
}

TextSpan ComposerJsonScanner::ReadValue() {
  if (!AtEnd() && Peek() == '"') return ReadString();
  TextSpan span;
  span.Start = static_cast<int>(pos_);
  SkipValue();
  span.End = static_cast<int>(pos_);
  span.Text = std::string(base::TrimJsonSpace(text_.substr(span.Start, span.End - span.Start)));
  return span;
}

// On success pos_ is at the first non-blank after the colon, which ReadRequire records as
// ValueStart. A key without its colon gives false, though *key is already written.
bool ComposerJsonScanner::ReadKey(TextSpan* key) {
  if (AtEnd() || Peek() != '"') return false;
  *key = ReadString();
  SkipBlanks();
  if (AtEnd() || Peek() != ':') return false;
  ++pos_;
  SkipBlanks();
  return true;
}

// At "{": walks its members, calling `member(key)` with the scanner at the
// value; ends at the closing brace or the end of the text.
template <class Member>
bool ComposerJsonScanner::ForEachMember(Member member) {
  ++pos_;
  for (;;) {
    SkipBlanks();
    // Text that ends inside an object counts as success, so half-typed input is not treated as
    // malformed.
    if (AtEnd()) return true;
    if (Peek() == '}') {
      ++pos_;
      return true;
    }
    TextSpan key;
    if (!ReadKey(&key)) return false;
    if (!member(key)) return false;
    SkipMemberSeparator();
  }
}

bool ComposerJsonScanner::ReadRequire(std::map<std::string, RequireEntry>* out) {
  if (AtEnd() || Peek() != '{') {
    SkipValue();
    return true;
  }
  // A package listed twice keeps only its last entry.
  return ForEachMember([&](const TextSpan& key) {
    RequireEntry entry;
    entry.Name = key;
    entry.KeyStart = key.Start;
    entry.KeyEnd = key.End;
    entry.ValueStart = static_cast<int>(pos_);
    entry.Constraint = ReadValue();
    entry.ValueEnd = static_cast<int>(pos_);
    (*out)[key.Text] = std::move(entry);
    return true;
  });
}

bool ComposerJsonScanner::ReadStringMap(std::map<std::string, TextSpan>* out) {
  if (AtEnd() || Peek() != '{') {
    SkipValue();
    return true;
  }
  return ForEachMember([&](const TextSpan& key) {
    (*out)[key.Text] = ReadValue();
    return true;
  });
}

bool ComposerJsonScanner::ReadStringList(std::vector<TextSpan>* out) {
  if (AtEnd() || Peek() != '[') {
    SkipValue();
    return true;
  }
  ++pos_;
  for (;;) {
    SkipBlanks();
    if (AtEnd()) return true;
    if (Peek() == ']') {
      ++pos_;
      return true;
    }
    // ReadValue does not move at a comma or a closing brace, so without this comparison the loop
    // would never end. In ["a",} the list keeps "a" and then returns false.
    size_t before = pos_;
    TextSpan element = ReadValue();
    if (pos_ == before) return false;  // a stray closer: nothing to read
    out->push_back(std::move(element));
    SkipMemberSeparator();
  }
}

bool ComposerJsonScanner::ReadAutoload(AutoloadSection* out) {
  if (AtEnd() || Peek() != '{') {
    SkipValue();
    return true;
  }
  return ForEachMember([&](const TextSpan& key) {
    if (key.Text == "psr-4" || key.Text == "psr-0") return ReadStringMap(&out->Namespaces);
    if (key.Text == "classmap") return ReadStringList(&out->Classmap);
    if (key.Text == "files") return ReadStringList(&out->Files);
    SkipValue();
    return true;
  });
}

void ComposerJsonScanner::ScanDocument(ComposerDocument* doc) {
  SkipBlanks();
  if (AtEnd() || Peek() != '{') return;
  ForEachMember([&](const TextSpan& key) {
    const std::string& k = key.Text;
    if (k == "name") {
      doc->Name = ReadValue();
    } else if (k == "description") {
      doc->Description = ReadValue();
    } else if (k == "type") {
      doc->Type = ReadValue();
    } else if (k == "license") {
      doc->License = ReadValue();
    } else if (k == "require") {
      return ReadRequire(&doc->Require);
    } else if (k == "require-dev") {
      return ReadRequire(&doc->RequireDev);
    } else if (k == "scripts") {
      return ReadStringMap(&doc->Scripts);
    } else if (k == "autoload") {
      return ReadAutoload(&doc->Autoload);
    } else if (k == "autoload-dev") {
      return ReadAutoload(&doc->AutoloadDev);
    } else {
      SkipValue();
    }
    return true;
  });
}

std::shared_ptr<const ComposerDocument> ParseComposerDocument(std::string_view text) {
  auto doc = std::make_shared<ComposerDocument>();
  // The scan runs over this copy, so Start and End are offsets into Raw and the caller's buffer is
  // not needed afterwards.
  doc->Raw = std::string(text);
  ComposerJsonScanner(doc->Raw).ScanDocument(doc.get());
  return doc;
}

}  // namespace phpq::composer
