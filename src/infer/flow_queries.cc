/*
 * Answers questions about a finished FlowScope: where a variable occurs or is defined, and which
 * variables look undefined, maybe undefined or unused. The single-variable queries go through
 * OwnRecord, which picks the innermost frame at an offset and reads the record bound there. The
 * finding queries walk Frames, skip those whose variables cannot be known, and filter each
 * record's position lists. A record may be bound in several frames, so the finding queries for
 * functions test that a position lies in the frame, and Reported drops offsets already given.
 * AddByRefArgument alone changes the scope, so it has to run before the queries that read
 * RefArgUses.
 */
#include "infer/flow_queries.h"

#include <algorithm>

#include "ast/nodes.h"

namespace phpq::infer {
namespace {

std::string_view QueryName(std::string_view name) {
  if (name.starts_with('$')) name.remove_prefix(1);
  return name;
}

// Frames whose variables cannot be known: extract() or `$$x` in the frame,
// or extract() in an enclosing one.
bool Excluded(const ScopeFrame* frame) {
  if (frame->DynamicCall || frame->VariableVariable) return true;
  for (const ScopeFrame* f = frame->Parent; f != nullptr; f = f->Parent) {
    if (f->DynamicCall) return true;
  }
  return false;
}

// Order plays no part: one write anywhere counts, even after the read. An element write or a
// by-reference pass counts as well, since PHP creates the variable in both cases.
bool HasValue(const VarState* v) {
  return !v->Definitions.empty() || !v->ElementWrites.empty() || !v->RefArgUses.empty();
}

bool StartsAt(const std::vector<Position>& list, int32_t start) {
  for (const Position& p : list) {
    if (p.StartPos == start) return true;
  }
  return false;
}

// Both ends are excluded: with after = 10 and before = 20, a start of 15 counts, but 10 and 20 do
// not.
bool StartsBetween(const std::vector<Position>& list, int32_t after, int32_t before) {
  for (const Position& p : list) {
    if (p.StartPos > after && p.StartPos < before) return true;
  }
  return false;
}

// Offsets already reported in one query call; per thread, so concurrent
// queries do not share it.
class Reported {
 public:
  // The set belongs to the thread, not to this object, so entries of the previous query are wiped
  // here. A second Reported made on the same thread while one is in use would wipe the first one's
  // offsets.
  Reported() : set_(Set()) {
    if (set_.Len() > 0) set_.Reset();
  }
  ~Reported() {
    // One huge file should not pin a large table to the thread for good, so a table past 4096 is
    // swapped for a small one.
    if (set_.TableLength() > 4096) set_ = containers::HashMap<int32_t, bool>(64);
  }
  // True the first time an offset is given.
  bool First(int32_t offset) { return set_.Set(offset, true, false); }

