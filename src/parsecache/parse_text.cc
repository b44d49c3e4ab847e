#include "parsecache/parse_text.h"

#include <utility>

#include "parsecache/parse_source.h"

namespace phpq::parsecache {

ParsedFilePtr ParseText(std::shared_ptr<const std::string> text, const ParseOptions& options) {
  if (!text) text = std::make_shared<const std::string>();
  ParseResultPtr parsed = options.mode == ParseMode::kPooled
                              ? ParsePooled(text, options.version, options.short_open_tags)
                              : ParseSourceWith(text, options.version, true, options.short_open_tags);
  auto file = std::make_shared<ParsedFile>();
  file->text = text;
  file->lines.Clear();
  for (size_t i = 0; i < text->size(); ++i) {
    if ((*text)[i] == '\n' || ((*text)[i] == '\r' && (i + 1 == text->size() || (*text)[i + 1] != '\n'))) {
      file->lines.Data.push_back(static_cast<int32_t>(i + 1));
    }
  }
  file->root = parsed->Root;
  file->errors = parsed->Errors;
  file->storage = parsed;
  return file;
}

ParsedFilePtr ParseText(std::string text, const ParseOptions& options) {
  return ParseText(std::make_shared<const std::string>(std::move(text)), options);
}

}  // namespace phpq::parsecache
