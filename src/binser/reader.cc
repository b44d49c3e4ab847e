/*
 * Decodes and skips a tagged binary stream that is either buffered from a ByteSource or addressed
 * directly in memory. ReadSchemaTable has to run before the first record, since both skipping and
 * field mapping look up its names by schema id; the shared text table must likewise precede any
 * index into it. Fill is where both modes wait for or fetch more bytes. Large collections are cut
 * into runs of whole entries, each decoded by a forked Reader over its own bytes, and skipping
 * finds where those entries end. An empty Status means success.
 */
#include "binser/reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "base/processor_count.h"
#include "base/sched/parallel.h"
#include "base/sched/task_group.h"
#include "binser/type_names.h"
#include "binser/type_records.h"

namespace phpq::binser {
namespace {

// Below this much the threads cost more than they save.
constexpr size_t kMinSplitBytes = size_t{64} << 10;
// A run is closed once it holds at least this much; only the last run of a collection may be
// smaller.
constexpr size_t kMinRunBytes = size_t{16} << 10;

base::Error Invalid(std::string text) {
  return base::Error(std::move(text), base::ErrorKind::kInvalidInput);
}

base::Error EndOfInput() { return Invalid("binser: unexpected end of input"); }

// The source of a reader in memory: everything is buffered already.
class EmptySource final : public ByteSource {
 public:
  // Zero bytes read is what Fill and SkipBytes take as the end of the input.
  base::Result<size_t> Read(std::span<uint8_t>) override { return 0; }
  uint64_t Remaining() const override { return 0; }
};

ByteSource& NoMoreBytes() {
  // One instance serves all in-memory readers, forks on other threads included, which works
  // because it holds no state.
  static EmptySource empty;
  return empty;
}

// A text in double quotes with quotes, backslashes and control bytes escaped.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == 0x7F) {
      // A newline, byte 10, comes out as the four characters \x0a. Bytes from 0x80 up are kept as
      // they are, so UTF-8 text stays readable.
      out += fmt::format("\\x{:02x}", c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
  return out;
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out.push_back(',');
    out += n;
  }
  return out;
}

}  // namespace

base::Error SchemaMismatch::ToError() const {
  std::string text = "binser: record type " + Quote(schema) + " differs from the stored schema";
  if (!stream_only.empty()) text += ": fields only in the stream: " + JoinNames(stream_only);
  if (!local_only.empty()) {
    // The separator depends on whether the first part was written: a colon opens the list of
    // differences, a semicolon continues it.
    text += stream_only.empty() ? ": " : "; ";
    text += "fields only in the program: " + JoinNames(local_only);
  }
  return Invalid(std::move(text));
}

Reader::Reader(ByteSource* source, bool strict)
    : source_(source),
      buffer_(new uint8_t[kBufferCapacity]),
      data_(buffer_.get()),
      strict_(strict) {}

// Nothing is copied: data_ points into the caller's bytes, which must outlive this reader and its
// forks. With end_ at the full size, everything counts as buffered from the start.
Reader::Reader(std::span<const uint8_t> bytes, bool strict)
    : source_(&NoMoreBytes()),
      data_(bytes.data()),
      capacity_(bytes.size()),
      end_(bytes.size()),
      strict_(strict),
      in_memory_(true) {}

// Makes an in-memory reader over the bytes from begin to end, whose own positions start again at
// 0. The depth passed in carries the nesting over, so values in a fork meet the same depth limit
// as they would here.
Reader Reader::Fork(size_t begin, size_t end, int depth) const {
  Reader fork(std::span<const uint8_t>(data_ + begin, end - begin), strict_);
  // The names are this reader's, read only while the fork lives; the field
  // maps are the fork's own, made as it meets each record type.
  fork.fork_schemas_.resize(schema_at_.size());
  fork.schema_at_.resize(schema_at_.size());
  for (size_t id = 0; id < schema_at_.size(); ++id) {
    if (schema_at_[id] == nullptr) continue;
    fork.fork_schemas_[id].names = schema_at_[id]->names;
    // The pointer stays valid because fork_schemas_ already has its final size.
    fork.schema_at_[id] = &fork.fork_schemas_[id];
  }
  fork.field_counts_ = field_counts_;
  fork.shared_texts_ = shared_texts_;
  fork.depth_ = depth;
  return fork;
}

// Groups entries, given by the positions where they end, into runs for RunForks. No runs means the
// collection is empty or too small to be worth splitting.
std::vector<Reader::Run> Reader::SplitRuns(size_t start, const std::vector<size_t>& ends) const {
  std::vector<Run> runs;
  const size_t total = ends.empty() ? 0 : ends.back() - start;
  if (total < kMinSplitBytes) return runs;
  // Several runs per thread even out entries of unequal cost.
  const size_t want =
      std::max(kMinRunBytes, total / (static_cast<size_t>(base::ProcessorCount()) * 8));
  // With 8 processors, 4 MiB of entries gives a wanted size of 4 MiB / 64 = 64 KiB, while 512 KiB
  // gives 8 KiB, which is raised to the 16 KiB minimum.
  Run run{0, 0, start, start};
  for (size_t i = 0; i < ends.size(); ++i) {
    run.last = i + 1;
    run.end = ends[i];
    // A run closes after the entry that reaches the wanted size, so it holds whole entries and may
    // be larger than wanted.
    if (run.end - run.begin >= want || i + 1 == ends.size()) {
      runs.push_back(run);
      run = Run{i + 1, i + 1, ends[i], ends[i]};
    }
  }
  return runs;
}

