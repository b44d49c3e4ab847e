// Equal types of a pass's graphs end up on one record; types that a reader
// could tell apart keep their own.

#include "workspace/shared_types.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "types/type_text.h"

namespace phpq::workspace {
namespace {

using types::Type;

Type T(std::string_view text) { return types::ParseTypeText(text); }

// A fresh record on each call, as inference makes them.
Type Union(std::string_view a, std::string_view b) { return types::MakeUnionType({T(a), T(b)}); }

// A graph of fresh records: int|Foo, Foo|int, int|Foo, array<int|Foo>,
// and an untyped binding.
std::shared_ptr<infer::TypeGraph> Graph() {
  auto graph = std::make_shared<infer::TypeGraph>(4, 1);
  auto& v = graph->MutableVertices();
  v.push_back({0, 1, Union("int", "Foo")});
  v.push_back({2, 3, Union("Foo", "int")});
  v.push_back({4, 5, Union("int", "Foo")});
  v.push_back({6, 7, types::MakeArrayType(Union("int", "Foo"))});
  graph->MutableBindings().push_back({"x", 0, Type()});
  return graph;
}

std::vector<std::string> Texts(const infer::TypeGraph& g) {
  std::vector<std::string> out;
  for (const infer::TypeVertex& v : g.Vertices()) out.push_back(v.type.TypeString());
  return out;
}

TEST(SharedTypesTest, EqualTypesShareOneRecordAndTheRestKeepTheirs) {
  auto a = Graph();
  auto b = Graph();
  const std::vector<std::string> texts = Texts(*a);
  ASSERT_FALSE(a->Vertices()[0].type.SameRecord(a->Vertices()[2].type));
  SharedTypes shared;
  shared.Share(*a);
  shared.Share(*b);
  EXPECT_EQ(Texts(*a), texts);
  EXPECT_EQ(Texts(*b), texts);
  const auto& va = a->Vertices();
  const auto& vb = b->Vertices();
  for (size_t i = 0; i < va.size(); ++i) {
    EXPECT_TRUE(vb[i].type.SameRecord(va[i].type)) << i;
    for (size_t j = 0; j < va.size(); ++j) {
      // Members in another order print differently, and stay apart.
      EXPECT_EQ(va[i].type.SameRecord(va[j].type), texts[i] == texts[j]) << i << " " << j;
    }
  }
  EXPECT_TRUE(a->VarBindings()[0].type.IsAbsent());
}

// One thread's lookup table serves graph after graph: what an earlier graph
// left in it, at addresses its freed records may give to new ones, must not
// count for the next.
TEST(SharedTypesTest, EachGraphStartsWithAnEmptyTable) {
  const auto graph_of = [](char prefix, int count) {
    auto graph = std::make_shared<infer::TypeGraph>(count, 0);
    for (int i = 0; i < count; ++i) {
      graph->MutableVertices().push_back(
          {i, i + 1, types::MakeClassType(prefix + std::to_string(i))});
    }
    return graph;
  };
  {
    SharedTypes first;
    auto earlier = graph_of('C', 100);
    first.Share(*earlier);
  }
  SharedTypes second;
  auto next = graph_of('D', 100);
  const std::vector<std::string> texts = Texts(*next);
  second.Share(*next);
  EXPECT_EQ(Texts(*next), texts);
}

// A graph too big for the table a worker keeps between graphs: the table
// grows as the graph's distinct records come, every record met before
// still found after each growth, and is let go after it; the graphs before
// and after still share as one.
TEST(SharedTypesTest, ABigGraphBetweenSmallOnesSharesAlike) {
  constexpr int kDistinct = 10000;
  auto big = std::make_shared<infer::TypeGraph>(2 * kDistinct + 100, 0);
  auto& vertices = big->MutableVertices();
  // Each class twice, on fresh records, then one record again, then a type
  // of the small graphs.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kDistinct; ++i) {
      vertices.push_back({i, i + 1, types::MakeClassType("Big" + std::to_string(i))});
    }
  }
  const Type first = vertices[0].type;
  vertices.push_back({0, 1, first});
  for (int i = 0; i < 99; ++i) vertices.push_back({i, i + 1, Union("int", "Foo")});
  const std::vector<std::string> texts = Texts(*big);
  auto before = Graph();
  auto after = Graph();
  SharedTypes shared;
  shared.Share(*before);
  shared.Share(*big);
  shared.Share(*after);
  EXPECT_EQ(Texts(*big), texts);
  for (int i = 0; i < kDistinct; ++i) {
    ASSERT_TRUE(vertices[kDistinct + i].type.SameRecord(vertices[i].type)) << i;
  }
  EXPECT_TRUE(vertices[0].type.SameRecord(first));
  EXPECT_TRUE(vertices[2 * kDistinct].type.SameRecord(first));
  const auto& vb = before->Vertices();
  for (size_t i = 2 * kDistinct + 1; i < vertices.size(); ++i) {
    ASSERT_TRUE(vertices[i].type.SameRecord(vb[0].type)) << i;
  }
  for (size_t i = 0; i < vb.size(); ++i) {
    EXPECT_TRUE(after->Vertices()[i].type.SameRecord(vb[i].type)) << i;
  }
}

