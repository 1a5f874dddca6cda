// Token streams of the command lexer and parse trees of the parser, from the language's examples
// and edge cases, with a compilation unit's character classes and translate table through a block
// entry, and the parser's bounds.
#include "lang_support.h"

using namespace langtest;

namespace {

class Lexer : public LangTest {
protected:
    // Gives the lexer the unit's character classes. The fixture is static, so the block entry
    // stays valid after this call returns and for later tests.
    void use_unit() {
        static UnitFixture unit(false);
        // The parser's set-up builds the working tables; an empty parse sets them for the lexer.
        KVAQPRSR("", 0, &unit.entry, 0);
        // An empty operand is a parse error, so the set-up call itself can leave a 1037 that must
        // not count against the cases.
        sent().clear();
    }
};

// The stream lists each token as kind, colon and text, with a bare EOF at the end. The diagnostics
// are the exact codes in the order they were sent.
struct StreamCase {
    const char* operand;
    const char* stream;
    std::vector<int32_t> diagnostics;
};

void check_streams(const std::vector<StreamCase>& cases) {
    for (auto& c : cases) {
        SCOPED_TRACE(c.operand);
        sent().clear();
        EXPECT_EQ(token_stream(c.operand), c.stream);
        EXPECT_EQ(sent_codes(), c.diagnostics);
    }
}

// These cases run without a unit, so names are folded to upper case and only the basic characters
// are known. An error does not stop the lexer: a#b reports 1008, drops the character and goes on
// with the same name, giving AB. A number with an empty exponent is completed with 0, so 1e reads
// as 1E0.
TEST_F(Lexer, TokenStreams) {
    check_streams({
        {"ab c", "IDENTIFIER:AB IDENTIFIER:C EOF", {}},
        {"ab/*x*/c", "IDENTIFIER:AB IDENTIFIER:C EOF", {}},
        {"  a  ", "IDENTIFIER:A EOF", {}},
        {"", "EOF", {}},
        {"x->y", "IDENTIFIER:X LCTR:-> IDENTIFIER:Y EOF", {}},
        {"a**b", "IDENTIFIER:A DBL_STAR:** IDENTIFIER:B EOF", {}},
        {"a * * b", "IDENTIFIER:A STAR:* STAR:* IDENTIFIER:B EOF", {}},
        {"a=b>c>=d<e<=f", "IDENTIFIER:A EQUALS:= IDENTIFIER:B GT:> IDENTIFIER:C GE:>= IDENTIFIER:D LT:< "
                          "IDENTIFIER:E LE:<= IDENTIFIER:F EOF", {}},
        {"a:b::c", "IDENTIFIER:A COLON:: IDENTIFIER:B DBL_COLON::: IDENTIFIER:C EOF", {}},
        {"a=>b+>c", "IDENTIFIER:A EQUALS_GT:=> IDENTIFIER:B PLUS_GT:+> IDENTIFIER:C EOF", {}},
        {"(a,b);", "LPAREN:( IDENTIFIER:A COMMA:, IDENTIFIER:B RPAREN:) SEMICOLON:; EOF", {}},
        {"a&b-c/d", "IDENTIFIER:A AND:& IDENTIFIER:B MINUS:- IDENTIFIER:C SLASH:/ IDENTIFIER:D EOF", {}},
        {"a / b - c + d", "IDENTIFIER:A SLASH:/ IDENTIFIER:B MINUS:- IDENTIFIER:C PLUS:+ IDENTIFIER:D EOF", {}},
        {"a.b . 5 .5", "IDENTIFIER:A PERIOD:. IDENTIFIER:B PERIOD:. INTEGER:5 REAL:.5 EOF", {}},
        {"a_b_1", "IDENTIFIER:A_B_1 EOF", {}},
        {"_1", "INTEGER:1 EOF", {1007}},
        {"#", "EOF", {1008}},
        {"a#b", "IDENTIFIER:AB EOF", {1008}},
        {"a % b", "IDENTIFIER:A IDENTIFIER:B EOF", {1008}},
        {"1e", "REAL:1E0 EOF", {1012}},
        {"1.5E+", "REAL:1.5E+0 EOF", {1012}},
        {"/* open", "EOF", {1009}},
        {"'open", "EOF", {1010}},
        {"\"open", "EOF", {1010}},
        {"a */ b", "IDENTIFIER:A IDENTIFIER:B EOF", {1011}},
        {"/*a**/b", "IDENTIFIER:B EOF", {}},
        {"'a'/*c*/'b'", "STRING:'a' STRING:'b' EOF", {}},
        {"a\x1A" "b", "IDENTIFIER:A EOF", {}},      // a 0x1A byte ends the operand
        {"12 34", "INTEGER:12 INTEGER:34 EOF", {}},
        {"1.5e3i+2", "IMAG:1.5E3I PLUS:+ INTEGER:2 EOF", {}},
        {"'ab'x'cd'", "STRING:'ab'X STRING:'cd' EOF", {1014}},
        {"x'ab'", "IDENTIFIER:X STRING:'ab' EOF", {1014}},
        {"|", "EOF", {1008}},          // no OR character without a unit
    });
}

// A caller may go on reading after the end: each further call gives LEX_EOF again with a null
// text, so the text must not be used without checking the kind.
TEST_F(Lexer, EndTokenRepeats) {
    KVAQLEXS("a", 1);
    LexemeRecord r;
    KVAQLEXB(&r);
    EXPECT_EQ(r.kind, LEX_IDENTIFIER);
    for (int i = 0; i < 3; ++i) {
        KVAQLEXB(&r);
        EXPECT_EQ(r.kind, LEX_EOF);
        EXPECT_EQ(r.text, nullptr);
    }
    KVAQLEXS("/* x", 4);
    KVAQLEXB(&r);
    KVAQLEXB(&r);
    EXPECT_EQ(r.kind, LEX_EOF);
    // The open comment is reported once, although the end was read twice.
    EXPECT_EQ(sent_codes(), std::vector<int32_t>{1009});
}

TEST_F(Lexer, OperatorTextLivesInTheRecord) {
    KVAQLEXS("<=", 2);
    LexemeRecord r;
    KVAQLEXB(&r);
    EXPECT_EQ(r.kind, LEX_LE);
    // The text of an operator points into the record itself, so it is only good while that record
    // lives and is not filled again. A plain copy of the record would still point into the first
    // one.
    EXPECT_EQ(r.text, &r.op);
    EXPECT_EQ(varying(r.text), "<=");
}

// The unit brings in the OR and NOT characters and more name characters. A NOT before a comparison
// makes one token with the opposite meaning, so ^< is GE and ^> is LE. The # that is dropped
// without a unit is part of the name $X#1 here.
TEST_F(Lexer, UnitClassesAndTranslateTable) {
    use_unit();
    check_streams({
        {"a|b||c", "IDENTIFIER:A VRULE:| IDENTIFIER:B DBL_VRULE:|| IDENTIFIER:C EOF", {}},
        {"^a ^= b ^< c ^> d", "NOT:^ IDENTIFIER:A NE:^= IDENTIFIER:B GE:^< IDENTIFIER:C LE:^> IDENTIFIER:D EOF", {}},
        {"$x#1", "IDENTIFIER:$X#1 EOF", {}},
    });
    // A unit with its own translate table (here: none of its letters change).
    static UnitFixture own(true);
    // The parse fails on the empty operand, as it must, but leaves this unit's tables in place for
    // the streams that follow.
    ASSERT_EQ(KVAQPRSR("", 0, &own.entry, 0), nullptr);
    check_streams({{"Ab c", "IDENTIFIER:Ab IDENTIFIER:c EOF", {}}});
}

struct TreeCase {
    const char* operand;
    const char* tree;    // "error" when the parse fails with 1037
};

class Parser : public LangTest {
protected:
    // A failed parse must send 1037 exactly once, and a good one must send nothing. Each case
    // clears the list first, so one case can't hide or cause a failure in the next.
    void check_trees(const std::vector<TreeCase>& cases, bool assignment) {
        for (auto& c : cases) {
            SCOPED_TRACE(c.operand);
            sent().clear();
            std::string tree = parse_dump(c.operand, assignment);
            EXPECT_EQ(tree, c.tree);
            if (tree == "error") {
                EXPECT_EQ(sent_codes(), std::vector<int32_t>{1037});
            } else {
                EXPECT_TRUE(sent().empty());
            }
        }
    }
};

// Operands come before their operator in a tree, so a+b*c prints A, then the product, then in:+.
// Parentheses stay in the tree as lex: nodes. Subscripts are gathered behind the whole name
// wherever they stand, so s.t(1,*).u prints as S.T.U with 1 and *. Operators of equal rank group
// from the left, and a prefix sign binds tighter than multiplication. The lexer knows **, : and
// =>, but the parser refuses them.
TEST_F(Parser, ExpressionTrees) {
    check_trees({
        {"", "error"},
        {"a", "(ref[A])"},
        {"5", "5"},
        {"'it''s'", "'it''s'"},
        {"-5", "(5 pre:-)"},
        {"- - a", "(((ref[A]) pre:-) pre:-)"},
        {"a+b*c", "((ref[A]) ((ref[B]) (ref[C]) in:*) in:+)"},
        {"a*b+c", "(((ref[A]) (ref[B]) in:*) (ref[C]) in:+)"},
        {"a-b-c", "(((ref[A]) (ref[B]) in:-) (ref[C]) in:-)"},
        {"a/b/c", "(((ref[A]) (ref[B]) in:/) (ref[C]) in:/)"},
        {"-a*b", "(((ref[A]) pre:-) (ref[B]) in:*)"},
        {"a*-b", "((ref[A]) ((ref[B]) pre:-) in:*)"},
        {"a&b&c", "(((ref[A]) (ref[B]) in:&) (ref[C]) in:&)"},
        {"a<b&c<d", "(((ref[A]) (ref[B]) in:<) ((ref[C]) (ref[D]) in:<) in:&)"},
        {"a=b+1", "((ref[A]) ((ref[B]) 1 in:+) in:=)"},
        {"a<b<c", "(((ref[A]) (ref[B]) in:<) (ref[C]) in:<)"},
        {"(a)", "(lex:( (ref[A]) lex:))"},
        {"(a+b)*c", "((lex:( ((ref[A]) (ref[B]) in:+) lex:)) (ref[C]) in:*)"},
        {"((5))", "(lex:( (lex:( 5 lex:)) lex:))"},
        {"a.b", "(ref[A.B])"},
        {"s.t(1,*).u", "(ref[S.T.U; 1, lex:*])"},
        {"p->q->r", "(ref[ref[ref[P] -> Q] -> R])"},
        {"p->q(1)", "(ref[ref[P] -> Q; 1])"},
        {"x(1).y->z", "(ref[ref[X.Y; 1] -> Z])"},
        {"a()", "(ref[A])"},
        {"a(b+1, c)", "(ref[A; ((ref[B]) 1 in:+), (ref[C])])"},
        {"a((1))", "(ref[A; (lex:( 1 lex:))])"},
        {"a(1,)", "(ref[A; 1])"},          // the tables drop an empty last argument
        {"a(*,)", "(ref[A; lex:*])"},
        {"a(,)", "error"},
        {"a(1,,2)", "error"},
        {"f(x(2))+1", "((ref[F; (ref[X; 2])]) 1 in:+)"},
        {"a(-1) = 'x'", "((ref[A; (1 pre:-)]) 'x' in:=)"},
        {"'ab'X", "'ab'X"},
        {"a**2", "error"},
        {"a:b", "error"},
        {"a::b", "error"},
        {"a=>b", "error"},
        {"a+>b", "error"},
        {"a(1)(2)", "error"},
        {"a b", "error"},
        {"a+", "error"},
        {"(a", "error"},
        {"a)", "error"},
        {"(a,b)", "error"},
        {"a.", "error"},
        {"a.5", "error"},
        {"a(*+1)", "error"},
        {"a;", "error"},
        {"*", "error"},
        {"5(1)", "error"},
    }, false);
}

// With the assignment flag the first = becomes set:= and the left side has to be a plain
// reference, so 5 = x and (x) = 1 both fail. One closing semicolon is allowed and leaves no node;
// a second one, or text after it, is an error.
TEST_F(Parser, AssignmentTrees) {
    check_trees({
        {"x = y + 1;", "((ref[X]) ((ref[Y]) 1 in:+) set:=)"},
        {"x=1", "((ref[X]) 1 set:=)"},
        {"x(i).y = -z", "((ref[X.Y; (ref[I])]) ((ref[Z]) pre:-) set:=)"},
        {"p->q = 'a' & 'b';", "((ref[ref[P] -> Q]) ('a' 'b' in:&) set:=)"},
        {"x = y z", "error"},
        {"x = ;", "error"},
        {"x = 1;;", "error"},
        {"x = 1; y", "error"},
        {"5 = x", "error"},
        {"(x) = 1", "error"},
        {"x", "error"},
        {"", "error"},
    }, true);
}

TEST_F(Parser, UnitOperators) {
    static UnitFixture unit(false);
    auto parse = [&](const char* text) {
        TextNode* root = KVAQPRSR(text, uint32_t(std::strlen(text)), &unit.entry, 0);
        // The tree is turned into text before KVAQPRSD ends the parse, as its nodes are not to be
        // used afterwards. KVAQPRSD is called for a failed parse too.
        std::string tree = root ? dump(root) : "error";
        KVAQPRSD();
        return tree;
    };
    // Together with the trees above, these cases fix the ranks from tightest to loosest: prefix
    // operators, * and /, + and -, ||, comparisons, &, then |. A change to one rank shows up as a
    // different grouping, as in a=b||c, where the concatenation is done first.
    EXPECT_EQ(parse("a|b&c"), "((ref[A]) ((ref[B]) (ref[C]) in:&) in:|)");
    EXPECT_EQ(parse("a^b|c"), "(((ref[A]) (ref[B]) in:^) (ref[C]) in:|)");
    EXPECT_EQ(parse("^a|b"), "(((ref[A]) pre:^) (ref[B]) in:|)");
    EXPECT_EQ(parse("a||b+c"), "((ref[A]) ((ref[B]) (ref[C]) in:+) in:||)");
    EXPECT_EQ(parse("a=b||c"), "((ref[A]) ((ref[B]) (ref[C]) in:||) in:=)");
    EXPECT_EQ(parse("a^=b&c"), "(((ref[A]) (ref[B]) in:^=) (ref[C]) in:&)");
    EXPECT_EQ(parse("(a|b)"), "(lex:( ((ref[A]) (ref[B]) in:|) lex:))");
    EXPECT_EQ(parse("f(a|b, ^c)"), "(ref[F; ((ref[A]) (ref[B]) in:|), ((ref[C]) pre:^)])");
}

TEST_F(Parser, TreeLinksAndLexemes) {
    const char text[] = "a+5";
    // The length 3 leaves out the terminator of the array; the parser goes by the length it is
    // given.
    TextNode* root = KVAQPRSR(text, 3, nullptr, 0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->kind, TXT_EXPRESSION);
    EXPECT_EQ(root->previous, nullptr);
    // The expression is not the last node at the top level: the end token follows it as a sibling,
    // so a walk along next from the root meets that too.
    ASSERT_NE(root->next, nullptr);
    EXPECT_EQ(root->next->lexeme.kind, LEX_EOF);
    // The children are linked in the order left operand, right operand, operator, which is the
    // order the dumps print.
    TextNode* left = root->first_child;
    TextNode* right = left->next;
    TextNode* op = right->next;
    EXPECT_EQ(left->previous, nullptr);
    EXPECT_EQ(right->previous, left);
    EXPECT_EQ(op->previous, right);
    EXPECT_EQ(op->next, nullptr);
    EXPECT_EQ(right->kind, TXT_CONSTANT);
    EXPECT_EQ(right->lexeme.kind, LEX_INTEGER);
    EXPECT_EQ(op->kind, TXT_INFIX_OP);
    EXPECT_EQ(op->lexeme.kind, LEX_PLUS);
    EXPECT_EQ(varying(op->lexeme.text), "+");
    // A reference sits one level deeper than a constant: the operand is a node whose only child is
    // the reference, while the 5 is itself the operand. This is why dumps show (ref[A]) but a bare
    // 5.
    TextNode* reference = left->first_child;
    EXPECT_EQ(reference->kind, TXT_RFRNC);
    EXPECT_EQ(reference->next, nullptr);
    EXPECT_EQ(reference->ref.names->count, 1u);
    EXPECT_EQ(reference->ref.subscripts, nullptr);
    // Missing subscripts and a missing qualifier are null pointers, not empty lists, so code that
    // walks a reference has to test them first.
    EXPECT_EQ(reference->ref.qualifier, nullptr);
    EXPECT_EQ(varying(reference->ref.names->entries[0]), "A");
    KVAQPRSD();
    // After KVAQPRSD the first block linked in pool 1 has 61440 - 24 = 61416 bytes.
    EXPECT_EQ(dbg_pool_anchor(1)->anchor.next->size, 61440u - 24);
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST_F(Parser, BoundsOfStackAndReferenceLists) {
    // The stack: each open parenthesis takes an entry, and so does the innermost operand.
    std::string deep = repeat("(", 511) + "a" + repeat(")", 511);
    // 511 parentheses and the operand inside them take 512 entries, which is the most the stack
    // holds. One more parenthesis would need 513, so the next parse fails.
    EXPECT_NE(parse_dump(deep).find("(ref[A])"), std::string::npos);
    sent().clear();
    EXPECT_EQ(parse_dump(repeat("(", 512) + "a" + repeat(")", 512)), "error");
    EXPECT_EQ(sent_codes(), std::vector<int32_t>{1037});
    sent().clear();
    EXPECT_EQ(parse_dump(repeat("-", 5000) + "a"), "error");
    // Each level leaves three entries waiting, the operand, the plus and the parenthesis, so 400
    // levels need about 1200 and pass the limit of 512.
    EXPECT_EQ(parse_dump(repeat("a+(", 400) + "b" + repeat(")", 400)), "error");
    // The list was cleared once before two failing parses, so it holds one 1037 from each.
    EXPECT_EQ(sent_codes(), (std::vector<int32_t>{1037, 1037}));

    // Fifteen names and fifteen subscripts fit; a sixteenth does not.
    std::string names15 = "n1";
    for (int i = 2; i <= 15; ++i) names15 += ".n" + std::to_string(i);
    EXPECT_EQ(parse_dump(names15), "(ref[" + [] {
        std::string s = "N1";
        for (int i = 2; i <= 15; ++i) s += ".N" + std::to_string(i);
        return s;
    }() + "])");
    // The names string already holds fifteen parts, so this adds just the one that no longer fits.
    EXPECT_EQ(parse_dump(names15 + ".n16"), "error");
    std::string subs15 = "a(1";
    for (int i = 2; i <= 15; ++i) subs15 += "," + std::to_string(i);
    EXPECT_NE(parse_dump(subs15 + ")"), "error");
    EXPECT_EQ(parse_dump(subs15 + ",16)"), "error");
    // The limit counts the subscripts of the whole reference, not those of one name: 8 after a and
    // 8 after b make 16, one too many, although each list alone would fit.
    EXPECT_EQ(parse_dump("a(1,2,3,4,5,6,7,8).b(9,10,11,12,13,14,15,16)"), "error");
}

}  // namespace
