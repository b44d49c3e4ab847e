/*
 * Parses PHP files, gathers the include info and doc comment types of each into records, writes
 * them as one binser stream and prints a JSON summary. RunBinserWrite checks the options, builds
 * all records in memory through RecordsOf and AddDocComment, and creates the output after that.
 * The output is an atomic file that ends in either Close or Abort. RecordsDigest lies outside the
 * anonymous namespace because binser-read calls it too.
 */
#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/sha256.h"
#include "binser/atomic_file.h"
#include "binser/json.h"
#include "binser/stream.h"
#include "binser/type_names.h"
#include "binser/version_stamp.h"
#include "binser_records.h"
#include "command.h"
#include "includes/include_resolver.h"
#include "lexer/lexer.h"
#include "parsecache/parse_cache.h"
#include "parsecache/parse_text.h"
#include "phpdoc/parse_doc_comment.h"

namespace phpq::tools {
namespace {

constexpr char kUsage[] = "[--php=NN] [--level=N] --out=FILE PHPFILE...";

// An absent Type tests false, so a tag without a type adds nothing.
void AddPresent(std::vector<types::Type>& out, const types::Type& t) {
  if (t) out.push_back(t);
}

// The types, templates and generic references of one doc comment, in tag
// order of the doc block's fields.
void AddDocComment(std::string_view comment, FileRecords& file) {
  phpdoc::DocBlock doc = phpdoc::ParseDocComment(comment);
  auto& types = file.doc_types;
  for (const auto& p : doc.params) AddPresent(types, p.type);
  AddPresent(types, doc.return_type);
  AddPresent(types, doc.var_type);
  for (const auto& p : doc.properties) AddPresent(types, p.type);
  for (const auto& m : doc.methods) {
    AddPresent(types, m.return_type);
    for (const auto& p : m.params) AddPresent(types, p.type);
  }
  for (const auto& a : doc.type_aliases) AddPresent(types, a.type);
  for (const auto& g : doc.globals) AddPresent(types, g.type);
  for (const auto& a : doc.asserts) AddPresent(types, a.type);
  for (const auto& c : doc.conditional_types) AddPresent(types, c.type);
  // `doc` is local and its templates and references are not read again, so they are moved out; the
  // types above are copied.
  for (auto& t : doc.templates) file.templates.push_back(std::move(t));
  for (auto* refs : {&doc.extends, &doc.implements, &doc.uses}) {
    for (auto& r : *refs) file.generic_refs.push_back(std::move(r));
  }
}

// Goes over the text twice: the syntax tree gives the include info, then a separate lexer run
// finds the doc comments.
FileRecords RecordsOf(const std::string& path, std::string text, int version) {
  FileRecords file;
  file.path = path;
  parsecache::ParseOptions options;
  // 0 stands for no --php option and leaves the default version in place. The lexer below takes
  // the same options.version, so both runs agree on the language version.
  if (version != 0) options.version = version;
  auto parsed = parsecache::ParseText(text, options);
  file.include = includes::BuildIncludeInfo(path, parsed->root);
  lexer::Lexer lexer;
  // The empty handler drops lexer errors.
  lexer.Reset(*parsed->text, options.version, false, false, [](const lexer::ParseError&) {});
  for (const lexer::Token* t = lexer.Lex();; t = lexer.Lex()) {
    // Comments hang on the token that follows them, so this scan must come before the test for ID
    // 0: a doc comment at the end of the file hangs on the end token.
    for (const lexer::Token* ff : t->FreeFloating) {
      if (ff->ID == lexer::T_DOC_COMMENT) AddDocComment(ff->Value, file);
    }
    if (t->ID == 0) break;
  }
  return file;
}

// Accepts 0 to `max` and leaves *out alone on failure. strtol saturates on overflow, so an
// oversized number fails the range test; "8x" fails because `end` stops at the x.
bool ParseNumber(const std::string& text, long max, long* out) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < 0 || v > max) return false;
  *out = v;
  return true;
}

int Usage(const char* why) {
  if (why) std::fprintf(stderr, "phpq-dump binser-write: %s\n", why);
  std::fprintf(stderr, "usage: phpq-dump binser-write %s\n", kUsage);
  return 2;
}

}  // namespace

// The path of each file, as typed, is part of the records, so naming the same file differently
// changes the digest.
std::string RecordsDigest(const CorpusRecords& records) {
  const std::string json = boost::json::serialize(binser::ToJson(records));
  return base::Sha256Hex(parsecache::Sha256Of(json));
}

int RunBinserWrite(int argc, char** argv) {
  long version = 0, level = 0;
  std::string out;
  std::vector<std::string> inputs;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--php=", 0) == 0) {
      if (!ParseNumber(arg.substr(6), 99, &version)) return Usage("bad PHP version");
    } else if (arg.rfind("--level=", 0) == 0) {
      if (!ParseNumber(arg.substr(8), binser::kMaxLevel, &level)) return Usage("bad level");
    } else if (arg.rfind("--out=", 0) == 0) {
      out = arg.substr(6);
    } else if (arg.rfind("--", 0) == 0) {
      return Usage("unknown option");
    } else {
      inputs.push_back(arg);
    }
  }
  if (out.empty() || inputs.empty()) return Usage(nullptr);

  binser::RegisterTypeNames();
  CorpusRecords records;
  for (const std::string& path : inputs) {
    std::error_code ec;
    std::ifstream in(path, std::ios::binary);
    // Opening alone is not enough of a test, since on some platforms a directory opens as a stream
    // and fails only when read.
    if (!std::filesystem::is_regular_file(path, ec) || !in) {
      std::fprintf(stderr, "phpq-dump: cannot read %s\n", path.c_str());
      return 2;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
      std::fprintf(stderr, "phpq-dump: cannot read %s\n", path.c_str());
      return 2;
    }
    records.files.push_back(RecordsOf(path, std::move(text), static_cast<int>(version)));
  }

  // Created after every input has been read, so an unreadable PHP file returns before the output
  // is touched.
  auto file = binser::CreateAtomicFile(out);
  if (!file) {
    std::fprintf(stderr, "phpq-dump binser-write: %s\n", file.error().message.c_str());
    return 1;
  }
  binser::Status failed =
      binser::WriteStream(**file, records, static_cast<unsigned>(level), /*strict=*/true);
  if (failed) {
    (void)(*file)->Abort();
  } else {
    // Closing can fail as well, so its status goes through the same error exit as a failed write.
    failed = (*file)->Close();
  }
  if (failed) {
    std::fprintf(stderr, "phpq-dump binser-write: %s\n", failed->message.c_str());
    return 1;
  }
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(out, ec);
  boost::json::object result;
  result["files"] = records.files.size();
  result["bytes"] = ec ? 0 : bytes;
  result["level"] = level;
  result["digest"] = RecordsDigest(records);
  result["stamp"] = binser::VersionStamp();
  std::printf("%s\n", boost::json::serialize(result).c_str());
  return 0;
}

PHPQ_DUMP_COMMAND(binser - write, kUsage, RunBinserWrite);

}  // namespace phpq::tools
