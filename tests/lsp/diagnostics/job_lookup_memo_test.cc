#include "lsp/diagnostics/job_lookup_memo.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "lsp/diagnostics/inspect_views.h"
#include "tests/workspace/workspace_fixture.h"

namespace phpq::lsp::diagnostics {
namespace {

using symbols::SymbolKind;
using workspace::testing::Decl;
using workspace::testing::Fill;
using workspace::testing::Fqcns;
using workspace::testing::MakeIndex;
using workspace::testing::MakeMember;
using V = std::vector<std::string>;

std::shared_ptr<workspace::Workspace> Project() {
  auto ws = std::make_shared<workspace::Workspace>("/p", "");
  Fill(ws->Symbols(), {{SymbolKind::kClass, "App\\User", "/p/user.php", 3},
                       {SymbolKind::kFunction, "App\\tool", "/p/tool.php", 1},
                       {SymbolKind::kFunction, "tool", "/p/global.php", 1}});
  ws->SetVendorSymbols(MakeIndex({{SymbolKind::kClass, "Lib\\Thing", "/v/thing.php", 1},
                                  {SymbolKind::kFunction, "App\\tool", "/v/tool.php", 1}}));
  return ws;
}

// Every ask the memo answers, as text: the workspace's own answers must
// read the same.
V Asks(JobLookupMemo& memo) {
  V out = Fqcns({memo.LookupSymbol("App\\User"), memo.LookupSymbol("lib\\thing"),
                 memo.LookupSymbol("Missing"), memo.LookupSymbolByShortName("thing")});
  std::vector<symbols::SymbolPtr> list;
  memo.Candidates("App\\tool", false, &list);
  memo.Candidates("tool", true, &list);
  memo.MembersByOwner("App\\User", &list);
  for (const std::string& s : Fqcns(list)) out.push_back(s);
  return out;
}

V Asks(const workspace::Workspace& ws) {
  V out = Fqcns({ws.LookupSymbol("App\\User"), ws.LookupSymbol("lib\\thing"),
                 ws.LookupSymbol("Missing"), ws.LookupSymbolByShortName("thing")});
  symbols::SymbolList list = ws.LookupSymbolCandidates("App\\tool");
  for (symbols::SymbolPtr& s : ws.LookupSymbolByShortNameCandidates("tool")) list.push_back(s);
  for (symbols::SymbolPtr& s : ws.MembersByOwner("App\\User")) list.push_back(s);
  for (const std::string& s : Fqcns(list)) out.push_back(s);
  return out;
}

TEST(JobLookupMemoTest, ServesOnlyItsWorkspaceOnItsThreadWhileInstalled) {
  const auto a = Project();
  const auto b = Project();
  EXPECT_EQ(JobLookupMemo::For(a.get()), nullptr);
  {
    const JobLookupMemo::Installed on_a(a);
    ASSERT_NE(JobLookupMemo::For(a.get()), nullptr);
    EXPECT_EQ(JobLookupMemo::For(b.get()), nullptr);
    EXPECT_EQ(JobLookupMemo::For(nullptr), nullptr);
    {
      const JobLookupMemo::Installed on_b(b);
      EXPECT_EQ(JobLookupMemo::For(a.get()), nullptr);
      EXPECT_NE(JobLookupMemo::For(b.get()), nullptr);
    }
    EXPECT_NE(JobLookupMemo::For(a.get()), nullptr);
    bool seen_elsewhere = true;
    std::thread([&] { seen_elsewhere = JobLookupMemo::For(a.get()) != nullptr; }).join();
    EXPECT_FALSE(seen_elsewhere);
  }
  EXPECT_EQ(JobLookupMemo::For(a.get()), nullptr);
}

// The memo answers as the workspace does, and after each kind of change
// (a project file indexed again, another package index, a member added)
// as the changed workspace does; a symbol it forgot is let go.
TEST(JobLookupMemoTest, AnswersFollowEveryChangeOfTheIndexes) {
  const auto ws = Project();
  const JobLookupMemo::Installed installed(ws);
  JobLookupMemo& memo = *JobLookupMemo::For(ws.get());
  EXPECT_EQ(Asks(memo), Asks(*ws));
  std::weak_ptr<const symbols::Symbol> user = memo.LookupSymbol("App\\User");
  ASSERT_FALSE(user.expired());

  ws->Symbols().ReplaceFileSymbols(
      "/p/user.php",
      {workspace::testing::MakeSymbol({SymbolKind::kClass, "App\\User", "/p/user.php", 7}),
       MakeMember(SymbolKind::kMethod, "App\\User", "save", "/p/user.php")});
  EXPECT_FALSE(user.expired());  // still remembered until the next ask
  EXPECT_EQ(Asks(memo), Asks(*ws));
  EXPECT_FALSE(user.expired());  // forgotten, kept for lent lists until the next file
  memo.StartFile();
  EXPECT_TRUE(user.expired());
  EXPECT_EQ(memo.LookupSymbol("App\\User")->pos->StartLine, 7);

  ws->SetVendorSymbols(MakeIndex({{SymbolKind::kClass, "Lib\\Other", "/v/other.php", 1}}));
  EXPECT_EQ(Asks(memo), Asks(*ws));
  EXPECT_EQ(memo.LookupSymbol("lib\\thing"), nullptr);

  ws->Symbols().RemoveFileSymbols("/p/tool.php");
  EXPECT_EQ(Asks(memo), Asks(*ws));
}

// A file indexed again and again on another thread while the memo's thread
// asks: every answer is one of the states the file went through, never an
// older one than the last answer, and once the writer is done the memo
// answers its last state.
TEST(JobLookupMemoTest, AsksBesideAnotherThreadIndexingAgain) {
  const auto ws = Project();
  const JobLookupMemo::Installed installed(ws);
  JobLookupMemo& memo = *JobLookupMemo::For(ws.get());
  constexpr int kStates = 300;
  std::thread writer([&] {
    for (int line = 10; line < 10 + kStates; ++line) {  // the first state is line 3
      ws->Symbols().ReplaceFileSymbols(
          "/p/user.php",
          {workspace::testing::MakeSymbol({SymbolKind::kClass, "App\\User", "/p/user.php", line})});
    }
  });
  int last = 0;
  for (int i = 0; i < 2000; ++i) {
    const symbols::SymbolPtr s = memo.LookupSymbol("App\\User");
    ASSERT_NE(s, nullptr);
    ASSERT_GE(s->pos->StartLine, last);
    last = s->pos->StartLine;
    std::vector<symbols::SymbolPtr> list;
    memo.Candidates("app\\user", false, &list);
    ASSERT_EQ(list.size(), 1u);
  }
  writer.join();
  EXPECT_EQ(memo.LookupSymbol("App\\User")->pos->StartLine, 10 + kStates - 1);
}

// A lent list reads the same symbols until the worker's next file, though
// the memo forgot it meanwhile; a lend after the change gives the new list.
// Through the inspection view, lending is on only while a memo of its
// workspace is installed on the thread.
TEST(JobLookupMemoTest, LentListsLastUntilTheNextFile) {
  const auto ws = Project();
  const WorkspaceInspectView view(ws.get());
  EXPECT_FALSE(view.LendsCandidates());
  const JobLookupMemo::Installed installed(ws);
  ASSERT_TRUE(view.LendsCandidates());
  const std::span<const symbols::SymbolPtr> before = view.LendCandidates("App\\tool", false);
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(view.LendCandidates("App\\tool", false).data(), before.data());  // asked once
  EXPECT_TRUE(view.LendCandidates("", false).empty());
  std::weak_ptr<const symbols::Symbol> old_tool = before[0];

  ws->Symbols().ReplaceFileSymbols(
      "/p/tool.php",
      {workspace::testing::MakeSymbol({SymbolKind::kFunction, "App\\tool", "/p/tool.php", 9})});
  JobLookupMemo& memo = *JobLookupMemo::For(ws.get());
  const std::span<const symbols::SymbolPtr> after = memo.LendCandidates("App\\tool", false);
  std::vector<symbols::SymbolPtr> fresh;
  memo.Candidates("App\\tool", false, &fresh);
  EXPECT_EQ(Fqcns(fresh), Fqcns(ws->LookupSymbolCandidates("App\\tool")));
  ASSERT_EQ(after.size(), fresh.size());
  EXPECT_EQ(after[0], fresh[0]);
  EXPECT_EQ(after[0]->pos->StartLine, 9);
  // The old list is still whole, its symbols alive.
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[0]->pos->StartLine, 1);
  EXPECT_EQ(before[0]->file, "/p/tool.php");
  memo.StartFile();
  EXPECT_TRUE(old_tool.expired());
  EXPECT_EQ(memo.LendCandidates("App\\tool", false).data(), after.data());  // not forgotten
}

}  // namespace
}  // namespace phpq::lsp::diagnostics
