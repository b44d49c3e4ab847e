/*
 * Pulls the type texts out of PHP doc comments, for one source text or for a whole directory tree.
 * Each comment is first stripped of its line prefixes, then searched for tags, and the type after
 * a tag is read by counting brackets up to the blank that ends it. The scan works on plain text
 * and does not parse PHP.
 */
#include "doc_type_texts.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace phpq::types::testing {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The comment body with each line's leading blanks and "*" removed.
std::string CommentBody(std::string_view comment) {
  std::string out;
  size_t pos = 0;
  // The "<=" lets an empty last line through, and each line gets a "\n", so the body is never
  // empty. Only blanks before the "*" go: " *   a: int," becomes "   a: int,".
  while (pos <= comment.size()) {
    size_t end = comment.find('\n', pos);
    if (end == std::string_view::npos) end = comment.size();
    std::string_view line = comment.substr(pos, end - pos);
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && line.front() == '*') line.remove_prefix(1);
    out.append(line);
    out.push_back('\n');
    pos = end + 1;
  }
  return out;
}

// The type text starting at i: up to the first blank outside brackets and
// quotes, except blanks around "|" and "&" and after the ":" of a return.
std::string TypeAt(const std::string& body, size_t i) {
  while (i < body.size() && (body[i] == ' ' || body[i] == '\t')) ++i;
  int depth = 0;
  std::string out;
  while (i < body.size()) {
    const char c = body[i];
    // A quoted part is copied whole, so brackets and blanks in it neither change the depth nor end
    // the type. Without a closing quote it runs to the end of the body.
    if (c == '\'' || c == '"') {
      const size_t close = body.find(c, i + 1);
      const size_t stop = close == std::string::npos ? body.size() : close + 1;
      out.append(body, i, stop - i);
      i = stop;
      continue;
    }
    if (IsBlank(c)) {
      if (depth > 0) {
        out.push_back(' ');
        ++i;
        continue;
      }
      // In "int | string $a" the blank before "|" and the one after it are kept, and the one
      // before "$a" ends the type. Outside brackets a line end stops it too.
      size_t j = i;
      while (j < body.size() && (body[j] == ' ' || body[j] == '\t')) ++j;
      const char prev = out.empty() ? 0 : out.back();
      if (c != '\n' && j < body.size() &&
          (body[j] == '|' || body[j] == '&' || prev == '|' || prev == '&' || prev == ':')) {
        out.push_back(' ');
        i = j;
        continue;
      }
      break;
    }
    if (c == '(' || c == '<' || c == '[' || c == '{') ++depth;
    // A closing bracket with no opener leaves the depth at 0; below 0, a later opener would not
    // count as being inside brackets.
    if ((c == ')' || c == '>' || c == ']' || c == '}') && depth > 0) --depth;
    out.push_back(c);
    ++i;
  }
  return out;
}

}  // namespace

std::vector<std::string> DocTypeTexts(std::string_view src) {
  static constexpr std::string_view kTags[] = {"param", "return", "var"};
  std::vector<std::string> texts;
  for (size_t open = src.find("/**"); open != std::string_view::npos;
       open = src.find("/**", open + 3)) {
    const size_t close = src.find("*/", open + 3);
    if (close == std::string_view::npos) break;
    const std::string body = CommentBody(src.substr(open + 3, close - open - 3));
    for (size_t at = body.find('@'); at != std::string::npos; at = body.find('@', at + 1)) {
      // A tag must start the body or follow a blank, which rules out the "@" in "email@param x".
      if (at > 0 && !IsBlank(body[at - 1])) continue;
      std::string_view name = std::string_view(body).substr(at + 1);
      for (std::string_view prefix : {"psalm-", "phpstan-"})
        if (name.starts_with(prefix)) name.remove_prefix(prefix.size());
      for (std::string_view tag : kTags) {
        // The blank after the tag is required, so "@params" is not taken for "@param".
        if (!name.starts_with(tag) || name.size() == tag.size() || !IsBlank(name[tag.size()]))
          continue;
        // name still points into body, so the pointer difference is an offset there and already
        // includes a removed "psalm-" or "phpstan-".
        const size_t type_start = static_cast<size_t>(name.data() - body.data()) + tag.size();
        std::string text = TypeAt(body, type_start);
        if (!text.empty()) texts.push_back(std::move(text));
      }
    }
    open = close;
  }
  return texts;
}

std::vector<std::string> DocTypeTextsUnder(const std::string& root) {
  std::set<std::string> all;
  std::error_code ec;
  namespace fs = std::filesystem;
  // With an error code instead of exceptions, a root that does not exist gives the end iterator
  // and so an empty result.
  for (auto it = fs::recursive_directory_iterator(
           root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // Kept apart from ec so that a file whose status cannot be read is skipped without ending the
    // walk.
    std::error_code file_ec;
    if (!it->is_regular_file(file_ec) || it->path().extension() != ".php") continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    for (std::string& t : DocTypeTexts(buf.str())) all.insert(std::move(t));
  }
  return {all.begin(), all.end()};
}

}  // namespace phpq::types::testing
