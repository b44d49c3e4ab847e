// Project discovery over a tree built at run time: links to a later sibling,
// back to an ancestor, dangling and to a file; hidden and excluded
// directories; nested projects; linked packages inside and outside the
// package directory; "#!" scripts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "discovery/links.h"
#include "discovery/php_files.h"
#include "discovery/project_scan.h"

namespace phpq::discovery {
namespace {

namespace fs = std::filesystem;

// Owns a temporary directory for one test and removes it at the end of the scope. The tests
// compare whole path strings, so everything is built from the one base path.
class Tree {
 public:
  Tree() {
    char tmpl[] = "/tmp/phpq-discovery-XXXXXX";
    // The base is resolved once here, because link targets are reported by their real paths: if
    // /tmp were itself a link, the expected strings would not match otherwise.
    base_ = fs::canonical(::mkdtemp(tmpl)).string();
  }
  ~Tree() {
    // The overload with an error code does not throw, which a destructor must not do. remove_all
    // deletes links without following them, so loops in the tree do no harm.
    std::error_code ec;
    fs::remove_all(base_, ec);
  }
  const std::string& base() const { return base_; }
  std::string Path(const std::string& rel) const { return base_ + "/" + rel; }
  void File(const std::string& rel, const std::string& text = "<?php\n") {
    fs::create_directories(fs::path(Path(rel)).parent_path());
    std::ofstream(Path(rel), std::ios::binary) << text;
  }
  void Dir(const std::string& rel) { fs::create_directories(Path(rel)); }
  void Link(const std::string& target, const std::string& rel) {
    fs::create_directories(fs::path(Path(rel)).parent_path());
    fs::create_symlink(target, Path(rel));
  }

 private:
  std::string base_;
};

// root/... as the test writes paths.
std::vector<std::string> Relative(const std::string& root, const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const std::string& p : paths) {
    // The slash is part of the comparison, so a sibling such as root + "2" is not taken for a path
    // below root. Paths elsewhere stay whole.
    out.push_back(p.compare(0, root.size() + 1, root + "/") == 0 ? p.substr(root.size() + 1) : p);
  }
  return out;
}

// The keys come in the map's own order, and the callers compare them with sorted lists. The root
// becomes "."; every other key must lie below it, since the cut drops root's length plus the slash
// without looking.
template <typename Map>
std::vector<std::string> Keys(const std::string& root, const Map& map) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : map) keys.push_back(k == root ? "." : k.substr(root.size() + 1));
  return keys;
}

// The tree is the same for all callers but for the root's composer.json, so differences between
// their results come from that marker or from the function called.
void BuildProject(Tree& t, bool root_marker) {
  if (root_marker) t.File("p/composer.json", "{}");
  t.File("p/a.php");
  t.File("p/UP.PHP");
  t.File("p/b.txt", "x");
  // An empty extension does not count, and neither does an opening PHP tag in a file without an
  // extension; only the "#!" line of such a file can make it PHP.
  t.File("p/dot.", "<?php");
  t.File("p/noext", "<?php");
  t.File("p/script", "#!/usr/bin/env php\n<?php\n");
  // The interpreter path takes 14 bytes and the padding 60, so "php" starts at offset 75.
  t.File("p/script_long", "#!/usr/bin/env" + std::string(60, ' ') + " php\n");
  t.File("p/.hidden/h.php");
  // A hidden directory without PHP files: the expected directory times hold .hidden but not this
  // one.
  t.File("p/.hidden_empty/readme", "x");
  t.File("p/.git/g.php");
  t.File("p/Node_Modules/m.php");
  t.File("p/src/lib.php");
  // "src" sorts before "zlater", so the walk reaches the directory through the link first. z.php
  // is then listed as src/later/z.php and not a second time under its real path.
  t.Link("../zlater", "p/src/later");
  t.Link("..", "p/src/loop");
  t.Link("/nonexistent/phpq", "p/src/dangling");
  // Links to files are not merged with their targets: both a.php and src/filelink.php are
  // expected.
  t.Link("../a.php", "p/src/filelink.php");
  t.File("p/zlater/z.php");
  // This project lies three levels down and the next one nine, which tells the depth limits of
  // FindNestedProjects apart.
  t.File("p/n1/n2/n3/composer.json", "{}");
  t.File("p/n1/n2/n3/p3.php");
  t.File("p/d1/d2/d3/d4/d5/d6/d7/d8/d9/composer.json", "{}");
  t.File("p/d1/d2/d3/d4/d5/d6/d7/d8/d9/p9.php");
  // A marker alone is not enough: without a PHP file this directory is not reported as a nested
  // project.
  t.File("p/nophp/composer.json", "{}");
  t.File("p/vendor/acme/real/r.php");
  // The target lies inside the vendor directory, so ScanProject passes over it, while the next
  // link leads outside and is taken.
  t.Link("real", "p/vendor/acme/inner");
  t.Link(t.Path("outside/lib"), "p/vendor/acme/linked");
  t.File("outside/lib/l.php");
}

