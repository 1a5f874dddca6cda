#!/usr/bin/env python3
"""An independent model of the debugger's command language, for a differential test.

It generates random commands from the grammar (and mutated ones that the grammar rejects),
together with the token stream the lexer must produce and the parse tree, as the tree dump of
the C++ side prints it, or "error". The model knows the language only from its grammar and
lexical rules: a recursive-descent parser with one function per precedence level, and literal
kinds computed from the literal's spelling. It shares nothing with the automaton tables.

usage: lang_model.py SEED COUNT

Each output line: assignment flag, the command in hexadecimal, the token stream, the tree,
separated by tabs. The unit of the test makes "|" the OR character, "^" the NOT character and
"$" and "#" national letters.
"""
import random
import sys

MULTI = {"->", "**", "::", "=>", "+>", ">=", "<=", "^=", "^<", "^>", "||"}
OPERATOR_KINDS = {
    ".": "PERIOD", ":": "COLON", ";": "SEMICOLON", "(": "LPAREN", ")": "RPAREN", ",": "COMMA",
    "=": "EQUALS", ">": "GT", ">=": "GE", "^<": "GE", "<": "LT", "<=": "LE", "^>": "LE", "^=": "NE",
    "->": "LCTR", "*": "STAR", "::": "DBL_COLON", "^": "NOT", "|": "VRULE", "||": "DBL_VRULE",
    "&": "AND", "**": "DBL_STAR", "+": "PLUS", "-": "MINUS", "/": "SLASH", "=>": "EQUALS_GT",
    "+>": "PLUS_GT",
}
RELATIONS = ["=", ">", ">=", "<", "<=", "^=", "^<", "^>"]


class Token:
    """A token as written (`source`) and as the lexer must report it (`kind`, `text`)."""

    def __init__(self, source, kind, text):
        self.source, self.kind, self.text = source, kind, text

    def wordlike(self):
        return self.kind not in OPERATOR_KINDS.values()


def op(text):
    return Token(text, OPERATOR_KINDS[text], text)


# --------------------------------------------------------------------------------------------
# Literals and identifiers, with the kind and text the lexer gives them


def digits(rng, lo, hi, alphabet="0123456789"):
    return "".join(rng.choice(alphabet) for _ in range(rng.randint(lo, hi)))


def with_breaks(rng, text):
    """Underscores after the first digit are skipped by the lexer."""
    out = text[0]
    for ch in text[1:]:
        if rng.random() < 0.1:
            out += "_"
        out += ch
    return out


def case(rng, text):
    return "".join(c.lower() if rng.random() < 0.5 else c for c in text)


def integer_kind(text):
    n = len(text)
    return "INTEGER" if n < 10 or (n == 10 and text <= "2147483647") else "REAL"


def literal(rng):
    r = rng.random()
    if r < 0.25:
        d = digits(rng, 1, 12)
        return Token(with_breaks(rng, d), integer_kind(d), d)
    if r < 0.4:
        whole, frac = digits(rng, 0, 5), digits(rng, 0, 5)
        if not whole and not frac:
            whole = "7"
        if not whole:
            text = "." + frac
        else:
            text = whole + "." + frac
        imag = rng.random() < 0.3
        src = text + (case(rng, "I") if imag else "")
        return Token(src, "IMAG" if imag else "REAL", text + ("I" if imag else ""))
    if r < 0.5:
        binary = rng.random() < 0.4
        alphabet = "01" if binary else "0123456789"
        mant = digits(rng, 1, 6, alphabet)
        if rng.random() < 0.4:
            mant += "." + digits(rng, 0, 3, alphabet)
        letter = rng.choice("EDQS")
        sign = rng.choice(["", "", "+", "-"])
        exp = digits(rng, 1, 3)
        text = mant + letter + sign + exp + ("B" if binary else "")
        imag = rng.random() < 0.2
        text += "I" if imag else ""
        return Token(case(rng, text), "IMAG" if imag else "REAL", text)
    if r < 0.55:
        mant = digits(rng, 1, 8, "01")
        if rng.random() < 0.3:
            mant += "." + digits(rng, 0, 3, "01")
        imag = rng.random() < 0.2
        text = mant + "B" + ("I" if imag else "")
        return Token(case(rng, text), "IMAG" if imag else "REAL", text)
    return string(rng)