 private:
  static containers::HashMap<int32_t, bool>& Set() {
    thread_local containers::HashMap<int32_t, bool> set(64);
    return set;
  }
  containers::HashMap<int32_t, bool>& set_;
};

// Looks in the innermost frame alone and does not climb to its parents. An outer variable is found
// from an inner frame only if its record was bound there too. A bare `$` leaves an empty name and
// gives null.
const VarState* OwnRecord(const FlowScope* scope, std::string_view name, int32_t offset) {
  name = QueryName(name);
  if (scope == nullptr || name.empty()) return nullptr;
  const ScopeFrame* frame = scope->FrameAt(offset);
  return frame != nullptr ? frame->Vars.Get(name) : nullptr;
}

// Greatest start at or before offset, else smallest start after it; the
// first in list order on ties.
std::optional<Position> Nearest(const std::vector<Position>& list, int32_t offset) {
  const Position* before = nullptr;
  const Position* after = nullptr;
  // With starts 5, 12 and 30, offset 14 gives 12 and offset 3 gives 5. The strict comparisons keep
  // the first of equal starts.
  for (const Position& p : list) {
    if (p.StartPos <= offset) {
      if (before == nullptr || p.StartPos > before->StartPos) before = &p;
    } else if (after == nullptr || p.StartPos < after->StartPos) {
      after = &p;
    }
  }
  if (before != nullptr) return *before;
  if (after != nullptr) return *after;
  return std::nullopt;
}

template <typename Fn>
void ForEachUndefined(const ScopeFrame* frame, const FlowScope* scope, Reported& reported,
                      bool range_test, Fn report) {
  for (const VarMap::Entry& e : frame->Vars.Entries()) {
    const VarState* v = e.state;
    if (HasValue(v)) continue;
    for (const Position& q : v->Occurrences) {
      // A record shared with another frame also lists mentions outside this one; the range test
      // leaves those to the frame that holds them.
      if (range_test && !frame->Holds(q.StartPos)) continue;
      // The guard test comes first, so a guarded offset is not marked as reported.
      if (scope->GuardedReads.Contains(q.StartPos) || !reported.First(q.StartPos)) continue;
      report(VarFinding{e.name, q, frame->HasThis});
    }
  }
}

// Every occurrence starts where a definition starts: the value is never read.
bool NeverRead(const VarState* v) {
  // An assignment's target is itself an occurrence, so starts are matched against Definitions.
  // Definitions at 10 and 40 with occurrences at 10, 40 and 60 mean a read at 60. With no
  // occurrences the answer is true, so callers check Definitions themselves.
  for (const Position& q : v->Occurrences) {
    if (!StartsAt(v->Definitions, q.StartPos)) return false;
  }
  return true;
}

const Position* FirstHeldDefinition(const ScopeFrame* frame, const VarState* v,
                                    Reported& reported) {
  for (const Position& d : v->Definitions) {
    // The offset is marked only once the frame is known to hold it, so a definition elsewhere
    // stays open for its own frame.
    if (frame->Holds(d.StartPos) && reported.First(d.StartPos)) return &d;
  }
  return nullptr;
}

}  // namespace

std::vector<Position> OccurrencesAt(const FlowScope* scope, std::string_view name, int32_t offset,
                                    std::vector<Position> out) {
  const VarState* v = OwnRecord(scope, name, offset);
  // Without a record or occurrences the result is empty, even if out came in with positions.
  if (v == nullptr || v->Occurrences.empty()) return {};
  out.insert(out.end(), v->Occurrences.begin(), v->Occurrences.end());
  return out;
}

std::optional<Position> DefinitionAt(const FlowScope* scope, std::string_view name,
                                     int32_t offset) {
  const VarState* v = OwnRecord(scope, name, offset);
  if (v == nullptr) return std::nullopt;
  // The lists are tried in order of strength, not by distance: for offset 20, a definition at 40
  // wins over an element write at 10.
  for (const auto* list : {&v->Definitions, &v->ElementWrites, &v->Occurrences}) {
    if (auto p = Nearest(*list, offset)) return p;
  }
  return std::nullopt;
}

bool DefinitionIsGlobalStatement(const FlowScope* scope, std::string_view name, int32_t offset) {
  // These two cheap tests settle most names before OwnRecord has to scan the frames.
  if (scope == nullptr || !scope->HasGlobals) return false;
  const std::vector<std::string_view>& globals = scope->GlobalNames;
  if (std::find(globals.begin(), globals.end(), QueryName(name)) == globals.end()) return false;
  const VarState* v = OwnRecord(scope, name, offset);
  // The name is global in some frame; the record's kind tells whether it is in this one.
  return v != nullptr && v->Kind == VarKind::kGlobal;
}

void AddByRefArgument(FlowScope* scope, const ast::Node* variable) {
  if (scope == nullptr || variable == nullptr) return;
  const std::string_view name = internal::RawVariableName(variable);
  const Position* p = variable->GetPosition();
  if (name.empty() || p == nullptr) return;
  ScopeFrame* frame = const_cast<ScopeFrame*>(scope->FrameAt(p->StartPos));
  if (frame == nullptr) return;
  // LookupVar creates the record if the frame has none, and in an arrow function it reaches the
  // captured outer record. The use then counts as a value for the undefined checks.
  std::vector<Position>& uses = scope->LookupVar(frame, name)->RefArgUses;
  // Adding the same node twice leaves one entry.
  for (const Position& q : uses) {
    if (q.StartPos == p->StartPos && q.EndPos == p->EndPos) return;
  }
  uses.push_back(*p);
}

std::vector<NamedPosition> GlobalDeclarations(const FlowScope* scope) {
  std::vector<NamedPosition> out;
  if (scope == nullptr) return out;
  for (const ScopeFrame* frame : scope->Frames) {
    if (!frame->IsFunctionLike()) continue;
    for (const VarMap::Entry& e : frame->Vars.Entries()) {
      const VarState* v = e.state;
      if (v->Kind != VarKind::kGlobal) continue;
      // Falls back from the first definition to the first mention, then to the frame itself, so
      // each finding has a position.
      const Position pos = !v->Definitions.empty()   ? v->Definitions.front()
                           : !v->Occurrences.empty() ? v->Occurrences.front()
                                                     : frame->Pos;
      out.push_back({e.name, pos});
    }
  }
  return out;
}

std::vector<VarFinding> UndefinedInFunctions(const FlowScope* scope) {
  std::vector<VarFinding> out;
  if (scope == nullptr) return out;
  Reported reported;
  for (const ScopeFrame* frame : scope->Frames) {
    if (!frame->IsFunctionLike() || Excluded(frame)) continue;
    ForEachUndefined(frame, scope, reported, true, [&](VarFinding f) { out.push_back(f); });
  }
  return out;
}

std::vector<VarFinding> UndefinedAtFileLevel(const FlowScope* scope) {
  std::vector<VarFinding> out;
  if (scope == nullptr) return out;
  for (const ScopeFrame* frame : scope->Frames) {
    // extract() or `$$x` in the file frame could set any name there, so the whole answer is given
    // up, not just one variable.
    if (frame->Kind == ScopeKind::kFile && (frame->DynamicCall || frame->VariableVariable)) {
      return out;
    }
  }
  Reported reported;
  for (const ScopeFrame* frame : scope->Frames) {
    if (frame->Kind != ScopeKind::kFile) continue;
    // No range test here: each occurrence on the file frame's record counts, including mentions by
    // arrow functions that share it.
    ForEachUndefined(frame, scope, reported, false, [&](VarFinding f) { out.push_back(f); });
  }
  return out;
}

std::vector<VarFinding> MaybeUndefinedReads(const FlowScope* scope) {
  std::vector<VarFinding> out;
  if (scope == nullptr || scope->BranchAssigns.empty()) return out;
  Reported reported;
  for (const ScopeFrame* frame : scope->Frames) {
    if (!frame->IsFunctionLike() || Excluded(frame)) continue;
    for (const BranchAssign& r : scope->BranchAssigns) {
      if (r.Frame != frame) continue;
      const VarState* v = frame->Vars.Get(r.Name);
      if (v == nullptr) continue;
      for (const Position& q : v->Occurrences) {
        const int32_t at = q.StartPos;
        // A branch record concerns only reads after its offset.
        if (!frame->Holds(at) || r.Offset >= at) continue;
        // An occurrence where the variable is being written is not a read.
        if (StartsAt(v->Definitions, at) || StartsAt(v->ElementWrites, at) ||
            StartsAt(v->RefArgUses, at)) {
          continue;
        }
        // A write between the branch and the read settles the value. For a branch record at 100
        // and a read at 150, a write at 120 clears the read, while one at 80 does not.
        if (StartsBetween(v->Definitions, r.Offset, at) ||
            StartsBetween(v->ElementWrites, r.Offset, at) ||
            StartsBetween(v->RefArgUses, r.Offset, at)) {
          continue;
        }
        bool guarded = false;
        // A guard needs only to come before the read; it may stand before or after the branch
        // record.
        for (const BranchAssign& g : scope->GuardAssigns) {
          if (g.Frame == frame && g.Name == r.Name && g.Offset < at) {
            guarded = true;
            break;
          }
        }
        // First is asked last, so a read cleared for one branch record can still be reported for
        // another record of the same name.
        if (guarded || scope->GuardedReads.Contains(at) || !reported.First(at)) continue;
        out.push_back({r.Name, q, frame->HasThis});
      }
    }
  }
  return out;
}

std::vector<NamedPosition> UnusedVariables(const FlowScope* scope) {
  std::vector<NamedPosition> out;
  if (scope == nullptr) return out;
  Reported reported;
  for (const ScopeFrame* frame : scope->Frames) {
    if (!frame->IsFunctionLike() || Excluded(frame)) continue;
    for (const VarMap::Entry& e : frame->Vars.Entries()) {
      const VarState* v = e.state;
      // A variable with no definition is a matter for the undefined queries, not this one.
      if (v->Declared || v->Definitions.empty() || !NeverRead(v)) continue;
      if (const Position* d = FirstHeldDefinition(frame, v, reported)) out.push_back({e.name, *d});
    }
  }
  return out;
}

std::vector<NamedPosition> UnusedParameters(
    const FlowScope* scope, const containers::HashMap<std::string_view, bool>* ignored,
    std::vector<NamedPosition> out, const containers::HashMap<int32_t, bool>* excluded_offsets) {
  if (scope == nullptr) return out;
  Reported reported;
  for (const ScopeFrame* frame : scope->Frames) {
    // A method without a body has nowhere to read its parameters.
    if (!frame->IsFunctionLike() || Excluded(frame) || frame->NoBody) continue;
    for (const VarMap::Entry& e : frame->Vars.Entries()) {
      const VarState* v = e.state;
      // Writing to a by-reference parameter reaches the caller, and a promoted one also becomes a
      // property, so a missing read does not make them unused.
      if (v->Kind != VarKind::kParameter || v->ByRef || v->Variadic || v->Promoted) continue;
      if (e.name == kIgnoredParameterName || e.name == "_") continue;
      if (ignored != nullptr && ignored->ValueOf(e.name)) continue;
      if (v->Definitions.empty() || !NeverRead(v)) continue;
      const Position* d = FirstHeldDefinition(frame, v, reported);
      if (d == nullptr) continue;
      // The offset already counts as reported at this point, even though no finding comes of it.
      if (excluded_offsets != nullptr && excluded_offsets->Contains(d->StartPos)) continue;
      out.push_back({e.name, *d});
    }
  }
  return out;
}

}  // namespace phpq::infer
