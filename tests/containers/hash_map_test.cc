/*
 * Exercises the open-addressing hash map, its key hashers and the pointer set built alongside it.
 * Table lengths are powers of two, so a hash is masked to find a key's home slot and collisions
 * move on to the following slots, wrapping at the end. The tests look at the raw slots as well as
 * at lookups, since a wrong deletion or copy shows up there first. Hash values and slot order are
 * fixed on purpose, which makes iteration repeatable between runs.
 */
#include "containers/hash_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/pointer_set.h"

namespace phpq::containers {
namespace {

using IntMap = HashMap<int64_t, int>;

// Keys of IntMap whose home slot in a table of the given length is home.
std::vector<int64_t> KeysWithHome(size_t table_length, size_t home, int n) {
  // Tries the keys 0, 1, 2 and so on until n of them fit. The table length must be a power of two
  // for the mask to work, and home must be below it, or the search finds no key.
  std::vector<int64_t> keys;
  for (int64_t k = 0; static_cast<int>(keys.size()) < n; ++k)
    if ((HasherFor<int64_t>()->Hash(k) & (table_length - 1)) == home) keys.push_back(k);
  return keys;
}

// Linear probing's invariant: every slot from an entry's home up to the entry
// itself is in use, so a lookup never stops early.
template <typename Map>
bool NoGapBeforeAnyEntry(const Map& m) {
  const auto slots = m.Slots();
  // A power-of-two length makes the mask equal to a remainder.
  const size_t mask = slots.size() - 1;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i].used) continue;
    // An entry sitting in its home slot needs no steps; the mask carries the walk from the last
    // slot to the first.
    for (size_t j = HasherFor<int64_t>()->Hash(slots[i].key) & mask; j != i; j = (j + 1) & mask)
      if (!slots[j].used) return false;
  }
  return true;
}

TEST(HashMapTest, TableLengthsAndGrowthPoints) {
  const struct {
    int64_t capacity;
    size_t want;
  } cases[] = {{0, 2}, {1, 2}, {-3, 2}, {2, 4}, {5, 16}, {8, 16}, {9, 32}};
  // The length is the power of two at or above twice the capacity, and at least 2: capacity 5 asks
  // for 10 and gets 16, while 9 asks for 18 and gets 32.
  for (const auto& c : cases) EXPECT_EQ(IntMap(c.capacity).TableLength(), c.want) << c.capacity;
  EXPECT_EQ(CeilPow2(0), 1u);
  EXPECT_EQ(CeilPow2(17), 32u);
  EXPECT_EQ(CeilPow2(UINT64_MAX), uint64_t{1} << 63);  // saturates instead of looping

  IntMap m(8);
  for (int i = 0; i < 8; ++i) m.Set(i, i, false);
  EXPECT_EQ(m.TableLength(), 16u);
  // The insertion that finds 8 entries grows, even when it only overwrites.
  m.Set(3, 30, true);
  EXPECT_EQ(m.TableLength(), 32u);
  EXPECT_EQ(m.Len(), 8);
  EXPECT_EQ(m.ValueOf(3), 30);
}

TEST(HashMapTest, SetGetUpdateDelete) {
  HashMap<std::string, int> m(4);
  EXPECT_TRUE(m.Set("a", 1, false));
  // The result tells whether the key was new; the last argument decides whether an existing value
  // is replaced.
  EXPECT_FALSE(m.Set("a", 2, false));
  EXPECT_EQ(m.ValueOf("a"), 1);
  EXPECT_FALSE(m.Set("a", 3, true));
  EXPECT_EQ(m.ValueOf("a"), 3);
  m.Update("a", [](int old, bool found) { return found ? old + 10 : -1; });
  // For a missing key the callback receives a zero value, so b is stored as 0 - 1 = -1.
  m.Update("b", [](int old, bool found) { return found ? old : old - 1; });
  EXPECT_EQ(*m.Get("a"), 13);
  EXPECT_EQ(*m.Get("b"), -1);
  EXPECT_EQ(m.Get("c"), nullptr);
  // A missing key reads as zero here, the same as a stored zero; Get tells them apart with a null
  // pointer.
  EXPECT_EQ(m.ValueOf("c"), 0);
  // Owned string keys are read through views, hashing alike.
  EXPECT_EQ(HasherFor<std::string>()->Hash("key"), HasherFor<std::string_view>()->Hash("key"));
  // The view covers one character of a longer text, so the lookup must go by length and not by a
  // terminator.
  EXPECT_TRUE(m.Contains(std::string_view("ab").substr(0, 1)));
  EXPECT_EQ(m.Delete("a"), std::optional<int>(13));
  EXPECT_EQ(m.Delete("a"), std::nullopt);
  EXPECT_EQ(m.Len(), 1);
}

