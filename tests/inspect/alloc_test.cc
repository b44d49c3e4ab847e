// A warm inspection run allocates nothing: the suppression scan, the
// pre-passes, the main walk and the flow analysis of a file seen before
// take every container, list and name from storage kept across runs.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "alloc_count.h"
#include "empty_project_view.h"
#include "inspect/run.h"
#include "inspect/suppression.h"
#include "parsecache/parse_text.h"

namespace phpq::inspect {
namespace {

// Every name is a class, a function and a constant of the project; the
// records are made at the first lookup of a name and kept. Every function
// takes any arguments, every class answers any method through __call and
// __callStatic.
class EveryName final : public test::EmptyProjectView {
 public:
  // Only the magic methods of a class are found under their member key.
  symbols::SymbolPtr LookupSymbol(std::string_view name) const override {
    const size_t sep = name.find("::");
    if (sep == std::string_view::npos) return nullptr;
    const std::string_view member = name.substr(sep + 2);
    if (member != "__call" && member != "__callStatic") return nullptr;
    auto it = members_.find(name);
    if (it == members_.end()) {
      symbols::Symbol s;
      s.kind = symbols::SymbolKind::kMethod;
      s.name = std::string(member);
      s.owner_fqcn = std::string(name.substr(0, sep));
      s.fqcn = std::string(name);
      s.is_static = member == "__callStatic";
      it = members_.emplace(std::string(name), symbols::Share(std::move(s))).first;
    }
    return it->second;
  }
  void LookupSymbolCandidates(std::string_view name,
                              std::vector<symbols::SymbolPtr>* out) const override {
    auto it = made_.find(name);
    if (it == made_.end()) {
      std::array<symbols::SymbolPtr, 3> made;
      const symbols::SymbolKind kinds[] = {
          symbols::SymbolKind::kClass, symbols::SymbolKind::kFunction, symbols::SymbolKind::kConst};
      for (int i = 0; i < 3; ++i) {
        symbols::Symbol s;
        s.kind = kinds[i];
        s.fqcn = std::string(name);
        s.name = std::string(name.substr(name.rfind('\\') + 1));
        if (kinds[i] == symbols::SymbolKind::kFunction) {
          s.params.mut().resize(1);
          s.params[0].name = "args";
          s.params[0].variadic = true;
        }
        made[i] = symbols::Share(std::move(s));
      }
      it = made_.emplace(std::string(name), made).first;
    }
    out->insert(out->end(), it->second.begin(), it->second.end());
  }
  void LookupSymbolByShortNameCandidates(std::string_view name,
                                         std::vector<symbols::SymbolPtr>* out) const override {
    LookupSymbolCandidates(name, out);
  }

 private:
  mutable std::map<std::string, std::array<symbols::SymbolPtr, 3>, std::less<>> made_;
  mutable std::map<std::string, symbols::SymbolPtr, std::less<>> members_;
};

// Every construct the run treats on its own, and names longer than a short
// string holds. No finding and no suppression comment: both are output.
// Nor does the flow analysis find anything to filter: its queries return
// lists of their own.
constexpr std::string_view kFile = R"php(<?php
namespace Vendor\LongPackageName\Component;

use Vendor\LongPackageName\Contracts\ContainerInterface;
use Vendor\LongPackageName\{Support\Collection, Support\Str as Strings};
use function Vendor\LongPackageName\helper_function;
$items = new Collection([Strings::class]);

/** @var ContainerInterface $container */
$container = make_container();

function configure_everything(array $options, &$out, ...$rest) {
  if (function_exists('apcu_fetch') && !empty($options['cache'])) {
    $cached = apcu_fetch('key');
    echo $cached;
  }
  foreach ($options as $key => &$value) {
    if (isset($value->settings) && method_exists($value, 'normalizeSettings')) {
      $value->normalizeSettings();
    }
  }
  unset($value);
  try {
    $result = $out ?? compute($rest);
  } catch (\RuntimeException $e) {
    $result = null;
  } finally {
    $done = true;
    echo $done;
  }
  switch ($result) {
    case 1: break;
    default: $result = 2;
  }
  return static fn ($x) => $x + ($result ?? 0);
}

final class VeryLongServiceProviderName extends BaseServiceProvider {
  private ?ContainerInterface $container = null;

  public function __construct(ContainerInterface $container) {
    $this->container = $container;
    $bound = \Closure::bind(function () { return self::DEFAULT_NAME; }, $this,
                            VeryLongServiceProviderName::class);
    echo $bound;
    $late = static::createDefaultConfiguration(self::DEFAULT_NAME);
    while ($late) { $late = parent::next($late); }
  }
}
)php";

TEST(AllocTest, WarmRunAllocatesNothing) {
  auto file = parsecache::ParseText(std::string(kFile));
  ASSERT_TRUE(file->errors.empty());
  EveryName project;
  auto flow = NewInferFlowView();
  const InspectionSettings settings;
  auto run_once = [&] {
    const long before = test::AllocationCount();
    InspectionSettings run = settings;
    run.Suppressions = BuildSuppressions(file->root, *file->text);
    RunInput in;
    in.root = file->root;
    in.workspace = &project;
    in.settings = &run;
    in.text = *file->text;
    in.flow = flow.get();
    EXPECT_TRUE(RunInspections(in).empty());
    return test::AllocationCount() - before;
  };
  EXPECT_GT(run_once(), 0);  // the counter does count
  run_once();
  EXPECT_EQ(run_once(), 0);
}

// Suppression comments of every kind and a goto: a warm scan allocates
// nothing (its result is a set of an earlier scan no one holds), nor does
// the run (whose flow analysis finds nothing to filter).
TEST(AllocTest, WarmScanAndRunAllocateNothing) {
  auto file = parsecache::ParseText(std::string(R"php(<?php
/** @psalm-suppress UndefinedVariable, Unused (kept on purpose) */
function first_function_of_the_file($a) {
  // @phpstan-ignore-next-line
  echo $a;
  echo $a; // @phpstan-ignore variable.undefined
  //noinspection PhpUnusedLocalVariableInspection
  $a = 1;
  /** @noinspection ALL */
  retry: if ($a) { goto retry; }
}
)php"));
  ASSERT_TRUE(file->errors.empty());
  EveryName project;
  auto flow = NewInferFlowView();
  auto scan_and_run = [&](long* scan_allocations) {
    const long before = test::AllocationCount();
    InspectionSettings run;
    run.Suppressions = BuildSuppressions(file->root, *file->text);
    *scan_allocations = test::AllocationCount() - before;
    EXPECT_NE(run.Suppressions, nullptr);
    RunInput in;
    in.root = file->root;
    in.workspace = &project;
    in.settings = &run;
    in.text = *file->text;
    in.flow = flow.get();
    const long before_run = test::AllocationCount();
    EXPECT_TRUE(RunInspections(in).empty());
    return test::AllocationCount() - before_run;
  };
  long scan = 0;
  scan_and_run(&scan);
  scan_and_run(&scan);
  EXPECT_EQ(scan_and_run(&scan), 0);
  EXPECT_EQ(scan, 0);
}

}  // namespace
}  // namespace phpq::inspect
