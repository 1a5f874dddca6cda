/* Builds the numeric tables of the exponential and power kernels with GNU MPFR and writes them
 * as assembler macros, one per table, each laying the table's bytes where it is placed.
 *
 * usage: gen_math_tables OUT.inc
 *
 *   EXP_TABLE     192 rows of 14 bytes: a single point c_j and the extended value nearest e^c_j.
 *                 c_j is the first point of the grid k·2^-25 (k = 0, 1, ...) at or above the
 *                 middle of [j/256 - 0.375, (j+1)/256 - 0.375) whose extended e^c_j is within
 *                 2^-72 of the exact value, relatively (an accurate-table point). Rows 0, 96
 *                 and 191 take the points our kernels were specified with (each checked
 *                 against the same rule).
 *   QLOG_TABLE    226 rows of 34 bytes: the single c_k, log2(1 + c_k) as a double head and a
 *                 double tail, log2(e)/(1 + c_k) as its nearest multiple of 2^-7 (a single) and
 *                 the extended rest. Rows 0-111 serve t in [2^-8, 2^-1) and rows 112-223 t in
 *                 (-2^-2, -2^-9] by the exponent E of t and the four fraction bits F after its
 *                 leading bit, with c_k the middle of that sub-interval; row 224 repeats row 223
 *                 (t = -0.25 exactly); row 225 is all zero (no table point).
 *   PIVOT_TABLE   8 rows of two doubles: the pivot c and 2^c correctly rounded.
 *   SINCOS_TABLE  128 rows of 32 bytes: the double point c_i = 0.25 + (i + 0.5)/256 (i < 64) or
 *                 0.5 + (i - 64 + 0.5)/128, then cos c_i and sin c_i, each as its single head
 *                 and the double nearest the rest.
 *   QLOG_CONSTANTS  the extended coefficients of the base-2 logarithm series, each in a 16-byte
 *                 cell under its label: .Lqlog_q = 1/ln 2 - 1.44140625, .Lqlog_c2 = -1/(2 ln 2),
 *                 .Lqlog_a1 = 2/(3 ln 2), .Lqlog_2_ln2 = 2/ln 2, each correctly rounded.
 */
#include <mpfr.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PREC 256

static FILE* out;

static void bytes(const unsigned char* p, int n) {
    fputs("\t.byte ", out);
    for (int i = 0; i < n; ++i)
        fprintf(out, "%s0x%02X", i ? ", " : "", p[i]);
    fputc('\n', out);
}

static void put_single(float f) {
    unsigned char b[4];
    memcpy(b, &f, 4);
    bytes(b, 4);
}
static void put_double(double d) {
    unsigned char b[8];
    memcpy(b, &d, 8);
    bytes(b, 8);
}
static void put_extended(long double x) {
    unsigned char b[16];
    memset(b, 0, sizeof b);
    memcpy(b, &x, 10);
    bytes(b, 10);
}

/* Relative distance |a - exact| / |exact| as a double. */
static double rel_error(mpfr_t a, mpfr_t exact) {
    mpfr_t d;
    mpfr_init2(d, PREC);
    mpfr_sub(d, a, exact, MPFR_RNDN);
    mpfr_div(d, d, exact, MPFR_RNDN);
    double r = mpfr_get_d(d, MPFR_RNDN);
    mpfr_clear(d);
    return r < 0 ? -r : r;
}

