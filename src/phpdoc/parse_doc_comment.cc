/*
 * Turns the text of a doc comment into structured entries, tag by tag. ParseDocComment joins a
 * line that opens with "@" to the lines after it while brackets stay open, then hands the joined
 * text to Dispatch, which picks a branch by prefix and fills one DocBlock. ParseDocParams repeats
 * that gathering for parameter tags alone and shares IsParamTag and ParseParamTag with it, so a
 * change to the line rules has to be made in both. ParseTessaryTags works on single lines and
 * joins nothing.
 */
#include "phpdoc/parse_doc_comment.h"

#include <memory>
#include <string>

#include "base/text.h"
#include "phpdoc/doc_text.h"
#include "phpdoc/patterns.h"
#include "types/intern.h"
#include "types/text_builder.h"
#include "types/type_text.h"

namespace phpq::phpdoc {
namespace {

using types::Type;

constexpr std::string_view kParamTagWord = "param";
constexpr std::string_view kParamTagPrefix = "@param";
constexpr std::string_view kTemplatePrefixes[] = {"@template", "@phpstan-template",
                                                  "@psalm-template"};
constexpr std::string_view kVarianceSuffixes[] = {"-covariant", "-contravariant"};
// Characters between a property tag's type and its name when no "$" is
// written ("@property Foo bar").
constexpr std::string_view kPropertyNameSeparators = " \t&$.";

// The shared values that stand for what a tag leaves unsaid.
const Type& UntypedParameter() { return types::UnknownValue(); }
const Type& UntypedGlobal() { return types::UnknownValue(); }
const Type& NoReturn() { return types::NeverType(); }

using base::StartsWithAny;

// The tag text after its tag word (the run up to the first white space).
std::string_view AfterTagWord(std::string_view tag) {
  // A tag with no white space runs to the end here and gives an empty text.
  size_t i = 0;
  while (i < tag.size() && !base::IsAsciiSpace(tag[i])) ++i;
  return base::TrimAsciiSpace(tag.substr(i));
}

// The type text that a pattern group starts, extended to the whole leading
// type expression: the patterns take one run of non-blank bytes, which would
// cut "Collection<int, User>" after its comma.
std::string_view WidenType(std::string_view text, std::string_view group) {
  // Has to come before the subtraction below: a group that took no part in a match may point at a
  // static empty string instead of into the text.
  if (group.empty()) return group;
  // The group must be a view into this same text, since its position is found by subtracting
  // pointers.
  size_t offset = static_cast<size_t>(group.data() - text.data());
  std::string_view head = TypeHead(text.substr(offset));
  return head.size() > group.size() ? head : group;
}

// A template tag: one of the three prefixes, an optional variance suffix,
// then white space, so "@template-extends" is left to its own row.
bool IsTemplateTag(std::string_view tag) {
  for (auto prefix : kTemplatePrefixes) {
    if (!tag.starts_with(prefix)) continue;
    // "@template-covariant T" leaves "-covariant T" here and " T" once the suffix is gone, which
    // passes. "@template-extends Foo" leaves "-extends Foo", whose "-" is no white space, so it
    // fails.
    std::string_view rest = tag.substr(prefix.size());
    for (auto suffix : kVarianceSuffixes) {
      if (rest.starts_with(suffix)) {
        rest.remove_prefix(suffix.size());
        break;
      }
    }
    return !rest.empty() && base::IsAsciiSpace(rest.front());
  }
  return false;
}

// Whether the tag holds kParamMarkWord in any case. An ASCII tag is
// searched in place; other text is lowered as a whole, since lowering a
// non-ASCII letter can give an ASCII one.
bool HasMarkWord(std::string_view tag) {
  for (char c : tag) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return types::LowerText(tag).find(kParamMarkWord) != std::string::npos;
    }
  }
  // The word opens with a bracket, which has no case: only where one stands
  // is the rest compared.
  static_assert(kParamMarkWord.front() == '[');
  for (size_t i = tag.find('['); i != std::string_view::npos; i = tag.find('[', i + 1)) {
    // Brackets further on have even less text after them, so the search can end here.
    if (tag.size() - i < kParamMarkWord.size()) return false;
    if (base::EqualsAsciiFold(tag.substr(i, kParamMarkWord.size()), kParamMarkWord)) return true;
  }
  return false;
}

