// The session handlers over a server on pipes: the capabilities built from
// the handler table, the settings of initialize and configuration changes,
// folder changes and the workspace commands, over a small tree of projects.

#include "lsp/session/session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "lsp/document_paths.h"
#include "lsp/handlers.h"
#include "lsp/marshal.h"
#include "lsp/projects/todo_discovery.h"
#include "session_harness.h"

namespace phpq::lsp::session {
namespace {

using testing::Harness;
using testing::Tree;

// The capabilities as they were written by hand before the table.
constexpr std::string_view kEveryCapability =
    R"({"textDocumentSync":2,"hoverProvider":true,)"
    R"("completionProvider":{"triggerCharacters":[">",":","*","$","'","\"","@","|","?","."],)"
    R"("resolveProvider":true},"definitionProvider":true,"referencesProvider":true,)"
    R"("codeLensProvider":{"resolveProvider":false},"documentFormattingProvider":true,)"
    R"("documentRangeFormattingProvider":true,)"
    R"("documentOnTypeFormattingProvider":{"firstTriggerCharacter":"}",)"
    R"("moreTriggerCharacter":[";"]},"renameProvider":{"prepareProvider":true},)"
    R"("codeActionProvider":true,"documentSymbolProvider":true,)"
    R"("semanticTokensProvider":{"legend":{"tokenTypes":["keyword","type","variable",)"
    R"("method","parameter","operator","modifier","typeParameter","string","property",)"
    R"("macro","number"],"tokenModifiers":[]},"full":true},)"
    R"("executeCommandProvider":{"commands":["phpQuenrix.reindexWorkspace",)"
    R"("phpQuenrix.restartSessionProfile"]},"inlayHintProvider":{"resolveProvider":true},)"
    R"("signatureHelpProvider":{"triggerCharacters":["(",","],"retriggerCharacters":[" "]},)"
    R"("workspace":{"workspaceFolders":{"supported":true,"changeNotifications":true}}})";

TEST(CapabilitiesTest, EveryHandlerInPlaceGivesTheFullValue) {
  // The form without a server describes the whole table; the second half of the test must reach
  // the same text through registered handlers.
  EXPECT_EQ(ServerCapabilitiesJson(), kEveryCapability);
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  {
    // The inner scope destroys the server and the connection before the descriptors they use are
    // closed.
    RpcConn conn(in[0], out[1]);
    Server server(conn, "");
    for (const CapabilityEntry& entry : CapabilityTable()) {
      for (const std::string& method : {entry.method, entry.extra_method}) {
        // An entry may have no extra method, and a handler already registered is kept. The stubs
        // do nothing, since only their presence decides what is announced.
        if (!method.empty() && !server.HasHandler(method)) {
          server.SetHandler(method, [](Server&, const RequestContext&, const Message&) {});
        }
      }
    }
    EXPECT_EQ(ServerCapabilitiesJson(server), kEveryCapability);
  }
  for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
}

// Both directions: an announced key's method has a handler, and a table
// method with a handler has its key announced (with its extra part only
// when that method has one too).
void ExpectTableAgrees(const Server& server) {
  const boost::json::object caps = boost::json::parse(ServerCapabilitiesJson(server)).as_object();
  std::set<std::string> table_keys;
  for (const CapabilityEntry& entry : CapabilityTable()) {
    table_keys.insert(entry.key);
    const boost::json::value* value = caps.if_contains(entry.key);
    // Comparing the two truth values covers both directions at once: a key without a handler fails
    // just as a handler without its key does.
    EXPECT_EQ(value != nullptr, server.HasHandler(entry.method)) << entry.key;
    if (!value) continue;
    // An entry that names no extra method counts as complete. For one that does, a missing extra
    // handler means the shorter value must be announced.
    const bool extra = entry.extra_method.empty() || server.HasHandler(entry.extra_method);
    // Both sides are parsed first, so the order of members and the spacing do not matter here,
    // unlike in the text comparison of the full value.
    EXPECT_EQ(*value, boost::json::parse(extra ? entry.value : entry.value_without_extra))
        << entry.key;
  }
  // The loop above visits only table entries, so a key announced from elsewhere would go unnoticed
  // without this check.
  for (const auto& [key, value] : caps) EXPECT_TRUE(table_keys.contains(key)) << key;
}

TEST(CapabilitiesTest, TodaysHandlersGiveExactlyTheirKeys) {
  Harness h;
  ExpectTableAgrees(h.server());
  const boost::json::object caps =
      boost::json::parse(ServerCapabilitiesJson(h.server())).as_object();
  std::vector<std::string> keys;
  // Only the presence of a few keys is checked below, so that registering another handler does not
  // break the test.
  for (const auto& [key, value] : caps) keys.emplace_back(key);
  // Handlers of later features add their keys as they register.
  for (const char* key : {"textDocumentSync", "executeCommandProvider", "workspace"}) {
    EXPECT_NE(std::ranges::find(keys, key), keys.end()) << key;
  }
  EXPECT_EQ(
      caps.at("workspace"),
      boost::json::parse(R"({"workspaceFolders":{"supported":true,"changeNotifications":true}})"));
}

TEST(CapabilitiesTest, ResolveAndPrepareOnlyWithTheirMethods) {
  Harness h;
  const HandlerFn none = [](Server&, const RequestContext&, const Message&) {};
  ExpectTableAgrees(h.server());
  boost::json::object caps = boost::json::parse(ServerCapabilitiesJson(h.server())).as_object();
  // The session serves both completion methods, both inlay-hint methods and
  // both rename methods.
  EXPECT_EQ(caps.at("completionProvider").at("resolveProvider"), true);
  EXPECT_EQ(caps.at("inlayHintProvider").at("resolveProvider"), true);
  EXPECT_EQ(caps.at("renameProvider").at("prepareProvider"), true);

  // A server with the completion, inlay-hint and rename requests alone
  // announces no resolution and no prepare.
  RpcConn conn(-1, -1);
  // This server is never sent a message and only has its handler table read, which is why a
  // connection without descriptors is enough.
  Server bare(conn, "");
  bare.SetHandler("textDocument/completion", none);
  ExpectTableAgrees(bare);
  caps = boost::json::parse(ServerCapabilitiesJson(bare)).as_object();
  // The provider is still announced, but the member is left out altogether instead of being set to
  // false.
  EXPECT_FALSE(caps.at("completionProvider").as_object().contains("resolveProvider"));
  // The capabilities are built anew on each call, so a handler registered later shows up in the
  // next value.
  bare.SetHandler("completionItem/resolve", none);
  ExpectTableAgrees(bare);
  caps = boost::json::parse(ServerCapabilitiesJson(bare)).as_object();
  EXPECT_EQ(caps.at("completionProvider").at("resolveProvider"), true);
  bare.SetHandler(std::string(kInlayHintMethod), none);
  bare.SetHandler("textDocument/rename", none);
  ExpectTableAgrees(bare);
  caps = boost::json::parse(ServerCapabilitiesJson(bare)).as_object();
  // Without their second method these two are announced as a plain true; once it is registered the
  // value becomes an object, as checked further down. Code reading them must expect either form.
  EXPECT_EQ(caps.at("inlayHintProvider"), true);
  EXPECT_EQ(caps.at("renameProvider"), true);
  bare.SetHandler("inlayHint/resolve", none);
  bare.SetHandler("textDocument/prepareRename", none);
  ExpectTableAgrees(bare);
  caps = boost::json::parse(ServerCapabilitiesJson(bare)).as_object();
  EXPECT_EQ(caps.at("inlayHintProvider").at("resolveProvider"), true);
  EXPECT_EQ(caps.at("renameProvider").at("prepareProvider"), true);
}

TEST(SessionSettingsTest, OptionsOfTheWrongTypeKeepTheirDefaults) {
  SessionState state;
  // Each option is judged by itself: a value of the wrong type is passed over while its neighbours
  // are applied. The final argument is not part of the JSON and ends up as label_details_support.
  ApplyInitializationOptions(
      state,
      R"({"phpVersion":" 8.1 ","cacheMaxAgeDays":"ten","shortOpenTag":true,)"
      R"("includePaths":"not a list","extraPhpExtensions":["inc"],"trace":"messages",)"
      R"("codeFixes":{"enabled":false,"disabledFixes":["b","a","b"]},)"
      R"("diagnostics":{"level":7,"enableVendor":true},"hover":{"diagnosticFallback":false}})",
      true);
  const settings::SettingsPtr s = state.settings().Current();
  // The spaces around the given version are trimmed.
  EXPECT_EQ(s->php_version, "8.1");
  // "ten" is no number, so the default of 30 days stays.
  EXPECT_EQ(s->cache_max_age_days, 30);
  EXPECT_TRUE(s->short_open_tag);
  EXPECT_TRUE(s->include_paths.empty());
  EXPECT_EQ(s->extra_php_extensions, std::vector<std::string>{"inc"});
  // The trace setting is kept as a number; "messages" becomes 1.
  EXPECT_EQ(s->trace_level, 1);
  EXPECT_FALSE(s->code_fixes_enabled);
  // The list is stored sorted and without duplicates: b, a, b becomes a, b.
  EXPECT_EQ(s->disabled_fixes, (std::vector<std::string>{"a", "b"}));
  // The level was given as the number 7, so the string stays empty, yet enableVendor from the same
  // object is taken.
  EXPECT_EQ(s->diagnostics_level, "");
  EXPECT_TRUE(s->diagnostics_enable_vendor);
  EXPECT_FALSE(s->hover_diagnostic_fallback);
  EXPECT_TRUE(s->label_details_support);
}

TEST(SessionSettingsTest, BraceWithClosingParenCannotBeSwitchedOff) {
  SessionState state;
  ApplyInitializationOptions(
      state,
      R"({"formatting":{"layout":{"maxInlineWidth":100,"functionKeepBraceWithClosingParen":false}}})",
      false);
  const auto resolved = state.formatting().ResolveFormattingSettings("");
  ASSERT_TRUE(resolved->layout);
  // The width shows that the layout object was read, so the brace option beside it was overruled
  // and not merely lost with the rest.
  EXPECT_EQ(resolved->layout->maxInlineWidth, 100);
  EXPECT_TRUE(resolved->layout->functionKeepBraceWithClosingParen);
}

TEST(SessionSettingsTest, VersionsAndIncludePathsOfAConfiguration) {
  Tree tree("config");
  SessionState state;
  settings::SettingsStore& store = state.settings();
  // The version comes from the manifest here: "^8.2" is read as 8.2, while b's manifest names none
  // and falls back to 8.5.
  EXPECT_EQ(store.PhpVersionFor(tree.Path("multi/a")), "8.2");
  EXPECT_EQ(store.PhpVersionFor(tree.Path("multi/b")), "8.5");
  struct Case {
    const char* settings;
    const char* version;
  } cases[] = {
      {R"({"php":{"version":" 8.0 "}})", "8.0"},
      {R"({"phpQuenrix":{"phpVersion":"8.3"},"php":{"version":"8.0"},"phpVersion":"7.4"})", "8.3"},
      {R"({"phpVersion":"7.4"})", "7.4"},
  };
  for (const Case& c : cases) {
    // The state is shared by the cases, so each configuration also has to replace the version left
    // by the one before it.
    auto changes = ApplyConfiguration(state, c.settings);
    ASSERT_TRUE(changes) << c.settings;
    EXPECT_TRUE(changes->version_given);
    EXPECT_EQ(store.Current()->php_version, c.version) << c.settings;
    // A configured version beats the manifest, which asks for 8.2 in this project.
    EXPECT_EQ(store.PhpVersionFor(tree.Path("multi/a")), c.version);
  }
  const std::string include = R"({"phpQuenrix":{"includePaths":[")" + tree.Path("app") + R"("]}})";
  auto first = ApplyConfiguration(state, include);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->include_paths_changed);
  // No version is in this configuration, and the flag reports what was given, not what is in
  // effect.
  EXPECT_FALSE(first->version_given);
  auto again = ApplyConfiguration(state, include);
  ASSERT_TRUE(again);
  // The flag comes from comparing with the stored paths: the same list sent twice is a change only
  // the first time.
  EXPECT_FALSE(again->include_paths_changed);
  // Paths are answered in canonical form, so the expected one must be made canonical too; the
  // temporary folder may be reached through a symbolic link.
  EXPECT_EQ(store.IncludePathsFor(tree.Path("multi")),
            std::vector<std::string>{CanonicalPath(tree.Path("app"))});
  // Text that is no JSON gives no change record at all, which differs from a record whose flags
  // are false.
  EXPECT_FALSE(ApplyConfiguration(state, "{not json"));
}

TEST(FoldersTest, RemovingAFolderClosesItsProjectsAndClearsItsDocuments) {
  Tree tree("folders");
  // B is used, so that B.php's own list is empty.
  tree.Write("multi/b/Uses.php", "<?php\nnew Missing();\nnew B();\n");
  Harness h;
  // The two folders overlap. The folder multi is a project of its own although it has no manifest,
  // and multi/b is found under it as well as named directly, yet it is opened once: three roots in
  // all.
  h.Initialize({tree.Uri("multi"), tree.Uri("multi/b")});
  EXPECT_EQ(h.OpenRoots(), (std::set<std::string>{tree.Path("multi"), tree.Path("multi/a"),
                                                  tree.Path("multi/b")}));
  // A document of no project, below the folder that goes.
  h.server().documents().StoreOpenText(tree.Path("multi/notes.txt"), "no PHP");
  // The workspace diagnostics of both files first (a slow machine may take
  // seconds), then whatever else comes.
  std::set<std::string> diagnosed;
  // The folder change can only clear lists that have been published, so both files must have been
  // diagnosed first. If nothing comes for 30 s the loop ends and the assertion after it fails.
  while (diagnosed.size() < 2) {
    std::optional<Message> m = h.Next(30000);
    if (!m) break;
    for (const char* file : {"multi/a/A.php", "multi/b/B.php"}) {
      if (m->method == "textDocument/publishDiagnostics" &&
          m->params.bytes.find(tree.Uri(file)) != std::string::npos) {
        diagnosed.insert(file);
      }
    }
  }
  ASSERT_EQ(diagnosed.size(), 2u);
  // Discards frames until 200 ms pass without one, so that what is collected later belongs to the
  // folder change.
  while (h.Next(200)) {
  }
  // One event removes multi and adds multi/b, which is a folder already. The project b lies below
  // the removed folder but must survive, because a remaining folder still covers it.
  h.Call(R"({"jsonrpc":"2.0","method":"workspace/didChangeWorkspaceFolders","params":{"event":)"
         R"({"added":[{"uri":")" +
         tree.Uri("multi/b") + R"(","name":"b"}],"removed":[{"uri":")" + tree.Uri("multi") +
         R"(","name":"m"}]}}})");
  // The handler runs on this thread inside Call, so the roots can be compared at once without
  // waiting for a frame.
  EXPECT_EQ(h.OpenRoots(), std::set<std::string>{tree.Path("multi/b")});
  EXPECT_EQ(h.server().WorkspaceFolders(), std::vector<std::string>{tree.Path("multi/b")});
  std::vector<std::string> sent;
  while (auto m = h.Next(500)) {
    // Indexing-state notifications are left out, as they would upset the count at the end.
    if (m->method != std::string(projects::kIndexingStateMethod)) {
      sent.push_back(m->method + " " + m->params.bytes);
    }
  }
  EXPECT_NE(std::ranges::find(sent, "textDocument/publishDiagnostics {\"uri\":\"" +
                                        tree.Uri("multi/notes.txt") + "\",\"diagnostics\":[]}"),
            sent.end());
  // The TODO lists of the closed projects' files and of the document, at once.
  const auto todos = std::ranges::find_if(sent, [](const std::string& s) {
    return s.starts_with(std::string(projects::kWorkspaceTodosMethod) + " [");
  });
  ASSERT_NE(todos, sent.end());
  EXPECT_NE(todos->find("{\"uri\":\"" + tree.Uri("multi/notes.txt") + "\",\"todos\":[]}"),
            std::string::npos);
  // The closed projects' files, whose lists their workspace diagnostics
  // stored, are cleared too; those the remaining project diagnosed as well
  // show its list again.
  for (const char* file : {"multi/a/A.php", "multi/b/B.php"}) {
    EXPECT_NE(std::ranges::find(sent, "textDocument/publishDiagnostics {\"uri\":\"" +
                                          tree.Uri(file) + "\",\"diagnostics\":[]}"),
              sent.end())
        << file;
  }
  // The prefix ends inside a list that has begun its first entry, so an empty list for this file
  // cannot match it.
  const std::string uses = "textDocument/publishDiagnostics {\"uri\":\"" +
                           tree.Uri("multi/b/Uses.php") + "\",\"diagnostics\":[{";
  const auto republished =
      std::ranges::find_if(sent, [&](const std::string& s) { return s.starts_with(uses); });
  ASSERT_NE(republished, sent.end()) << ::testing::PrintToString(sent);
  EXPECT_NE(republished->find("Undefined class 'Missing'"), std::string::npos);
  // The folder added again while it is one: nothing else is sent.
  EXPECT_EQ(sent.size(), 5u) << ::testing::PrintToString(sent);
}