static void exp_table(void) {
    mpfr_t c, e, r;
    mpfr_inits2(PREC, c, e, (mpfr_ptr)0);
    mpfr_init2(r, 64);
    static const struct { int row; float c; } given[] = {
        {0, -0.3730412721633911f}, {96, 0.001955687999725342f}, {191, 0.37305381894111633f}};
    fputs(".macro EXP_TABLE\n", out);
    for (int j = 0; j < 192; ++j) {
        const double mid = (j + 0.5) / 256.0 - 0.375;
        float pinned = 0;
        for (unsigned g = 0; g < sizeof given / sizeof given[0]; ++g)
            if (given[g].row == j)
                pinned = given[g].c;
        for (int k = 0;; ++k) {
            const float cf = pinned != 0 ? pinned : (float)(mid + k * 0x1p-25);
            if (pinned == 0 && ((double)cf != mid + k * 0x1p-25 || k * 0x1p-25 >= 6.7e-5)) {
                fprintf(stderr, "gen_math_tables: no exponential point for row %d\n", j);
                exit(1);
            }
            mpfr_set_flt(c, cf, MPFR_RNDN);
            mpfr_exp(e, c, MPFR_RNDN);
            mpfr_set(r, e, MPFR_RNDN);
            const int good = rel_error(r, e) <= 0x1p-72 && cf >= mid && cf - mid < 6.7e-5;
            if (pinned != 0 && !good) {
                fprintf(stderr, "gen_math_tables: the point of row %d breaks the rule\n", j);
                exit(1);
            }
            if (good) {
                fprintf(out, "\t// row %d: c = %.17g\n", j, (double)cf);
                put_single(cf);
                put_extended(mpfr_get_ld(r, MPFR_RNDN));
                break;
            }
        }
    }
    fputs(".endm\n", out);
    mpfr_clears(c, e, r, (mpfr_ptr)0);
}

/* A double head and a double tail of v. */
static void put_double_pair(mpfr_t v) {
    mpfr_t rest;
    mpfr_init2(rest, PREC);
    const double h = mpfr_get_d(v, MPFR_RNDN);
    mpfr_sub_d(rest, v, h, MPFR_RNDN);
    put_double(h);
    put_double(mpfr_get_d(rest, MPFR_RNDN));
    mpfr_clear(rest);
}

static void qlog_row(double c) {
    mpfr_t one_c, l, f, rest;
    mpfr_inits2(PREC, one_c, l, f, rest, (mpfr_ptr)0);
    mpfr_set_d(one_c, c, MPFR_RNDN);
    mpfr_add_ui(one_c, one_c, 1, MPFR_RNDN);
    mpfr_log2(l, one_c, MPFR_RNDN);
    /* log2(e) / (1 + c) = 1 / ((1 + c)·ln 2) */
    mpfr_const_log2(f, MPFR_RNDN);
    mpfr_mul(f, f, one_c, MPFR_RNDN);
    mpfr_ui_div(f, 1, f, MPFR_RNDN);
    mpfr_mul_2si(rest, f, 7, MPFR_RNDN);
    mpfr_rint(rest, rest, MPFR_RNDN);
    mpfr_mul_2si(rest, rest, -7, MPFR_RNDN);
    const float h = mpfr_get_flt(rest, MPFR_RNDN);
    mpfr_sub(rest, f, rest, MPFR_RNDN);
    fprintf(out, "\t// c = %.17g\n", c);
    put_single((float)c);
    put_double_pair(l);
    put_single(h);
    put_extended(mpfr_get_ld(rest, MPFR_RNDN));
    mpfr_clears(one_c, l, f, rest, (mpfr_ptr)0);
}

static void qlog_table(void) {
    fputs(".macro QLOG_TABLE\n", out);
    for (int e = -8; e <= -2; ++e)
        for (int f = 0; f < 16; ++f)
            qlog_row((1.0 + (2 * f + 1) / 32.0) * (double)(1.0 / (1 << -e)));
    for (int e = -9; e <= -3; ++e)
        for (int f = 0; f < 16; ++f)
            qlog_row(-(1.0 + (2 * f + 1) / 32.0) * (double)(1.0 / (1 << -e)));
    qlog_row(-(1.0 + 31 / 32.0) / 8.0);
    fputs("\t// no table point\n\t.fill 34, 1, 0\n.endm\n", out);
}

