%%

/* Hands the driver the names of the tokens the state expects, when there
   are at most four; the driver names the look-ahead from its token. */
static int yyreport_syntax_error(const yypcontext_t* ctx, phpq::parser::ParseState* p) {
  constexpr int kMaxExpected = 4;
  yysymbol_kind_t expected[kMaxExpected];
  int n = yypcontext_expected_tokens(ctx, expected, kMaxExpected);
  if (n < 0) n = 0;
  std::string_view names[kMaxExpected];
  for (int i = 0; i < n; ++i) names[i] = phpq::parser::SymbolName(expected[i]);
  p->ReportSyntaxError(std::span<const std::string_view>(names, static_cast<size_t>(n)));
  return 0;
}

namespace phpq::parser {

std::string_view SymbolName(int symbol) {
  switch (symbol) {
    case YYSYMBOL_YYEOF: return "$end";
    case YYSYMBOL_YYUNDEF: return "$unk";
    case YYSYMBOL_YYerror: return "error";
    default: return yysymbol_name(static_cast<yysymbol_kind_t>(symbol));
  }
}

int RunGrammar(ParseState* p) { return phpq_yyparse(p); }

}  // namespace phpq::parser