def string(rng):
    quote = rng.choice("'\"")
    r = rng.random()
    if r < 0.4:
        body = "".join(rng.choice("ab c9" + quote) for _ in range(rng.randint(0, 6)))
        body = body.replace(quote, quote * 2)
        suffix, kind = rng.choice([("", "STRING"), ("M", "STRING")])
    elif r < 0.55:
        body, suffix, kind = digits(rng, 0, 3, "0123456789abcdefABCDEF") * 2, "X", "STRING"
    elif r < 0.7:
        body, suffix, kind = digits(rng, 0, 9, "01"), "B", "BIT_STR"
    elif r < 0.8:
        body, suffix, kind = digits(rng, 0, 4, "0123456789ABCDEF"), rng.choice(["BX", "B4"]), "BIT_STR"
    elif r < 0.9:
        body, suffix, kind = digits(rng, 1, 8, "0123456789abcdef"), "XN", "NATURAL"
    else:
        body, suffix, kind = digits(rng, 0, 2, "0123456789ABCDEF") * 4 if rng.random() < 0.7 else "", "GX", "GRAPHIC_STR"
        if not body:
            suffix = rng.choice(["G", "GX"])
    text = quote + body + quote + suffix
    return Token(quote + body + quote + case(rng, suffix), kind, text)


IDENT_FIRST = "ABCDEFGHIJKLMNOPQRSTUVWXYZ$#"
IDENT_REST = IDENT_FIRST + "0123456789_"


def identifier(rng):
    text = rng.choice(IDENT_FIRST) + "".join(rng.choice(IDENT_REST) for _ in range(rng.randint(0, 5)))
    return Token(case(rng, text), "IDENTIFIER", text)


# --------------------------------------------------------------------------------------------
# Random commands from the grammar


def gen_operand(rng, depth):
    r = rng.random()
    if depth <= 0 or r < 0.35:
        return [literal(rng)] if rng.random() < 0.4 else gen_reference(rng, depth - 1)
    if r < 0.5:
        return [op(rng.choice("+-^"))] + gen_operand(rng, depth - 1)
    if r < 0.6:
        return [op("(")] + gen_expression(rng, depth - 1) + [op(")")]
    return gen_reference(rng, depth - 1) if rng.random() < 0.5 else [literal(rng)]


def gen_expression(rng, depth):
    tokens = gen_operand(rng, depth)
    for _ in range(rng.randint(0, 3) if depth > 0 else 0):
        operator = rng.choice(["+", "-", "*", "/", "||", "&", "|", "^"] + RELATIONS)
        tokens += [op(operator)] + gen_operand(rng, depth)
    return tokens


def gen_arguments(rng, depth):
    tokens = [op("(")]
    count = rng.choice([0, 1, 1, 2, 3])
    for i in range(count):
        if i:
            tokens.append(op(","))
        tokens += [op("*")] if rng.random() < 0.15 else gen_expression(rng, depth - 1)
    return tokens + [op(")")]


def gen_located(rng, depth):
    tokens = [identifier(rng)]
    if depth > 0 and rng.random() < 0.3:
        tokens += gen_arguments(rng, depth)
    while rng.random() < 0.25:
        tokens += [op("."), identifier(rng)]
        if depth > 0 and rng.random() < 0.2:
            tokens += gen_arguments(rng, depth)
    return tokens


def gen_reference(rng, depth):
    tokens = gen_located(rng, depth)
    while rng.random() < 0.15:
        tokens += [op("->")] + gen_located(rng, depth)
    return tokens


def gen_command(rng):
    assignment = rng.random() < 0.25
    depth = rng.randint(0, 4)
    if assignment:
        tokens = gen_reference(rng, 2) + [op("=")] + gen_expression(rng, depth)
        if rng.random() < 0.5:
            tokens.append(op(";"))
    else:
        tokens = gen_expression(rng, depth)
    if rng.random() < 0.2:
        tokens = mutate(rng, tokens)
    return assignment, tokens


def mutate(rng, tokens):
    tokens = list(tokens)
    r = rng.random()
    pos = rng.randrange(len(tokens) + 1)
    if r < 0.3 and tokens:
        del tokens[min(pos, len(tokens) - 1)]
    elif r < 0.6:
        extra = rng.choice([op(rng.choice(list(OPERATOR_KINDS))), identifier(rng), literal(rng)])
        tokens.insert(pos, extra)
    elif len(tokens) > 1:
        i = rng.randrange(len(tokens) - 1)
        tokens[i], tokens[i + 1] = tokens[i + 1], tokens[i]
    return tokens


def separator(rng, left, right):
    joined = left.source[-1] + right.source[0]
    needs = (left.wordlike() and right.wordlike()) or joined in MULTI or joined in ("/*", "*/") \
        or (left.source[-1] == "." and right.source[0].isdigit()) \
        or (left.kind in ("INTEGER", "REAL", "IMAG") and right.source[0] == ".")
    r = rng.random()
    if r < 0.05:
        return " /* note */ "
    if needs or r < 0.3:
        return " " * rng.randint(1, 2)
    return ""