// The tags that give parameter entries, and whether one is a tool's.
bool IsParamTag(std::string_view tag, bool* from_tool) {
  *from_tool = false;
  // The trailing space is part of the test: it keeps "@param-out" from being taken for a
  // parameter.
  if (tag.starts_with("@param ")) return true;
  *from_tool = StartsWithAny(tag, {"@phpstan-param ", "@psalm-param "});
  return *from_tool;
}

// Expects a tag that IsParamTag accepted. Adds one entry, or none when neither a bare name nor a
// type with a variable can be read.
void ParseParamTag(std::string_view tag, bool from_tool, DocBlock& doc) {
  // Finding the word instead of a fixed prefix serves the three spellings: in "@psalm-param int
  // $a" it stands at 7, so the text starts at 12.
  size_t word = tag.find(kParamTagWord);
  std::string_view text =
      word != std::string_view::npos
          ? tag.substr(word + kParamTagWord.size())
          : (tag.starts_with(kParamTagPrefix) ? tag.substr(kParamTagPrefix.size()) : tag);
  text = base::TrimAsciiSpace(text);

  ParamTag param;
  // A stripped copy, used just to see whether the tag names a variable without a type. The text
  // itself stays whole, because the split below works on the marker and "&" too.
  std::string_view lead = text;
  if (lead.starts_with(kVariadicMarker))
    lead = base::TrimAsciiSpace(lead.substr(kVariadicMarker.size()));
  if (lead.starts_with('&')) lead = base::TrimAsciiSpace(lead.substr(1));
  std::string_view bare_name =
      lead.starts_with('$') ? IdentifierRun(lead.substr(1)) : std::string_view();
  // "@param &$list" ends up here as "list" with the untyped value, while "@param int $a" has no
  // "$" in front and goes on to the split.
  if (!bare_name.empty()) {
    param.name = std::string(bare_name);
    param.type = UntypedParameter();
  } else if (auto split = SplitTypeAndVariable(text)) {
    param.name = std::move(split->name);
    param.type = types::ParseTypeText(split->type);
  } else {
    return;
  }
  // The whole tag is searched, so the mark counts in the description as well as next to the name.
  param.marked = HasMarkWord(tag);
  param.from_tool_tag = from_tool;
  doc.params.push_back(std::move(param));
}

// Reads the type of a variable tag, with or without the variable in front: "$user User" and "User"
// both give User. Returns a default Type when no type text is left, which the tool branch in
// Dispatch tests before it overwrites anything.
Type ParseVarText(std::string_view rest) {
  if (rest.starts_with('$')) {
    size_t i = 0;
    while (i < rest.size() && !base::IsBlank(rest[i])) ++i;
    while (i < rest.size() && base::IsBlank(rest[i])) ++i;
    rest = rest.substr(i);
  }
  std::string_view head = TypeHead(rest);
  if (head.empty()) return Type();
  return types::ParseTypeText(head);
}

// Tries "type $name" first and falls back to a name written without "$". A tag that yields no name
// adds nothing.
void ParsePropertyTag(std::string_view tag, bool read_only, bool write_only, DocBlock& doc) {
  std::string_view text = AfterTagWord(tag);
  PropertyTag prop;
  prop.read_only = read_only;
  prop.write_only = write_only;
  if (auto split = SplitTypeAndVariable(text)) {
    prop.name = std::move(split->name);
    prop.type = types::ParseTypeText(split->type);
  } else {
    std::string_view type = TypeHead(text);
    // With no type there is nothing to record, and a type that fills the whole text leaves no room
    // for a name.
    if (type.empty() || type.size() >= text.size()) return;
    // The type is a view into the text, so its offset plus its size is where the rest begins. "Foo
    // bar" gives " bar", and after the separator is skipped the name is "bar".
    std::string_view after =
        text.substr(static_cast<size_t>(type.data() - text.data()) + type.size());
    size_t i = 0;
    while (i < after.size() && kPropertyNameSeparators.find(after[i]) != std::string_view::npos)
      ++i;
    std::string_view name = IdentifierRun(after.substr(i));
    if (name.empty()) return;
    prop.name = std::string(name);
    prop.type = types::ParseTypeText(type);
  }
  doc.properties.push_back(std::move(prop));
}

