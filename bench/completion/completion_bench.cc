// completion_bench [--root=DIR]... [--positions=N]: for each root (Debian's
// wordpress and Symfony by default) indexes the project with the built-ins
// as the server does, then times completion at N member positions (right
// after "->" or "::") and N name positions (two letters into a word)
// spread over its files (250 each by default), with the bytes of each
// answer as the server sends it; resolving the first item of each of those
// answers; signature help at N positions right after a call's "("; and the
// outline (document symbols, the first request) of N files. Beside them one
// parse and one type graph of each file the positions lie in. Prints p50
// and p99 (µs, bytes) and the largest answer.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "binser/type_names.h"
#include "infer/infer_context.h"
#include "lsp/completion/completion.h"
#include "lsp/completion/completion_resolve.h"
#include "lsp/document_paths.h"
#include "lsp/document_store.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/marshal.h"
#include "lsp/navigation/document_symbols.h"
#include "lsp/navigation/signature_help.h"
#include "lsp/projects/project_rules.h"
#include "lsp/projects/projects.h"
#include "lsp/text_positions.h"
#include "parsecache/parse_text.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace completion = phpq::lsp::completion;
namespace lookups = phpq::lsp::lookups;

// Measures the editor requests for completion, resolve, signature help and document symbols on
// indexed projects. main() collects the roots and calls Run() for each in turn. Run() indexes the
// project, scans the bytes of its PHP files for three kinds of positions, thins each list with
// Spread() and times the requests there. Two local lambdas share the sample lists: one records the
// parse and type graph of a file the first time it is touched, the other runs completion and
// resolves the first item of the answer.
struct Samples {
  const char* name;
  std::vector<double> values;
};

