/* Writes the tables of the extended arctangent, arcsine and arccosine kernels
 * (math/kernels/inverse_trig_tables.inc) to standard output, as assembler macros:
 *
 *   ARCTANGENT_TABLE   129 rows j = 0..128 of 24 bytes: the double t_j near j/128, the extended
 *                      atan t_j, six zero bytes (rows 0 to 7 are laid but not used).
 *   RECIPROCAL_TABLE   17 rows k = 0..16, the same layout: t_k near 16/k (row 0 zero).
 *   DEGREE_TABLE       96 rows k = 16e + f of 24 bytes: the double t_k near the middle of
 *                      [(1 + f/16) 2^(e-3), (1 + (f+1)/16) 2^(e-3)), the extended atan t_k in
 *                      degrees, six zero bytes.
 *   QUOTIENT_TABLES    the tables of the two-argument arctangent, rows of 16 bytes (a single t,
 *                      an extended value, two zero bytes): T1, 161 rows, t_i near (i + 0.5)/160
 *                      with atan t_i (row 160 repeats row 159); T2, 17 rows, t_k near k/16 with
 *                      pi/2 - atan t_k; T3, 17 rows, t_k near -k/16 with pi/2 - atan t_k; T4, 161
 *                      rows, t_i near -(i + 0.5)/160 with pi - atan |t_i| (row 160 repeats row
 *                      159). Row 0 of T2 and T3 is zero.
 *   ARCSINE_TABLE      53 rows i of 24 bytes: the single x_i in [(i + 11)/64, (i + 12)/64), the
 *   ARCSINE_DEGREES    extended asin x_i (radians, or degrees) and the extended sqrt(1 - x_i^2).
 *
 * Every point is the first candidate, walking outward from the node, whose extended angle lies
 * within 2^-8 of a unit of its last place of the exact one: the kernels then take the table
 * angles as exact to well beyond the precision of their results. The roots of the arcsine tables
 * are rounded to nearest.
 *
 * Built and run by the build only to check the checked-in file (the test math_inverse_trig_tables).
 * Usage: gen_inverse_trig_tables > inverse_trig_tables.inc
 */
#include <math.h>
#include <mpfr.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static mpfr_t in, v, w, rounded, diff, pi, deg;   /* deg: 180/pi */

/* v rounded to `bits` (64 extended, 53 double) and the distance in units of its last place. */
static long double nearest(mpfr_t x, int bits, double* units) {
    const long double r = bits == 64 ? mpfr_get_ld(x, MPFR_RNDN) : (long double)mpfr_get_d(x, MPFR_RNDN);
    mpfr_set_ld(rounded, r, MPFR_RNDN);
    mpfr_sub(diff, x, rounded, MPFR_RNDN);
    if (mpfr_zero_p(diff)) {
        *units = 0;
        return r;
    }
    mpfr_mul_2si(diff, diff, bits - mpfr_get_exp(rounded), MPFR_RNDN);
    *units = fabs(mpfr_get_d(diff, MPFR_RNDN));
    return r;
}

static void extended(long double x, int pad) {
    unsigned char b[10];
    uint32_t w0[2];
    uint16_t se;
    memcpy(b, &x, 10);
    memcpy(w0, b, 8);
    memcpy(&se, b + 8, 2);
    printf("\t.long 0x%08X, 0x%08X\n\t.short 0x%04X", w0[0], w0[1], se);
    for (int i = 0; i < pad; i += 2)
        printf(", 0");
    printf("\n");
}
static void dbl(double x, const char* what, int n) {
    uint64_t b;
    memcpy(&b, &x, 8);
    printf("\t.long 0x%08X, 0x%08X  // %s %d: %.17g\n", (unsigned)(b & 0xFFFFFFFFu), (unsigned)(b >> 32), what, n, x);
}
static void sgl(float x, const char* what, int n) {
    uint32_t b;
    memcpy(&b, &x, 4);
    printf("\t.long 0x%08X  // %s %d: %.9g\n", (unsigned)b, what, n, x);
}

/* The arctangent of t as an extended value within 2^-8 units, or 0 when not accurate enough.
 * mode 0: atan t; 1: pi/2 - atan t; 2: pi - atan |t|. */
static int atan_ok(double t, int mode, long double* out) {
    double u;
    mpfr_set_d(in, t, MPFR_RNDN);
    mpfr_atan(v, in, MPFR_RNDN);
    if (mode == 1) {
        mpfr_div_2ui(w, pi, 1, MPFR_RNDN);
        mpfr_sub(v, w, v, MPFR_RNDN);
    } else if (mode == 2) {
        mpfr_abs(v, v, MPFR_RNDN);
        mpfr_sub(v, pi, v, MPFR_RNDN);
    }
    *out = nearest(v, 64, &u);
    return u <= 0x1p-8;
}

/* The first double t = node + s 2^-44 node, s = 0, 1, -1, 2, -2, ..., that passes. */
static double search_double(double node, int mode, long double* out) {
    for (long s = 0; s < 1000000; ++s) {
        const long k = (s & 1) ? (s + 1) / 2 : -(s / 2);
        const double t = node + ldexp((double)k, -44) * node;
        if (atan_ok(t, mode, out))
            return t;
    }
    fprintf(stderr, "no point near %g\n", node);
    exit(1);
}
/* The same for singles, stepping by units of the single's last place. */
static float search_single(double node, int mode, long double* out) {
    const float start = (float)node;
    float up = start, down = start;
    for (int s = 0; s < 1000000; ++s) {
        if (atan_ok(up, mode, out))
            return up;
        down = nextafterf(down, -INFINITY);
        if (atan_ok(down, mode, out))
            return down;
        up = nextafterf(up, INFINITY);
    }
    fprintf(stderr, "no point near %g\n", node);
    exit(1);
}

