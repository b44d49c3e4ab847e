// phpq-dump composer FILE: the sections the lenient composer.json scanner
// reads, with their byte spans.
#include <boost/json.hpp>
#include <cstdio>
#include <string>

#include "command.h"
#include "composer/composer_document.h"
#include "input.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;
using composer::TextSpan;

// Turns a parsed composer.json into one JSON object on a single line. RunComposer reads and parses
// the input, then hands the sections to small helpers that all build on Span, so a text is shown
// together with its start and end. The top-level keys are fixed and are written whatever the file
// holds.
json::object Span(const TextSpan& span) {
  json::object o;
  o["text"] = span.Text;
  o["start"] = span.Start;
  o["end"] = span.End;
  return o;
}

json::object Require(const std::map<std::string, composer::RequireEntry>& entries) {
  json::object out;
  // A std::map iterates in key order, so packages print sorted by name and not in file order; the
  // offsets tell where they stand.
  for (const auto& [name, e] : entries) {
    json::object o;
    o["name"] = Span(e.Name);
    o["constraint"] = Span(e.Constraint);
    // The entry's own key and value offsets are printed beside the two spans, so a difference
    // between them shows in the output.
    o["key_start"] = e.KeyStart;
    o["key_end"] = e.KeyEnd;
    o["value_start"] = e.ValueStart;
    o["value_end"] = e.ValueEnd;
    out[name] = std::move(o);
  }
  return out;
}

json::object SpanMap(const std::map<std::string, TextSpan>& spans) {
  json::object out;
  for (const auto& [key, span] : spans) out[key] = Span(span);
  return out;
}

// Unlike the maps, a list keeps the order the parser stored.
json::array SpanList(const std::vector<TextSpan>& spans) {
  json::array out;
  for (const auto& span : spans) out.push_back(Span(span));
  return out;
}

json::object Autoload(const composer::AutoloadSection& section) {
  json::object o;
  o["namespaces"] = SpanMap(section.Namespaces);
  o["classmap"] = SpanList(section.Classmap);
  o["files"] = SpanList(section.Files);
  return o;
}

int RunComposer(int argc, char** argv) {
  Input input;
  // A nonzero result is already the exit code; zero means input is filled and the run goes on.
  if (int code = ReadInput("composer", argc, argv, &input)) return code;
  auto doc = composer::ParseComposerDocument(input.text);
  json::object o;
  o["name"] = Span(doc->Name);
  o["description"] = Span(doc->Description);
  o["type"] = Span(doc->Type);
  o["license"] = Span(doc->License);
  o["require"] = Require(doc->Require);
  o["require-dev"] = Require(doc->RequireDev);
  o["autoload"] = Autoload(doc->Autoload);
  o["autoload-dev"] = Autoload(doc->AutoloadDev);
  o["scripts"] = SpanMap(doc->Scripts);
  std::string out = json::serialize(o) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(composer, "FILE", RunComposer);

}  // namespace phpq::tools
