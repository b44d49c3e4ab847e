#include "parsecache/parse_source.h"

#include <mutex>
#include <utility>

#include "base/pool.h"

namespace phpq::parsecache {

namespace {

// A tree lent by a private, non-detached parser lives as long as that
// parser; the text goes last, since the tokens point into it.
struct LentTree {
  std::shared_ptr<const std::string> text;
  std::unique_ptr<ReusableParser> parser;
};

// Detached parsers shared by every pooled parse; each is reset on its way
// back, so it pins no tree.
base::Pool<ReusableParser>& Pool() {
  static auto* pool =
      new base::Pool<ReusableParser>([] { return std::make_unique<ReusableParser>(true); },
                                     [](ReusableParser& parser) {
                                       parser.Reset();
                                       return true;
                                     });
  return *pool;
}

std::mutex spare_mu;
std::unique_ptr<ReusableParser>& SpareSlot() {
  static auto* slot = new std::unique_ptr<ReusableParser>();
  return *slot;
}

}  // namespace

ParseResultPtr ParseSource(std::shared_ptr<const std::string> source, int version, bool detached) {
  return ParseSourceWith(std::move(source), version, detached, false);
}

ParseResultPtr ParseSourceWith(std::shared_ptr<const std::string> source, int version,
                               bool detached, bool short_open_tag) {
  if (!source) source = std::make_shared<const std::string>();
  if (detached) {
    ReusableParser parser(true);
    return ParseToResult(parser, std::move(source), version, short_open_tag);
  }
  auto owner = std::make_shared<LentTree>();
  owner->parser = std::make_unique<ReusableParser>(false);
  owner->text = std::move(source);
  auto result = std::make_shared<ParseResult>();
  result->Root = owner->parser->ParseWithShortTags(*owner->text, version, short_open_tag);
  result->Errors = owner->parser->Errors();
  result->Owner = std::move(owner);
  return result;
}

ParseResultPtr ParsePooled(std::shared_ptr<const std::string> source, int version,
                           bool short_open_tag) {
  if (!source) source = std::make_shared<const std::string>();
  auto lease = Pool().Take();
  return ParseToResult(*lease, std::move(source), version, short_open_tag);
}

ParsedFilePtr ParseFilePooled(std::shared_ptr<const std::string> source,
                              const ParseOptions& options) {
  auto lease = Pool().Take();
  return ParseToFile(*lease, std::move(source), options);
}

void WithParsed(std::string_view source, int version, const ParsedCallback& callback) {
  if (!callback) return;
  struct Return {
    std::unique_ptr<ReusableParser> parser = TakeSpareParser();
    ~Return() { ReturnSpareParser(std::move(parser)); }
  } spare;
  const ast::Node* root = spare.parser->Parse(source, version);
  callback(root, spare.parser->Errors());
}

std::unique_ptr<ReusableParser> TakeSpareParser() {
  std::unique_ptr<ReusableParser> parser;
  {
    std::lock_guard lock(spare_mu);
    parser = std::move(SpareSlot());
  }
  if (!parser) {
    parser = std::make_unique<ReusableParser>(false);
    parser->Prepare();
  }
  return parser;
}

bool ReturnSpareParser(std::unique_ptr<ReusableParser> parser) {
  if (!parser || parser->SourceLength() > kSpareParserMaxSource) return false;
  parser->Reset();
  std::lock_guard lock(spare_mu);
  if (SpareSlot()) return false;
  SpareSlot() = std::move(parser);
  return true;
}

ParseFunctions OneShotParseFunctions() {
  return ParseFunctions{
      [](std::shared_ptr<const std::string> text, int version, bool short_open_tag) {
        return ParseSourceWith(std::move(text), version, true, short_open_tag);
      },
      [](std::shared_ptr<const std::string> text, int version, bool short_open_tag) {
        return ParsePooled(std::move(text), version, short_open_tag);
      },
  };
}

}  // namespace phpq::parsecache