// A thread remembers which records are a table's own: a record that one
// table holds is, for the next table, a type like any other, and the first
// equal one met there wins. Graphs of both tables share the records.
TEST(SharedTypesTest, ARecordOfOneTableIsNoneOfAnothers) {
  SharedTypes first;
  auto earlier = Graph();
  first.Share(*earlier);
  first.Share(*Graph());
  const Type held = earlier->Vertices()[0].type;
  SharedTypes second;
  auto next = std::make_shared<infer::TypeGraph>(2, 0);
  next->MutableVertices().push_back({0, 1, Union("int", "Foo")});
  next->MutableVertices().push_back({2, 3, held});
  second.Share(*next);
  const auto& v = next->Vertices();
  EXPECT_FALSE(v[0].type.SameRecord(held));
  EXPECT_TRUE(v[1].type.SameRecord(v[0].type));
  // Back in the first table, its own record still stands.
  auto again = std::make_shared<infer::TypeGraph>(1, 0);
  again->MutableVertices().push_back({0, 1, Union("int", "Foo")});
  first.Share(*again);
  EXPECT_TRUE(again->Vertices()[0].type.SameRecord(held));
}

// A permanent record (a predeclared value, a kept reading of a type text)
// is kept as it is, wherever it stands; records of the same text around it
// still share one record.
TEST(SharedTypesTest, PermanentRecordsStayThemselves) {
  EXPECT_TRUE(types::IntType().IsPermanent());
  EXPECT_TRUE(T("Foo|int").IsPermanent());
  EXPECT_TRUE(T("Foo|int").SameRecord(T("Foo|int")));
  EXPECT_TRUE(types::UnknownValue().IsPermanent());
  EXPECT_FALSE(types::MakeSimpleType("int").IsPermanent());
  EXPECT_FALSE(Type().IsPermanent());
  SharedTypes shared;
  auto graph = std::make_shared<infer::TypeGraph>(4, 0);
  auto& v = graph->MutableVertices();
  v.push_back({0, 1, types::MakeSimpleType("string")});
  v.push_back({2, 3, types::StringType()});
  v.push_back({4, 5, types::MakeSimpleType("string")});
  v.push_back({6, 7, types::IntType()});
  shared.Share(*graph);
  EXPECT_TRUE(v[1].type.SameRecord(types::StringType()));
  EXPECT_TRUE(v[3].type.SameRecord(types::IntType()));
  EXPECT_TRUE(v[2].type.SameRecord(v[0].type));
  EXPECT_FALSE(v[0].type.IsPermanent());
  for (const infer::TypeVertex& x : v)
    EXPECT_EQ(x.type.TypeString(), x.Start == 6 ? "int" : "string");
}

// Workers share their graphs at the same time.
TEST(SharedTypesTest, GraphsSharedFromSeveralThreads) {
  SharedTypes shared;
  std::vector<std::shared_ptr<infer::TypeGraph>> graphs;
  for (int i = 0; i < 8; ++i) {
    graphs.push_back(Graph());
  }
  std::vector<std::thread> threads;
  for (auto& g : graphs) threads.emplace_back([&shared, g] { shared.Share(*g); });
  for (auto& t : threads) t.join();
  for (auto& g : graphs) {
    EXPECT_TRUE(g->Vertices()[0].type.SameRecord(graphs[0]->Vertices()[0].type));
    EXPECT_TRUE(g->Vertices()[1].type.SameRecord(graphs[0]->Vertices()[1].type));
  }
}

}  // namespace
}  // namespace phpq::workspace