TEST(HashMapTest, AbsentMapReadsAsEmptyAndRefusesWrites) {
  // A default-constructed map is absent, unlike one built with capacity 0, which has a table of
  // two slots.
  const IntMap absent;
  EXPECT_EQ(absent.Len(), 0);
  EXPECT_FALSE(absent.Contains(1));
  EXPECT_EQ(absent.ValueOf(1), 0);
  EXPECT_TRUE(absent.Clone().IsAbsent());
  int visited = 0;
  for (const auto& s : absent) visited += s.value;
  EXPECT_EQ(visited, 0);
  EXPECT_DEATH(IntMap().Set(1, 1, false), "write into a HashMap");
  EXPECT_DEATH(PointerSet<int>(4).Add(nullptr), "null key");
}

TEST(HashMapTest, DeleteInsideCollisionRunsKeepsEveryKeyReachable) {
  // Runs that start at the last slot wrap around to the front.
  for (size_t home : {3u, 15u}) {
    // With home 3 this run fills slots 3 to 6, and the two keys of home 4 are pushed to 7 and 8.
    // With home 15 the run takes 15, 0, 1 and 2. Emptying a slot without moving later entries back
    // would cut off the keys behind it.
    const std::vector<int64_t> run = KeysWithHome(16, home, 4);
    const std::vector<int64_t> next = KeysWithHome(16, (home + 1) & 15, 2);
    for (size_t victim = 0; victim < run.size(); ++victim) {
      IntMap m(7);  // 16 slots, no growth below 8 entries
      for (int64_t k : run) m.Set(k, static_cast<int>(k), false);
      for (int64_t k : next) m.Set(k, static_cast<int>(k), false);
      ASSERT_EQ(m.TableLength(), 16u);
      EXPECT_EQ(m.Delete(run[victim]), std::optional<int>(static_cast<int>(run[victim])));
      for (int64_t k : run) EXPECT_EQ(m.Contains(k), k != run[victim]) << home << " " << k;
      for (int64_t k : next) EXPECT_TRUE(m.Contains(k)) << home << " " << k;
      EXPECT_EQ(m.Len(), 5);
      EXPECT_TRUE(NoGapBeforeAnyEntry(m)) << home << " victim " << victim;
    }
  }
}

