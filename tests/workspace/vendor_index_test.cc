/*
 * Builds small vendor trees on disk and checks which PHP files and symbols end up in the vendor
 * index. Most tests write Composer metadata and one-class source files, run BuildVendorIndex on
 * the root, then look names up or count files. The others call the single steps directly: reading
 * the installed packages, working out package paths, pulling paths out of the generated autoload
 * files, and adding edges in batches. Each test has its own TempTree, so no files carry over
 * between them.
 */
#include "workspace/vendor_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "outside_tree.h"

namespace phpq::workspace {
namespace {

using testing::TempTree;

// The class name is the only content, so finding the name in the index shows that this file was
// read.
std::string ClassFile(const std::string& name) { return "<?php\nclass " + name + " {}\n"; }

bool Has(const symbols::SymbolIndex& index, const std::string& name) {
  return index.Lookup(name) != nullptr;
}

// Counts every declaration filed under the name, which shows a file that was indexed twice; Has
// would pass in that case too.
size_t CountOf(const symbols::SymbolIndex& index, const std::string& name) {
  return index.LookupAll(name).size();
}

// One package of every autoload kind, a second one in the bare-list form
// check below, and files outside the vendor directory that must stay out.
TEST(VendorIndexTest, TakesEveryAutoloadKindInsideVendorOnly) {
  TempTree t;
  // A relative install-path starts at vendor/composer, so ../acme/tool means vendor/acme/tool and
  // ../../outside/pkg means outside/pkg beside vendor. The number under "Bad\\" and the absent
  // "missing" entry must be passed over without failing the build.
  t.Write("vendor/composer/installed.json", R"({"packages":[{
    "name":"acme/tool","install-path":"../acme/tool",
    "autoload":{
      "psr-4":{"Acme\\":"src/","Two\\":["lib/one","lib/two"],"Bad\\":7},
      "psr-0":{"Old_":"old"},
      "classmap":["maps","single/Mapped.php","missing"],
      "files":["funcs.php","../../../outside/Out.php"]}},
    {"name":"acme/far","install-path":"../../outside/pkg","autoload":{"psr-4":{"F\\":""}}}]})");
  t.Write("vendor/acme/tool/src/A.php", ClassFile("A"));
  t.Write("vendor/acme/tool/lib/one/One.php", ClassFile("One"));
  t.Write("vendor/acme/tool/lib/two/Two.php", ClassFile("Two"));
  t.Write("vendor/acme/tool/old/Old.php", ClassFile("Old"));
  t.Write("vendor/acme/tool/maps/M.php", ClassFile("M"));
  t.Write("vendor/acme/tool/single/Mapped.php", ClassFile("Mapped"));
  t.Write("vendor/acme/tool/funcs.php", "<?php\nfunction acme_f() {}\n");
  // No autoload directory of the package covers this file; only the 'y' entry of
  // autoload_files.php names it.
  t.Write("vendor/acme/tool/Upper.PHP", ClassFile("Upper"));
  // Reached only through the 'x' entry below, since installed.json does not mention gen.
  t.Write("vendor/acme/tool/gen/Gen.php", ClassFile("Gen"));
  t.Write("vendor/composer/autoload_files.php",
          "<?php\nreturn [\n  'x' => $vendorDir . '/acme/tool/gen/Gen.php',\n"
          "  'y' => $vendorDir.'/acme/tool/Upper.PHP',\n"
          "  'z' => $vendorDir . \"/acme/tool/src/A.php\",\n];\n");
  // No package lists this class; it is found because the metadata directory is indexed as well.
  t.Write("vendor/composer/ClassLoader.php",
          "<?php\nnamespace Composer\\Autoload;\n"
          "class ClassLoader {}\n");
  // Both outside files really exist at the places the metadata points to, so their absence from
  // the index comes from where they lie and not from a failed read.
  t.Write("outside/Out.php", ClassFile("Out"));
  t.Write("outside/pkg/Far.php", ClassFile("Far"));

  auto build = BuildVendorIndex(t.root());
  ASSERT_TRUE(build) << build.error().message;
  const symbols::SymbolIndex& index = *build->index;
  for (const char* name : {"A", "One", "Two", "Old", "M", "Mapped", "acme_f", "Gen",
                           "Composer\\Autoload\\ClassLoader"}) {
    EXPECT_TRUE(Has(index, name)) << name;
  }
  // An upper-case suffix counts only for the single-file pass; a double-quoted
  // path in the autoload file names nothing.
  EXPECT_FALSE(Has(index, "Upper"));
  EXPECT_FALSE(Has(index, "Out"));
  EXPECT_FALSE(Has(index, "Far"));
  // The nine files and the generated autoload file of the metadata directory.
  EXPECT_EQ(build->files.size(), 10u);
}

