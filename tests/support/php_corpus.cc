/*
 * Finds ".php" files below folders on disk, and either hands each one's text to a callback or
 * returns a sorted list of paths.
 */
#include "php_corpus.h"

#include <algorithm>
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
    // Binary mode keeps \r\n as stored, so offsets into the text match the file.
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    visit(e.path(), text.str());
    ++files;
  }
  return files;
}

std::vector<std::string> SortedPhpFiles(std::initializer_list<const char*> roots) {
  std::vector<std::string> files;
  for (const char* root : roots) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    // Unlike ForEachPhpFile, this walk does not enter linked folders. A failed step is reported
    // through ec, which ends the loop for this root instead of throwing.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      if (it->is_regular_file(ec) && it->path().extension() == ".php") {
        files.push_back(it->path().string());
      }
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace phpq::test