// Decodes runs whose bounds are already known, each through its own fork, and leaves this reader's
// position alone. Only success or failure comes back; the error a fork met is dropped.
bool Reader::RunForks(const std::vector<Run>& runs,
                      const std::function<Status(Reader&, const Run&)>& decode) const {
  std::atomic<bool> failed{false};
  base::ParallelFor(runs.size(), [&](size_t i) {
    // A stale false here costs no more than a needless decode, as the load after the loop decides
    // the result.
    if (failed.load(std::memory_order_relaxed)) return;
    Reader fork = Fork(runs[i].begin, runs[i].end, depth_);
    // A run must read exactly its own bytes.
    if (decode(fork, runs[i]) || fork.pos_ != fork.end_) failed.store(true);
  });
  return !failed.load();
}

// Decodes a collection while its entry bounds are still being found: this reader skips from entry
// to entry and queues each finished run for forks. True means that all entries were decoded.
// Positions must keep their meaning while runs are out, so it relies on in-memory data, which Fill
// does not move. On false, pos_ is not put back to the start unless bytes were already given back.
bool Reader::ScanAndDecode(uint32_t count, const std::function<Status(Reader&, uint32_t)>& skip,
                           const std::function<void()>& prepare,
                           const std::function<Status(Reader&, const Run&)>& decode) {
  const size_t start = pos_;
  // Forks nest as deep as the collection; a skip may change depth_ meanwhile.
  const int depth = depth_;
  // The first entries, until they are worth splitting, tell how long a run
  // should be.
  std::vector<size_t> ends;
  while (ends.size() < count && pos_ - start < kMinSplitBytes) {
    // A failure this early returns before prepare and before any decoding, so the target has not
    // been touched yet.
    if (skip(*this, static_cast<uint32_t>(ends.size()))) return false;
    ends.push_back(pos_);
  }
  if (pos_ - start < kMinSplitBytes) return false;
  const size_t threads = static_cast<size_t>(base::ProcessorCount());
  if (threads < 2) return false;
  // The first entries set the average. If 100 of 10,000 entries took 65,600 bytes, the estimate is
  // 656 * 10,000 = 6,560,000 bytes, and 8 threads get runs of about 102,500 bytes. The check above
  // guarantees at least one entry, so the divisor is not zero.
  const size_t estimate = (pos_ - start) / ends.size() * count;
  // Several runs per thread even out entries of unequal cost.
  const size_t want = std::max(kMinRunBytes, estimate / (threads * 8));
  prepare();

  std::mutex mu;
  // Guarded by mu, as are the counts below.
  std::vector<Run> runs;
  std::vector<bool> decoded;  // per run
  std::deque<size_t> queued;  // runs found and not yet taken
  size_t helping = 0;
  size_t given_back = 0;  // the runs before it all decoded, their bytes done with
  Status failure;         // the first, for a collection whose bytes partly went
  std::atomic<bool> failed{false};
  // The bytes of the runs decoded from the start go while the rest are
  // still decoded, so a large collection's pages are used again for the
  // bytes after it instead of fresh ones.
  std::mutex give_back_mu;
  size_t handed = 0;  // guarded by give_back_mu
  // Marks a run as decoded and reports the end of the unbroken row of decoded runs from the start.
  // If run 1 finishes before run 0, nothing is reported for it; once run 0 is done, the end of run
  // 1 is reported for both.
  auto decoded_run = [&](size_t index) {
    size_t upto = 0;
    {
      std::lock_guard lock(mu);
      decoded[index] = true;
      // The failed flag is set under the same mutex, so given_back stops moving once a failure is
      // recorded. If it is still 0 at the end, no bytes have gone.
      if (failed.load()) return;
      size_t first = given_back;
      while (given_back < runs.size() && decoded[given_back]) ++given_back;
      if (given_back == first) return;
      upto = runs[given_back - 1].end;
    }
    std::lock_guard lock(give_back_mu);
    // Two threads may leave the first lock in one order and arrive here in the other. Dropping the
    // smaller position means on_consumed_ sees only rising ones, and calling it outside mu lets
    // other threads go on taking runs.
    if (upto <= handed) return;
    handed = upto;
    on_consumed_(upto);
  };
  auto fail = [&](Status why) {
    std::lock_guard lock(mu);
    if (!failure) failure = std::move(why);
    failed.store(true);
  };
  // Takes the oldest queued run. The caller must hold mu.
  auto take = [&]() -> std::optional<size_t> {
    if (queued.empty()) return std::nullopt;
    const size_t index = queued.front();
    queued.pop_front();
    return index;
  };
  auto decode_one = [&](size_t index) {
    Run run;
    {
      std::lock_guard lock(mu);
      // Copied under the lock, because add may grow the vector and move its elements at the same
      // time.
      run = runs[index];
    }
    if (failed.load(std::memory_order_relaxed)) return;
    Reader fork = Fork(run.begin, run.end, depth);
    // A run must read exactly its own bytes.
    if (Status why = decode(fork, run)) {
      fail(std::move(why));
    } else if (fork.pos_ != fork.end_) {
      fail(Invalid("binser: an entry decodes to another length than it skips"));
    } else if (on_consumed_) {
      decoded_run(index);
    }
  };
  {
    // Pool helpers take runs while some are queued and then end, so none
    // holds a worker while the scan waits for bytes; the caller decodes
    // beside them once every run is out.
    base::TaskGroup helpers;
    auto help = [&] {
      for (;;) {
        std::optional<size_t> index;
        {
          std::lock_guard lock(mu);
          index = take();
          if (!index) {
            // The count drops under the same lock that found the queue empty. Otherwise add could
            // queue a run, still count this helper as working, and start no other for it.
            --helping;
            return;
          }
        }
        decode_one(*index);
      }
    };
    auto add = [&](const Run& run) {
      bool another = false;
      {
        std::lock_guard lock(mu);
        queued.push_back(runs.size());
        runs.push_back(run);
        decoded.push_back(false);
        // The scanning thread counts as one of the threads, so with 8 of them at most 7 helpers
        // are active at once.
        if (helping + 1 < threads) {
          ++helping;
          another = true;
        }
      }
      // Started after the lock is released, since help takes mu itself.
      if (another) helpers.Run(help);
    };
    Run run{0, 0, start, start};
    // Extends the open run by entry i, which ends at `end`, and queues the run when it is large
    // enough or the collection is over.
    auto passed = [&](size_t i, size_t end) {
      run.last = i + 1;
      run.end = end;
      if (run.end - run.begin >= want || i + 1 == count) {
        add(run);
        run = Run{i + 1, i + 1, end, end};
      }
    };
    // The entries skipped for the estimate are turned into runs first, so they are not skipped a
    // second time.
    for (size_t i = 0; i < ends.size(); ++i) passed(i, ends[i]);
    for (size_t i = ends.size(); i < count; ++i) {
      if (failed.load(std::memory_order_relaxed)) break;
      if (Status why = skip(*this, static_cast<uint32_t>(i))) {
        fail(std::move(why));
        break;
      }
      passed(i, pos_);
    }
    // Once the scan is over the caller works the queue off too. After a failure this only empties
    // it, as decode_one then returns before decoding.
    for (;;) {
      std::optional<size_t> index;
      {
        std::lock_guard lock(mu);
        index = take();
      }
      if (!index) break;
      decode_one(*index);
    }
  }
  // From here given_back and failure are read without mu, which relies on the helpers having
  // finished by the end of the block above.
  if (!failed.load()) return true;
  // The entries cannot be read again in order once some of their bytes
  // are gone: the failure stands for every read after it.
  if (given_back > 0) {
    // With no unread bytes left, a later request for bytes ends up in Fill, which returns broken_
    // before it looks at anything else.
    pos_ = end_ = start;
    total_ = start;
    broken_ = std::move(failure);
  }
  return false;
}