TEST(VendorIndexTest, UpperCaseSuffixFileIsTaken) {
  TempTree t;
  // Without an install-path the package directory comes from the name, here vendor/acme/tool. A
  // path listed under "files" is taken whatever the case of its suffix.
  t.Write("vendor/composer/installed.json",
          R"([{"name":"acme/tool","autoload":{"files":["Upper.PHP"]}}])");
  t.Write("vendor/acme/tool/Upper.PHP", ClassFile("Upper"));
  auto build = BuildVendorIndex(t.root());
  ASSERT_TRUE(build);
  EXPECT_TRUE(Has(*build->index, "Upper"));
}

// A directory nested in another, and one named twice, is filed once.
TEST(VendorIndexTest, NestedAndRepeatedDirectoriesFileOnce) {
  TempTree t;
  // B.php can be reached four ways: through src and through src/sub, each under both psr-4 and
  // classmap. A.php can be reached two ways. Each must still give one symbol and one file.
  t.Write("vendor/composer/installed.json", R"({"packages":[{"name":"acme/tool",
    "autoload":{"psr-4":{"A\\":"src","B\\":"src/sub"},"classmap":["src","src/sub"]}}]})");
  t.Write("vendor/acme/tool/src/A.php", ClassFile("A"));
  t.Write("vendor/acme/tool/src/sub/B.php", ClassFile("B"));
  auto build = BuildVendorIndex(t.root());
  ASSERT_TRUE(build);
  EXPECT_EQ(CountOf(*build->index, "A"), 1u);
  EXPECT_EQ(CountOf(*build->index, "B"), 1u);
  EXPECT_EQ(build->files.size(), 2u);
}

TEST(VendorIndexTest, InstalledFileForms) {
  struct Case {
    const char* text;
    size_t packages;
  };
  const Case cases[] = {
      {R"({"packages":[{"name":"a/b"}]})", 1},
      {R"([{"name":"a/b"},{"name":"c/d"}])", 2},
      {R"({"packages":[]})", 0},
      {"not json", 0},
  };
  // The object form and the bare list are both read. Text that is not JSON counts as zero packages
  // and not as an error, so the build still succeeds.
  for (const Case& c : cases) {
    TempTree t;
    t.Write("vendor/composer/installed.json", c.text);
    auto packages = ReadInstalledPackages(t.root());
    ASSERT_TRUE(packages) << c.text;
    EXPECT_EQ(packages->size(), c.packages) << c.text;
    EXPECT_TRUE(BuildVendorIndex(t.root())) << c.text;
  }
  // An absent installed.json is likewise an empty list and no error.
  TempTree none;
  auto packages = ReadInstalledPackages(none.root());
  ASSERT_TRUE(packages);
  EXPECT_TRUE(packages->empty());
}

TEST(VendorIndexTest, WithoutInstalledFileAutoloadFilesStillCount) {
  TempTree t;
  // The quoted path after $vendorDir is the only route to C.php, which lies in no package and
  // outside vendor/composer.
  t.Write("vendor/composer/autoload_classmap.php",
          "<?php\nreturn ['C' => $vendorDir . '/x/y/C.php'];\n");
  t.Write("vendor/x/y/C.php", ClassFile("C"));
  auto build = BuildVendorIndex(t.root());
  ASSERT_TRUE(build);
  EXPECT_TRUE(Has(*build->index, "C"));
  // The generated file itself matches the metadata directory's pattern.
  EXPECT_EQ(build->files.size(), 2u);
}

