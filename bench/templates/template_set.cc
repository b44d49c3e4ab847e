/*
 * Generates random template source and cuts the insides of tags out of such text. MakeTemplateSet
 * and MakeTemplate each seed one generator and pass it by reference through Generate to the
 * recursive AppendBlock, so the same size and seed give the same text. Generate adds whole
 * top-level blocks, so a text can end past the size asked for. TagBodies returns views into its
 * argument, which must outlive them.
 */
#include "template_set.h"

#include <random>

namespace phpq::bench {

namespace {

void AppendBlock(std::string& out, std::mt19937& rng, int depth) {
  static const char* kLines[] = {
      "<p>Hello, {{ user.name |> title }}!</p>\n",
      "{{ items |> map(u => u.name) |> join(', ') }}\n",
      "{% set total = price * quantity %}{{ total |> number(2) }}\n",
      "{{ nosuch(1) }} {{ dump(user) }} {{ x |> unknownfilter }}\n",
      "{# a comment with {{ tags }} inside #}\n",
      "<li class=\"item\">{{ item.title |> truncate(80) }} \xC3\xA9 \xF0\x9F\x98\x80</li>\n",
      "{% include \"partials/header\" %}\n",
      "{{ @card(title, 'x', [1, 2.5]) }} {{ a ?? b }} {{ 'it\\'s' ~ \"q\" }}\n",
      "{# @var user: {name: string, profile: Profile}\n   @type Profile = {bio: string} #}\n",
  };
  // Gives 2 to 5 lines.
  const int lines = 2 + static_cast<int>(rng() % 4);
  for (int i = 0; i < lines; ++i) out += kLines[rng() % (sizeof(kLines) / sizeof(kLines[0]))];
  // Depth 4 writes lines only, which ends the recursion. The if case nests twice, so one top-level
  // call makes at most 1 + 2 + 4 + 8 + 16 = 31 blocks.
  if (depth >= 4) return;
  switch (rng() % 5) {
    case 0:
      out += "{% for item in items %}\n";
      AppendBlock(out, rng, depth + 1);
      out += "{% endfor %}\n";
      break;
    case 1:
      out += "{% if user.isAdmin and not hidden %}\n";
      AppendBlock(out, rng, depth + 1);
      out += "{% elseif user %}\n";
      AppendBlock(out, rng, depth + 1);
      out += "{% endif %}\n";
      break;
    case 2:
      out += "{% block content %}\n";
      AppendBlock(out, rng, depth + 1);
      out += "{% @parent %}{% endblock %}\n";
      break;
    case 3:
      out += "{% with a = 1 %}\n";
      AppendBlock(out, rng, depth + 1);
      out += "{% endwith %}\n";
      break;
    default:
      out += "{% macro @card(title, size = 2) %}\n";
      AppendBlock(out, rng, depth + 1);
      out += "{% endmacro %}\n";
      break;
  }
}

std::string Generate(size_t bytes, std::mt19937& rng) {
  std::string out = rng() % 2 == 0 ? "{% extends \"layouts/base\" %}\n" : "";
  while (out.size() < bytes) AppendBlock(out, rng, 0);
  return out;
}

}  // namespace

TemplateSet MakeTemplateSet(size_t bytes, unsigned seed) {
  std::mt19937 rng(seed);
  TemplateSet set;
  while (set.bytes < bytes) {
    set.texts.push_back(Generate(20000, rng));
    set.bytes += set.texts.back().size();
  }
  return set;
}

std::string MakeTemplate(size_t bytes, unsigned seed) {
  std::mt19937 rng(seed);
  return Generate(bytes, rng);
}

std::vector<std::string_view> TagBodies(std::string_view text) {
  std::vector<std::string_view> bodies;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    // Comments are not treated specially: {{ tags }} inside {# #} yields a body too.
    if (text[i] != '{' || (text[i + 1] != '{' && text[i + 1] != '%')) continue;
    const std::string_view closer = text[i + 1] == '{' ? "}}" : "%}";
    const size_t end = text.find(closer, i + 2);
    // An opener without its closer ends the scan, and the bodies found so far are returned.
    if (end == std::string_view::npos) break;
    bodies.push_back(text.substr(i + 2, end - i - 2));
    // Moves to the closer's second character, and ++i then steps past it.
    i = end + 1;
  }
  return bodies;
}

}  // namespace phpq::bench
