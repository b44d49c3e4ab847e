/*
 * Runs PHP and phpq-dump as child processes and turns their output, one JSON object per line, into
 * Tok lists. PHP reports a whole batch at once, one line per file, with token offsets and lengths
 * from which the values are cut out of the caller's texts. phpq-dump runs once per file and prints
 * a line per token with the value in it. A failed process or a malformed line becomes an error
 * text for the caller.
 */
#include "token_streams.h"

#include <boost/json.hpp>
#include <string_view>

#include "run_command.h"

namespace phpq::tools {
namespace {

// Offsets and lengths only: values are cut from the file by the caller, so
// bytes that are no UTF-8 need no escaping on the way.
constexpr const char* kPhpScript = R"php(
ini_set('memory_limit', '-1');
foreach (array_slice($argv, 1) as $i => $f) {
  $src = @file_get_contents($f);
  if ($src === false) { echo json_encode(['file' => $i, 'error' => 'unreadable']), "\n"; continue; }
  $out = []; $off = 0;
  foreach (token_get_all($src) as $t) {
    if (is_array($t)) { $n = strlen($t[1]); $out[] = [token_name($t[0]), $off, $n, $t[2]]; }
    else { $n = strlen($t); $out[] = [$t, $off, $n, 0]; }
    $off += $n;
  }
  echo json_encode(['file' => $i, 'tokens' => $out]), "\n";
}
)php";

// Line of each offset by PHP's rule: a line feed, a carriage return and line
// feed pair, or a lone carriage return ends a line.
std::vector<int> LineStarts(std::string_view text) {
  // Entry k is the offset where line k + 1 starts. The carriage return of a pair is passed over
  // and its line feed ends the line, so "a\r\nb" gives {0, 3}.
  std::vector<int> starts{0};
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      starts.push_back(static_cast<int>(i + 1));
    }
  }
  return starts;
}

int LineAt(const std::vector<int>& starts, int offset) {
  auto it = std::upper_bound(starts.begin(), starts.end(), offset);
  return static_cast<int>(it - starts.begin());
}

boost::json::parse_options LenientJson() {
  boost::json::parse_options opt;
  // Token values are raw source bytes and need not be valid UTF-8, which the parser would refuse
  // by default.
  opt.allow_invalid_utf8 = true;
  return opt;
}

}  // namespace

std::expected<std::vector<std::vector<Tok>>, std::string> PhpTokens(
    const std::string& php, const std::vector<std::string>& files,
    const std::vector<std::string>& texts) {
  // With short_open_tag off, a bare "<?" opens no code. The "--" ends PHP's own options, so a file
  // name starting with a dash still reaches the script.
  std::vector<std::string> argv = {"env", "XDEBUG_MODE=off", php, "-d", "short_open_tag=0",
                                   "-r",  kPhpScript,        "--"};
  argv.insert(argv.end(), files.begin(), files.end());
  auto out = RunCapture(argv);
  if (!out) return std::unexpected(out.error());
  // Filled by the index in each line, so the result follows the order of files.
  std::vector<std::vector<Tok>> result(files.size());
  std::string_view rest = *out;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (line.empty()) continue;
    boost::system::error_code ec;
    boost::json::value v = boost::json::parse(line, ec, {}, LenientJson());
    if (ec || !v.is_object()) return std::unexpected("reading PHP's tokens: bad JSON line");
    const auto& o = v.as_object();
    size_t i = static_cast<size_t>(o.at("file").to_number<int64_t>());
    if (i >= files.size()) return std::unexpected("reading PHP's tokens: bad file index");
    if (o.contains("error")) return std::unexpected("PHP cannot read " + files[i]);
    const std::string& text = texts[i];
    std::vector<int> starts = LineStarts(text);
    for (const auto& t : o.at("tokens").as_array()) {
      const auto& a = t.as_array();
      Tok tok;
      tok.kind = std::string(a[0].as_string());
      tok.offset = static_cast<int>(a[1].to_number<int64_t>());
      size_t n = static_cast<size_t>(a[2].to_number<int64_t>());
      // PHP reads the file itself, so its offsets may not fit the caller's text if the file
      // changed in between.
      if (static_cast<size_t>(tok.offset) + n > text.size()) {
        return std::unexpected("reading PHP's tokens: a token runs past the end of " + files[i]);
      }
      tok.value = text.substr(static_cast<size_t>(tok.offset), n);
      int line_no = static_cast<int>(a[3].to_number<int64_t>());
      // token_get_all() gives one-character tokens without a line and the script sends 0 for them,
      // so the line is worked out from the offset.
      tok.line = line_no > 0 ? line_no : LineAt(starts, tok.offset);
      result[i].push_back(std::move(tok));
    }
  }
  return result;
}

std::expected<std::vector<Tok>, std::string> OurTokens(const std::string& phpq_dump,
                                                       const std::string& file) {
  auto out = RunCapture({phpq_dump, "tokens", "--php=82", file});
  if (!out) return std::unexpected(out.error());
  std::vector<Tok> result;
  std::string_view rest = *out;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (line.empty()) continue;
    boost::system::error_code ec;
    boost::json::value v = boost::json::parse(line, ec, {}, LenientJson());
    if (ec || !v.is_object()) return std::unexpected("reading phpq-dump's tokens: bad JSON line");
    const auto& o = v.as_object();
    if (o.contains("error")) continue;  // lexical errors stand after the tokens
    // Free-floating tokens go in first because they stand before their token in the source. They
    // get no position, so Compare checks only their kind and value.
    for (const auto& f : o.at("free").as_array()) {
      const auto& fo = f.as_object();
      result.push_back({std::string(fo.at("kind").as_string()),
                        std::string(fo.at("value").as_string()), -1, -1});
    }
    std::string kind(o.at("kind").as_string());
    // Tested after the free list has been added, so comments at the end of a file are kept.
    if (kind == "EOF") continue;
    result.push_back({std::move(kind), std::string(o.at("value").as_string()),
                      static_cast<int>(o.at("start_line").to_number<int64_t>()),
                      static_cast<int>(o.at("start_pos").to_number<int64_t>())});
  }
  return result;
}

}  // namespace phpq::tools