TEST(CommandsTest, ReindexAnswersOnceEveryRefreshHasFinished) {
  Tree tree("reindex");
  Harness h;
  h.Initialize({tree.Uri("multi"), tree.Uri("app")});
  // A project below a root that is itself a project root: closed, not reopened.
  ASSERT_TRUE(h.projects().registry().GetOrCreate(tree.Path("app/pkg"), "8.5").workspace);
  std::mutex mu;
  // Each refresh gets a signal that the test holds, so the test decides when a project counts as
  // finished.
  std::vector<std::pair<std::string, std::shared_ptr<base::Signal>>> refreshes;
  h.session().full_refresh = [&](const std::string& root) {
    auto signal = std::make_shared<base::Signal>();
    // The hook runs on the thread that handles the command while the test thread polls the same
    // vector.
    std::lock_guard lock(mu);
    refreshes.emplace_back(root, signal);
    return signal;
  };
  while (h.Next(200)) {
  }
  // The command blocks until its refreshes have finished, so it needs a thread of its own; called
  // here it would never reach the code that fires the signals.
  auto answered = std::async(std::launch::async, [&] {
    h.Call(R"({"jsonrpc":"2.0","id":7,"method":"workspace/executeCommand",)"
           R"("params":{"command":"phpQuenrix.reindexWorkspace"}})");
  });
  // Polls until the four refreshes have been asked for, with a bounded number of tries; if some
  // are missing, the comparison of the roots fails.
  for (int i = 0; i < 3000; ++i) {
    std::lock_guard lock(mu);
    if (refreshes.size() == 4) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::vector<std::string> roots;
  {
    std::lock_guard lock(mu);
    for (auto& [root, signal] : refreshes) roots.push_back(root);
  }
  // The comparison includes the order. The root app/pkg is absent: it lies below app and is closed
  // instead of refreshed.
  EXPECT_EQ(roots, (std::vector<std::string>{tree.Path("app"), tree.Path("multi"),
                                             tree.Path("multi/a"), tree.Path("multi/b")}));
  EXPECT_FALSE(h.OpenRoots().contains(tree.Path("app/pkg")));
  // Fires all signals but the last, three of the four, and the command must still be waiting. An
  // answer sent after the first or after most of them would be caught by the next check.
  for (size_t i = 0; i + 1 < refreshes.size(); ++i) refreshes[i].second->Fire();
  EXPECT_EQ(answered.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  refreshes.back().second->Fire();
  answered.get();
  std::vector<Message> before;
  const Message answer = h.AnswerTo("7", &before);
  EXPECT_TRUE(answer.result.empty());  // null
  EXPECT_FALSE(answer.error);
  // The vector holds the frames read ahead of the answer, so this also checks the order: the end
  // of the reindexing is reported before the request is answered.
  const bool finished = std::ranges::any_of(before, [](const Message& m) {
    return m.params.bytes.find(R"("mode":"reindex","phase":"finish")") != std::string::npos;
  });
  EXPECT_TRUE(finished);
}

TEST(CommandsTest, ReindexCancelledAnswersAndTheRefreshesGoOn) {
  Tree tree("cancel");
  Harness h;
  h.Initialize({tree.Uri("app")});
  // The signal stays unfired until the answer has been read, so only the cancellation can end the
  // wait.
  auto signal = std::make_shared<base::Signal>();
  h.session().full_refresh = [&](const std::string&) { return signal; };
  std::stop_source stop;
  auto info = std::make_shared<RequestInfo>();
  auto answered = std::async(std::launch::async, [&] {
    h.Call(R"({"jsonrpc":"2.0","id":8,"method":"workspace/executeCommand",)"
           R"("params":{"command":"phpQuenrix.reindexWorkspace"}})",
           RequestContext{stop.get_token(), info});
  });
  // Gives the command time to start and wait on the refresh before the stop is asked for.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stop.request_stop();
  // Returns although the refresh is still pending; the cancelled request does not wait for it.
  answered.get();
  const Message answer = h.AnswerTo("8");
  ASSERT_TRUE(answer.error);
  EXPECT_EQ(answer.error->code, kRequestCancelled);
  EXPECT_EQ(answer.error->message, "request cancelled");
  signal->Fire();  // the forwarding continuation finds the request gone
}

TEST(CommandsTest, NoFoldersUnknownCommandsAndTheProfile) {
  Harness h;
  // The hook may return no signal; in this test there are no folders and so no roots to refresh.
  h.session().full_refresh = [](const std::string&) { return nullptr; };
  h.Initialize({});
  h.Call(R"({"jsonrpc":"2.0","id":4,"method":"workspace/executeCommand",)"
         R"("params":{"command":"phpQuenrix.reindexWorkspace"}})");
  std::optional<Message> m = h.Next();
  ASSERT_TRUE(m);  // no indexing session before it
  EXPECT_EQ(m->id->bytes, "4");
  EXPECT_TRUE(m->result.empty());  // null
  EXPECT_FALSE(m->error);
  // Command names are matched exactly: this one differs from the known name only in its lower-case
  // q, and the error repeats it as it was sent.
  h.Call(R"({"jsonrpc":"2.0","id":5,"method":"workspace/executeCommand",)"
         R"("params":{"command":"phpquenrix.reindexWorkspace"}})");
  m = h.Next();
  ASSERT_TRUE(m && m->error);
  EXPECT_EQ(m->error->code, kMethodNotFound);
  EXPECT_EQ(m->error->message, "unknown command: phpquenrix.reindexWorkspace");
  h.Call(R"({"jsonrpc":"2.0","id":6,"method":"workspace/executeCommand",)"
         R"("params":{"command":"phpQuenrix.restartSessionProfile"}})");
  m = h.Next();
  ASSERT_TRUE(m);
  const boost::json::object result = boost::json::parse(m->result.bytes).as_object();
  // The command is answered with a result and not an error, even though that result says it is not
  // supported.
  EXPECT_EQ(result.at("supported"), false);
  EXPECT_EQ(result.at("rawStarted"), false);
  EXPECT_EQ(result.at("durationMs"), 120000);
  EXPECT_TRUE(result.contains("prefix"));
  // A command that is no string is a fault of the params, so the code differs from the one for an
  // unknown name.
  h.Call(R"({"jsonrpc":"2.0","id":9,"method":"workspace/executeCommand","params":{"command":3}})");
  m = h.Next();
  ASSERT_TRUE(m && m->error);
  EXPECT_EQ(m->error->code, kInvalidParams);
}

TEST(ConfigurationTest, OnlyProjectsWhoseVersionChangedRefresh) {
  Tree tree("versions");
  Harness h;
  std::vector<std::string> refreshed;
  // Notes the roots instead of refreshing them. The list is read right after Call returns, so the
  // handler has to schedule before it returns.
  h.session().schedule_refresh = [&](const std::string& root) { refreshed.push_back(root); };
  h.Initialize({tree.Uri("multi")});
  const auto configure = [&](const std::string& settings) {
    h.Call(R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":{"settings":)" +
           settings + "}}");
  };
  // The override names one root: a goes from its manifest's 8.2 to 8.1, while multi and b keep 8.5
  // and must not be refreshed.
  configure(R"({"phpQuenrix":{"phpVersionOverrides":{")" + tree.Path("multi/a") + R"(":"8.1"}}})");
  EXPECT_EQ(refreshed, std::vector<std::string>{tree.Path("multi/a")});
  refreshed.clear();
  configure(R"({"diagnostics":{"level":"warning"}})");
  EXPECT_TRUE(refreshed.empty());
  // Settings that are no object change nothing. The list is not cleared afterwards, so a refresh
  // caused by this call would show up in the last comparison.
  configure("5");
  // Each configuration replaces the former one, so the override is gone as well: a goes from 8.1
  // to 8.5.
  configure(R"({"phpQuenrix":{"phpVersion":"8.5"}})");
  // b and multi were on 8.5 already (no manifest version); a leaves its override.
  EXPECT_EQ(refreshed, std::vector<std::string>{tree.Path("multi/a")});
}

TEST(InlayHintRequestTest, ASupersededRequestAnswersCancelled) {
  Harness h;
  auto request = [](int id) {
    Message m;
    EXPECT_FALSE(
        UnmarshalJSON(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                          R"(,"method":"textDocument/inlayHint","params":{"textDocument":{"uri":)"
                          R"("file:///nowhere/a.php"},"range":{"start":{"line":0,"character":0},)"
                          R"("end":{"line":9,"character":0}}}})",
                      &m));
    return m;
  };
  const Message first = request(40);
  const Message second = request(41);
  // The order of registration matters: a later inlay-hint request for the same document supersedes
  // the earlier one, whose context then reports it.
  const Server::Registered older = h.server().RegisterRequest(first);
  const Server::Registered newer = h.server().RegisterRequest(second);
  EXPECT_TRUE(h.server().IsRequestSuperseded(older.ctx));
  EXPECT_FALSE(h.server().IsRequestSuperseded(newer.ctx));
  // Answered before any work (the document's project is never looked for).
  h.server().Dispatch(older.ctx, first);
  const Message cancelled = h.AnswerTo("40");
  ASSERT_TRUE(cancelled.error.has_value());
  // This is the protocol's code for a cancelled request; the client gets an error and not an empty
  // list of hints.
  EXPECT_EQ(cancelled.error->code, -32800);
  // Both registrations last until the answer has been read, as the older request is superseded by
  // the newer one while it is dispatched.
  h.server().ReleaseRequest(older);
  h.server().ReleaseRequest(newer);
}

}  // namespace
}  // namespace phpq::lsp::session