// Makes at least n bytes available from pos_. In memory it can only wait, through await_, for more
// of the same bytes to arrive. With a source it moves the unread bytes to the front of the buffer
// and reads behind them, so earlier positions and pointers into the buffer no longer hold
// afterwards.
Status Reader::Fill(size_t n) {
  if (broken_) return *broken_;
  // Tested before the buffer can grow, so a length beyond the end of the input does not lead to an
  // allocation.
  if (n > Left()) return EndOfInput();
  if (in_memory_) {
    if (!await_) return EndOfInput();
    // Passed bytes may put the position past what has arrived.
    end_ = std::max(await_(pos_ + n), pos_);
    if (end_ - pos_ >= n) return std::nullopt;
    return EndOfInput();
  }
  const size_t unread = end_ - pos_;
  // Growing to twice the request leaves room to read ahead: a need of 100,000 bytes in a smaller
  // buffer makes one of 200,000. The unread bytes are copied before the old buffer is freed.
  if (capacity_ < n) {
    std::unique_ptr<uint8_t[]> bigger(new uint8_t[2 * n]);
    if (unread != 0) std::memcpy(bigger.get(), Data(), unread);
    buffer_ = std::move(bigger);
    data_ = buffer_.get();
    capacity_ = 2 * n;
  } else if (pos_ != 0 && unread != 0) {
    std::memmove(buffer_.get(), Data(), unread);
  }
  pos_ = 0;
  end_ = unread;
  // A source may return fewer bytes than asked for, so reading repeats until n are there. It may
  // also return more than n, which stay buffered for later reads.
  while (end_ < n) {
    auto got = source_->Read({buffer_.get() + end_, capacity_ - end_});
    if (!got) return std::move(got.error());
    if (*got == 0) return EndOfInput();
    end_ += *got;
  }
  return std::nullopt;
}

base::Result<uint8_t> Reader::FillByte() {
  if (Status failed = Fill(1)) return base::Fail(std::move(*failed));
  return data_[pos_++];
}

base::Result<std::string> Reader::ReadStringBytes() {
  auto n = ReadLength("text");
  if (!n) return base::Fail(std::move(n.error()));
  std::string text(reinterpret_cast<const char*>(Data()), *n);
  pos_ += *n;
  return text;
}

// The view points into the reader's own data. When reading from a source, the next Fill may move
// or free those bytes, so the view has to be used or copied before reading on.
base::Result<std::string_view> Reader::ReadStringView() {
  auto n = ReadLength("text");
  if (!n) return base::Fail(std::move(n.error()));
  std::string_view text(reinterpret_cast<const char*>(Data()), *n);
  pos_ += *n;
  return text;
}

// Rejects a count that could not fit even if each entry had its smallest size, before any loop
// runs over it. Dividing avoids the overflow that count * each could have: with 100 bytes left and
// 3 per entry, 33 passes and 34 fails. `each` must not be 0.
Status Reader::CheckFits(std::string_view what, uint64_t count, uint64_t each) const {
  const uint64_t left = Left();
  if (count <= left / each) return std::nullopt;
  return Invalid(fmt::format("binser: {} count {} exceeds the {} bytes left", what, count, left));
}

