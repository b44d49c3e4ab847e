/*
 * Answers five kinds of symbol lookup through one function, Answer, which checks the workspace's
 * stamp, probes the table of that kind and asks the workspace on a miss. The tables store only an
 * index into a shared deque of answers, and the public lookups then copy from the stored list or
 * lend it. Installed sets a thread-local pointer, which For compares with the workspace it is
 * given.
 */
#include "lsp/diagnostics/job_lookup_memo.h"

#include <utility>

namespace phpq::lsp::diagnostics {
namespace {

thread_local JobLookupMemo* current = nullptr;

}  // namespace

// ws must not be null: the stamp is read through ws_, which is declared first and so already holds
// the moved pointer.
JobLookupMemo::JobLookupMemo(std::shared_ptr<const workspace::Workspace> ws)
    : ws_(std::move(ws)), stamp_(ws_->LookupStampNow()) {
  tables_.reserve(kAsks);
  // One table per Ask value below kAsks, so the enum value itself is the index.
  for (int i = 0; i < kAsks; ++i) tables_.emplace_back(256);
}

JobLookupMemo* JobLookupMemo::For(const workspace::Workspace* ws) {
  return current != nullptr && ws != nullptr && current->ws_.get() == ws ? current : nullptr;
}

const std::vector<symbols::SymbolPtr>& JobLookupMemo::Answer(Ask ask, std::string_view name) {
  // Read before the workspace is asked: a change meanwhile moves the stamp,
  // and the next ask forgets what this one keeps.
  const workspace::Workspace::LookupStamp now = ws_->LookupStampNow();
  if (now != stamp_) {
    stamp_ = now;
    for (auto& table : tables_) table.Reset();
    // Lent lists may point into them until the worker's next file.
    if (!answers_.empty()) retired_.push_back(std::exchange(answers_, {}));
    // The tables' keys are views into this arena, so it is reset only after the tables.
    names_.Reset();
  }
  containers::HashMap<std::string_view, uint32_t>& table = tables_[ask];
  if (const uint32_t* at = table.Get(name)) return answers_[*at];
  std::vector<symbols::SymbolPtr> answer;
  switch (ask) {
    case kFirst:
      // A null result leaves the list empty, and LookupSymbol turns that back into null. The empty
      // list is stored too, so an unknown name is not looked up again under the same stamp.
      if (symbols::SymbolPtr s = ws_->LookupSymbol(name)) answer.push_back(std::move(s));
      break;
    case kFirstShort:
      if (symbols::SymbolPtr s = ws_->LookupSymbolByShortName(name)) answer.push_back(std::move(s));
      break;
    case kCandidates:
      answer = ws_->LookupSymbolCandidates(name);
      break;
    case kShortCandidates:
      answer = ws_->LookupSymbolByShortNameCandidates(name);
      break;
    case kMembers:
      answer = ws_->MembersByOwner(name);
      break;
    case kAsks:
      break;
  }
  // The index is the size before the append: with 3 answers stored, the new one gets 3, where the
  // next line puts it.
  table.Set(names_.Keep(name), static_cast<uint32_t>(answers_.size()), true);
  return answers_.emplace_back(std::move(answer));
}

symbols::SymbolPtr JobLookupMemo::LookupSymbol(std::string_view name) {
  const std::vector<symbols::SymbolPtr>& found = Answer(kFirst, name);
  return found.empty() ? nullptr : found.front();
}

symbols::SymbolPtr JobLookupMemo::LookupSymbolByShortName(std::string_view name) {
  const std::vector<symbols::SymbolPtr>& found = Answer(kFirstShort, name);
  return found.empty() ? nullptr : found.front();
}

void JobLookupMemo::Candidates(std::string_view name, bool by_short_name,
                               std::vector<symbols::SymbolPtr>* out) {
  const std::vector<symbols::SymbolPtr>& found =
      Answer(by_short_name ? kShortCandidates : kCandidates, name);
  out->insert(out->end(), found.begin(), found.end());
}

std::span<const symbols::SymbolPtr> JobLookupMemo::LendCandidates(std::string_view name,
                                                                  bool by_short_name) {
  return Answer(by_short_name ? kShortCandidates : kCandidates, name);
}

void JobLookupMemo::MembersByOwner(std::string_view owner, std::vector<symbols::SymbolPtr>* out) {
  const std::vector<symbols::SymbolPtr>& found = Answer(kMembers, owner);
  out->insert(out->end(), found.begin(), found.end());
}

// previous_ takes the old pointer before the body replaces it, so installs may nest but must end
// in reverse order, on the same thread.
JobLookupMemo::Installed::Installed(std::shared_ptr<const workspace::Workspace> ws)
    : memo_(std::make_unique<JobLookupMemo>(std::move(ws))), previous_(current) {
  current = memo_.get();
}

// Runs before memo_ is destroyed, so current is not left pointing at a freed memo.
JobLookupMemo::Installed::~Installed() { current = previous_; }

}  // namespace phpq::lsp::diagnostics
