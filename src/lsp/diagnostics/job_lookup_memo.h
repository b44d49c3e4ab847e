#pragma once

// The symbol lookups of one workspace remembered across the files that one
// worker of the workspace diagnostics job analyses. A project's files name
// the same classes, functions and constants again and again; asked anew for
// every file, each name goes through four indexes and their locks, and the
// copies of popular symbols' pointers from three workers at once fight over
// those symbols' shared counts.
//
// Every answer is the workspace's own, taken while the workspace's lookup
// stamp is the one the memo saw last; when the stamp moves (a file indexed
// again, another package index installed) the memo forgets everything
// before it answers. The memo holds the symbols it remembers, so they live
// until it forgets them or goes. One thread's: a worker installs it for the
// phase, and only lookups of that workspace on that thread see it.
//
// Its candidate lists are lent out without a copy. A lent list stays valid
// until the worker moves on to its next file (StartFile), even when the
// memo forgets it meanwhile: the forgotten answers are kept until then.

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "containers/hash_map.h"
#include "inspect/text_arena.h"
#include "symbols/symbol.h"
#include "workspace/workspace.h"

namespace phpq::lsp::diagnostics {

class JobLookupMemo {
 public:
  explicit JobLookupMemo(std::shared_ptr<const workspace::Workspace> ws);
  JobLookupMemo(const JobLookupMemo&) = delete;
  JobLookupMemo& operator=(const JobLookupMemo&) = delete;

  // The memo installed on this thread for exactly that workspace, or null.
  static JobLookupMemo* For(const workspace::Workspace* ws);

  symbols::SymbolPtr LookupSymbol(std::string_view name);
  symbols::SymbolPtr LookupSymbolByShortName(std::string_view name);
  // Appended to out, as the workspace's lookups give them.
  void Candidates(std::string_view name, bool by_short_name, std::vector<symbols::SymbolPtr>* out);
  // The same list, lent: valid until the next StartFile.
  std::span<const symbols::SymbolPtr> LendCandidates(std::string_view name, bool by_short_name);
  void MembersByOwner(std::string_view owner, std::vector<symbols::SymbolPtr>* out);

  // Before the worker's next file: lets go of the answers forgotten since
  // the last call, which lent lists may still have pointed into.
  void StartFile() { retired_.clear(); }

  // Installs a memo of the workspace on this thread while it lives; the one
  // installed before comes back after.
  class Installed {
   public:
    explicit Installed(std::shared_ptr<const workspace::Workspace> ws);
    ~Installed();
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

   private:
    std::unique_ptr<JobLookupMemo> memo_;
    JobLookupMemo* previous_;
  };

 private:
  enum Ask { kFirst, kFirstShort, kCandidates, kShortCandidates, kMembers, kAsks };
  // The answer to one ask, from the workspace the first time.
  const std::vector<symbols::SymbolPtr>& Answer(Ask ask, std::string_view name);

  const std::shared_ptr<const workspace::Workspace> ws_;
  workspace::Workspace::LookupStamp stamp_;
  // Per ask: names (exact bytes, kept in `names_`) to their answer in
  // `answers_`, which never moves an answer.
  std::vector<containers::HashMap<std::string_view, uint32_t>> tables_;
  std::deque<std::vector<symbols::SymbolPtr>> answers_;
  // Answers forgotten since the last StartFile.
  std::vector<std::deque<std::vector<symbols::SymbolPtr>>> retired_;
  inspect::TextArena names_;
};

}  // namespace phpq::lsp::diagnostics