// Works on its own sorted copy. With 250 samples, 0.5 selects index 125 and 0.99 index 247, since
// 247.5 is rounded down. An empty list gives 0, as when no answer had an item to resolve.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Returns microseconds and ignores what f returns; the callers pass answers out through captured
// variables.
template <class F>
double Time(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Bytes from 0x80 up count as letters, as in PHP identifiers, so names in UTF-8 are recognised
// without decoding them.
bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
// The backslash belongs to the name, so a qualified name is one word: in App\Model only the A
// begins a name, not the M.
bool IsNameByte(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '\\'; }

struct Position {
  // Index into files and texts, which run in parallel.
  size_t file;
  // Offset in bytes, not in characters or UTF-16 units.
  int64_t offset;
};

// Picks entries at an even step, in their original order: 1000 entries with 250 wanted give a step
// of 4 and the indices 0, 4, up to 996. A list shorter than wanted is returned whole, an empty one
// stays empty.
std::vector<Position> Spread(const std::vector<Position>& all, size_t wanted) {
  std::vector<Position> out;
  const size_t step = std::max<size_t>(1, all.size() / std::max<size_t>(1, wanted));
  for (size_t i = 0; i < all.size() && out.size() < wanted; i += step) out.push_back(all[i]);
  return out;
}

int Run(const std::string& root, size_t wanted) {
  phpq::lsp::DocumentStore documents;
  phpq::lsp::projects::Projects projects(documents, nullptr);
  projects.SetWorkspaceFolders({root});
  std::vector<phpq::lsp::projects::ProjectPtr> kept;
  for (const std::string& r : phpq::lsp::projects::ExpandProjectRoots({root})) {
    auto opened =
        projects.registry().GetOrCreate(r, projects.project_settings().PhpVersionForRoot(r));
    if (opened.workspace) kept.push_back(std::move(opened.workspace));
  }
  for (const auto& project : kept) projects.StartProject(project, nullptr);
  // Placed ahead of the measurements so that they are not mixed with the indexing started above.
  projects.Join();
  if (kept.empty()) {
    std::fprintf(stderr, "completion_bench: cannot open %s\n", root.c_str());
    return 2;
  }
  const lookups::LookupEnv env{&projects, &documents, {}};

  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".php")
      files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> texts;
  std::vector<Position> members, names, calls;
  for (size_t f = 0; f < files.size(); ++f) {
    std::ifstream in(files[f], std::ios::binary);
    texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::string& t = texts.back();
    // The bounds keep t[i - 2] and t[i + 1] inside the text and leave room for the offset i + 2. A
    // file of fewer than five bytes yields no position.
    for (size_t i = 2; i + 2 < t.size(); ++i) {
      // In "$a->foo(1);" offset 4 follows "->" and becomes a member position, and offset 8 follows
      // "o(" and becomes a call position. The test looks at bytes and not at tokens, so matches
      // inside strings and comments count as well.
      const std::string_view two(t.data() + i - 2, 2);
      if (two == "->" || two == "::") {
        members.push_back({f, static_cast<int64_t>(i)});
      } else if (t[i - 1] == '(' && IsNameByte(static_cast<unsigned char>(t[i - 2]))) {
        calls.push_back({f, static_cast<int64_t>(i)});
      } else if (IsNameStart(static_cast<unsigned char>(t[i])) &&
                 !IsNameByte(static_cast<unsigned char>(t[i - 1])) && t[i - 1] != '$' &&
                 t[i - 1] != '>' && t[i - 1] != ':' &&
                 IsNameStart(static_cast<unsigned char>(t[i + 1]))) {
        // The offset lies after the second letter: in "new Foo;" the word starts at 4 and the
        // position is 6, after "Fo". The conditions above rule out variables, the middle of a word
        // and one-letter words.
        names.push_back({f, static_cast<int64_t>(i + 2)});
      }
    }
  }
  phpq::lsp::CompletionContext invoked;
  // In the language server protocol 1 means that completion was invoked, by hand or by typing a
  // name, and not by a trigger character.
  invoked.trigger_kind = 1;
  Samples member_us{"member completion (us)", {}}, member_bytes{"member answer (bytes)", {}},
      name_us{"name completion (us)", {}}, name_bytes{"name answer (bytes)", {}},
      resolve_us{"resolve, first item (us)", {}}, signature_us{"signature help (us)", {}},
      symbols_us{"document symbols (us)", {}}, parse{"parse of the buffer (us)", {}},
      graph{"parse + type graph (us)", {}};
  size_t largest = 0;
  std::string largest_at;
  std::vector<bool> measured(files.size(), false);
  // Records each file at most once, however many positions of whatever kind lie in it; the flags
  // are shared by all the loops below.
  const auto measure = [&](size_t file) {
    if (measured[file]) return;
    measured[file] = true;
    const std::string& text = texts[file];
    parse.values.push_back(Time([&] { (void)phpq::parsecache::ParseText(text); }));
    // Parses again inside the timer, so this figure includes a parse and can be set against the
    // parse sample of the same file. With several projects under the root, the first one serves as
    // the context for each file.
    graph.values.push_back(Time([&] {
      const auto parsed = phpq::parsecache::ParseText(text);
      (void)phpq::infer::BuildTypeGraph(files[file], parsed->root, kept.front().get(), false);
    }));
  };
  const auto run = [&](const std::vector<Position>& positions, Samples& us, Samples& bytes) {
    for (const Position& p : positions) {
      const std::string& path = files[p.file];
      const std::string& text = texts[p.file];
      measure(p.file);
      // Declared outside the timed call because Time() drops the result, while the size and the
      // items are needed afterwards.
      std::string json;
      phpq::lsp::CompletionList list;
      // The duration covers building the URI, the completion, writing the JSON and keeping the
      // list.
      us.values.push_back(Time([&] {
        const auto answer = completion::CompleteAt(env, phpq::lsp::PathToUri(path), path, text,
                                                   p.offset, invoked, true);
        json = completion::CompletionListJson(answer.list);
        list = answer.list;
      }));
      // The list may have no items at all or an empty set; both are left out of the resolve
      // samples but still count for time and bytes.
      if (list.items && !list.items->empty()) {
        // As the editor sends the item back: decoded from its JSON.
        phpq::lsp::CompletionItem sent;
        const auto item_json = phpq::lsp::MarshalJSON(list.items->front());
        // UnmarshalJSON signals an error by a result that tests true, hence the negation. An item
        // that fails either conversion is not resolved, so there can be fewer resolve samples than
        // answers.
        if (item_json && !phpq::lsp::UnmarshalJSON(*item_json, &sent)) {
          // The item is moved into the call, so this closure must run only once.
          resolve_us.values.push_back(Time([&] {
            (void)phpq::lsp::MarshalJSON(completion::ResolveCompletionItem(env, std::move(sent)));
          }));
        }
      }
      bytes.values.push_back(static_cast<double>(json.size()));
      // The maximum runs over member and name answers together; among equals the first one found
      // is kept.
      if (json.size() > largest) {
        largest = json.size();
        largest_at = path + ":" + std::to_string(p.offset);
      }
    }
  };
  const std::vector<Position> member_positions = Spread(members, wanted);
  const std::vector<Position> name_positions = Spread(names, wanted);
  run(member_positions, member_us, member_bytes);
  run(name_positions, name_us, name_bytes);
  const std::vector<Position> call_positions = Spread(calls, wanted);
  for (const Position& p : call_positions) {
    const std::string& text = texts[p.file];
    measure(p.file);
    // Signature help takes a line and a UTF-16 column where completion takes a byte offset. The
    // conversion is done before the clock starts.
    const int64_t line = phpq::lsp::LineOf(text, p.offset);
    const int64_t character = phpq::lsp::Utf16Column(text, p.offset);
    signature_us.values.push_back(Time([&] {
      (void)phpq::lsp::navigation::SignatureHelpJson(
          phpq::lsp::navigation::FindSignatureHelp(env, files[p.file], line, character));
    }));
  }
  std::vector<Position> all_files;
  // Wraps each file as a position so that Spread() can choose among them; the offset is not used.
  // As Spread() picks no entry twice, no file's outline is requested a second time in this run.
  for (size_t f = 0; f < files.size(); ++f) all_files.push_back({f, 0});
  const std::vector<Position> outline_files = Spread(all_files, wanted);
  for (const Position& p : outline_files) {
    measure(p.file);
    const std::string uri = phpq::lsp::PathToUri(files[p.file]);
    // Covers both finding the symbols and marshalling them.
    symbols_us.values.push_back(Time([&] {
      const auto answer = phpq::lsp::navigation::DocumentSymbolsOf(env, documents, uri);
      (void)phpq::lsp::MarshalPayload(answer.symbols);
    }));
  }
  std::printf("%s: %zu files, %zu member, %zu name and %zu call positions, %zu outlines\n",
              root.c_str(), files.size(), member_positions.size(), name_positions.size(),
              call_positions.size(), outline_files.size());
  for (const Samples* s : {&member_us, &member_bytes, &name_us, &name_bytes, &resolve_us,
                           &signature_us, &symbols_us, &parse, &graph})
    std::printf("  %-28s p50 %10.1f  p99 %10.1f  (%zu)\n", s->name, Percentile(s->values, 0.5),
                Percentile(s->values, 0.99), s->values.size());
  std::printf("  largest answer %zu bytes at %s\n", largest, largest_at.c_str());
  // Running work is stopped and awaited before the projects are closed, and all of it before the
  // next root starts.
  projects.Stop();
  projects.Join();
  projects.CloseAll();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  phpq::binser::RegisterTypeNames();
  std::vector<std::string> roots;
  size_t positions = 250;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--root=")) {
      // The flag may be repeated; roots are measured in the order given.
      roots.emplace_back(arg.substr(7));
    } else if (arg.starts_with("--positions=")) {
      const std::string_view n = arg.substr(12);
      if (std::from_chars(n.data(), n.data() + n.size(), positions).ec != std::errc() ||
          positions == 0) {
        std::fprintf(stderr, "completion_bench: bad count %s\n", argv[i]);
        return 2;
      }
    } else {
      std::fprintf(stderr, "completion_bench: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  // The defaults apply only when no root was given and are not added to those named.
  if (roots.empty()) roots = {"/usr/share/wordpress", "/usr/share/php/Symfony"};
  int rc = 0;
  // A root that cannot be opened does not stop the others. The largest code wins: results of 2 and
  // then 0 make the program return 2.
  for (const std::string& root : roots) rc = std::max(rc, Run(root, positions));
  return rc;
}
