#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace phpq::composer {

// A value of composer.json with its byte range. For a string Start is the
// opening quote, End the offset after the closing quote and Text the decoded
// content; for anything else Text is the raw text, trimmed.
struct TextSpan {
  std::string Text;
  int Start = 0;
  int End = 0;
};

struct RequireEntry {
  TextSpan Name;
  TextSpan Constraint;
  int KeyStart = 0;    // the key's opening quote
  int KeyEnd = 0;      // after the key's closing quote
  int ValueStart = 0;  // first non-blank after the colon
  int ValueEnd = 0;    // after the value
};

struct AutoloadSection {
  std::map<std::string, TextSpan> Namespaces;  // psr-4 and psr-0 together
  std::vector<TextSpan> Classmap;
  std::vector<TextSpan> Files;
};

struct ComposerDocument {
  TextSpan Name;
  TextSpan Description;
  TextSpan Type;
  TextSpan License;
  std::map<std::string, RequireEntry> Require;
  std::map<std::string, RequireEntry> RequireDev;
  AutoloadSection Autoload;
  AutoloadSection AutoloadDev;
  std::map<std::string, TextSpan> Scripts;
  std::string Raw;
};

// Reads the sections of composer.json leniently: the text may be half typed
// or invalid; what cannot be read stays empty and nothing fails.
std::shared_ptr<const ComposerDocument> ParseComposerDocument(std::string_view text);

// The content of a JSON string body (without its quotes) as the scanner
// decodes it: \" \/ \\ \n \t are decoded, other escapes kept as written.
std::string DecodeStringBody(std::string_view body);

}  // namespace phpq::composer
