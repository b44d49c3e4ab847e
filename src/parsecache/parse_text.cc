/*
 * Turns PHP text into a ParsedFile, on a detached parser made for the one call or on a pooled one.
 */
#include "parsecache/parse_text.h"

#include <utility>

#include "parsecache/parse_source.h"
#include "parsecache/reusable_parser.h"

namespace phpq::parsecache {

ParsedFilePtr ParseText(std::shared_ptr<const std::string> text, const ParseOptions& options) {
  if (!text) text = std::make_shared<const std::string>();
  if (options.mode == ParseMode::kPooled) return ParseFilePooled(std::move(text), options);
  // This parser dies at return; the file stays valid because ParseToFile moves the kept tree into
  // the file's storage.
  ReusableParser parser(/*detached=*/true);
  return ParseToFile(parser, std::move(text), options);
}

ParsedFilePtr ParseText(std::string text, const ParseOptions& options) {
  return ParseText(std::make_shared<const std::string>(std::move(text)), options);
}

}  // namespace phpq::parsecache