static void arctangent_tables(void) {
    long double a;
    printf(".macro ARCTANGENT_TABLE\n");
    for (int j = 0; j <= 128; ++j) {
        const double t = j == 0 ? 0 : search_double(j / 128.0, 0, &a);
        if (j == 0)
            a = 0;
        dbl(t, "j", j);
        extended(a, 6);
    }
    printf(".endm\n.macro RECIPROCAL_TABLE\n");
    for (int k = 0; k <= 16; ++k) {
        const double t = k == 0 ? 0 : search_double(16.0 / k, 0, &a);
        if (k == 0)
            a = 0;
        dbl(t, "k", k);
        extended(a, 6);
    }
    printf(".endm\n");
}

static void degree_table(void) {
    printf(".macro DEGREE_TABLE\n");
    for (int k = 0; k < 96; ++k) {
        const int e = k / 16, f = k % 16;
        const double node = ldexp(1 + (f + 0.5) / 16, e - 3);
        double t = 0;
        long double degrees = 0;
        for (long s = 0; t == 0; ++s) {
            if (s > 1000000) {
                fprintf(stderr, "degree row %d: no point\n", k);
                exit(1);
            }
            const long step = (s & 1) ? (s + 1) / 2 : -(s / 2);
            const double cand = node + ldexp((double)step, -44) * node;
            double u;
            mpfr_set_d(in, cand, MPFR_RNDN);
            mpfr_atan(v, in, MPFR_RNDN);
            mpfr_mul(v, v, deg, MPFR_RNDN);
            const long double r = nearest(v, 64, &u);
            if (u <= 0x1p-8)
                t = cand, degrees = r;
        }
        dbl(t, "k", k);
        extended(degrees, 6);
    }
    printf(".endm\n");
}

static void quotient_row(double node, int mode, const char* what, int n) {
    long double a = 0;
    float t = 0;
    if (node != 0)
        t = search_single(node, mode, &a);
    sgl(t, what, n);
    extended(a, 2);
}

static void quotient_tables(void) {
    printf(".macro QUOTIENT_TABLE_1\n");
    for (int i = 0; i <= 160; ++i)
        quotient_row((i == 160 ? 159.5 : i + 0.5) / 160, 0, "T1", i);
    printf(".endm\n.macro QUOTIENT_TABLE_2\n");
    for (int k = 0; k <= 16; ++k)
        quotient_row(k / 16.0, 1, "T2", k);
    printf(".endm\n.macro QUOTIENT_TABLE_3\n");
    for (int k = 0; k <= 16; ++k)
        quotient_row(-k / 16.0, 1, "T3", k);
    printf(".endm\n.macro QUOTIENT_TABLE_4\n");
    for (int i = 0; i <= 160; ++i)
        quotient_row(-(i == 160 ? 159.5 : i + 0.5) / 160, 2, "T4", i);
    printf(".endm\n");
}

/* A single x in [(i + 11)/64, (i + 12)/64), from the middle outward, whose arcsine (radians, or
 * degrees) rounds to extended within 2^-8 units; sqrt(1 - x^2) rounded to nearest (it enters only
 * the denominator of a small correction). */
static void arcsine_table(const char* name, int degrees) {
    printf(".macro %s\n", name);
    for (int i = 0; i < 53; ++i) {
        const float lo = (i + 11) / 64.0f, hi = (i + 12) / 64.0f;
        const float mid = (lo + hi) / 2;
        float up = mid, down = mid, x = 0;
        long double as = 0, root = 0;
        for (int s = 0; x == 0; ++s) {
            const float c = (s & 1) ? (down = nextafterf(down, 0)) : (up = (s ? nextafterf(up, 1) : up));
            if (c < lo || c >= hi) {
                fprintf(stderr, "%s row %d: no point\n", name, i);
                exit(1);
            }
            double u1, u2;
            mpfr_set_flt(in, c, MPFR_RNDN);
            if (degrees)
                mpfr_asinu(v, in, 360, MPFR_RNDN);
            else
                mpfr_asin(v, in, MPFR_RNDN);
            const long double a = nearest(v, 64, &u1);
            if (u1 > 0x1p-8)
                continue;
            mpfr_sqr(w, in, MPFR_RNDN);
            mpfr_ui_sub(w, 1, w, MPFR_RNDN);
            mpfr_sqrt(w, w, MPFR_RNDN);
            const long double r = nearest(w, 64, &u2);
            x = c, as = a, root = r;
        }
        sgl(x, "i", i);
        extended(as, 0);
        extended(root, 0);
    }
    printf(".endm\n");
}

int main(void) {
    mpfr_inits2(128, in, v, w, rounded, diff, pi, deg, (mpfr_ptr)0);
    mpfr_const_pi(pi, MPFR_RNDN);
    mpfr_ui_div(deg, 180, pi, MPFR_RNDN);
    printf("// Generated by tools/gen_inverse_trig_tables.c: do not edit. The tables of the extended\n"
           "// arctangent, two-argument arctangent, arcsine and arccosine kernels, in radians and in\n"
           "// degrees; the generator's comment gives their layout and how the points are chosen.\n");
    arctangent_tables();
    degree_table();
    quotient_tables();
    arcsine_table("ARCSINE_TABLE", 0);
    arcsine_table("ARCSINE_DEGREES", 1);
    mpfr_clears(in, v, w, rounded, diff, pi, deg, (mpfr_ptr)0);
    return 0;
}
