/*
 * Answers a completion request by testing what surrounds the cursor and letting the first context
 * that applies build the list. FindCompletion turns a protocol position into a byte offset,
 * CompleteAt finds the project and builds the document, and Request::Run picks the provider. Run
 * works on the raw text first and fills cursor_ only after the doc-comment checks, so the steps
 * behind that point rely on the scan and the ones before it must not. Each branch records its
 * context in source_, which CompleteAt copies into the answer after Run returns.
 */
#include "lsp/completion/completion.h"

#include <chrono>

#include "base/text.h"
#include "infer/type_graph.h"
#include "lsp/assist/declaration_after.h"
#include "lsp/assist/doc_block_text.h"
#include "lsp/completion/completion_items.h"
#include "lsp/completion/cursor_context.h"
#include "lsp/completion/doc_tag_items.h"
#include "lsp/completion/member_completion.h"
#include "lsp/completion/name_items.h"
#include "lsp/completion/ranking.h"
#include "lsp/completion/shape_key_items.h"
#include "lsp/completion/variable_items.h"
#include "lsp/lookups/inline_html.h"
#include "lsp/marshal.h"
#include "lsp/navigation/class_name_items.h"
#include "lsp/navigation/completion_context.h"
#include "lsp/projects/namespace_completion.h"
#include "lsp/text_positions.h"
#include "parsecache/parse_text.h"