// Here the name comes before the type: "@xglobal $db Database" gives "db" and Database. Without a
// second field the entry keeps the untyped value.
void ParseGlobalTag(std::string_view tag, DocBlock& doc) {
  auto fields = Fields(AfterTagWord(tag));
  if (fields.empty()) return;
  std::string_view name = fields[0];
  if (name.starts_with('$')) name.remove_prefix(1);
  // A lone "$" is empty once the sign is removed.
  if (name.empty()) return;
  doc.globals.push_back(GlobalTag{
      std::string(name), fields.size() > 1 ? types::ParseTypeText(fields[1]) : UntypedGlobal()});
}

std::vector<ParamTag> ParseMethodParams(std::string_view text) {
  std::vector<ParamTag> params;
  // Only commas outside brackets and quotes separate parameters, so
  // "array<int, string> $map" stays one.
  std::vector<std::string_view> parts = types::SplitTopLevel(text, ',');
  if (parts.empty()) parts.push_back(base::TrimAsciiSpace(text));
  for (std::string_view part : parts) {
    // A default value ("int $a = 5") is no part of the type or the name.
    part = base::TrimAsciiSpace(part.substr(0, part.find('=')));
    if (part.empty()) continue;
    auto fields = Fields(part);
    if (fields.empty()) continue;
    // The last field has to be the variable, and what stands before it is the type. A part that
    // ends in something else is dropped.
    std::string_view name = VariableName(fields.back());
    if (name.empty()) continue;
    ParamTag param;
    param.name = std::string(name);
    if (fields.size() == 1) {
      param.type = UntypedParameter();
    } else {
      std::string type_text;
      // Puts the type together again from its fields: "array<int, string> $map" splits into three,
      // and the first two are joined as "array<int, string>".
      for (size_t i = 0; i + 1 < fields.size(); ++i) {
        if (i > 0) type_text += ' ';
        type_text.append(fields[i]);
      }
      param.type = types::ParseTypeText(type_text);
    }
    params.push_back(std::move(param));
  }
  return params;
}

// "@deprecated 8.1 Use foo()" stores the version "8.1" and the text "8.1 Use foo()"; the version
// is not cut from the text.
void ParseDeprecated(std::string_view tag, DocBlock& doc) {
  std::string_view rest = AfterTagWord(tag);
  // The dash also marks the tag as seen: Dispatch takes an empty version to mean that no
  // deprecation has been read yet, so this must not become empty.
  std::string_view version = "-";
  if (!rest.empty()) {
    std::string_view first = Fields(rest)[0];
    if (Match(Pattern::kVersionNumber, first)) version = first;
  }
  doc.deprecated_version.assign(version.data(), version.size());
  doc.deprecated_text.assign(rest.data(), rest.size());
}

// The pattern passed in must have the type as its first group and the variable as its second.
// "@phpstan-assert !null $value" is stored as negated, with type null and variable "value".
void AddAssert(std::string_view tag, Pattern pattern, AssertKind kind, DocBlock& doc) {
  auto m = Match(pattern, tag);
  if (!m) return;
  std::string_view type = (*m)[0];
  AssertTag assert;
  assert.kind = kind;
  if (type.starts_with('!')) {
    assert.negated = true;
    type.remove_prefix(1);
  }
  assert.type = types::ParseTypeText(type);
  assert.variable = std::string((*m)[1]);
  doc.asserts.push_back(std::move(assert));
}