// Reads a length and also makes that many bytes available behind it, leaving pos_ at the first of
// them. Callers can therefore take the bytes straight from Data() and advance pos_ themselves.
base::Result<uint32_t> Reader::ReadLengthSlow(std::string_view what) {
  auto n = ReadU32();
  if (!n) return n;
  if (*n > Left()) {
    return base::Fail(
        Invalid(fmt::format("binser: {} length {} exceeds the {} bytes left", what, *n, Left())));
  }
  if (Status failed = Need(*n)) return base::Fail(std::move(*failed));
  return n;
}

Status Reader::SkipBytes(uint64_t n) {
  if (n > Left()) {
    return Invalid(fmt::format("binser: skipping {} bytes, but {} are left", n, Left()));
  }
  // Bytes that are still arriving are waited for here, as there is no source to read them from.
  if (await_) {
    if (Status failed = Need(static_cast<size_t>(n))) return failed;
    pos_ += static_cast<size_t>(n);
    return std::nullopt;
  }
  // Buffered bytes go first and the rest is read only to be dropped: skipping 100 bytes with 30
  // buffered reads 70 more from the source.
  const size_t buffered = std::min<uint64_t>(n, end_ - pos_);
  pos_ += buffered;
  n -= buffered;
  while (n != 0) {
    // The buffer serves as scratch room from here on, so nothing in it may count as unread, even
    // when the read fails.
    pos_ = end_ = 0;
    auto got =
        source_->Read({buffer_.get(), static_cast<size_t>(std::min<uint64_t>(n, capacity_))});
    if (!got) return std::move(got.error());
    if (*got == 0) return EndOfInput();
    n -= *got;
  }
  return std::nullopt;
}

// Moves past bytes without waiting for them to arrive, unlike SkipBytes. Without await_ the two do
// the same.
Status Reader::PassBytes(uint64_t n) {
  if (!await_) return SkipBytes(n);
  if (n > Left()) {
    return Invalid(fmt::format("binser: passing {} bytes, but {} are left", n, Left()));
  }
  const size_t to = pos_ + static_cast<size_t>(n);
  // With pos_ at 100, end_ at 150 and n = 80, passing_ gets the range 100 to 180, and then both
  // positions become 180. A range that has fully arrived is not announced.
  if (passing_ && to > end_) passing_(pos_, to);
  pos_ = to;
  // Bytes never read are not awaited: the next read waits from here.
  end_ = std::max(end_, pos_);
  if (on_consumed_) on_consumed_(pos_);
  return std::nullopt;
}

// Announces a range that will be passed later, given relative to pos_, without moving. An empty
// range or one reaching beyond the input is ignored.
void Reader::WillPass(uint64_t from, uint64_t to) {
  if (!passing_ || !await_ || from >= to || to > Left()) return;
  passing_(pos_ + static_cast<size_t>(from), pos_ + static_cast<size_t>(to));
}

// Reads the table that gives each schema id its record name and field names. An entry is a u16 id,
// a u16 length with the name, a u16 field count, and a u16 length with the name for each field. Id
// 1 named "A" with one field "x" takes 2 + 2 + 1 + 2 + 2 + 1 = 10 bytes.
Status Reader::ReadSchemaTable() {
  auto tag = ReadByte();
  if (!tag) return base::Wrap(std::move(tag.error()), "binser: reading the schema table tag");
  if (*tag != kTagSchemaTable) {
    return Invalid(fmt::format("binser: expected the schema table tag 0x{:02x}, found 0x{:02x}",
                               kTagSchemaTable, *tag));
  }
  auto length = ReadU32();
  if (!length) {
    return base::Wrap(std::move(length.error()), "binser: reading the schema table length");
  }
  const uint32_t size = *length;
  if (size > Left()) {
    return Invalid(
        fmt::format("binser: schema table length {} exceeds the {} bytes left", size, Left()));
  }
  // The whole table is buffered before p is taken, and nothing below reads further, so p stays
  // valid throughout.
  if (Status failed = Need(size)) return base::Wrap(std::move(*failed), "binser: schema table");
  const uint8_t* p = Data();
  size_t at = 0;
  // `at` never exceeds size, as each advance follows a successful check, so the subtraction cannot
  // wrap.
  auto fits = [&](size_t k) { return size - at >= k; };
  auto u16 = [&] {
    uint16_t v;
    std::memcpy(&v, p + at, 2);
    at += 2;
    return v;
  };
  auto text = [&](size_t n) {
    std::string s(reinterpret_cast<const char*>(p + at), n);
    at += n;
    return s;
  };
  // One trailing byte cannot start an entry and is ignored.
  while (fits(2)) {
    const uint16_t id = u16();
    if (!fits(2)) return Invalid(fmt::format("binser: schema {}: name length cut off", id));
    const uint16_t name_size = u16();
    if (!fits(name_size)) return Invalid(fmt::format("binser: schema {}: name cut off", id));
    SchemaNames schema;
    schema.name = text(name_size);
    if (!fits(2)) {
      return Invalid(fmt::format("binser: schema {}: field count cut off", Quote(schema.name)));
    }
    const uint16_t field_count = u16();
    // Each field needs at least its two length bytes, so 3 fields need 6. Testing this first keeps
    // the reserve below within what the table can hold.
    if (!fits(size_t{2} * field_count)) {
      return Invalid(
          fmt::format("binser: schema {}: {} fields cut off", Quote(schema.name), field_count));
    }
    schema.fields.reserve(field_count);
    for (uint16_t i = 0; i < field_count; ++i) {
      if (!fits(2)) {
        return Invalid(
            fmt::format("binser: schema {}: length of field {} cut off", Quote(schema.name), i));
      }
      const uint16_t field_size = u16();
      if (!fits(field_size)) {
        return Invalid(
            fmt::format("binser: schema {}: name of field {} cut off", Quote(schema.name), i));
      }
      schema.fields.push_back(text(field_size));
    }
    // Ids that the table skips get -1, which tells an unknown schema from a known one without
    // fields.
    if (field_counts_.size() <= id) field_counts_.resize(size_t{id} + 1, -1);
    field_counts_[id] = static_cast<int>(schema.fields.size());
    if (schema_at_.size() <= id) schema_at_.resize(size_t{id} + 1, nullptr);
    Schema& slot = schemas_[id];
    slot.names = &names_.insert_or_assign(id, std::move(schema)).first->second;
    // An id that occurs again replaces the earlier schema, and field maps built for the old field
    // list would assign values to the wrong members.
    slot.maps.clear();
    schema_at_[id] = &slot;
  }
  // The position moves only after the whole table was accepted, and by its stated size, which also
  // covers an ignored last byte.
  pos_ += size;
  return std::nullopt;
}

