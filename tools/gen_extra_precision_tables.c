/* Builds the constant tables of the extra-precision logarithm and argument routines
 * (math/kernels/extra_precision.S) with GNU MPFR and writes them as labelled assembler data.
 *
 * usage: gen_extra_precision_tables OUT.inc
 *
 * A double-length value is two 12-byte cells, head then tail, each an extended value in its
 * first 10 bytes: the head is the value rounded to extended, the tail the rest rounded to
 * extended. A plain extended value is one such cell.
 *
 *   .Lxp_log_rows     rows k = -64 to 128 of 48 bytes: ln(1 + c_k) with c_k = k/128 double-length
 *                     and its rest as a double, then c_k and 2 + 2·c_k as singles (both exact),
 *                     eight bytes of padding
 *   .Lxp_log_pairs    1/3, 1/5, 1/7, double-length
 *   .Lxp_log_plain    1/9, 1/11, 1/13, 1/15, extended
 *   .Lxp_ln2          ln 2 double-length
 *   .Lxp_ln2_parts    three doubles whose sum is ln 2 to within 2^-135: each the rest truncated,
 *                     the first two to 45 significant bits, so that their products with a
 *                     binary exponent are exact, the third to 41
 *   .Lxp_atan_rows    four columns of 257 values each, for T_k = k/256, k = 0 to 256: atan T_k,
 *                     pi - atan T_k, pi/2 - atan T_k and pi/2 + atan T_k, each double-length
 *                     and its rest as a double (32 bytes)
 *   .Lxp_atan_pairs   -1/3, 1/5, -1/7, double-length
 *   .Lxp_atan_plain   1/9, -1/11, 1/13, -1/15, extended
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

/* A single, exact in its format. */
static void single(float x) {
    uint32_t bits;
    memcpy(&bits, &x, 4);
    fprintf(out, "\t.long 0x%08X\n", (unsigned)bits);
}

/* Head and tail of v, then the rest as a double: the sum of the three within 2^-180 of v. */
static void triple(mpfr_t v) {
    long double h, t;
    split(v, &h, &t);
    cell(h);
    cell(t);
    mpfr_t r, x;
    mpfr_inits2(PREC, r, x, (mpfr_ptr)0);
    mpfr_set_ld(x, h, MPFR_RNDN);
    mpfr_sub(r, v, x, MPFR_RNDN);
    mpfr_set_ld(x, t, MPFR_RNDN);
    mpfr_sub(r, r, x, MPFR_RNDN);
    const double d = mpfr_get_d(r, MPFR_RNDN);
    uint64_t bits;
    memcpy(&bits, &d, 8);
    fprintf(out, "\t.quad 0x%016llX\n", (unsigned long long)bits);
    mpfr_clears(r, x, (mpfr_ptr)0);
}

static void plain(mpfr_t v) { cell(mpfr_get_ld(v, MPFR_RNDN)); }

static void check(const char* what, long double got, long double want, long double tolerance) {
    if (fabsl(got - want) > tolerance * fabsl(want)) {
        fprintf(stderr, "%s: %.21Lg, expected %.21Lg\n", what, got, want);
        fail("a quoted value differs");
    }
}

static void log_tables(void) {
    mpfr_t v;
    mpfr_init2(v, PREC);
    fputs(".Lxp_log_rows:\n", out);
    for (int k = -64; k <= 128; ++k) {
        mpfr_set_si(v, 128 + k, MPFR_RNDN);
        mpfr_div_ui(v, v, 128, MPFR_RNDN);
        mpfr_log(v, v, MPFR_RNDN);
        triple(v);
        single(k / 128.0f);
        single(2 + k / 64.0f);
        fputs("\t.long 0, 0\n", out);
        if (k == 1) {
            long double h, t;
            split(v, &h, &t);
            check("ln(1 + 1/128)", h, 0.0077821404420549489474L, 1e-19L);
        }
    }
    fputs(".Lxp_log_pairs:\n", out);
    for (int d = 3; d <= 7; d += 2) {
        mpfr_set_ui(v, 1, MPFR_RNDN);
        mpfr_div_ui(v, v, d, MPFR_RNDN);
        pair(v);
    }
    fputs(".Lxp_log_plain:\n", out);
    for (int d = 9; d <= 15; d += 2) {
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
    mpfr_clears(v, part, (mpfr_ptr)0);
}

static void atan_tables(void) {
    mpfr_t v, a;
    mpfr_inits2(PREC, v, a, (mpfr_ptr)0);
    fputs(".Lxp_atan_rows:\n", out);
    for (int column = 0; column < 4; ++column) {
        for (int k = 0; k <= 256; ++k) {
            mpfr_set_ui(a, k, MPFR_RNDN);
            mpfr_div_ui(a, a, 256, MPFR_RNDN);
            mpfr_atan(a, a, MPFR_RNDN);
            mpfr_const_pi(v, MPFR_RNDN);
            if (column == 0)
                mpfr_set(v, a, MPFR_RNDN);
            else if (column == 1)
                mpfr_sub(v, v, a, MPFR_RNDN);
            else {
                mpfr_div_2ui(v, v, 1, MPFR_RNDN);
                if (column == 2)
                    mpfr_sub(v, v, a, MPFR_RNDN);
                else
                    mpfr_add(v, v, a, MPFR_RNDN);
            }
            triple(v);
            long double h, t;
            split(v, &h, &t);
            if (column == 0 && k == 1)
                check("atan(1/256)", h, 0.0039062301319669718276L, 1e-19L);
            if (column == 1 && k == 0)
                check("pi tail", t, -5.0166e-20L, 1e-3L);
            if (column == 2 && k == 0)
                check("pi/2 tail", t, -2.5083e-20L, 1e-3L);
        }
    }
    fputs(".Lxp_atan_pairs:\n", out);
    for (int d = 3; d <= 7; d += 2) {
        mpfr_set_si(v, (d / 2) % 2 ? -1 : 1, MPFR_RNDN);
        mpfr_div_ui(v, v, d, MPFR_RNDN);
        pair(v);
    }
    fputs(".Lxp_atan_plain:\n", out);
    for (int d = 9; d <= 15; d += 2) {
        mpfr_set_si(v, (d / 2) % 2 ? -1 : 1, MPFR_RNDN);
        mpfr_div_ui(v, v, d, MPFR_RNDN);
        plain(v);
    }
    mpfr_clears(v, a, (mpfr_ptr)0);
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