// Widening has to precede the split. For "@extends Collection<int, User>" the pattern's group is
// "Collection<int,", which has no closing ">" and would be taken whole as the name.
void AddGenericRef(std::string_view tag, Pattern pattern, std::vector<types::GenericRef>& out) {
  if (auto m = Match(pattern, tag)) out.push_back(SplitGenericReference(WidenType(tag, (*m)[0])));
}

// Sends one complete tag to the branch for its prefix; a tag that fits no branch changes nothing.
// Branches differ in how they treat repeats: some keep the first value, some the last, and others
// append to a list.
void Dispatch(std::string_view tag, DocBlock& doc) {
  auto rest = [&](std::string_view prefix) {
    return base::TrimAsciiSpace(tag.substr(prefix.size()));
  };
  // Lets one branch serve both tool spellings, whose prefixes differ in length.
  auto after_first_space = [&]() {
    size_t sp = tag.find(' ');
    return sp == std::string_view::npos ? std::string_view()
                                        : base::TrimAsciiSpace(tag.substr(sp + 1));
  };

  if (tag.starts_with("@param-out ")) {
    // Keyed by variable name, so a later tag for the same variable replaces the earlier one. The
    // type is stored as split, without going through ParseTypeText.
    if (auto s = SplitTypeAndVariable(rest("@param-out "))) doc.param_out[s->name] = s->type;
  } else if (tag.starts_with("@param-closure-this ")) {
    if (auto s = SplitTypeAndVariable(rest("@param-closure-this "))) {
      doc.closure_this[s->name] = s->type;
    }
  } else if (bool from_tool; IsParamTag(tag, &from_tool)) {
    ParseParamTag(tag, from_tool, doc);
  } else if (tag.starts_with("@return ")) {
    // The first plain tag wins, and it gives way to a tool's. The tool branch below assigns
    // without this test, so its type stands whichever of the two comes first in the comment.
    if (!doc.return_type) {
      std::string_view head = TypeHead(rest("@return "));
      if (!head.empty()) doc.return_type = types::ParseTypeText(head);
    }
  } else if (StartsWithAny(tag, {"@phpstan-return ", "@psalm-return "})) {
    std::string_view head = TypeHead(after_first_space());
    if (!head.empty()) doc.return_type = types::ParseTypeText(head);
  } else if (tag.starts_with("@noreturn")) {
    // Counts as a plain return type: it does not displace one already read, and a later plain
    // "@return" does not displace it.
    if (!doc.return_type) doc.return_type = NoReturn();
  } else if (tag.starts_with("@var ")) {
    if (!doc.var_type) doc.var_type = ParseVarText(rest("@var "));
  } else if (StartsWithAny(tag, {"@phpstan-var ", "@psalm-var "})) {
    // Replaces a plain type, but just when a type was found, so a tool tag without one leaves the
    // earlier value alone.
    if (Type t = ParseVarText(after_first_space())) doc.var_type = std::move(t);
  } else if (tag.starts_with("@property-read ")) {
    ParsePropertyTag(tag, true, false, doc);
  } else if (tag.starts_with("@property-write ")) {
    ParsePropertyTag(tag, false, true, doc);
  } else if (tag.starts_with("@property ")) {
    ParsePropertyTag(tag, false, false, doc);
  } else if (tag.starts_with("@xglobal ")) {
    ParseGlobalTag(tag, doc);
  } else if (tag == "@test" || tag.starts_with("@test ")) {
    doc.is_test = true;
  } else if (tag.starts_with("@dataProvider ")) {
    auto fields = Fields(tag);
    // Field 0 is the tag word itself. A later provider tag replaces an earlier one.
    if (fields.size() > 1) doc.data_provider = std::string(fields[1]);
  } else if (tag.starts_with("@mixin ")) {
    if (auto m = Match(Pattern::kMixin, tag)) {
      std::string_view name = base::TrimAsciiSpace((*m)[0]);
      if (!name.empty()) doc.mixins.emplace_back(name);
    }
  } else if (tag.starts_with("@method ")) {
    if (auto m = Match(Pattern::kMethod, tag)) {
      MethodTag method;
      // The group includes the white space after the word, hence the trim. "@method static User
      // create()" is a static method, whereas in "@method static create()" the pattern needs the
      // word as the return type and leaves this group empty.
      method.is_static = base::TrimAsciiSpace((*m)[0]) == "static";
      method.return_type = types::ParseTypeText((*m)[1]);
      method.name = std::string((*m)[2]);
      method.params = ParseMethodParams((*m)[3]);
      doc.methods.push_back(std::move(method));
    }
  } else if (StartsWithAny(tag, {"@phpstan-type ", "@psalm-type "})) {
    if (auto m = Match(Pattern::kTypeAlias, base::TrimAsciiSpace(tag))) {
      // This group runs to the end of the line, so it is cut back to its leading type expression.
      std::string_view head = TypeHead((*m)[1]);
      if (!(*m)[0].empty() && !head.empty()) {
        doc.type_aliases.push_back(TypeAliasTag{std::string((*m)[0]), types::ParseTypeText(head)});
      }
    }
  } else if (StartsWithAny(tag, {"@phpstan-import-type ", "@psalm-import-type "})) {
    if (auto m = Match(Pattern::kImportType, tag)) {
      if (!(*m)[0].empty() && !(*m)[1].empty()) {
        // "User from Repo as RepoUser" is stored under "RepoUser"; without the "as" part the local
        // name is the imported one, "User".
        std::string_view local = base::TrimAsciiSpace((*m)[2]);
        doc.imported_types.push_back(ImportTypeTag{std::string(local.empty() ? (*m)[0] : local),
                                                   std::string((*m)[1]), std::string((*m)[0])});
      }
    }
  } else if (IsTemplateTag(tag)) {
    if (auto m = Match(Pattern::kTemplate, tag)) {
      types::TemplateParam param;
      std::string_view variance = (*m)[0];
      param.variance = variance == "covariant"       ? types::Variance::kCovariant
                       : variance == "contravariant" ? types::Variance::kContravariant
                                                     : types::Variance::kInvariant;
      param.name = std::string((*m)[1]);
      // A bound such as "array<int, string>" is cut after its comma by the pattern and restored
      // here. With no bound the group is empty and passes through unchanged.
      std::string_view bound = WidenType(tag, (*m)[2]);
      if (!bound.empty()) param.bound = types::ParseTypeText(bound);
      doc.templates.push_back(std::move(param));
    }
  } else if (StartsWithAny(tag, {"@extends ", "@template-extends "})) {
    AddGenericRef(tag, Pattern::kExtends, doc.extends);
  } else if (StartsWithAny(tag, {"@implements ", "@template-implements "})) {
    AddGenericRef(tag, Pattern::kImplements, doc.implements);
  } else if (StartsWithAny(tag, {"@use ", "@template-use "})) {
    AddGenericRef(tag, Pattern::kUse, doc.uses);
  } else if (tag.starts_with("@since ")) {
    if (doc.since.empty()) {
      if (auto m = Match(Pattern::kSince, tag)) doc.since = std::string((*m)[0]);
    }
  } else if (tag == "@deprecated" || tag.starts_with("@deprecated ")) {
    if (doc.deprecated_version.empty()) ParseDeprecated(tag, doc);
  } else if (tag.starts_with("@removed ")) {
    if (doc.removed.empty()) {
      if (auto m = Match(Pattern::kRemoved, tag)) doc.removed = std::string((*m)[0]);
    }
  } else if (tag.starts_with("@throws ")) {
    if (auto m = Match(Pattern::kThrows, tag)) doc.throws.emplace_back((*m)[0]);
  } else if (StartsWithAny(tag, {"@phpstan-assert ", "@psalm-assert "})) {
    AddAssert(tag, Pattern::kAssert, AssertKind::kAssert, doc);
  } else if (StartsWithAny(tag, {"@phpstan-assert-if-true ", "@psalm-assert-if-true "})) {
    AddAssert(tag, Pattern::kAssertIfTrue, AssertKind::kAssertIfTrue, doc);
  } else if (StartsWithAny(tag, {"@phpstan-assert-if-false ", "@psalm-assert-if-false "})) {
    AddAssert(tag, Pattern::kAssertIfFalse, AssertKind::kAssertIfFalse, doc);
  } else if (StartsWithAny(tag, {"@phpstan-if ", "@psalm-if "})) {
    ConditionalTypeTag cond;
    // The negated pattern must be tried first. "$x is not null" also fits kIfIs, which would take
    // "not" as the type and "null" as trailing text.
    auto m = Match(Pattern::kIfIsNot, tag);
    if (m) {
      cond.kind = ConditionalKind::kIsNot;
    } else {
      m = Match(Pattern::kIfIs, tag);
    }
    if (m) {
      cond.variable = std::string((*m)[0]);
      cond.type = types::ParseTypeText((*m)[1]);
      doc.conditional_types.push_back(std::move(cond));
    }
  } else if (tag == "@pure" || tag == "@phpstan-pure" || tag == "@psalm-pure") {
    // Purity is assigned without a test, so the last such tag in the comment decides.
    doc.purity = Purity::kPure;
  } else if (tag == "@impure" || tag == "@phpstan-impure" || tag == "@psalm-impure") {
    doc.purity = Purity::kImpure;
  } else if (StartsWithAny(tag, {"@psalm-taint-source ", "@phpstan-taint-source "})) {
    if (auto m = Match(Pattern::kTaintSource, tag)) {
      doc.taints.push_back(TaintTag{TaintKind::kSource, std::string((*m)[0]), ""});
    }
  } else if (StartsWithAny(tag, {"@psalm-taint-sink ", "@phpstan-taint-sink "})) {
    if (auto m = Match(Pattern::kTaintSink, tag)) {
      // "html($text)" is split into the kind "html" and the parameter "text"; a plain "html"
      // leaves the parameter empty.
      doc.taints.push_back(TaintTag{TaintKind::kSink, std::string((*m)[0]), std::string((*m)[1])});
    }
  } else if (StartsWithAny(tag, {"@psalm-taint-escape ", "@phpstan-taint-escape "})) {
    if (auto m = Match(Pattern::kTaintEscape, tag)) {
      doc.taints.push_back(TaintTag{TaintKind::kEscape, std::string((*m)[0]), ""});
    }
  }
}

}  // namespace