Status Reader::DecodeSharedTextIndex(SharedString& target) {
  auto index = ReadU32();
  if (!index) return std::move(index.error());
  if (shared_texts_ == nullptr || *index >= shared_texts_->size()) {
    return Invalid(fmt::format("binser: shared text {} of a table of {}", *index,
                               shared_texts_ == nullptr ? 0 : shared_texts_->size()));
  }
  // The target shares the table's string instead of getting its own copy.
  target = (*shared_texts_)[*index];
  return std::nullopt;
}

Status Reader::DecodeSharedTextTable(uint8_t tag, SharedTextTable& table) {
  if (Status failed = DecodeAt(tag, table.texts)) return failed;
  for (SharedString& text : table.texts) {
    // A text the table holds is never null.
    if (text == nullptr) text = std::make_shared<const std::string>();
  }
  // The texts move into a constant vector that forks can share across threads, which leaves the
  // caller's table empty. DecodeSharedTextIndex can resolve an index only after this.
  shared_texts_ = std::make_shared<const std::vector<SharedString>>(std::move(table.texts));
  table.texts.clear();
  return std::nullopt;
}

base::Error Reader::TooDeep() const {
  return Invalid(fmt::format("binser: values nested deeper than {}", kMaxDepth));
}

base::Error Reader::UnknownTag(uint8_t tag) {
  return Invalid(fmt::format("binser: unknown tag 0x{:02x}", tag));
}

base::Error Reader::UnknownSchema(uint16_t id, std::string_view where) {
  if (where == "record") return Invalid(fmt::format("binser: unknown schema ID {}", id));
  return Invalid(fmt::format("binser: unknown schema ID {} in {}", id, where));
}

base::Error Reader::UnsupportedElement(uint8_t tag, std::string_view suffix) {
  return Invalid(
      fmt::format("binser: unsupported typed-array element tag 0x{:02x}{}", tag, suffix));
}

base::Error Reader::WrapKey(base::Error cause, std::string_view key) {
  return base::Wrap(std::move(cause), "binser: map key " + Quote(key));
}

base::Error Reader::WrapElement(base::Error cause, std::string_view what, uint32_t i) {
  return base::Wrap(std::move(cause), fmt::format("binser: {} element {}", what, i));
}

base::Error Reader::WrapField(base::Error cause, const Schema& schema, size_t field,
                              bool skipped) const {
  return base::Wrap(std::move(cause),
                    fmt::format("binser: {}field {} of {}", skipped ? "skipping stream " : "",
                                Quote(schema.names->fields[field]), Quote(schema.names->name)));
}

// Gives the fewest bytes one typed-array element can take, for use with CheckFits. A text counts
// as 4 for its length alone. 0 marks a tag that cannot be an element type, and schema is read only
// for kTagStruct, where it must not be null.
uint64_t Reader::MinPayload(uint8_t element_tag, const Schema* schema) const {
  switch (element_tag) {
    case kTagString:
    case kTagInt32:
    case kTagFloat32:
      return 4;
    case kTagInt64:
    case kTagFloat64:
      return 8;
    case kTagInt16:
      return 2;
    case kTagInt8:
    case kTagBool:
      return 1;
    case kTagStruct:
      // Each field is a tagged value; records without fields count as one
      // byte, so their number stays bounded by the input.
      return std::max<uint64_t>(1, schema->names->fields.size());
    default:
      return 0;
  }
}

namespace {

// Bytes after the tag of a value of fixed size; 0 for every other tag.
constexpr std::array<uint8_t, 256> kFixedPayload = [] {
  // The nil tag stays at 0 too although it is a valid value, so code that accepts it has to test
  // for it by name.
  std::array<uint8_t, 256> sizes{};
  sizes[kTagInt64] = sizes[kTagFloat64] = 8;
  sizes[kTagInt32] = sizes[kTagFloat32] = 4;
  sizes[kTagInt16] = 2;
  sizes[kTagInt8] = sizes[kTagBool] = 1;
  return sizes;
}();

// Passes values in buffered bytes with the read position in a register: a
// member position would be stored and loaded again around every byte read,
// as a byte may alias it.
class BufferedSkip {
 public:
  // Keeps a reference to the field counts and a bare end pointer, so it must not outlive either.
  // Null from its methods can mean malformed input as well as bytes not yet buffered.
  BufferedSkip(const uint8_t* end, const std::vector<int>& field_counts)
      : end_(end), field_counts_(field_counts) {}

