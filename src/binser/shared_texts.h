#pragma once

// Texts that many records of one stream share, written once ahead of them:
// a class's doc comment is also that of every member its tags declare, and
// written with each it would be copied once per member.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace phpq::binser {

using SharedString = std::shared_ptr<const std::string>;

// Stored as a typed array of its texts. A writer that has written the table
// writes every shared text after it that the table holds as its index (an
// int32), and a reader that has read it reads such an index back as the
// table's text; other shared texts are written whole, as without a table.
struct SharedTextTable {
  std::vector<SharedString> texts;
  // Where each text is, by the address of every shared string counted
  // with its bytes. For the writer alone: not stored.
  std::unordered_map<const std::string*, uint32_t> index;

  // The table of the non-empty texts held by two records or more (by the
  // same string or by equal bytes), in the order first met. `each(visit)`
  // calls visit(text) for every record's text.
  template <class Each>
  static SharedTextTable Of(Each each) {
    Counter counter;
    each([&counter](const SharedString& text) { counter.Count(text); });
    return counter.Table();
  }

 private:
  class Counter {
   public:
    void Count(const SharedString& text);
    SharedTextTable Table();

   private:
    // The run of one text, as a class's members hold it, needs one look-up.
    const std::string* last_ = nullptr;
    uint32_t* last_count_ = nullptr;
    std::unordered_map<const std::string*, uint32_t> counts_;
    std::vector<SharedString> seen_;  // in the order first met
  };
};

}  // namespace phpq::binser
