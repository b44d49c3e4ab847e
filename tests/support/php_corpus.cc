#include "php_corpus.h"

#include <fstream>
#include <sstream>

namespace phpq::test {

namespace fs = std::filesystem;

size_t ForEachPhpFile(
    const char* folder,
    const std::function<void(const std::filesystem::path&, const std::string&)>& visit) {
  if (!fs::exists(folder)) return 0;
  size_t files = 0;
  for (const auto& e :
       fs::recursive_directory_iterator(folder, fs::directory_options::follow_directory_symlink)) {
    if (!e.is_regular_file() || e.path().extension() != ".php") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    visit(e.path(), text.str());
    ++files;
  }
  return files;
}

}  // namespace phpq::test