  // The byte after the tagged value at p, nested `depth` deep; null when it
  // cannot pass it.
  [[gnu::always_inline]] const uint8_t* Value(const uint8_t* p, int depth) const {
    if (depth > kMaxDepth || p == end_) return nullptr;
    const uint8_t tag = *p++;
    // Scalars and texts, most values, are passed here without a call.
    if (const size_t n = kFixedPayload[tag]; n != 0 || tag == kTagNil)
      return Has(p, n) ? p + n : nullptr;
    if (tag == kTagString || tag == kTagBytes) return Text(p);
    // So are empty lists and maps, most of a record's.
    if (tag == kTagList || tag == kTagMap) {
      // ZeroU32 does not advance p, so a list or map with entries reaches Body with its count
      // still unread.
      if (Has(p, 4) && ZeroU32(p)) return p + 4;
    } else if (tag == kTagTypedArray) {
      // Null means here only that the shortcut does not apply; Body then decides whether the array
      // can be passed.
      if (const uint8_t* passed = EmptyTypedArray(p)) return passed;
    }
    return Body(p, tag, depth);
  }

  // The byte after the value of `tag` whose bytes start at p.
  const uint8_t* Body(const uint8_t* p, uint8_t tag, int depth) const {
    switch (tag) {
      case kTagMap: {
        if (!Has(p, 4)) return nullptr;
        // U32 advances p past the count it reads. The count needs no bound of its own, because
        // each entry takes bytes and the loop ends at the first one that does not fit.
        for (uint32_t i = U32(p); i > 0; --i) {
          if (!Has(p, 2)) return nullptr;
          const uint16_t key = U16(p);
          if (!Has(p, key)) return nullptr;
          p = Value(p + key, depth + 1);
          if (p == nullptr) return nullptr;
        }
        return p;
      }
      case kTagList: {
        if (!Has(p, 4)) return nullptr;
        for (uint32_t i = U32(p); i > 0; --i) {
          p = Value(p, depth + 1);
          if (p == nullptr) return nullptr;
        }
        return p;
      }
      case kTagString:
      case kTagBytes:
        return Text(p);
      case kTagStruct: {
        if (!Has(p, 2)) return nullptr;
        // An unknown id gives -1, so the loop does not run and the return below turns it into
        // null.
        const int count = Fields(U16(p));
        for (int i = 0; i < count; ++i) {
          p = Value(p, depth + 1);
          if (p == nullptr) return nullptr;
        }
        return count < 0 ? nullptr : p;
      }
      case kTagInterface:
        // Two tagged values follow, the type name and then the record, in the order DecodeType
        // reads them.
        p = Value(p, depth + 1);
        return p == nullptr ? nullptr : Value(p, depth + 1);
      case kTagTypedArray:
        return TypedArray(p, depth);
      default: {
        const size_t n = kFixedPayload[tag];
        if (n == 0 && tag != kTagNil) return nullptr;
        return Has(p, n) ? p + n : nullptr;
      }
    }
  }

 private:
  // Compares with the bytes left instead of forming p + n, which could point beyond the buffer.
  bool Has(const uint8_t* p, uint64_t n) const { return static_cast<uint64_t>(end_ - p) >= n; }
  static uint16_t U16(const uint8_t*& p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    p += 2;
    return v;
  }
  static uint32_t U32(const uint8_t*& p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    p += 4;
    return v;
  }
  int Fields(uint16_t id) const { return id < field_counts_.size() ? field_counts_[id] : -1; }
  static bool ZeroU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v == 0;
  }
  // The byte after the typed array whose bytes start at p when it has no
  // elements and Body passes it; else null.
  [[gnu::always_inline]] const uint8_t* EmptyTypedArray(const uint8_t* p) const {
    // Five bytes are the element tag and a u32 count. A struct array has a u16 schema id between
    // them, which makes seven.
    if (!Has(p, 5)) return nullptr;
    const uint8_t element = p[0];
    if (element == kTagStruct) {
      if (!Has(p, 7)) return nullptr;
      uint16_t id;
      std::memcpy(&id, p + 1, 2);
      return Fields(id) >= 0 && ZeroU32(p + 3) ? p + 7 : nullptr;
    }
    if (kFixedPayload[element] == 0 && element != kTagString) return nullptr;
    return ZeroU32(p + 1) ? p + 5 : nullptr;
  }
  // A u32 length and its bytes.
  const uint8_t* Text(const uint8_t* p) const {
    if (!Has(p, 4)) return nullptr;
    const uint32_t n = U32(p);
    return Has(p, n) ? p + n : nullptr;
  }

  const uint8_t* TypedArray(const uint8_t* p, int depth) const {
    if (!Has(p, 1)) return nullptr;
    const uint8_t element = *p++;
    if (element == kTagStruct) {
      if (!Has(p, 6)) return nullptr;
      const int count = Fields(U16(p));
      if (count < 0) return nullptr;
      const uint32_t elements = U32(p);
      // Elements without fields take no bytes but are bounded as if one.
      if (count == 0) return Has(p, elements) ? p : nullptr;
      for (uint32_t i = elements; i > 0; --i) {
        // Elements have no tag or id of their own, so their fields follow one another directly: 3
        // elements of 2 fields are 6 tagged values in a row.
        for (int f = 0; f < count; ++f) {
          p = Value(p, depth + 1);
          if (p == nullptr) return nullptr;
        }
      }
      return p;
    }
    if (element == kTagString) {
      if (!Has(p, 4)) return nullptr;
      for (uint32_t i = U32(p); i > 0; --i) {
        p = Text(p);
        if (p == nullptr) return nullptr;
      }
      return p;
    }
    // The payload of every other element is its fixed size.
    const uint64_t each = kFixedPayload[element];
    if (each == 0 || !Has(p, 4)) return nullptr;
    // The product is formed in 64 bits, so even the largest u32 count times 8 does not wrap.
    const uint64_t n = uint64_t{U32(p)} * each;
    return Has(p, n) ? p + n : nullptr;
  }