static void pivot_table(void) {
    static const double pivots[8] = {0.06259989167162716, -0.06301413971067782, 0.18779682728583325,
                                     -0.1879307618954218,  0.31250132844208167, -0.3127121431737978,
                                     0.43751928121074624,  -0.4376024228534683};
    mpfr_t c, p;
    mpfr_inits2(PREC, c, p, (mpfr_ptr)0);
    fputs(".macro PIVOT_TABLE\n", out);
    for (int i = 0; i < 8; ++i) {
        mpfr_set_d(c, pivots[i], MPFR_RNDN);
        mpfr_ui_pow(p, 2, c, MPFR_RNDN);
        put_double(pivots[i]);
        put_double(mpfr_get_d(p, MPFR_RNDN));
    }
    fputs(".endm\n", out);
    mpfr_clears(c, p, (mpfr_ptr)0);
}

/* 1/(k·ln 2) scaled by num, correctly rounded to extended. */
static long double over_ln2(long num, long k) {
    mpfr_t v;
    mpfr_init2(v, PREC);
    mpfr_const_log2(v, MPFR_RNDN);
    mpfr_mul_si(v, v, k, MPFR_RNDN);
    mpfr_si_div(v, num, v, MPFR_RNDN);
    long double r = mpfr_get_ld(v, MPFR_RNDN);
    mpfr_clear(v);
    return r;
}

static void qlog_constants(void) {
    mpfr_t q;
    mpfr_init2(q, PREC);
    mpfr_const_log2(q, MPFR_RNDN);
    mpfr_ui_div(q, 1, q, MPFR_RNDN);
    mpfr_sub_d(q, q, 1.44140625, MPFR_RNDN);
    const struct { const char* label; long double v; } c[] = {
        {".Lqlog_q", mpfr_get_ld(q, MPFR_RNDN)},
        {".Lqlog_c2", over_ln2(-1, 2)},
        {".Lqlog_a1", over_ln2(2, 3)},
        {".Lqlog_2_ln2", over_ln2(2, 1)},
    };
    mpfr_clear(q);
    fputs(".macro QLOG_CONSTANTS\n", out);
    for (unsigned i = 0; i < sizeof c / sizeof c[0]; ++i) {
        fprintf(out, "\t.p2align 4\n%s:\n", c[i].label);
        put_extended(c[i].v);
    }
    fputs(".endm\n", out);
}

static void put_single_pair(mpfr_t v) {
    mpfr_t rest;
    mpfr_init2(rest, PREC);
    const float h = mpfr_get_flt(v, MPFR_RNDN);
    mpfr_sub_d(rest, v, h, MPFR_RNDN);
    put_single(h);
    put_double(mpfr_get_d(rest, MPFR_RNDN));
    mpfr_clear(rest);
}

static void sincos_table(void) {
    mpfr_t c, sn, cs;
    mpfr_inits2(PREC, c, sn, cs, (mpfr_ptr)0);
    fputs(".macro SINCOS_TABLE\n", out);
    for (int i = 0; i < 128; ++i) {
        const double ci = i < 64 ? 0.25 + (i + 0.5) / 256 : 0.5 + (i - 64 + 0.5) / 128;
        mpfr_set_d(c, ci, MPFR_RNDN);
        mpfr_sin_cos(sn, cs, c, MPFR_RNDN);
        fprintf(out, "\t// row %d: c = %.17g\n", i, ci);
        put_double(ci);
        put_single_pair(cs);
        put_single_pair(sn);
    }
    fputs(".endm\n", out);
    mpfr_clears(c, sn, cs, (mpfr_ptr)0);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: gen_math_tables OUT.inc\n", stderr);
        return 2;
    }
    out = fopen(argv[1], "w");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    fputs("// Generated by tools/gen_math_tables.c; do not edit.\n", out);
    exp_table();
    qlog_table();
    pivot_table();
    qlog_constants();
    sincos_table();
    return fclose(out) == 0 ? 0 : 1;
}