TEST(HashMapTest, CopyInto) {
  // Capacity 4 gives 8 slots; the fifth insertion finds 4 entries, half the table, and doubles it
  // to 16.
  IntMap src(4);
  for (int i = 0; i < 5; ++i) src.Set(i, i * i, false);
  auto entries = [](const IntMap& m) {
    std::vector<std::pair<int64_t, int>> out;
    m.ForEach([&](int64_t k, int v) { out.emplace_back(k, v); });
    // Slot order depends on the table length, so entries are sorted before they are compared.
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto want = entries(src);

  IntMap same_length(8);  // empty, same table length: slots copied as they are
  // Guards the setup: with different lengths the copy below would take another path.
  ASSERT_EQ(same_length.TableLength(), src.TableLength());
  src.CopyInto(&same_length);
  EXPECT_EQ(entries(same_length), want);

  IntMap shorter(0);  // shorter table: rebuilt with room for the entries
  shorter.Set(99, 1, false);
  src.CopyInto(&shorter);
  EXPECT_EQ(entries(shorter), want);
  // Five entries ask for 10 slots, rounded up to 16.
  EXPECT_EQ(shorter.TableLength(), 16u);

  IntMap longer(100);  // longer, non-empty: cleared, length kept
  longer.Set(99, 1, false);
  src.CopyInto(&longer);
  EXPECT_EQ(entries(longer), want);
  // Capacity 100 asks for 200 slots, rounded up to 256, and copying does not shrink the table.
  EXPECT_EQ(longer.TableLength(), 256u);

  IntMap empty_src(4);
  src.CopyInto(&empty_src);
  empty_src.Reset();
  empty_src.CopyInto(&longer);  // an empty source empties the destination
  EXPECT_EQ(longer.Len(), 0);
  EXPECT_EQ(longer.TableLength(), 256u);

  src.CopyInto(&src);  // into itself: unchanged
  EXPECT_EQ(entries(src), want);
  IntMap absent;
  src.CopyInto(&absent);
  EXPECT_TRUE(absent.IsAbsent());
  // A null destination is accepted and ignored.
  src.CopyInto(nullptr);
}

// Sample record key. The name is a view, so its characters must outlive any map that holds the
// key.
struct EdgeKey {
  std::string_view name;
  int32_t kind = 0;
  double weight = 0;  // takes no part
  bool flag = false;
  // Hashing and equality both use this list, in this order; a field left out cannot tell two keys
  // apart.
  static constexpr auto KeyFields() {
    return std::tuple(&EdgeKey::name, &EdgeKey::kind, &EdgeKey::flag);
  }
};

TEST(KeyHasherTest, FieldsAndFixedMixing) {
  constexpr uint64_t kSeed = 0x14650fb0739d0383ULL, kP = 0x100000001b3ULL;
  const KeyHasher<EdgeKey>& h = *HasherFor<EdgeKey>();
  uint64_t want = kSeed;
  // The cast keeps bytes above 127 from being sign-extended before they are mixed in.
  for (char c : std::string_view("ab")) want = (want ^ static_cast<unsigned char>(c)) * kP;
  want = (want ^ static_cast<uint64_t>(int64_t{-2})) * kP;  // sign-extended
  want = (want ^ 1) * kP;
  EXPECT_EQ(h.Hash(EdgeKey{"ab", -2, 1.5, true}), want);
  EXPECT_TRUE(h.Equal(EdgeKey{"ab", -2, 1.5, true}, EdgeKey{"ab", -2, 9.0, true}));
  EXPECT_FALSE(h.Equal(EdgeKey{"ab", -2, 0, true}, EdgeKey{"ab", -2, 0, false}));
  // With no bytes to mix, the seed comes back unchanged.
  EXPECT_EQ(HasherFor<std::string_view>()->Hash(""), kSeed);
  EXPECT_EQ(HasherFor<uint8_t>()->Hash(200), (kSeed ^ 200) * kP);
  // Signed values widen with their sign, so -1 mixes in as 64 one bits, whereas the unsigned 200
  // above stays 200.
  EXPECT_EQ(HasherFor<int8_t>()->Hash(-1), (kSeed ^ ~uint64_t{0}) * kP);
  // With this particular first word only the second word is mixed in; any other first word, as in
  // the next check, takes part too.
  EXPECT_EQ(HasherFor<PolyRef>()->Hash(PolyRef{kTypeDescriptorWord, 5}), (kSeed ^ 5) * kP);
  EXPECT_EQ(HasherFor<PolyRef>()->Hash(PolyRef{7, 5}), (((kSeed ^ 7) * kP) ^ 5) * kP);
  EXPECT_EQ(HasherFor<EdgeKey>(), &h);  // one shared hasher per key type
}

TEST(HashMapTest, ByteListAndRecordKeys) {
  HashMap<std::vector<uint8_t>, int> bytes(2);
  bytes.Set({1, 2, 3}, 1, false);
  bytes.Set({1, 2, 4}, 2, false);
  bytes.Set({}, 3, false);
  EXPECT_EQ(bytes.ValueOf({1, 2, 3}), 1);
  EXPECT_EQ(bytes.ValueOf({1, 2, 4}), 2);
  EXPECT_EQ(bytes.ValueOf({}), 3);
  // A prefix of a stored list is a different key.
  EXPECT_FALSE(bytes.Contains({1, 2}));

  HashMap<EdgeKey, int> edges(2);
  edges.Set(EdgeKey{"f", 1, 0.0, false}, 1, false);
  // Only the weight differs, so this is the same key and nothing is added.
  EXPECT_FALSE(edges.Set(EdgeKey{"f", 1, 3.0, false}, 2, false));
  EXPECT_TRUE(edges.Set(EdgeKey{"f", 2, 0.0, false}, 3, false));
  EXPECT_EQ(edges.Len(), 2);
}

TEST(HashMapTest, IterationFollowsSlotOrder) {
  HashMap<std::string_view, int> m(16);
  const char* names[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta"};
  for (const char* n : names) m.Set(n, 0, false);
  std::vector<std::string_view> by_slot, iterated, visited;
  for (const auto& slot : m.Slots())
    if (slot.used) by_slot.push_back(slot.key);
  for (const auto& s : m) iterated.push_back(s.key);
  m.ForEach([&](std::string_view k, int) { visited.push_back(k); });
  EXPECT_EQ(by_slot.size(), 7u);
  EXPECT_EQ(iterated, by_slot);
  EXPECT_EQ(visited, by_slot);
  // The home slots follow from the fixed hash alone, so the order is the
  // same in every run.
  const std::vector<std::string_view> pinned = {"delta", "alpha",   "gamma", "eta",
                                                "zeta",  "epsilon", "beta"};
  // Changing the hash, the probing or the initial table length can reorder this list, and with it
  // the iteration order callers see.
  EXPECT_EQ(by_slot, pinned);
}

TEST(PointerSetTest, AddAndGrow) {
  // Sized once and never resized, so the addresses put in the set stay valid and distinct.
  std::vector<int> objects(40);
  PointerSet<int> s(1);
  EXPECT_EQ(s.TableLength(), 2u);
  for (int& o : objects) EXPECT_TRUE(s.Add(&o));
  for (int& o : objects) EXPECT_FALSE(s.Add(&o));
  EXPECT_EQ(s.Len(), 40);
  // Forty entries would fill more than half of 64 slots, so the table has reached 128.
  EXPECT_EQ(s.TableLength(), 128u);
  int other = 0;
  EXPECT_FALSE(s.Contains(&other));
  int n = 0;
  s.ForEach([&](int*) { ++n; });
  EXPECT_EQ(n, 40);
  s.Reset();
  EXPECT_EQ(s.Len(), 0);
  // Reset drops the entries but keeps the grown table for reuse.
  EXPECT_EQ(s.TableLength(), 128u);
}

}  // namespace
}  // namespace phpq::containers
