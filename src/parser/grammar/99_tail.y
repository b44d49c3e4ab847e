%%

/* Builds the text of a syntax error for the driver: the look-ahead's name
   and, when the state expects at most four tokens, their names. */
static int yyreport_syntax_error(const yypcontext_t* ctx, phpq::parser::ParseState* p) {
  constexpr int kMaxExpected = 4;
  yysymbol_kind_t expected[kMaxExpected];
  int n = yypcontext_expected_tokens(ctx, expected, kMaxExpected);
  if (n < 0) n = 0;
  std::string_view names[kMaxExpected];
  for (int i = 0; i < n; ++i) names[i] = phpq::parser::SymbolName(expected[i]);
  p->ReportSyntaxError(phpq::parser::SymbolName(yypcontext_token(ctx)), names, n);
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