  const uint8_t* end_;
  const std::vector<int>& field_counts_;
};

}  // namespace

// Passes a value whose tag has already been read, using only bytes that are buffered. On false the
// position is unchanged and no reason is given.
bool Reader::SkipInMemory(uint8_t tag, int depth) {
  if (depth > kMaxDepth) return false;
  const uint8_t* passed = BufferedSkip(data_ + end_, field_counts_).Body(data_ + pos_, tag, depth);
  if (passed == nullptr) return false;
  pos_ = static_cast<size_t>(passed - data_);
  return true;
}

Status Reader::SkipValue() {
  if (in_memory_ && pos_ < end_) {
    const size_t at = pos_;
    if (SkipInMemory(data_[pos_++], depth_ + 1)) return std::nullopt;
    // The fast way does not tell why it gave up. Going back to the tag lets the checked way below
    // wait for more bytes or name the error.
    pos_ = at;
  }
  auto tag = ReadByte();
  if (!tag) return std::move(tag.error());
  return Skip(*tag);
}

Status Reader::SkipKey() {
  auto n = ReadU16();
  if (!n) return std::move(n.error());
  return SkipBytes(*n);
}

Status Reader::SkipFields(const Schema& schema) {
  for (size_t i = 0; i < schema.names->fields.size(); ++i) {
    if (Status failed = SkipValue()) return failed;
  }
  return std::nullopt;
}

Status Reader::Skip(uint8_t tag) {
  Nested nested(&depth_);
  if (nested.TooDeep()) return TooDeep();
  switch (tag) {
    case kTagMap: {
      auto count = ReadU32();
      if (!count) return std::move(count.error());
      // A map entry takes at least 3 bytes: a u16 key length and the one tag byte of a nil value.
      if (Status failed = CheckFits("map", *count, 3)) return failed;
      for (uint32_t i = 0; i < *count; ++i) {
        auto key_size = ReadU16();
        if (!key_size) return std::move(key_size.error());
        if (Status failed = SkipBytes(*key_size)) return failed;
        if (Status failed = SkipValue()) return failed;
      }
      return std::nullopt;
    }
    case kTagList: {
      auto count = ReadU32();
      if (!count) return std::move(count.error());
      // The smallest list element is a lone tag byte.
      if (Status failed = CheckFits("list", *count, 1)) return failed;
      for (uint32_t i = 0; i < *count; ++i) {
        if (Status failed = SkipValue()) return failed;
      }
      return std::nullopt;
    }
    case kTagString:
    case kTagBytes: {
      auto n = ReadU32();
      if (!n) return std::move(n.error());
      return SkipBytes(*n);
    }
    case kTagInt64:
    case kTagFloat64:
      return SkipBytes(8);
    case kTagInt32:
    case kTagFloat32:
      return SkipBytes(4);
    case kTagInt16:
      return SkipBytes(2);
    case kTagInt8:
    case kTagBool:
      return SkipBytes(1);
    case kTagNil:
      return std::nullopt;
    case kTagStruct: {
      auto id = ReadU16();
      if (!id) return std::move(id.error());
      const Schema* schema = FindSchema(*id);
      if (schema == nullptr) return UnknownSchema(*id, "skip");
      return SkipFields(*schema);
    }
    case kTagInterface:
      if (Status failed = SkipValue()) return failed;
      return SkipValue();
    case kTagTypedArray:
      return SkipTypedArray();
    default:
      return Invalid(fmt::format("binser: unknown tag 0x{:02x} in skip", tag));
  }
}

Status Reader::SkipTypedArray() {
  auto element_tag = ReadByte();
  if (!element_tag) return std::move(element_tag.error());
  const Schema* schema = nullptr;
  if (*element_tag == kTagStruct) {
    auto id = ReadU16();
    if (!id) return std::move(id.error());
    schema = FindSchema(*id);
    if (schema == nullptr) return UnknownSchema(*id, "skip");
  }
  // This also rejects element types that cannot be skipped, before the count is read, and keeps
  // the division in CheckFits away from zero.
  const uint64_t each = MinPayload(*element_tag, schema);
  if (each == 0) return UnsupportedElement(*element_tag, " in skip");
  auto count = ReadU32();
  if (!count) return std::move(count.error());
  if (Status failed = CheckFits("typed array", *count, each)) return failed;
  if (*element_tag == kTagStruct) {
    // Elements without fields have no bytes in the stream, so there is nothing to pass however
    // many there are.
    if (schema->names->fields.empty()) return std::nullopt;
    for (uint32_t i = 0; i < *count; ++i) {
      if (Status failed = SkipFields(*schema)) return failed;
    }
    return std::nullopt;
  }
  if (*element_tag == kTagString) {
    for (uint32_t i = 0; i < *count; ++i) {
      auto n = ReadU32();
      if (!n) return std::move(n.error());
      if (Status failed = SkipBytes(*n)) return failed;
    }
    return std::nullopt;
  }
  // CheckFits has already bounded this product by the bytes left, so it cannot overflow.
  return SkipBytes(*count * each);
}

