#include "template_dump.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/utf8.h"

namespace phpq::tools::template_dump {

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return !in.bad();
}

boost::json::string Utf8(std::string_view text) {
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
  return boost::json::string(out);
}

std::vector<std::string> SplitList(std::string_view list) {
  std::vector<std::string> out;
  size_t from = 0;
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

}  // namespace phpq::tools::template_dump