types::GenericRef SplitGenericReference(std::string_view text) {
  text = base::TrimAsciiSpace(text);
  types::GenericRef ref;
  size_t open = text.find('<');
  if (open == std::string_view::npos || !text.ends_with('>')) {
    ref.fqcn = std::string(text);
    return ref;
  }
  ref.fqcn = std::string(text.substr(0, open));
  // Drops both brackets: "Base<A, B>" has size 10 and "<" at 4, so 4 characters remain, "A, B".
  // The length cannot go below zero, because the closing ">" stands after the "<".
  std::string_view inner = text.substr(open + 1, text.size() - open - 2);
  // Commas inside nested brackets do not split, so "Map<int, List<A, B>>" has two arguments.
  for (std::string_view piece : SplitAtAngleDepthZero(inner, ',')) {
    // Skipping empty pieces gives "Base<>" no arguments.
    if (!piece.empty()) ref.args.push_back(types::ParseTypeText(piece));
  }
  return ref;
}

DocBlock ParseDocComment(std::string_view comment) {
  DocBlock doc;
  // This thread's own buffer: every indexing thread parses doc comments.
  types::LocalTextBuffer pending;
  // Stays false until the first tag, so the summary text above the tags is passed over.
  bool has_pending = false;
  BracketBalance balance;
  ForEachDocLine(comment, [&](std::string_view line) {
    if (line.starts_with('@')) {
      // A line with "@" ends the tag before it even if a bracket is still open, so an unclosed
      // bracket cannot swallow the tags that follow.
      if (has_pending) Dispatch(pending->Bytes(), doc);
      pending->Reset();
      pending->Write(line);
      balance.Reset();
      balance.Feed(line);
      has_pending = true;
    } else if (!line.empty() && has_pending && balance.Open()) {
      // The space keeps the last word of one line apart from the first word of the next.
      pending->WriteByte(' ');
      pending->Write(line);
      balance.Feed(line);
    }
  });
  // The last tag has no "@" line after it to send it off.
  if (has_pending) Dispatch(pending->Bytes(), doc);
  return doc;
}

