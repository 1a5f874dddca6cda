/* Builds the constant tables of the extra-precision logarithm and argument routines
 * (math/kernels/extra_precision.S) with GNU MPFR and writes them as labelled assembler data.
 *
 * usage: gen_extra_precision_tables OUT.inc
 *
 * A double-length value is two 12-byte cells, head then tail, each an extended value in its
 * first 10 bytes: the head is the value rounded to extended, the tail the rest rounded to
 * extended. A plain extended value is one such cell.
 *
 *   .Lxp_log_rows     rows k = 0 to 11 of 72 bytes: c_k = 1.0625^k - 1, 1 + c_k (both exact, as
 *                     double-length values with a zero tail) and k·ln 1.0625 double-length
 *   .Lxp_log_bounds   b_k = 1.0625^(k - 1/2) - 1 for k = 1 to 11, extended, then four cells of
 *                     4.0 above every operand, so that a search of 16 places finds 0 to 11
 *   .Lxp_log_pairs    1/3, 1/5, 1/7, 1/9, double-length
 *   .Lxp_log_plain    1/11, 1/13, ..., 1/21, extended
 *   .Lxp_ln2          ln 2 double-length
 *   .Lxp_ln2_parts    three doubles whose sum is ln 2 to within 2^-135: each the rest truncated,
 *                     the first two to 45 significant bits, so that their products with a
 *                     binary exponent are exact, the third to 41
 *   .Lxp_atan_rows    rows k = 0 to 15 of 48 bytes: tan(3k degrees) and k·pi/60, double-length
 *   .Lxp_atan_bounds  tan((k - 1/2)·3 degrees) for k = 1 to 15, extended
 *   .Lxp_atan_pairs   -1/3, 1/5, -1/7, 1/9, -1/11, double-length
 *   .Lxp_atan_plain   1/13, -1/15, 1/17, -1/19, 1/21, -1/23, extended
 *   .Lxp_half_pi, .Lxp_pi   double-length
 *
 * The values that the routines' description quotes are checked; the program fails when one
 * differs.
 */
#include <math.h>
#include <mpfr.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PREC 512

static FILE* out;

static void fail(const char* what) {
    fprintf(stderr, "gen_extra_precision_tables: %s\n", what);
    exit(1);
}

static void cell(long double x) {
    unsigned char b[12];
    memset(b, 0, sizeof b);
    memcpy(b, &x, 10);
    fputs("\t.byte ", out);
    for (int i = 0; i < 12; ++i)
        fprintf(out, "%s0x%02X", i ? ", " : "", b[i]);
    fputc('\n', out);
}

/* Head and tail of v. */
static void split(mpfr_t v, long double* head, long double* tail) {
    mpfr_t r;
    mpfr_init2(r, PREC);
    *head = mpfr_get_ld(v, MPFR_RNDN);
    mpfr_t h;
    mpfr_init2(h, 64);
    mpfr_set_ld(h, *head, MPFR_RNDN);
    mpfr_sub(r, v, h, MPFR_RNDN);
    *tail = mpfr_get_ld(r, MPFR_RNDN);
    mpfr_clears(r, h, (mpfr_ptr)0);
}

static void pair(mpfr_t v) {
    long double h, t;
    split(v, &h, &t);
    cell(h);
    cell(t);
}

static void plain(mpfr_t v) { cell(mpfr_get_ld(v, MPFR_RNDN)); }

static void check(const char* what, long double got, long double want, long double tolerance) {
    if (fabsl(got - want) > tolerance * fabsl(want)) {
        fprintf(stderr, "%s: %.21Lg, expected %.21Lg\n", what, got, want);
        fail("a quoted value differs");
    }
}

/* 1.0625^e - 1 for e = k or k - 1/2. */
static void power_1_0625(mpfr_t r, double e) {
    mpfr_set_d(r, 1.0625, MPFR_RNDN);
    mpfr_t x;
    mpfr_init2(x, PREC);
    mpfr_set_d(x, e, MPFR_RNDN);
    mpfr_pow(r, r, x, MPFR_RNDN);
    mpfr_sub_ui(r, r, 1, MPFR_RNDN);
    mpfr_clear(x);
}