namespace phpq::lsp::completion {
namespace {

using lookups::Document;
using lookups::LookupEnv;
using lookups::ProjectPtr;

// How long a completion waits for a project's index before it answers from
// what is indexed.
constexpr std::chrono::seconds kIndexWait{2};
// The protocol's insert format for snippets: with it the editor reads "${1}" as a tab stop instead
// of literal text.
constexpr int64_t kSnippetFormat = 2;
constexpr int64_t kSnippetKind = 15;
// At most this many items answer a keyword context; the list says it is
// incomplete, so the editor asks again as the user types.
constexpr size_t kKeywordContextLimit = 200;
constexpr std::string_view kNamespaceKeyword = "namespace";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the tab stop at `i` ("${N}" or "${N:text}" without nested
// marks), 0 when none starts there.
size_t TabStopLength(std::string_view text, size_t i) {
  if (text.substr(i, 2) != "${") return 0;
  size_t j = i + 2;
  const size_t digits = j;
  while (j < text.size() && IsDigit(text[j])) ++j;
  // "${}" and "${name}" have no digits, and "${12" ends before its brace; none of them is a tab
  // stop.
  if (j == digits || j >= text.size()) return 0;
  if (text[j] == '}') return j + 1 - i;
  if (text[j] != ':') return 0;
  for (++j; j < text.size(); ++j) {
    // For "${2:mixed}" at i = 0 the closing brace is at j = 9, so the length is 10.
    if (text[j] == '}') return j + 1 - i;
    // A nested mark makes the whole stop literal: the caller then escapes its "$" and goes on one
    // byte further.
    if (text[j] == '$' || text[j] == '{' || text[j] == '\\') return 0;
  }
  return 0;
}

CompletionList EmptyList() {
  CompletionList list;
  // Creates the optional array, so the list has zero items instead of none at all.
  list.items.emplace();
  return list;
}

CompletionList ListOf(std::vector<CompletionItem> items, bool incomplete = false) {
  CompletionList list;
  list.is_incomplete = incomplete;
  list.items = std::move(items);
  return list;
}

// One request: the document, the cursor and what the providers share.
class Request {
 public:
  // Keeps views and references to the caller's arguments, so a Request must not outlive the call
  // that made it.
  Request(Document& doc, std::string_view uri, int64_t offset, const CompletionContext& context,
          bool label_details)
      : doc_(doc),
        text_(doc.text()),
        uri_(uri),
        offset_(offset),
        context_(context),
        label_details_(label_details) {}

  CompletionList Run() {
    if (lookups::IsInInlineHTML(doc_.env(), doc_.path(), text_, offset_)) {
      source_ = CompletionSource::kInlineHtml;
      return EmptyList();
    }
    if (auto item = DocBlockItem()) {
      source_ = CompletionSource::kDocBlock;
      return ListOf({std::move(*item)});
    }
    // Must come before the cursor scan, which knows nothing of comments and would take a
    // half-typed tag or type for a PHP name. An engaged but empty result also ends the search
    // here.
    if (auto items = DocTagItems()) {
      source_ = CompletionSource::kDocTag;
      return ListOf(std::move(*items));
    }
    cursor_ = ScanCursorContext(text_, offset_);
    // For "<?ph" the word is "ph" and word_start is 2, so the two bytes before it are "<?" and no
    // PHP names are offered inside the tag. The bound on word_start keeps the subtraction from
    // going below zero.
    if (cursor_.op.empty() && cursor_.word_start >= 2 &&
        text_.substr(cursor_.word_start - 2, 2) == "<?") {
      source_ = CompletionSource::kOpenTag;
      return EmptyList();
    }
    // The "$" belongs to the word but not to the prefix: "$Us" searches for "us". With an operator
    // in front, as in "Foo::$ba", the word is a member and is handled below.
    if (cursor_.op.empty() && cursor_.word.starts_with('$')) {
      source_ = CompletionSource::kVariables;
      const std::string prefix = base::AsciiLowerText(std::string_view(cursor_.word).substr(1));
      return ListOf(VariableCompletionItems(doc_.project().get(), doc_.path(), text_, offset_,
                                            prefix, label_details_));
    }
    // Tested before the check for an empty word, because a key whose quote has just been opened
    // has no word yet.
    if (auto items = ShapeKeys()) {
      source_ = CompletionSource::kShapeKeys;
      return ListOf(std::move(*items));
    }
    // An operator without a word, as in "$x->", is not caught here and goes on to the members.
    if (cursor_.op.empty() && cursor_.word.empty()) return NoWord();
    ScoredItems items;
    items.reserve(128);
    if (!cursor_.op.empty()) {
      source_ = CompletionSource::kMembers;
      if (!MemberItems(items)) return EmptyList();
    } else {
      source_ = CompletionSource::kNames;
      NameCompletionItems(doc_, uri_, offset_, cursor_, label_details_, items);
    }
    return RankCompletionItems(std::move(items), label_details_, false, 0);
  }

  // Meaningful only after Run; until then it is kNone.
  CompletionSource source() const { return source_; }

 private:
  // "/**" typed alone on a line above a declaration: its generated block.
  std::optional<CompletionItem> DocBlockItem() const {
    // Parses a copy of the text in which the comment is closed, finds the declaration behind it
    // and turns its generated block into a snippet. Any step that finds nothing gives nullopt, and
    // Run goes on to the next context.
    assist::DocBlockPlace place;
    if (!assist::DocBlockContext(text_, offset_, &place)) return std::nullopt;
    std::string copy(text_);
    // Without the closing mark the open comment would swallow the declaration that the block is
    // meant to describe.
    copy.insert(static_cast<size_t>(offset_), assist::kDocCommentClosing);
    parsecache::ParseOptions options;
    if (doc_.project() != nullptr) options.version = doc_.project()->LexerPHPVersion();
    const parsecache::ParsedFilePtr parsed = parsecache::ParseText(std::move(copy), options);
    if (parsed == nullptr || parsed->root == nullptr) return std::nullopt;
    // The inserted mark shifted everything behind the cursor, so the search starts that many bytes
    // later. The node belongs to the parsed copy, which has to stay in scope until the block text
    // is made.
    const ast::Node* declaration = assist::DeclarationAfter(
        parsed->root, offset_ + static_cast<int64_t>(assist::kDocCommentClosing.size()));
    if (declaration == nullptr) return std::nullopt;
    const std::string generated = assist::DocBlockText(declaration, place.indent, false);
    if (generated.empty()) return std::nullopt;
    // Generated text contains "$name" and namespace backslashes, which a snippet would otherwise
    // read as variables and escapes.
    const std::string snippet = EscapeSnippetOutsideTabStops(generated);
    CompletionItem item;
    item.label = std::string(kDocBlockLabel);
    item.kind = kSnippetKind;
    item.sort_text = std::string(kDocBlockSortText);
    item.filter_text = std::string(assist::kDocCommentOpener);
    item.insert_text = snippet;
    item.insert_text_format = kSnippetFormat;
    const int64_t opener = static_cast<int64_t>(assist::kDocCommentOpener.size());
    // Replaces the typed opener with itself plus the snippet. With a three-byte opener at
    // character 4, the range covers characters 4 to 7.
    item.text_edit =
        TextEdit{Range{{place.line, place.character}, {place.line, place.character + opener}},
                 std::string(assist::kDocCommentOpener) + snippet};
    return item;
  }

  // Inside a doc comment's tag line: tag names, types or parameter names,
  // even when none matches.
  std::optional<std::vector<CompletionItem>> DocTagItems() const {
    // nullopt lets Run try the next context, while an empty vector is a final answer with no
    // items.
    const auto [kind, typed] = DocTagContext(text_, offset_);
    switch (kind) {
      case kNoDocTag:
        return std::nullopt;
      case kDocTagName:
        return TagNameItems(typed);
      case kDocTagType:
        return DocTypeItems(doc_.project().get(), uri_, doc_.path(), typed, label_details_,
                            offset_);
      case kDocTagVariable:
        return ParamNameItems(doc_.root(), offset_, typed);
      default:
        return std::vector<CompletionItem>{};
    }
  }

  // Inside a quoted key after a variable's bracket: the keys of its shape.
  std::optional<std::vector<CompletionItem>> ShapeKeys() const {
    // The context test comes first, so a type graph is requested only when the cursor really is in
    // a key.
    if (!ShapeKeyContext(text_, offset_)) return std::nullopt;
    std::shared_ptr<const infer::TypeGraph> graph;
    if (doc_.project() != nullptr) graph = doc_.project()->TypeGraphFor(doc_.path());
    // A missing graph or an unknown variable yields an empty type instead of an error. The graph
    // is captured by reference, so this callback is only good during the call below.
    const VarTypeSource source = [&graph](std::string_view name, int64_t at) -> types::Type {
      if (graph == nullptr) return {};
      const infer::VarTypeResult r = graph->VarTypeAt(name, static_cast<int32_t>(at));
      return r.found ? r.type : types::Type();
    };
    return ArrayShapeKeyItems(text_, offset_, source);
  }

  // Neither an operator nor a word: the declaration a file's name or
  // project suggests, else a keyword context, else nothing.
  CompletionList NoWord() {
    const std::string word = navigation::WordBeforeOffset(text_, offset_).first;
    const workspace::Workspace* project = doc_.project().get();
    if (word == kNamespaceKeyword) {
      // When no suggestion can be made, control falls through to the keyword context instead of
      // ending with an empty list.
      if (auto item = projects::SuggestNamespaceDeclaration(project, doc_.path())) {
        source_ = CompletionSource::kNamespaceDeclaration;
        return ListOf({CompletionItemForNamespace(*item)});
      }
    }
    if (word == "enum" || word == "class" || word == "trait" || word == "interface") {
      if (auto item = projects::SuggestClassNameFromFile(word, doc_.path())) {
        source_ = CompletionSource::kClassNameFromFile;
        return ListOf({CompletionItemForNamespace(*item)});
      }
    }
    navigation::ClassNameCandidates candidates = navigation::ClassNameCompletion(
        project, doc_.path(), text_, offset_, static_cast<int>(context_.trigger_kind));
    // Not handled means that no keyword context applies. A handled context without candidates
    // still answers as kKeywordContext.
    if (!candidates.handled) {
      source_ = CompletionSource::kNoWord;
      return EmptyList();
    }
    source_ = CompletionSource::kKeywordContext;
    ScoredItems items;
    items.reserve(candidates.items.size());
    for (navigation::ClassNameCandidate& c : candidates.items) {
      if (c.symbol == nullptr) continue;
      ScoredItem scored;
      scored.item =
          CompletionItemForSymbol(uri_, label_details_, *c.symbol, c.label, c.import_edit, offset_);
      // With a range the text goes into the edit, and insert_text is cleared so that only one of
      // them carries it. Without a range, a non-empty insert_text replaces the label that
      // CompletionItemForSymbol put there, and an empty one leaves the label.
      if (c.span_range) {
        scored.item.text_edit = TextEdit{*c.span_range, c.insert_text};
        scored.item.insert_text.clear();
      } else if (!c.insert_text.empty()) {
        scored.item.insert_text = c.insert_text;
      }
      scored.score = c.score;
      items.push_back(std::move(scored));
    }
    return RankCompletionItems(std::move(items), label_details_, candidates.incomplete,
                               kKeywordContextLimit);
  }

  // After "->" or "::". False: no receiver class, the empty list answers.
  // Member completion plugs in here; until it does, nothing is offered.
  bool MemberItems(ScoredItems& items) const {
    // The request points into this object (doc_ and cursor_), so it must not be kept after the
    // call.
    MemberRequest request;
    request.doc = &doc_;
    request.uri = uri_;
    request.offset = offset_;
    request.cursor = &cursor_;
    request.label_details = label_details_;
    request.receiver_class =
        lookups::ReceiverClassName(doc_, lookups::DocumentTypeGraph(doc_), AccessOf(cursor_));
    return MemberCompletion(request, items);
  }

  Document& doc_;
  std::string_view text_;
  std::string_view uri_;
  int64_t offset_;
  const CompletionContext& context_;
  bool label_details_;
  // Holds defaults until Run scans the text; the helpers called before that use text_ and offset_
  // instead.
  CursorContext cursor_;
  CompletionSource source_ = CompletionSource::kNone;
};

}  // namespace

// Copies tab stops whole and escapes the rest byte by byte: "${1:int} $id" becomes "${1:int}
// \$id". A "{" outside a tab stop needs no escape once the "$" before it has one.
std::string EscapeSnippetOutsideTabStops(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    if (const size_t stop = TabStopLength(text, i); stop > 0) {
      out.append(text.substr(i, stop));
      i += stop;
      continue;
    }
    const char c = text[i++];
    if (c == '$' || c == '}' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

CompletionAnswer CompleteAt(const LookupEnv& env, std::string_view uri, const std::string& path,
                            std::string_view text, int64_t offset, const CompletionContext& context,
                            bool label_details) {
  CompletionAnswer answer;
  // Set before the first check, so every early return carries a valid empty list and the source
  // kNone.
  answer.list = EmptyList();
  if (env.projects == nullptr || path.empty()) return answer;
  ProjectPtr project = env.projects->ProjectFor(path);
  if (project == nullptr) return answer;
  if (!project->IsReady())
    env.projects->WaitProjectReady(project, std::chrono::steady_clock::now() + kIndexWait);
  // Checked after the wait, during which the request may have been cancelled.
  if (env.stop.stop_requested()) {
    answer.cancelled = true;
    return answer;
  }
  // Keeps every later slice of the text in range: offset 50 in a text of 40 bytes becomes 40.
  offset = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(text.size()));
  Document doc(env, project, path, text);
  Request request(doc, uri, offset, context, label_details);
  answer.list = request.Run();
  answer.source = request.source();
  // The list stays filled when the stop arrives during Run, so callers have to look at the flag.
  if (env.stop.stop_requested()) answer.cancelled = true;
  return answer;
}

CompletionAnswer FindCompletion(const LookupEnv& env, std::string_view uri, const std::string& path,
                                int64_t line, int64_t character, const CompletionContext& context,
                                bool label_details) {
  if (path.empty()) return {EmptyList(), false};
  // CompleteAt sees the text only as a view, so this handle must live until it returns.
  const Text text = lookups::ReadDocumentText(env, path);
  if (text == nullptr) return {EmptyList(), false};
  return CompleteAt(env, uri, path, *text, OffsetAt(*text, line, character), context,
                    label_details);
}

std::string CompletionListJson(const CompletionList& list) {
  // Works on a copy because the argument is const and a missing items array has to be added before
  // writing.
  CompletionList sent = list;
  if (!sent.items) sent.items.emplace();
  auto json = MarshalJSON(sent);
  // A list that cannot be written is still answered with a well-formed empty one.
  return json ? *json : std::string(R"({"isIncomplete":false,"items":[]})");
}

}  // namespace phpq::lsp::completion