TEST(ScanTest, ProjectWithoutMarker) {
  Tree t;
  BuildProject(t, false);
  const std::string root = t.Path("p");
  base::Result<ScanResult> scan = ScanProject(root);
  ASSERT_TRUE(scan.has_value()) << scan.error().message;
  // The order is by bytes: a dot before capitals, capitals before small letters.
  EXPECT_EQ(
      Relative(root, scan->files),
      (std::vector<std::string>{".hidden/h.php", "UP.PHP", "a.php", "script", "src/filelink.php",
                                "src/later/z.php", "src/lib.php", "vendor/acme/linked/l.php"}));
  EXPECT_EQ(scan->fileMTimes.size(), scan->files.size());
  // Parents of nested projects have a time, such as n1/n2, but the projects themselves do not.
  // zlater is missing because it was walked as src/later, and the vendor directory has no entry
  // though a linked package in it is listed.
  EXPECT_EQ(
      Keys(root, scan->dirMTimes),
      (std::vector<std::string>{".", ".hidden", "d1", "d1/d2", "d1/d2/d3", "d1/d2/d3/d4",
                                "d1/d2/d3/d4/d5", "d1/d2/d3/d4/d5/d6", "d1/d2/d3/d4/d5/d6/d7",
                                "d1/d2/d3/d4/d5/d6/d7/d8", "n1", "n1/n2", "src", "src/later"}));
  // With 0 the function uses its own depth limit, which reaches n3 at level three but not d9 at
  // level nine. A limit of 9 includes level nine.
  EXPECT_EQ(Relative(root, FindNestedProjects(root, 0)), std::vector<std::string>{"n1/n2/n3"});
  EXPECT_EQ(Relative(root, FindNestedProjects(root, 9)),
            (std::vector<std::string>{"d1/d2/d3/d4/d5/d6/d7/d8/d9", "n1/n2/n3"}));
  // The link table is shared by the whole process, so only the entries owned by this root are
  // compared. ScanProject filled them in; the link that stays inside vendor has none.
  std::vector<std::string> links;
  for (const auto& [real, e] : LinkEntries()) {
    if (e.ownerRoot == root) links.push_back(real + " " + e.linkPath);
  }
  EXPECT_EQ(links,
            std::vector<std::string>{t.Path("outside/lib") + " " + t.Path("p/vendor/acme/linked")});
  // Takes this root's entries out of the shared table, so that they do not reach later tests.
  UnregisterRoot(root);
}

TEST(ScanTest, ProjectWithMarkerScansNestedProjects) {
  Tree t;
  BuildProject(t, true);
  const std::string root = t.Path("p");
  base::Result<ScanResult> scan = ScanProject(root);
  ASSERT_TRUE(scan.has_value()) << scan.error().message;
  // With a marker at the root, the files of the nested projects join the list at their sorted
  // places.
  EXPECT_EQ(Relative(root, scan->files),
            (std::vector<std::string>{".hidden/h.php", "UP.PHP", "a.php",
                                      "d1/d2/d3/d4/d5/d6/d7/d8/d9/p9.php", "n1/n2/n3/p3.php",
                                      "script", "src/filelink.php", "src/later/z.php",
                                      "src/lib.php", "vendor/acme/linked/l.php"}));
  UnregisterRoot(root);
}