def spell(rng, tokens):
    if not tokens:
        return ""
    out = tokens[0].source
    for left, right in zip(tokens, tokens[1:]):
        out += separator(rng, left, right) + right.source
    return out


# --------------------------------------------------------------------------------------------
# The model parser: recursive descent over the grammar, producing the tree dump


class Reject(Exception):
    pass


class Model:
    def __init__(self, tokens):
        self.t = tokens + [Token("", "EOF", "")]
        self.i = 0

    def peek(self):
        return self.t[self.i]

    def take(self, *kinds):
        tok = self.peek()
        if tok.kind not in kinds:
            raise Reject()
        self.i += 1
        return tok

    def level(self, ops, lower):
        left = lower()
        while self.peek().kind in ops:
            o = self.take(*ops)
            right = lower()
            left = f"({left} {right} in:{o.text})"
        return left

    def expression(self):
        return self.level({"VRULE", "NOT"}, self.conjunction)

    def conjunction(self):
        return self.level({"AND"}, self.comparison)

    def comparison(self):
        return self.level({"EQUALS", "GT", "GE", "LT", "LE", "NE"}, self.concatenation)

    def concatenation(self):
        return self.level({"DBL_VRULE"}, self.sum)

    def sum(self):
        return self.level({"PLUS", "MINUS"}, self.term)

    def term(self):
        return self.level({"STAR", "SLASH"}, self.factor)

    def factor(self):
        if self.peek().kind in ("PLUS", "MINUS", "NOT"):
            o = self.take("PLUS", "MINUS", "NOT")
            return f"({self.factor()} pre:{o.text})"
        return self.primary()

    def primary(self):
        tok = self.peek()
        if tok.kind in ("INTEGER", "REAL", "IMAG", "STRING", "BIT_STR", "GRAPHIC_STR", "NATURAL"):
            self.i += 1
            return tok.text
        if tok.kind == "IDENTIFIER":
            return f"({self.reference()})"
        if tok.kind == "LPAREN":
            self.take("LPAREN")
            inner = self.expression()
            self.take("RPAREN")
            return f"(lex:( {inner} lex:))"
        raise Reject()

    def reference(self):
        ref = self.located(None)
        while self.peek().kind == "LCTR":
            self.take("LCTR")
            ref = self.located(ref)
        return ref

    def located(self, qualifier):
        names, subs = [self.take("IDENTIFIER").text], None
        if self.peek().kind == "LPAREN":
            subs = self.arguments(subs)
        while self.peek().kind == "PERIOD":
            self.take("PERIOD")
            names.append(self.take("IDENTIFIER").text)
            if self.peek().kind == "LPAREN":
                subs = self.arguments(subs)
        if len(names) > 15 or (subs is not None and len(subs) > 15):
            raise Reject()
        text = "ref[" + (qualifier + " -> " if qualifier else "") + ".".join(names)
        if subs:
            text += "; " + ", ".join(subs)
        return text + "]"

    def arguments(self, subs):
        subs = list(subs or [])
        self.take("LPAREN")
        if self.peek().kind == "RPAREN":
            self.take("RPAREN")
            return subs or None
        while True:
            if self.peek().kind == "STAR":
                self.take("STAR")
                subs.append("lex:*")
            else:
                subs.append(self.expression())
            if self.peek().kind == "COMMA":
                self.take("COMMA")
                # The parser's tables take a ")" right after a comma of an argument list: the
                # empty last argument is dropped ("a(1,)" is "a(1)").
                if self.peek().kind == "RPAREN":
                    self.take("RPAREN")
                    return subs
                continue
            self.take("RPAREN")
            return subs

    def command(self, assignment):
        try:
            if assignment:
                target = f"({self.reference()})"
                self.take("EQUALS")
                tree = f"({target} {self.expression()} set:=)"
                if self.peek().kind == "SEMICOLON":
                    self.take("SEMICOLON")
            else:
                tree = self.expression()
            self.take("EOF")
            return tree
        except Reject:
            return "error"


def stream(tokens):
    return " ".join(f"{t.kind}:{t.text}" for t in tokens) + (" EOF" if tokens else "EOF")


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    out = sys.stdout
    for _ in range(count):
        assignment, tokens = gen_command(rng)
        text = spell(rng, tokens)
        tree = Model(tokens).command(assignment)
        out.write(f"{int(assignment)}\t{text.encode('latin-1').hex()}\t{stream(tokens)}\t{tree}\n")


if __name__ == "__main__":
    main()