std::vector<ParamTag> ParseDocParams(std::string_view comment) {
  // The line rules of ParseDocComment, with every other tag passed over:
  // only a parameter tag's continuation lines are gathered.
  DocBlock doc;
  // Room for a tag per mention of the word, so the list does not grow.
  size_t mentions = 0;
  for (size_t at = comment.find(kParamTagWord); at != std::string_view::npos;
       at = comment.find(kParamTagWord, at + kParamTagWord.size())) {
    ++mentions;
  }
  doc.params.reserve(mentions);
  // This thread's own buffer: every indexing thread parses doc comments.
  types::LocalTextBuffer pending;
  bool has_pending = false;
  bool from_tool = false;
  BracketBalance balance;
  ForEachDocLine(comment, [&](std::string_view line) {
    if (line.starts_with('@')) {
      // Has to run before IsParamTag below, which overwrites from_tool; until then the flag still
      // belongs to the pending tag.
      if (has_pending) ParseParamTag(pending->Bytes(), from_tool, doc);
      // A line too short for a parameter tag's prefix holds no bracket or
      // quote, so no continuation could lengthen it into one.
      has_pending = IsParamTag(line, &from_tool);
      // With has_pending false, the continuation lines of this other tag are skipped too.
      if (!has_pending) return;
      pending->Reset();
      pending->Write(line);
      balance.Reset();
      balance.Feed(line);
    } else if (!line.empty() && has_pending && balance.Open()) {
      pending->WriteByte(' ');
      pending->Write(line);
      balance.Feed(line);
    }
  });
  if (has_pending) ParseParamTag(pending->Bytes(), from_tool, doc);
  // A member of a local object is not moved implicitly on return, so without the move the list
  // would be copied.
  return std::move(doc.params);
}