TEST(ScanTest, ListPHPFilesTakesPackagesAndNestedProjects) {
  Tree t;
  BuildProject(t, false);
  const std::string root = t.Path("p");
  base::Result<std::vector<std::string>> files = ListPHPFiles(root);
  ASSERT_TRUE(files.has_value()) << files.error().message;
  // Unlike ScanProject, this listing goes into the vendor directory and into nested projects even
  // without a root marker. The package "real" appears as "inner" because that link sorts first and
  // a directory is walked once.
  EXPECT_EQ(Relative(root, *files),
            (std::vector<std::string>{
                ".hidden/h.php", "UP.PHP", "a.php", "d1/d2/d3/d4/d5/d6/d7/d8/d9/p9.php",
                "n1/n2/n3/p3.php", "script", "src/filelink.php", "src/later/z.php", "src/lib.php",
                "vendor/acme/inner/r.php", "vendor/acme/linked/l.php"}));
  // A start path may be a file: a PHP file gives itself, another file an empty list, and only a
  // path that does not exist is an error.
  EXPECT_EQ(*ListPHPFiles(t.Path("p/a.php")), std::vector<std::string>{t.Path("p/a.php")});
  EXPECT_TRUE(ListPHPFiles(t.Path("p/b.txt"))->empty());
  EXPECT_TRUE(ListPHPFiles(t.Path("p/gone")).error().IsNotFound());
  EXPECT_TRUE(ScanProject(t.Path("p/gone")).error().IsNotFound());
  EXPECT_TRUE(ScanProject(t.Path("p/b.txt"))->files.empty());
}

TEST(ScanTest, FileTests) {
  Tree t;
  BuildProject(t, false);
  EXPECT_TRUE(IsPHPFile(t.Path("p/UP.PHP")));
  EXPECT_TRUE(IsPHPFile(t.Path("p/script")));
  EXPECT_FALSE(IsPHPFile(t.Path("p/script_long")));  // "php" beyond the first 64 bytes
  EXPECT_FALSE(IsPHPFile(t.Path("p/noext")));
  EXPECT_FALSE(IsPHPFile(t.Path("p/dot.")));
  // A dot in a directory's name does not start an extension.
  EXPECT_FALSE(HasPHPExtension("/a.b/c"));
  EXPECT_TRUE(HasPHPExtension("x.phtml"));
  // The extra extensions are global state and each call replaces the whole set, so the empty set
  // below restores the default for the other tests.
  SetExtraPHPExtensions({"inc"});
  EXPECT_TRUE(HasPHPExtension("x.INC"));
  SetExtraPHPExtensions({});
  EXPECT_FALSE(HasPHPExtension("x.inc"));
  EXPECT_TRUE(InExcludedDir("/a/NODE_MODULES/b.php"));
  EXPECT_FALSE(InExcludedDir("/a/.GIT/b.php"));
  EXPECT_TRUE(InHiddenDir("/a/.hidden/b.php"));
  EXPECT_FALSE(InHiddenDir("/a/./b.php"));
  EXPECT_FALSE(InHiddenDir("/a/.phpstorm.meta.php/b.php"));
  EXPECT_FALSE(InHiddenDir("  "));
  // Every element of the cleaned path counts, the first and a relative one.
  EXPECT_TRUE(InExcludedDir("/node_modules"));
  EXPECT_TRUE(InExcludedDir("node_modules/a/b.php"));
  // The path is cleaned first: ".." cancels node_modules and leaves /b.php.
  EXPECT_FALSE(InExcludedDir("/node_modules/../b.php"));
  EXPECT_TRUE(InHiddenDir(".hidden"));
  EXPECT_FALSE(InHiddenDir("/"));
  EXPECT_TRUE(ContainsPHPFiles(t.Path("p/n1")) == false);  // only a nested project below
  EXPECT_TRUE(ContainsPHPFiles(t.Path("p/n1/n2/n3")));
}