TEST(VendorIndexTest, PackagePaths) {
  metafiles::InstalledPackage p;
  // The blanks around a given install path are trimmed. When the path is empty, "../" plus the
  // name is used, with blanks and outer slashes removed from the name.
  p.install_path = " ../acme/tool ";
  EXPECT_EQ(PackageInstallPath(p), "../acme/tool");
  p.install_path = "";
  p.name = " /acme/tool/ ";
  EXPECT_EQ(PackageInstallPath(p), "../acme/tool");
  // Nothing is left of this name after trimming, so the result is ".." without a trailing slash.
  p.name = "//";
  EXPECT_EQ(PackageInstallPath(p), "..");
  // An empty path and "." both mean the package directory itself. An absolute path replaces that
  // directory and is normalized, so /abs//x/../y becomes /abs/y.
  EXPECT_EQ(ResolvePackagePath("/p/vendor/acme/tool", ""), "/p/vendor/acme/tool");
  EXPECT_EQ(ResolvePackagePath("/p/vendor/acme/tool", "."), "/p/vendor/acme/tool");
  EXPECT_EQ(ResolvePackagePath("/p/vendor/acme/tool", "/abs//x/../y"), "/abs/y");
  EXPECT_EQ(ResolvePackagePath("/p/vendor/acme/tool", "src/"), "/p/vendor/acme/tool/src");
}

TEST(VendorIndexTest, AutoloadFileEntries) {
  TempTree t;
  // Three of the six entries count. The double-quoted path, the .inc suffix and the $baseDir entry
  // are dropped, while a tab before the quote is accepted.
  t.Write("vendor/composer/autoload_files.php",
          "<?php\n$vendorDir . '/acme/tool/src/funcs.php';\n"
          "$vendorDir .\t'/b.php';\n$vendorDir . \"/c.php\";\n$vendorDir . '/d.inc';\n"
          "$baseDir . '/e.php';\n$vendorDir . '/../up.php';\n");
  const std::string vendor = t.Path("vendor");
  // Paths come back in file order and normalized, and none of the files they name exists here.
  // up.php lies above vendor and is still returned, so this step does not keep entries inside
  // vendor.
  EXPECT_EQ(AutoloadFileEntries(vendor, "autoload_files.php"),
            (std::vector<std::string>{vendor + "/acme/tool/src/funcs.php", vendor + "/b.php",
                                      t.Path("up.php")}));
  EXPECT_TRUE(AutoloadFileEntries(vendor, "missing.php").empty());
}

TEST(VendorIndexTest, EdgesGoInBatchesOf64) {
  TempTree t;
  std::vector<std::string> files;
  for (int i = 0; i < 130; ++i) {
    files.push_back(t.Write("f" + std::to_string(i) + ".php", "<?php\nnew Target();\n"));
  }
  symbols::SymbolIndex index;
  // The return value is the number of batches: 130 files make 64 + 64 + 2, so 3. The edge count
  // below shows that the short last batch is stored too.
  EXPECT_EQ(AddVendorEdges(files, index), 3u);
  // Edges are found by target name even though no file declares Target.
  EXPECT_EQ(index.EdgesTo("Target").size(), 130u);
  EXPECT_EQ(AddVendorEdges({}, index), 0u);
}

TEST(VendorIndexTest, MissingAutoloadDirectoryIsNoError) {
  TempTree t;
  t.Write("vendor/composer/installed.json",
          R"([{"name":"a/b","autoload":{"psr-4":{"A\\":"gone"}}}])");
  auto build = BuildVendorIndex(t.root());
  ASSERT_TRUE(build);
  EXPECT_EQ(build->index->Len(), 0u);
}

}  // namespace
}  // namespace phpq::workspace
