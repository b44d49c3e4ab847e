/*
 * Reads files and turns template rules and index tables into JSON lines on standard output.
 * EntryJson, Texts and IndexTableLines just build values, while the printing functions end in
 * Print, which writes one object and a newline. Texts that come from templates or rules pass
 * through Utf8 on the way into an object, so stray bytes do not reach the output. The functions
 * share no state and can be called in any order.
 */
#include "template_dump.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/utf8.h"
#include "templates/signatures.h"

namespace phpq::tools::template_dump {

bool ReadFile(const std::string& path, std::string* out) {
  // Binary mode keeps the bytes as they are on disk, so offsets into the text are also offsets
  // into the file where the platform would translate line ends.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  // With an empty file this sets the fail bit on s, not on in, so the function still returns true
  // with an empty text.
  s << in.rdbuf();
  *out = s.str();
  return !in.bad();
}

boost::json::string Utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // A length of 0 means that no valid sequence starts at i. Just that one byte is then replaced,
    // and the scan resumes at the next: the bytes 61 FF 62 give a, U+FFFD, b, and two stray bytes
    // in a row give two replacements.
    const size_t n = base::ValidRuneLength(text, i);
    if (n == 0) {
      base::AppendRune(out, base::kReplacementChar);
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return boost::json::string(out);
}

std::vector<std::string> SplitList(std::string_view list) {
  std::vector<std::string> out;
  size_t from = 0;
  // Position from may equal the size, which covers an empty list and a trailing comma; both add
  // nothing. For "a,b" the first turn takes 0 to 1 and sets from to 2, the second takes 2 to 3 and
  // sets from to 4, which ends the loop.
  while (from <= list.size()) {
    size_t comma = list.find(',', from);
    if (comma == std::string_view::npos) comma = list.size();
    if (comma > from) out.emplace_back(list.substr(from, comma - from));
    from = comma + 1;
  }
  return out;
}

void Print(const boost::json::object& o) {
  const std::string line = boost::json::serialize(o);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

void PrintRule(std::string_view kind, const templates::FunctionRule& rule) {
  boost::json::array params;
  for (const templates::RuleParam& p : rule.Params) {
    params.push_back(boost::json::object{{"name", Utf8(p.Name)}, {"default", Utf8(p.Default)}});
  }
  boost::json::object o;
  // The kind is itself the key that holds the rule's name, so a reader tells filters from
  // functions by the first key.
  o[kind] = Utf8(rule.Name);
  o["params"] = std::move(params);
  o["variadic"] = rule.Variadic;
  o["signature"] = Utf8(templates::SignatureText(rule));
  o["description"] = Utf8(rule.Description);
  o["example"] = Utf8(rule.Example);
  Print(o);
}

void PrintBlock(const templates::BlockRule& rule) {
  Print({{"block", Utf8(rule.Keyword)},
         {"syntax", Utf8(rule.Syntax)},
         {"closer", Utf8(rule.Closer)},
         {"has_branch", rule.HasBranch},
         {"branch", Utf8(rule.Branch)},
         {"description", Utf8(rule.Description)},
         {"example", Utf8(rule.Example)}});
}

boost::json::object EntryJson(const templates::TemplateIndexEntry& e) {
  return {{"template", Utf8(e.Template)},
          {"name", Utf8(e.Name)},
          {"kind", static_cast<int>(e.Kind)},
          {"origin", static_cast<int>(e.Origin)},
          {"file", Utf8(e.File)},
          {"start", e.Start},
          {"end", e.End},
          {"line", e.Line},
          {"column", e.Column}};
}

boost::json::array Texts(const std::vector<std::string>& texts) {
  boost::json::array out;
  for (const std::string& t : texts) out.push_back(Utf8(t));
  return out;
}

namespace {

// Keeps the sort keys beside the finished object, so that sorting compares the raw names and not
// their JSON form.
struct Line {
  std::string template_name;
  std::string table;
  int64_t start;
  boost::json::object o;
};

}  // namespace

std::vector<boost::json::object> IndexTableLines(const templates::TemplateIndex& index) {
  std::vector<Line> lines;
  auto tables = [&](const templates::OrderedMap<templates::EntryTable>& map, const char* table) {
    for (const auto& [tpl, names] : map.Items()) {
      for (const auto& [_, entries] : names.Items()) {
        for (const templates::TemplateIndexEntry& e : entries) {
          boost::json::object o{{"table", table}};
          // The table key is already in place and so comes first; insert would not overwrite it.
          for (auto& kv : EntryJson(e)) o.insert(kv);
          lines.push_back({tpl, table, e.Start, std::move(o)});
        }
      }
    }
  };
  tables(index.Variables, "variables");
  tables(index.Blocks, "blocks");
  tables(index.Macros, "macros");
  for (const auto& [tpl, refs] : index.References.Items()) {
    for (const templates::TemplateReference& r : refs) {
      lines.push_back({tpl, "references", r.Start,
                       boost::json::object{{"table", "references"},
                                           {"template", Utf8(tpl)},
                                           {"kind", Utf8(r.Kind)},
                                           {"name", Utf8(r.Name)},
                                           {"start", r.Start},
                                           {"line", r.Line},
                                           {"alias", Utf8(r.Alias)},
                                           {"names", Texts(r.Names)}}});
    }
  }
  // Tables compare as text, so within a template the order is blocks, macros, references,
  // variables, whatever order they were collected in. The stable sort leaves lines with equal keys
  // in the order of the index.
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    if (a.template_name != b.template_name) return a.template_name < b.template_name;
    if (a.table != b.table) return a.table < b.table;
    return a.start < b.start;
  });
  std::vector<boost::json::object> out;
  out.reserve(lines.size());
  for (Line& l : lines) out.push_back(std::move(l.o));
  return out;
}

void PrintIndexTables(const templates::TemplateIndex& index) {
  for (const boost::json::object& o : IndexTableLines(index)) Print(o);
}

}  // namespace phpq::tools::template_dump