TEST(ScanTest, LinkedPathsOfTwoProjects) {
  Tree t;
  t.File("lib/sub/f.php");
  t.File("one/composer.json", "{}");
  t.File("two/composer.json", "{}");
  t.Link(t.Path("lib"), "one/vendor/acme/lib");
  t.Link(t.Path("lib"), "two/vendor/other/lib");
  // One root enters its links by registering only, the other by a full scan; both must end up in
  // the same table.
  RegisterLinkedPackages(t.Path("one"));
  ASSERT_TRUE(ScanProject(t.Path("two")).has_value());
  // Gives "root path" pairs in sorted order, so the checks do not depend on the order in which
  // LinkedPathsFor returns them.
  auto describe = [&](const std::string& file) {
    std::vector<std::string> out;
    for (const LinkedPath& p : LinkedPathsFor(file)) out.push_back(p.root + " " + p.path);
    std::sort(out.begin(), out.end());
    return out;
  };
  // The part below the real directory is carried over to each link: lib/sub/f.php becomes
  // one/vendor/acme/lib/sub/f.php. The linked directory itself gives the bare link path.
  EXPECT_EQ(
      describe(t.Path("lib/sub/f.php")),
      (std::vector<std::string>{t.Path("one") + " " + t.Path("one/vendor/acme/lib/sub/f.php"),
                                t.Path("two") + " " + t.Path("two/vendor/other/lib/sub/f.php")}));
  EXPECT_EQ(describe(t.Path("lib")),
            (std::vector<std::string>{t.Path("one") + " " + t.Path("one/vendor/acme/lib"),
                                      t.Path("two") + " " + t.Path("two/vendor/other/lib")}));
  // Re-registering an owner replaces its path.
  RegisterLink(t.Path("lib"), t.Path("one"), "/elsewhere/lib");
  // Index 0 belongs to "one", which sorts before "two". The size check that follows shows the
  // entry was replaced, not added.
  EXPECT_EQ(describe(t.Path("lib/sub/f.php"))[0], t.Path("one") + " /elsewhere/lib/sub/f.php");
  EXPECT_EQ(describe(t.Path("lib/sub/f.php")).size(), 2u);
  UnregisterRoot(t.Path("one"));
  UnregisterRoot(t.Path("two"));
  EXPECT_TRUE(describe(t.Path("lib/sub/f.php")).empty());
}

