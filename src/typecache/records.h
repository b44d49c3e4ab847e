#pragma once

// The binding of every record of the domain types the caches store: one
// line per record type, from the field list in the record's own header.
// The specialisations live in binser's namespace, beside their templates.

#include <span>

#include "binser/compact_traits.h"
#include "binser/record.h"
#include "binser/type_records.h"
#include "binser/value_kind.h"
#include "includes/include_info.h"
#include "lexer/token.h"
#include "metafiles/meta_rules.h"
#include "phpdoc/docblock.h"
#include "symbols/ref_edge.h"
#include "symbols/symbol.h"
#include "types/type.h"

namespace phpq::binser {

PHPQ_BINSER_RECORD(lexer::Position, "Position", PHPQ_POSITION_FIELDS);

PHPQ_BINSER_RECORD(phpdoc::AssertTag, "AssertTag", PHPQ_ASSERT_TAG_FIELDS);
PHPQ_BINSER_RECORD(phpdoc::ConditionalTypeTag, "ConditionalTypeTag",
                   PHPQ_CONDITIONAL_TYPE_TAG_FIELDS);
PHPQ_BINSER_RECORD(phpdoc::TaintTag, "TaintTag", PHPQ_TAINT_TAG_FIELDS);

PHPQ_BINSER_RECORD(symbols::ParamInfo, "ParamInfo", PHPQ_PARAM_INFO_FIELDS);
PHPQ_BINSER_RECORD(symbols::TraitAlias, "TraitAlias", PHPQ_TRAIT_ALIAS_FIELDS);
PHPQ_BINSER_RECORD(symbols::TraitPrecedence, "TraitPrecedence", PHPQ_TRAIT_PRECEDENCE_FIELDS);
PHPQ_BINSER_RECORD(symbols::AttributeRef, "AttributeRef", PHPQ_ATTRIBUTE_REF_FIELDS);
PHPQ_BINSER_RECORD(symbols::PropertyHook, "PropertyHook", PHPQ_PROPERTY_HOOK_FIELDS);
PHPQ_BINSER_RECORD_WITH_BLOCK(symbols::Symbol, "Symbol", PHPQ_SYMBOL_FIELDS, symbols::SymbolRare);
// The stored keys are read into process-lifetime storage already.
template <>
struct RecordLoaded<symbols::Symbol> {
  static void Run(symbols::Symbol& s) {
    // An absent doc text reads as the empty one, never as null.
    if (s.doc == nullptr) s.doc = symbols::ShareText({});
    // Reading made the block of rare fields; most Symbols set none.
    s.DropEmptyRare();
  }
};

// A list of Symbols reads back a file's Symbols in one block, as the index
// pass shares them.
template <>
struct SharedInBlocks<symbols::Symbol> : std::true_type {
  static void Share(std::span<symbols::Symbol> decoded, symbols::SymbolPtr* out) {
    symbols::ShareByFile(decoded, out);
  }
};

PHPQ_BINSER_RECORD(symbols::RefEdge, "ReferenceEdge", PHPQ_REF_EDGE_FIELDS);
// Written as a list of references to RefEdge records is.
PHPQ_BINSER_RECORD(symbols::InternedEdge, "ReferenceEdge", PHPQ_REF_EDGE_FIELDS);
template <>
struct TaggedElements<symbols::InternedEdge> : std::true_type {};
PHPQ_BINSER_RECORD(symbols::UsageCounts, "UsageCounts", PHPQ_USAGE_COUNTS_FIELDS);

PHPQ_BINSER_RECORD(includes::UnresolvedInclude, "DynamicInclude", PHPQ_UNRESOLVED_INCLUDE_FIELDS);
// Stored as the map it shares.
template <>
struct TextMapTraits<includes::SharedConstants> : std::true_type {
  using Value = std::string;
};
PHPQ_BINSER_RECORD(includes::IncludeInfo, "IncludeRecord", PHPQ_INCLUDE_INFO_FIELDS);

PHPQ_BINSER_RECORD(metafiles::OverrideRule, "OverrideRule", PHPQ_OVERRIDE_RULE_FIELDS);
PHPQ_BINSER_RECORD(metafiles::ElementTypeRule, "ElementTypeRule", PHPQ_ELEMENT_TYPE_RULE_FIELDS);
PHPQ_BINSER_RECORD(metafiles::ExpectedTypeRule, "ExpectedTypeRule", PHPQ_EXPECTED_TYPE_RULE_FIELDS);
PHPQ_BINSER_RECORD(metafiles::LiteralRule, "LiteralRule", PHPQ_LITERAL_RULE_FIELDS);
PHPQ_BINSER_RECORD(metafiles::ArgumentSet, "ArgumentSet", PHPQ_ARGUMENT_SET_FIELDS);
PHPQ_BINSER_RECORD(metafiles::TessaryParam, "TessaryParam", PHPQ_TESSARY_PARAM_FIELDS);
PHPQ_BINSER_RECORD(metafiles::TessaryFilter, "TessaryFilter", PHPQ_TESSARY_CALLABLE_FIELDS);
PHPQ_BINSER_RECORD(metafiles::TessaryFunction, "TessaryFunction", PHPQ_TESSARY_CALLABLE_FIELDS);
PHPQ_BINSER_RECORD(metafiles::TessaryDirective, "TessaryDirective", PHPQ_TESSARY_DIRECTIVE_FIELDS);
PHPQ_BINSER_RECORD(metafiles::MetaRules, "MetaRules", PHPQ_META_RULES_FIELDS);

}  // namespace phpq::binser
