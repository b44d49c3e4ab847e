/*
 * Runs one parse at a time and words its error reports. Reset binds a lexer and an error callback,
 * Parse runs the generated grammar, and Root or KeepTree gives out the result; Parser just
 * forwards to ParseState. While the grammar runs, the last two tokens read are remembered, and
 * error reports take their token and position from them. The grammar's actions also come here to
 * cut qualified name tokens into parts and separators. Exceptions from the grammar stop at Parse,
 * which turns them into a report and an empty tree.
 */
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <span>
#include <stdexcept>
#include <string>

#include "base/text.h"
#include "base/utf8.h"
#include "parser/parse_state.h"
#include "parser/position_builder.h"

namespace phpq::parser {

namespace {

using lexer::Position;
using lexer::Token;
using lexer::TokenList;

// Shared by all parsers; every Reset sets it to the same value.
std::atomic<bool> verbose_errors{false};

constexpr std::string_view kPlainError = "syntax error";
constexpr std::string_view kInternalError = "internal parser error";
constexpr std::string_view kUnexpected = "syntax error: unexpected ";
constexpr std::string_view kExpecting = ", expecting ";
constexpr std::string_view kOr = " or ";
constexpr std::string_view kNoToken = "nothing";
// A word the lexer gives as an identifier where it is often the real cause.
constexpr std::string_view kErrorKeyword = "enum";
constexpr std::string_view kKindPrefix = "T_";

// The end-of-input token has no range of its own; a report at it points at
// the end of the last bytes read (its trailing comments, else the token
// before it) rather than at the start of the file.
Position EndOfTextAfter(const Token* last) {
  if (last == nullptr) return Position{};
  const Position& p = last->Pos;
  return Position{p.EndLine, p.EndLine, p.EndPos, p.EndPos};
}

}  // namespace

Position ParseState::EndOfText(const Token* eof) const {
  if (!eof->FreeFloating.empty()) return EndOfTextAfter(eof->FreeFloating.back());
  // When the end token has been read twice in a row, prev_token_ is that same token and has no
  // range to offer, so the default position is used.
  return EndOfTextAfter(prev_token_ != eof ? prev_token_ : nullptr);
}

ParseState::ParseState() = default;
ParseState::~ParseState() = default;

void ParseState::Reset(lexer::Lexer* lexer, lexer::ErrorCallback on_error, bool fresh) {
  verbose_errors.store(true, std::memory_order_relaxed);
  lexer_ = lexer;
  prev_token_ = last_token_ = nullptr;
  root_ = nullptr;
  on_error_ = std::move(on_error);
  // The arena and the local pools are always switched together, so the
  // arena's mode stands for both; visiting every pool only to find its mode
  // unchanged cost nearly 1% of the time of a parse.
  if (arena_.FreshMode() != fresh) {
    arena_.SetFreshMode(fresh);
    local_.SetFreshMode(fresh);
  }
  // Both pools are reset after the mode switch, so the new parse starts in the mode asked for. In
  // reuse mode this ends the life of the previous tree.
  arena_.Reset();
  local_.Reset();
}

int ParseState::Parse() {
  prev_token_ = last_token_ = nullptr;
  root_ = nullptr;
  // Reset does not touch these two flags. Clearing them here keeps what one parse learned out of
  // the facts SetRoot records on the next tree.
  scope_in_expression_ = false;
  define_or_alias_call_ = false;
  int result = 1;
  try {
    // Without a lexer the result stays 1 and nothing is reported. Any non-zero result of the
    // grammar is folded into 1.
    if (lexer_ != nullptr) result = RunGrammar(this) == 0 ? 0 : 1;
  } catch (...) {
    // A fault inside the parse (an internal fault under the reporting
    // policy, or memory running out) ends it loudly: a report at the last
    // token read, and an empty tree rather than a partial one.
    root_ = nullptr;
    ReportInternalError();
  }
  // Reached after a fault and also when the grammar set no root, so callers normally get a Root
  // node to walk even on failure.
  if (root_ == nullptr) {
    try {
      root_ = arena_.NewRoot(Position{}, ast::NodeList{}, nullptr);
    } catch (...) {
      // Making the empty root can itself run out of memory. The root then stays null and the
      // result says the parse failed.
      result = 1;
    }
  }
  return result;
}

void ParseState::ReportInternalError() {
  if (!on_error_) return;
  lexer::ParseError error;
  error.Message = std::string(kInternalError);
  if (last_token_ != nullptr) {
    error.Position = last_token_->Pos;
    // An end-of-input token that was given a real position keeps it; just the default one is
    // replaced.
    if (last_token_->ID == 0 && error.Position == Position{})
      error.Position = EndOfText(last_token_);
  }
  // This runs inside Parse's catch handler, so an exception from the callback would otherwise
  // leave Parse, which promises not to throw.
  try {
    on_error_(error);
  } catch (...) {
    // The sink failing too leaves nothing more to tell.
  }
}

KeptTree ParseState::KeepTree() {
  KeptTree kept;
  kept.root = root_;
  // The nodes point at tokens that live in the lexer's storage, so the two storages must be handed
  // over together. The lexer bound by Reset must therefore still exist when this is called.
  if (arena_.FreshMode()) {
    kept.nodes = arena_.FreshStorage();
    if (lexer_ != nullptr)
      kept.tokens = std::make_shared<lexer::TokenStorage>(lexer_->TakeStorage());
  }
  return kept;
}

Parser::Parser() : state_(std::make_unique<ParseState>()) {}
Parser::~Parser() = default;

void Parser::Reset(lexer::Lexer* lexer, lexer::ErrorCallback on_error, bool fresh) {
  state_->Reset(lexer, std::move(on_error), fresh);
}
int Parser::Parse() { return state_->Parse(); }
ast::Node* Parser::Root() const { return state_->Root(); }
KeptTree Parser::KeepTree() { return state_->KeepTree(); }

Token* ParseState::ErrorToken() const {
  if (prev_token_ == nullptr) return last_token_;
  // If `enum Foo` was read as two identifiers, the parser stops at `Foo`, but the report names
  // `enum`. The earlier token is compared by its text, without regard to case, and not by its
  // kind.
  if (last_token_ != nullptr && last_token_->ID == lexer::T_STRING &&
      base::EqualsAsciiFold(prev_token_->Value, kErrorKeyword))
    return prev_token_;
  return last_token_;
}

void ParseState::ReportSyntaxError(std::span<const std::string_view> expected) {
  if (!on_error_) return;
  Token* t = ErrorToken();
  if (!verbose_errors.load(std::memory_order_relaxed)) {
    Report(t, PlainSyntaxErrorText(t));
    return;
  }
  Report(t, SyntaxErrorText(t, expected));
}

void ParseState::Error(std::string_view text) {
  if (!on_error_) return;
  Token* t = ErrorToken();
  // The bare "syntax error" gains the description of the token; any other text is passed on
  // unchanged.
  Report(t, text == kPlainError ? PlainSyntaxErrorText(t) : std::string(text));
}

void ParseState::Report(Token* t, std::string message) {
  lexer::ParseError error;
  error.Message = std::move(message);
  // Falls back to the last token read. If there is none either, the report goes out with the
  // default position.
  Token* at = t != nullptr ? t : last_token_;
  if (at != nullptr) error.Position = at->Pos;
  if (at != nullptr && at->ID == 0 && error.Position == Position{}) error.Position = EndOfText(at);
  on_error_(error);
}

Token* ParseState::NewToken(lexer::ID kind, std::string_view bytes, const Position* position,
                            TokenList free_floating) {
  // The token comes from the lexer's pool, so it shares the life of the tokens the lexer read
  // itself. A lexer must be bound.
  Token* t = lexer_->Tokens().Get();
  t->ID = kind;
  t->Value = bytes;
  t->FreeFloating = free_floating;
  t->Pos = position != nullptr ? *position : Position{};
  return t;
}

ast::NodeList ParseState::AppendNamePart(ast::NodeList parts, const Position& position,
                                         std::string_view bytes, TokenList free_floating) {
  Token* t = NewToken(lexer::T_STRING, bytes, &position, free_floating);
  return arena_.AppendNode(parts, arena_.NewNameNamePart(position, t, bytes));
}

TokenList ParseState::AppendNameSeparator(TokenList separators, const Position& position,
                                          std::string_view bytes) {
  Token* t = NewToken(lexer::T_NS_SEPARATOR, bytes, &position, TokenList{});
  return arena_.AppendToken(separators, t);
}

void ParseState::SplitParts(Token* t, size_t from, ast::NodeList* parts, TokenList* separators) {
  const Position p = t->Pos;
  const std::string_view text = t->Value;
  // Whatever stood before the name moves to its first part. The original token gives it up, so
  // that it hangs on one token of the tree and not on two.
  TokenList free_floating = t->FreeFloating;
  t->FreeFloating = TokenList{};
  // Turns offsets within the name into source positions. The lines are those of the whole token.
  auto at = [&](size_t begin, size_t end) {
    return Position{p.StartLine, p.EndLine, p.StartPos + static_cast<int32_t>(begin),
                    p.StartPos + static_cast<int32_t>(end)};
  };
  // Lists of the final length at once: growing them part by part copied
  // each one into a new list of twice the size.
  if (parts->empty() && separators->empty() && from < text.size()) {
    // One part more than there are separators: `Foo\Bar\Baz` has two separators, so room is made
    // for three parts. A name without a separator leaves the separator list unallocated.
    uint32_t n_separators = 0;
    for (size_t i = text.find('\\', from); i != std::string_view::npos; i = text.find('\\', i + 1))
      ++n_separators;
    *parts = arena_.NodeLists.Make(0, n_separators + 1);
    if (n_separators > 0) *separators = arena_.TokenLists.Make(0, n_separators);
  }
  // Parts end at a separator or at the end of the name; the search for the
  // next separator runs over whole words rather than byte by byte.
  size_t segment = from;
  for (;;) {
    // For `Foo\Bar` at byte 10 the first pass finds the separator at offset 3, giving the part 10
    // to 13 and the separator 13 to 14. The second pass finds none, so `i` becomes the text size,
    // 7, and the last part is 14 to 17.
    const size_t i = std::min(text.find('\\', segment), text.size());
    *parts =
        AppendNamePart(*parts, at(segment, i), text.substr(segment, i - segment), free_floating);
    // Cleared after the first part, so later parts get none.
    free_floating = TokenList{};
    if (i == text.size()) break;
    *separators = AppendNameSeparator(*separators, at(i, i + 1), text.substr(i, 1));
    segment = i + 1;
  }
}

ast::NameName* ParseState::SplitQualifiedName(Token* t) {
  auto* name = arena_.NewNameName();
  name->Position = t->Pos;
  SplitParts(t, 0, &name->Parts, &name->SeparatorTokens);
  return name;
}

ast::NameFullyQualified* ParseState::SplitFullyQualifiedName(Token* t) {
  // The shortest valid text is a backslash and one byte, `\A`. The exception ends the whole parse
  // through the handler in Parse.
  if (t->Value.size() < 2 || t->Value[0] != '\\')
    throw std::runtime_error("malformed fully qualified name");
  const Position p = t->Pos;
  auto* name = arena_.NewNameFullyQualified();
  name->Position = p;
  const Position sep{p.StartLine, p.EndLine, p.StartPos, p.StartPos + 1};
  name->NsSeparatorToken =
      NewToken(lexer::T_NS_SEPARATOR, t->Value.substr(0, 1), &sep, TokenList{});
  // Starts at 1 because the leading backslash is kept in NsSeparatorToken and must not appear
  // among the separators between parts.
  SplitParts(t, 1, &name->Parts, &name->SeparatorTokens);
  return name;
}

ast::NameRelative* ParseState::SplitRelativeName(Token* t) {
  // The keyword `namespace` fills bytes 0 to 8 and the backslash is byte 9, so the shortest valid
  // text, `namespace\A`, has 11 bytes. The keyword's own letters are not compared.
  if (t->Value.size() < 11 || t->Value[9] != '\\')
    throw std::runtime_error("malformed relative name");
  const Position p = t->Pos;
  auto* name = arena_.NewNameRelative();
  name->Position = p;
  const Position keyword{p.StartLine, p.EndLine, p.StartPos, p.StartPos + 9};
  const Position sep{p.StartLine, p.EndLine, p.StartPos + 9, p.StartPos + 10};
  name->NamespaceToken = NewToken(lexer::T_NAMESPACE, t->Value.substr(0, 9), &keyword, TokenList{});
  name->NsSeparatorToken =
      NewToken(lexer::T_NS_SEPARATOR, t->Value.substr(9, 1), &sep, TokenList{});
  // Byte 10 is the first after the keyword and its backslash, which already have tokens of their
  // own.
  SplitParts(t, 10, &name->Parts, &name->SeparatorTokens);
  return name;
}

// Looks at the last part alone, so `Foo\define` matches as well as `define`. The answer is a
// "may": NoteCall uses it to withhold a fact about the tree, and a match too many merely withholds
// it without need.
bool ParseState::MayNameDefineOrAlias(const ast::Node* callee) {
  std::string_view last;
  const ast::NodeList* parts = nullptr;
  if (const auto* id = ast::As<ast::Identifier>(callee)) {
    last = id->Value;
  } else if (const auto* name = ast::As<ast::NameName>(callee)) {
    parts = &name->Parts;
  } else if (const auto* full = ast::As<ast::NameFullyQualified>(callee)) {
    parts = &full->Parts;
  } else if (const auto* relative = ast::As<ast::NameRelative>(callee)) {
    parts = &relative->Parts;
  } else {
    return false;
  }
  if (parts != nullptr) {
    if (parts->empty()) return false;
    const auto* part = ast::As<ast::NameNamePart>(parts->back());
    // A part of another kind is not read: it counts as a match.
    if (part == nullptr) return true;
    last = part->Value;
  }
  return (last.size() == 6 && base::EqualsAsciiFold(last, "define")) ||
         (last.size() == 11 && base::EqualsAsciiFold(last, "class_alias"));
}

ast::NodeList ParseState::ConcatNodes(ast::NodeList first, ast::NodeList second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  // The copy keeps the appends below from writing into the list the caller passed as `first`. The
  // nodes themselves are shared, and when one side is empty the other list is returned without a
  // copy.
  ast::NodeList out = arena_.CopyNodeList(first);
  for (ast::Node* n : second) out = arena_.AppendNode(out, n);
  return out;
}

std::string SyntaxErrorText(const Token* token, std::span<const std::string_view> expected) {
  std::string out(kUnexpected);
  out += token != nullptr ? DescribeToken(token) : std::string(kNoToken);
  // With T_STRING and T_VARIABLE expected at the end of input this gives "syntax error: unexpected
  // end of file, expecting identifier or variable".
  for (size_t i = 0; i < expected.size(); ++i) {
    out += i == 0 ? kExpecting : kOr;
    out += TokenDisplayName(expected[i]);
  }
  return out;
}

std::string PlainSyntaxErrorText(const Token* token) {
  if (token == nullptr) return std::string(kPlainError);
  return fmt::format("{}{}", kUnexpected, DescribeToken(token));
}

std::string TokenDisplayName(std::string_view name) {
  struct Entry {
    std::string_view name, text;
  };
  static constexpr Entry kTable[] = {
      {"$end", "end of file"},
      {"T_ENUM", "keyword \"enum\""},
      {"T_MATCH", "keyword \"match\""},
      {"T_TRAIT", "keyword \"trait\""},
      {"T_CLASS", "keyword \"class\""},
      {"T_CONST", "keyword \"const\""},
      {"T_PUBLIC", "keyword \"public\""},
      {"T_PRIVATE", "keyword \"private\""},
      {"T_PROTECTED", "keyword \"protected\""},
      {"T_FUNCTION", "keyword \"function\""},
      {"T_READONLY", "keyword \"readonly\""},
      {"T_INTERFACE", "keyword \"interface\""},
      {"T_STRING", "identifier"},
      {"T_LNUMBER", "number"},
      {"T_DNUMBER", "number"},
      {"T_VARIABLE", "variable"},
      {"T_NAME_RELATIVE", "qualified name"},
      {"T_NAME_QUALIFIED", "qualified name"},
      {"T_NAME_FULLY_QUALIFIED", "fully qualified name"},
  };
  // The table goes first because its wording differs from what the general rule below would give:
  // T_LNUMBER reads "number" and not "lnumber".
  for (const Entry& e : kTable)
    if (e.name == name) return std::string(e.text);
  // Symbols without the prefix, such as a quoted `';'`, are already readable and stay as they are.
  // The others lose it: T_DOUBLE_ARROW becomes "double arrow".
  if (!name.starts_with(kKindPrefix)) return std::string(name);
  std::string out = base::AsciiLowerText(name.substr(kKindPrefix.size()));
  for (char& c : out)
    if (c == '_') c = ' ';
  return out;
}

std::string DescribeToken(const Token* token) {
  if (token == nullptr) return std::string(kNoToken);
  const std::string_view s = token->Value;
  const lexer::ID kind = token->ID;
  // Tested before the text is looked at, so an end token reads the same whatever its value. Lex
  // maps the same kinds to 0 for the grammar.
  if (kind <= 0) return "end of file";
  switch (kind) {
    case lexer::T_LNUMBER:
    case lexer::T_DNUMBER:
      return s.empty() ? "number" : "number " + base::QuotedText(s);
    case lexer::T_STRING: {
      if (s.empty()) return "identifier";
      const std::string lower = base::AsciiLowerText(s);
      // These words can reach the parser as plain identifiers. Calling them keywords tells the
      // reader why the name was not accepted; the text is quoted as written, not in lower case.
      const bool keyword =
          lower == "fn" || lower == "enum" || lower == "match" || lower == "readonly";
      return (keyword ? "keyword " : "identifier ") + base::QuotedText(s);
    }
    case lexer::T_VARIABLE:
      return s.empty() ? "variable" : "variable " + base::QuotedText(s);
    case lexer::T_FUNCTION:
    case lexer::T_CONST:
    case lexer::T_CLASS:
    case lexer::T_TRAIT:
    case lexer::T_INTERFACE:
    case lexer::T_PRIVATE:
    case lexer::T_PROTECTED:
    case lexer::T_PUBLIC:
    case lexer::T_MATCH:
    case lexer::T_READONLY:
    case lexer::T_ENUM:
      if (s.empty()) {
        // Without source text the word is taken from the kind's name: T_CLASS loses its prefix and
        // becomes "class". The string is kept in a local because the view below points into it.
        std::string name = lexer::IdString(kind);
        return "keyword " + base::QuotedText(base::AsciiLowerText(
                                std::string_view(name).substr(kKindPrefix.size())));
      }
      return "keyword " + base::QuotedText(s);
    default:
      break;
  }
  // Kinds from 256 up have symbolic names, which are shown along with the text. Those below stand
  // for single characters, where the quoted text alone says enough.
  if (kind >= 256) {
    const std::string display = TokenDisplayName(lexer::IdString(kind));
    return s.empty() ? display : display + " " + base::QuotedText(s);
  }
  if (s.empty()) return TokenDisplayName(lexer::IdString(kind));
  return "token " + base::QuotedText(s);
}

}  // namespace phpq::parser