// Finds for each stream field the index of the local field that takes it, or -1 for one to be
// skipped. Stream fields a, b, c against local fields c, a give the slots 1, -1, 0. In strict mode
// a difference is stored in the map as an error rather than returned.
std::unique_ptr<Reader::FieldMap> Reader::BuildFieldMap(const Schema& schema,
                                                        std::span<const FieldName> local) const {
  // Outside strict mode a field without a key is matched by its member name.
  auto stored = [this](const FieldName& f) { return f.key.empty() && !strict_ ? f.member : f.key; };
  auto map = std::make_unique<FieldMap>();
  const SchemaNames& names = *schema.names;
  map->slots.reserve(names.fields.size());
  SchemaMismatch mismatch{names.name, {}, {}};
  for (const std::string& name : names.fields) {
    int slot = -1;
    // When two local fields share a name the later one wins.
    for (size_t j = local.size(); j-- > 0;) {
      if (stored(local[j]) == name) {
        slot = static_cast<int>(j);
        break;
      }
    }
    map->slots.push_back(slot);
    if (slot < 0) mismatch.stream_only.push_back(name);
  }
  if (strict_) {
    // The loop above finds only names the program lacks; strict mode also needs the ones missing
    // from the stream.
    for (const FieldName& f : local) {
      const std::string_view name = stored(f);
      if (std::find(names.fields.begin(), names.fields.end(), name) == names.fields.end()) {
        mismatch.local_only.emplace_back(name);
      }
    }
    if (!mismatch.stream_only.empty() || !mismatch.local_only.empty()) {
      map->mismatch = mismatch.ToError();
    }
  }
  // The sizes must agree as well: slots 0, 1 against three local fields are in sequence but leave
  // the third without a value.
  map->in_order = map->slots.size() == local.size();
  for (size_t i = 0; i < map->slots.size() && map->in_order; ++i) {
    map->in_order = map->slots[i] == static_cast<int>(i);
  }
  return map;
}

Status Reader::DecodeCustom(uint8_t tag, std::type_index type, void* target) {
  const Decoder* decoder = DecoderFor(tag);
  if (decoder == nullptr) return UnknownTag(tag);
  // The decoder writes through an untyped pointer, so a decoder for another type must be refused
  // before it touches the target.
  if (decoder->type != type) {
    return Invalid(
        fmt::format("binser: custom tag 0x{:02x} holds another type than its target", tag));
  }
  return decoder->decode(*this, tag, target);
}

// Reads a type stored as its kind name followed by a tagged record. The name selects which record
// type to decode and which builder makes the result.
Status Reader::DecodeType(types::Type& target) {
  auto name_tag = ReadByte();
  if (!name_tag) return std::move(name_tag.error());
  if (*name_tag != kTagString) {
    return Invalid(
        fmt::format("binser: polymorphic value without a type name (tag 0x{:02x})", *name_tag));
  }
  auto n = ReadLength("type name");
  if (!n) return std::move(n.error());
  // The name is looked up directly in the reader's data, which works because nothing more is read
  // until the lookup is done.
  auto kind = KindByName({reinterpret_cast<const char*>(Data()), *n});
  pos_ += *n;
  if (!kind) return std::move(kind.error());
  auto tag = ReadByte();
  if (!tag) return std::move(tag.error());
  // Each record is read into a scratch copy, then built through the type
  // model's own builders, which keep records immutable once shared.
  auto read = [&](auto record, auto build) -> Status {
    // On failure the target keeps its former value, since it is assigned only after the whole
    // record was decoded.
    if (Status failed = Decode(*tag, record)) return failed;
    target = build(record);
    return std::nullopt;
  };
  using namespace types;
  switch (*kind) {
    case TypeKind::kSimple:
      return read(SimpleType(""), [](SimpleType& r) { return MakeSimpleType(std::move(r.name)); });
    case TypeKind::kClass:
      return read(ClassType(""), [](ClassType& r) { return MakeClassType(std::move(r.fqcn)); });
    case TypeKind::kArray:
      return read(ArrayType(Type()), [](ArrayType& r) { return MakeArrayType(std::move(r.elem)); });
    case TypeKind::kUnion:
      return read(UnionType({}), [](UnionType& r) { return MakeUnionType(std::move(r.types)); });
    case TypeKind::kIntersection:
      return read(IntersectionType({}),
                  [](IntersectionType& r) { return MakeIntersectionType(std::move(r.types)); });
    case TypeKind::kNullable:
      return read(NullableType(Type()),
                  [](NullableType& r) { return MakeNullableType(std::move(r.inner)); });
    case TypeKind::kCallable:
      return read(CallableType({}, Type()), [](CallableType& r) {
        return MakeCallableType(std::move(r.params), std::move(r.ret));
      });
    case TypeKind::kUnknown:
      // The record is still decoded so that its bytes are consumed, though the result does not
      // depend on it.
      return read(UnknownType(), [](UnknownType&) { return UnknownValue(); });
    case TypeKind::kTemplate:
      return read(TemplateType(""),
                  [](TemplateType& r) { return MakeTemplateType(std::move(r.name)); });
    case TypeKind::kGeneric:
      return read(GenericType(Type(), {}, "", 0), [](GenericType& r) {
        return MakeGenericTypeRaw(std::move(r.base), std::move(r.args), "", 0);
      });
    case TypeKind::kShape:
      return read(ShapeType({}, false),
                  [](ShapeType& r) { return MakeShapeType(std::move(r.fields), r.unsealed); });
  }
  return Invalid("binser: unknown type kind");
}

}  // namespace phpq::binser
