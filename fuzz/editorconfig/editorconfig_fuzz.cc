// Any bytes as an EditorConfig file: parsing must not crash, and every
// section pattern is matched against a few paths, some taken from the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/formatconfig/editorconfig.h"
#include "format/formatconfig/glob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  phpq::format::EditorConfigFile file = phpq::format::ParseEditorConfig(text);
  const std::string tail(text.substr(size / 2));
  for (const auto& section : file.Sections) {
    for (std::string_view path : {std::string_view("a.php"), std::string_view("src/sub/b.phtml"),
                                  std::string_view(tail), std::string_view(section.Pattern)}) {
      (void)phpq::format::GlobMatches(section.Pattern, path);
    }
  }
  (void)phpq::format::GlobToRegexp(text);
  return 0;
}