// Gives one entry for a line with a known kind and a name. Continuation lines are not joined, so
// the description ends with its line.
std::vector<TessaryTag> ParseTessaryTags(std::string_view comment) {
  // Characters that end a registered name.
  constexpr std::string_view kNameEnd = " \t(:";
  struct Kind {
    std::string_view prefix, kind;
  };
  constexpr Kind kKinds[] = {{"@tessary-filter ", "filter"},
                             {"@tessary-function ", "function"},
                             {"@tessary-block ", "block"}};
  std::vector<TessaryTag> tags;
  ForEachDocLine(comment, [&](std::string_view line) {
    // The prefix is 9 characters long, so a line must go beyond it to name a kind.
    if (line.size() <= 9 || !line.starts_with(kTessaryTagPrefix)) return;
    for (const auto& k : kKinds) {
      if (!line.starts_with(k.prefix)) continue;
      std::string_view rest = base::TrimAsciiSpace(line.substr(k.prefix.size()));
      size_t end = rest.find_first_of(kNameEnd);
      std::string_view name = rest.substr(0, end);
      if (name.empty()) return;
      // The character that ended the name stays in the description: "price(amount) Formats" gives
      // "price" and "(amount) Formats".
      std::string_view description = end == std::string_view::npos
                                         ? std::string_view()
                                         : base::TrimAsciiSpace(rest.substr(end));
      tags.push_back(TessaryTag{std::string(k.kind), std::string(name), std::string(description)});
      return;
    }
  });
  return tags;
}

}  // namespace phpq::phpdoc