// A directory below the root that cannot be listed is skipped: the rest of
// the project is still scanned. Its path is made longer than the system
// allows, which fails for every user (a permission test would not, as root).
TEST(ScanTest, UnlistableDirectoryBelowTheRootIsSkipped) {
  Tree t;
  t.File("p/a.php");
  t.File("p/z.php");
  // 25 levels of 201 bytes with their slashes come to 5025, over the limit of 4096 on Linux, so
  // the directories are made and entered through descriptors.
  const std::string name(200, 'd');
  int fd = ::open(t.Path("p").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  const int php = ::openat(fd, "deep.php", O_WRONLY | O_CREAT, 0644);
  ::close(php);
  ::close(fd);
  base::Result<ScanResult> scan = ScanProject(t.Path("p"));
  ASSERT_TRUE(scan.has_value()) << scan.error().message;
  EXPECT_EQ(Relative(t.Path("p"), scan->files), (std::vector<std::string>{"a.php", "z.php"}));
  // The start directory itself must list.
  EXPECT_FALSE(ListPHPFiles(t.Path("p/missing")).has_value());
  // Clean up without paths the system refuses.
  fd = ::open(t.Path("p").c_str(), O_RDONLY | O_DIRECTORY);
  // chain[0] is p and chain[i] the directory i levels below it. All stay open because each level
  // is removed through its parent's descriptor.
  std::vector<int> chain{fd};
  for (int i = 0; i < 25; ++i)
    chain.push_back(::openat(chain.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
  ::unlinkat(chain.back(), "deep.php", 0);
  // Deepest first, since a directory must be empty before it can be removed.
  for (int i = 25; i > 0; --i) {
    ::close(chain[static_cast<size_t>(i)]);
    ::unlinkat(chain[static_cast<size_t>(i) - 1], name.c_str(), AT_REMOVEDIR);
  }
  ::close(chain[0]);
}

// The times come with the listing, through the open directory: they must
// be what a stat of each listed path gives, a link's its target's, and none
// where the system refuses the path as too long, though the file is listed.
TEST(ScanTest, TimesAreThoseOfTheListedPaths) {
  Tree t;
  t.File("p/a.php");
  t.File("p/b.phtml");
  t.File("p/readme.txt", "x");
  // A directory with a PHP extension must be walked, not listed as a file.
  t.File("p/dir.php/inner.php");
  t.File("target/t.php");
  t.Link(t.Path("target/t.php"), "p/link.php");
  // The name looks like PHP but the target does not exist, so the link must not be listed.
  t.Link(t.Path("target/missing.php"), "p/dangling.php");
  t.Link(t.Path("target"), "p/linked_dir");
  // Distinct times, so that one file's cannot pass for another's.
  int64_t second = 1600000000;
  for (const char* rel : {"p/a.php", "p/b.phtml", "p/dir.php/inner.php", "target/t.php"}) {
    // Times lie 1000 seconds apart, and the 5 nanoseconds reveal a time cut to whole seconds. The
    // first element is the access time, the second the modification time.
    const timespec times[2] = {{second, 5}, {second, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, t.Path(rel).c_str(), times, 0), 0);
    second += 1000;
  }
  // A directory whose path the system takes, holding a file whose path it
  // refuses: 19 levels of 200 bytes.
  const std::string name(200, 'd');
  std::string deep = t.Path("p");
  int fd = ::open(deep.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 19; ++i) {
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
    deep += "/" + name;
  }
  // The full path comes to deep, a slash, PATH_MAX minus deep, and ".php": five bytes over
  // PATH_MAX whatever the length of the base. With a base of 28 bytes and a limit of 4096, deep
  // has 3847 bytes and the name 253, within the usual 255 for one name.
  const std::string long_name = std::string(PATH_MAX - deep.size(), 'f') + ".php";
  for (const std::string& file : {std::string("short.php"), long_name}) {
    ::close(::openat(fd, file.c_str(), O_WRONLY | O_CREAT, 0644));
  }
  ::close(fd);
  // "/short.php" adds 10 bytes, and PATH_MAX counts the closing null byte, so the length must stay
  // strictly below it for the short file to have a time.
  ASSERT_LT(deep.size() + 10, static_cast<size_t>(PATH_MAX));

  const std::string root = t.Path("p");
  base::Result<ScanResult> scan = ScanProject(root);
  ASSERT_TRUE(scan.has_value()) << scan.error().message;
  const std::string deep_rel = deep.substr(root.size() + 1);
  EXPECT_EQ(Relative(root, scan->files),
            (std::vector<std::string>{"a.php", "b.phtml", deep_rel + "/" + long_name,
                                      deep_rel + "/short.php", "dir.php/inner.php", "link.php",
                                      "linked_dir/t.php"}));
  for (const std::string& file : scan->files) {
    struct stat st;
    // The listed path itself decides: where stat refuses it, no time may be recorded; elsewhere
    // stat, which follows links, gives the expected value in nanoseconds.
    if (::stat(file.c_str(), &st) != 0) {
      EXPECT_FALSE(scan->fileMTimes.contains(file)) << file;
      continue;
    }
    ASSERT_TRUE(scan->fileMTimes.contains(file)) << file;
    EXPECT_EQ(scan->fileMTimes.at(file), st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec)
        << file;
  }
  EXPECT_FALSE(scan->fileMTimes.contains(deep + "/" + long_name));
  for (const auto& [dir, time] : scan->dirMTimes) {
    struct stat st;
    ASSERT_EQ(::stat(dir.c_str(), &st), 0) << dir;
    EXPECT_EQ(time, st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec) << dir;
  }
  // 1 root, 1 dir.php, 1 linked_dir and 19 deep levels make 22.
  EXPECT_EQ(scan->dirMTimes.size(), 22u);  // the root, dir.php, linked_dir and the deep ones

  // Clean up without paths the system refuses.
  fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  std::vector<int> chain{fd};
  for (int i = 0; i < 19; ++i)
    chain.push_back(::openat(chain.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
  for (const std::string& file : {std::string("short.php"), long_name})
    ::unlinkat(chain.back(), file.c_str(), 0);
  for (int i = 19; i > 0; --i) {
    ::close(chain[static_cast<size_t>(i)]);
    ::unlinkat(chain[static_cast<size_t>(i) - 1], name.c_str(), AT_REMOVEDIR);
  }
  ::close(chain[0]);
}

// Directories are read ahead of the walk on other threads: a wide and
// deep tree, with nested projects, excluded directories and links among
// them, still gives the walk's own order every time.
TEST(ScanTest, WideTreeKeepsTheWalkOrder) {
  Tree t;
  t.File("outside/o/o.php");
  std::vector<std::string> want;
  std::vector<std::string> want_dirs{"."};
  for (int a = 0; a < 12; ++a) {
    const std::string da = "d" + std::to_string(a);
    want_dirs.push_back(da);
    for (int b = 0; b < 6; ++b) {
      const std::string db = da + "/e" + std::to_string(b);
      if (b == 3) {
        // p has no marker of its own, so neither the files nor the directory times of this project
        // are expected.
        t.File("p/" + db + "/composer.json", "{}");  // a nested project: left out
        t.File("p/" + db + "/x/n.php");
        continue;
      }
      want_dirs.push_back(db);
      for (int c = 0; c < 3; ++c) {
        const std::string dc = db + "/f" + std::to_string(c);
        want_dirs.push_back(dc);
        for (const char* f : {"/a.php", "/b.php"}) {
          t.File("p/" + dc + f);
          want.push_back(dc + f);
        }
      }
      // Excluded at every level: the file and its directory are in neither list.
      t.File("p/" + db + "/node_modules/m.php");
      t.File("p/" + db + "/z.php");
      want.push_back(db + "/z.php");
    }
    // Holds for d0, d4 and d8, three links to the same outside directory and three back to p. d0
    // comes first in the walk, so only its link is expected to give files.
    if (a % 4 == 0) {
      // Only the first link to a directory is walked; one to an ancestor
      // never.
      t.Link(t.Path("outside"), "p/" + da + "/l0");
      t.Link("..", "p/" + da + "/up");
    }
  }
  want.push_back("d0/l0/o/o.php");
  want_dirs.push_back("d0/l0");
  want_dirs.push_back("d0/l0/o");
  // The loop counts by number and the linked entries are added last, while the walk goes by name:
  // d10 comes before d2.
  std::sort(want.begin(), want.end());
  std::sort(want_dirs.begin(), want_dirs.end());
  const std::string root = t.Path("p");
  // Thread timing differs between runs, so one good result would prove little; each of the five
  // must give the same lists.
  for (int run = 0; run < 5; ++run) {
    base::Result<ScanResult> scan = ScanProject(root);
    ASSERT_TRUE(scan.has_value()) << scan.error().message;
    ASSERT_EQ(Relative(root, scan->files), want) << "run " << run;
    EXPECT_EQ(scan->fileMTimes.size(), want.size());
    EXPECT_EQ(Keys(root, scan->dirMTimes), want_dirs) << "run " << run;
  }
}

}  // namespace
}  // namespace phpq::discovery