static void log_tables(void) {
    mpfr_t v, ln;
    mpfr_inits2(PREC, v, ln, (mpfr_ptr)0);
    mpfr_set_d(ln, 1.0625, MPFR_RNDN);
    mpfr_log(ln, ln, MPFR_RNDN);
    fputs(".Lxp_log_rows:\n", out);
    for (int k = 0; k <= 11; ++k) {
        power_1_0625(v, k);
        if (mpfr_get_ld(v, MPFR_RNDN) != mpfr_get_ld(v, MPFR_RNDD))
            fail("c_k is not exact in extended");
        plain(v);
        cell(0);
        mpfr_add_ui(v, v, 1, MPFR_RNDN);
        plain(v);
        cell(0);
        mpfr_mul_ui(v, ln, k, MPFR_RNDN);
        pair(v);
        if (k == 1) {
            long double h, t;
            split(v, &h, &t);
            check("ln 1.0625", h, 0.060624621816434842581L, 1e-19L);
            check("ln 1.0625 tail", t, -3.402e-22L, 1e-3L);
        }
        if (k == 11) {
            power_1_0625(v, k);
            check("c_11", mpfr_get_ld(v, MPFR_RNDN), 0.94813175696896223598742L, 1e-19L);
        }
    }
    fputs(".Lxp_log_bounds:\n", out);
    for (int k = 1; k <= 11; ++k) {
        power_1_0625(v, k - 0.5);
        plain(v);
        if (k == 1)
            check("b_1", mpfr_get_ld(v, MPFR_RNDN), 0.030776406404415137455L, 1e-18L);
        if (k == 11)
            check("b_11", mpfr_get_ld(v, MPFR_RNDN), 0.88996541331838712418L, 1e-18L);
    }
    for (int k = 12; k <= 15; ++k)
        cell(4.0L);
    fputs(".Lxp_log_pairs:\n", out);
    for (int d = 3; d <= 9; d += 2) {
        mpfr_set_ui(v, 1, MPFR_RNDN);
        mpfr_div_ui(v, v, d, MPFR_RNDN);
        pair(v);
    }
    fputs(".Lxp_log_plain:\n", out);
    for (int d = 11; d <= 21; d += 2) {
        mpfr_set_ui(v, 1, MPFR_RNDN);
        mpfr_div_ui(v, v, d, MPFR_RNDN);
        plain(v);
    }
    mpfr_const_log2(v, MPFR_RNDN);
    fputs(".Lxp_ln2:\n", out);
    pair(v);
    {
        long double h, t;
        split(v, &h, &t);
        check("ln 2", h, 0.69314718055994530943L, 1e-19L);
        check("ln 2 tail", t, -1.1458e-20L, 1e-3L);
    }
    static const uint64_t quoted[3] = {0x3FE62E42FEFA3900ull, 0x3D1DE6AF278ECE00ull, 0x3A3803F2F6AF4000ull};
    fputs(".Lxp_ln2_parts:\n", out);
    mpfr_t part;
    mpfr_init2(part, 53);
    for (int i = 0; i < 3; ++i) {
        mpfr_set_prec(part, i < 2 ? 45 : 41);
        mpfr_set(part, v, MPFR_RNDZ);
        const double d = mpfr_get_d(part, MPFR_RNDN);
        uint64_t bits;
        memcpy(&bits, &d, 8);
        if (bits != quoted[i]) {
            fprintf(stderr, "ln 2 part %d: %016llx\n", i, (unsigned long long)bits);
            fail("a part of ln 2 differs");
        }
        fprintf(out, "\t.quad 0x%016llX\n", (unsigned long long)bits);
        mpfr_sub(v, v, part, MPFR_RNDN);
    }
    mpfr_clears(v, ln, part, (mpfr_ptr)0);
}

/* tan of deg degrees. */
static void tan_degrees(mpfr_t r, double deg) {
    mpfr_const_pi(r, MPFR_RNDN);
    mpfr_mul_d(r, r, deg, MPFR_RNDN);
    mpfr_div_ui(r, r, 180, MPFR_RNDN);
    mpfr_tan(r, r, MPFR_RNDN);
}

static void atan_tables(void) {
    mpfr_t v;
    mpfr_init2(v, PREC);
    fputs(".Lxp_atan_rows:\n", out);
    for (int k = 0; k <= 15; ++k) {
        if (k == 15)
            mpfr_set_ui(v, 1, MPFR_RNDN);   /* tan 45 degrees, exactly */
        else
            tan_degrees(v, 3.0 * k);
        pair(v);
        mpfr_const_pi(v, MPFR_RNDN);
        mpfr_mul_ui(v, v, k, MPFR_RNDN);
        mpfr_div_ui(v, v, 60, MPFR_RNDN);
        pair(v);
    }
    fputs(".Lxp_atan_bounds:\n", out);
    for (int k = 1; k <= 15; ++k) {
        tan_degrees(v, 3.0 * k - 1.5);
        plain(v);
        if (k == 1)
            check("tan 1.5", mpfr_get_ld(v, MPFR_RNDN), 0.026185921569186928889L, 1e-18L);
        if (k == 15)
            check("tan 43.5", mpfr_get_ld(v, MPFR_RNDN), 0.94896456671487977249L, 1e-18L);
    }
    fputs(".Lxp_atan_pairs:\n", out);
    for (int d = 3; d <= 11; d += 2) {
        mpfr_set_si(v, (d / 2) % 2 ? -1 : 1, MPFR_RNDN);
        mpfr_div_ui(v, v, d, MPFR_RNDN);
        pair(v);
    }
    fputs(".Lxp_atan_plain:\n", out);
    for (int d = 13; d <= 23; d += 2) {
        mpfr_set_si(v, (d / 2) % 2 ? -1 : 1, MPFR_RNDN);
        mpfr_div_ui(v, v, d, MPFR_RNDN);
        plain(v);
    }
    long double h, t;
    mpfr_const_pi(v, MPFR_RNDN);
    mpfr_div_ui(v, v, 2, MPFR_RNDN);
    fputs(".Lxp_half_pi:\n", out);
    pair(v);
    split(v, &h, &t);
    check("pi/2 tail", t, -2.5083e-20L, 1e-3L);
    mpfr_const_pi(v, MPFR_RNDN);
    fputs(".Lxp_pi:\n", out);
    pair(v);
    split(v, &h, &t);
    check("pi tail", t, -5.0166e-20L, 1e-3L);
    mpfr_clear(v);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: gen_extra_precision_tables OUT.inc\n", stderr);
        return 2;
    }
    out = fopen(argv[1], "w");
    if (!out)
        fail("cannot write the output");
    fputs("// Generated by tools/gen_extra_precision_tables.c; do not edit.\n", out);
    fputs("\t.balign 4\n", out);
    log_tables();
    atan_tables();
    return fclose(out) == 0 ? 0 : 1;
}
