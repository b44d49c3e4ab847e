/*
 * Lends parsers out in two ways. Parses whose tree must outlive the call borrow a detached parser
 * from a process-wide pool, while WithParsed takes a non-detached one from a single spare slot and
 * lends its tree to a callback. The slot stands empty while its parser is out, so a nested or
 * concurrent call makes a parser of its own instead of sharing.
 */
#include "parsecache/parse_source.h"

#include <mutex>
#include <utility>

#include "base/pool.h"

namespace phpq::parsecache {

namespace {

// Detached parsers shared by every pooled parse; each is reset on its way
// back, so it pins no tree.
base::Pool<ReusableParser>& Pool() {
  // Allocated with new and never deleted, so parses that run during static destruction still find
  // the pool.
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

ParsedFilePtr ParseFilePooled(std::shared_ptr<const std::string> source,
                              const ParseOptions& options) {
  auto lease = Pool().Take();
  return ParseToFile(*lease, std::move(source), options);
}

void WithParsed(std::string_view source, int version, const ParsedCallback& callback) {
  if (!callback) return;
  // The destructor hands the parser back even when the parse or the callback throws.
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
  // Built outside the lock, so other threads do not wait on the construction.
  if (!parser) {
    parser = std::make_unique<ReusableParser>(false);
    parser->Prepare();
  }
  return parser;
}

bool ReturnSpareParser(std::unique_ptr<ReusableParser> parser) {
  // The length must be read before Reset, which sets it to 0. A source of 262144 bytes still
  // passes, one of 262145 does not.
  if (!parser || parser->SourceLength() > kSpareParserMaxSource) return false;
  parser->Reset();
  std::lock_guard lock(spare_mu);
  // When two parsers come back, the first keeps the slot and the second is destroyed with the
  // parameter.
  if (SpareSlot()) return false;
  SpareSlot() = std::move(parser);
  return true;
}

ParseFunctions OneShotParseFunctions() {
  return ParseFunctions{
      [](std::shared_ptr<const std::string> text, int version, bool short_open_tag) {
        return ParseText(std::move(text), ParseOptions{version, short_open_tag, ParseMode::kFresh});
      },
      [](std::shared_ptr<const std::string> text, int version, bool short_open_tag) {
        return ParseText(std::move(text),
                         ParseOptions{version, short_open_tag, ParseMode::kPooled});
      },
  };
}

}  // namespace phpq::parsecache
