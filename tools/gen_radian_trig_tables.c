/* Writes the data of the extended radian sine, cosine, tangent and cotangent kernels
 * (math/kernels/radian_trig_tables.inc) to standard output: the pieces of pi/2 and of the excess
 * of the extended pi/2 over pi/2 that their reduction needs beyond the short and long kernels'
 * (pi_reduction.inc), the sine-cosine table and the radian tangent table.
 *
 * The pieces are formed from pi at 512 bits by their definitions and rounded once; each is
 * checked against the decimal value the kernels were designed with (the program fails when one
 * differs in its first 15 digits).
 *
 * Sine-cosine table: 64 rows of 32 bytes, row i for |r| in [0.5 + i/128, 0.5 + (i + 1)/128):
 * the double x_i, the extended cos x_i, two zero bytes, the extended sin x_i, two zero bytes.
 * x_i is the first double at or above 0.5 + (2i + 1)/256, stepping by units of its last place,
 * whose sine and cosine rounded to extended are both within 2^-8 of a unit of their last place
 * of the exact values (accurate-table points: the kernels take them as exact to about 72 bits);
 * rows 0 to 58 are searched, rows 59 to 63 are zero. The search stays within 1e-10 above the
 * node.
 *
 * Radian tangent table: 121 rows of 40 bytes, row k for |r| in [(k + 8)/128, (k + 9)/128): the
 * double x_k, the extended tan x_k, two zero bytes, the extended cot x_k, the extended tan x_k +
 * cot x_k. x_k is the first double at or above (k + 8.5)/128 whose tangent and cotangent rounded
 * to extended are both within 2^-8 units of the exact values, within 2.5e-11 above the node.
 *
 * Built and run by the build only to check the checked-in file (the test
 * math_radian_trig_tables). Usage: gen_radian_trig_tables > radian_trig_tables.inc
 */
#include <math.h>
#include <mpfr.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static mpfr_t pi, half_pi, tmp, in, s, c, rounded, diff;

/* v rounded to `bits` significant bits, into out. */
static void round_to(mpfr_t out, mpfr_t v, int bits) {
    mpfr_set(out, v, MPFR_RNDN);
    mpfr_prec_round(out, bits, MPFR_RNDN);
    mpfr_prec_round(out, 512, MPFR_RNDN);
}

static void check(const char* what, mpfr_t v, double designed) {
    const double got = mpfr_get_d(v, MPFR_RNDN);
    if (fabs(got - designed) > fabs(designed) * 1e-15) {
        fprintf(stderr, "%s: %.17g, designed %.17g\n", what, got, designed);
        exit(1);
    }
}

static void print_extended(const char* label, long double v, const char* note) {
    unsigned char b[10];
    uint32_t w[2];
    uint16_t se;
    memcpy(b, &v, 10);
    memcpy(w, b, 8);
    memcpy(&se, b + 8, 2);
    printf("\t.balign 16\n%s:\t.long 0x%08X, 0x%08X    // %s\n\t.short 0x%04X\n", label, w[0], w[1], note, se);
}

static void print_single(const char* label, mpfr_t v, const char* note) {
    const float f = mpfr_get_flt(v, MPFR_RNDN);
    uint32_t b;
    memcpy(&b, &f, 4);
    printf("\t.balign 4\n%s:\t.long 0x%08X    // %s\n", label, b, note);
}

/* The constants of the reduction, as assembler data. */
static void reduction_constants(void) {
    mpfr_t p, excess, e, rest, t;
    mpfr_inits2(512, p, excess, e, rest, t, (mpfr_ptr)0);
    printf(".macro EXTENDED_REDUCTION_CONSTANTS\n");
    /* P and its excess over pi/2. */
    round_to(p, half_pi, 64);
    mpfr_sub(excess, p, half_pi, MPFR_RNDN);
    check("P - pi/2", excess, 2.508278806334166e-20);
    /* The reflection about pi: pi_h + pi_m + pi_l. */
    mpfr_set_d(t, 3.141592653589793, MPFR_RNDN);
    mpfr_sub(rest, pi, t, MPFR_RNDN);
    mpfr_set_d(t, 1.2246063538223773e-16, MPFR_RNDN);
    mpfr_sub(rest, rest, t, MPFR_RNDN);
    round_to(e, rest, 64);
    check("pi_l", e, 4.044532497591901e-21);
    print_extended(".Lpi_l", mpfr_get_ld(e, MPFR_RNDN), "pi - pi_h - pi_m");
    /* The reflection about 2 pi. */
    mpfr_mul_2ui(rest, pi, 1, MPFR_RNDN);
    mpfr_set_d(t, 6.283185307179586, MPFR_RNDN);
    mpfr_sub(rest, rest, t, MPFR_RNDN);
    mpfr_set_d(t, 2.4492127076447545e-16, MPFR_RNDN);
    mpfr_sub(rest, rest, t, MPFR_RNDN);
    round_to(e, rest, 64);
    check("2pi_l", e, 8.089064995183803e-21);
    print_extended(".Ltwo_pi_l", mpfr_get_ld(e, MPFR_RNDN), "2 pi - 2pi_h - 2pi_m");
    /* The reflection about 3 pi / 2, with the single middle piece. */
    mpfr_mul_ui(rest, half_pi, 3, MPFR_RNDN);
    mpfr_set_d(t, 4.71238898038469, MPFR_RNDN);
    mpfr_sub(rest, rest, t, MPFR_RNDN);
    mpfr_set_d(t, 1.8371805812766873e-16, MPFR_RNDN);
    mpfr_sub(rest, rest, t, MPFR_RNDN);
    round_to(e, rest, 64);
    check("3pi/2_l", e, -2.103825556574976e-20);
    print_extended(".Lthree_half_pi_l", mpfr_get_ld(e, MPFR_RNDN), "3 pi/2 - 3pi/2_h - 3pi/2_m");
    /* P3' = pi/2 - P1 - P2 rounded to extended. */
    mpfr_set_d(t, 0x1.921fb544p+0, MPFR_RNDN);
    mpfr_sub(rest, half_pi, t, MPFR_RNDN);
    mpfr_set_d(t, 0x1.0b4611a6p-34, MPFR_RNDN);
    mpfr_sub(rest, rest, t, MPFR_RNDN);
    round_to(e, rest, 64);
    check("P3'", e, 2.0222662487959506e-21);
    print_extended(".Lp3s", mpfr_get_ld(e, MPFR_RNDN), "pi/2 - P1 - P2");
    /* The excess in single pieces e1, e2, e3 (exact products with 32-bit halves), the rest e4,
     * and the tails after e1 and after e2. */
    static const double designed_e[3] = {2.5082788353727258e-20, -2.90385602187134e-28, 4.789197807032795e-36};
    static const double designed_tail[2] = {-2.9038559739793605e-28, 4.7891979590619914e-36};
    mpfr_set(rest, excess, MPFR_RNDN);
    for (int k = 0; k < 3; ++k) {
        char label[16], note[64];
        round_to(e, rest, 24);
        snprintf(label, sizeof label, ".Le%d", k + 1);
        check(label, e, designed_e[k]);
        snprintf(note, sizeof note, "excess piece %d, %.17g", k + 1, mpfr_get_d(e, MPFR_RNDN));
        print_single(label, e, note);
        mpfr_sub(rest, rest, e, MPFR_RNDN);
        if (k < 2) {
            round_to(t, rest, 64);
            snprintf(label, sizeof label, ".Ltail%d", k + 1);
            check(label, t, designed_tail[k]);
            print_extended(label, mpfr_get_ld(t, MPFR_RNDN), k ? "P - pi/2 - e1 - e2" : "P - pi/2 - e1");
        }
    }
    round_to(e, rest, 64);
    check("e4", e, 1.520291958845133e-43);
    print_extended(".Le4", mpfr_get_ld(e, MPFR_RNDN), "P - pi/2 - e1 - e2 - e3");
    printf(".endm\n");
    mpfr_clears(p, excess, e, rest, t, (mpfr_ptr)0);
}

/* The extended value nearest v, and its distance from v in units of its last place. */
static long double nearest(mpfr_t v, double* units) {
    const long double r = mpfr_get_ld(v, MPFR_RNDN);
    mpfr_set_ld(rounded, r, MPFR_RNDN);
    mpfr_sub(diff, v, rounded, MPFR_RNDN);
    mpfr_mul_2si(diff, diff, 64 - mpfr_get_exp(rounded), MPFR_RNDN);
    *units = fabs(mpfr_get_d(diff, MPFR_RNDN));
    return r;
}

static void extended_row(long double v, int pad) {
    unsigned char b[10];
    uint32_t w[2];
    uint16_t se;
    memcpy(b, &v, 10);
    memcpy(w, b, 8);
    memcpy(&se, b + 8, 2);
    if (pad)
        printf("\t.long 0x%08X, 0x%08X\n\t.short 0x%04X, 0\n", w[0], w[1], se);
    else
        printf("\t.long 0x%08X, 0x%08X\n\t.short 0x%04X\n", w[0], w[1], se);
}

static void double_row(double x, int row) {
    uint64_t xb;
    memcpy(&xb, &x, 8);
    printf("\t.long 0x%08X, 0x%08X  // %d: %.17g\n", (unsigned)(xb & 0xFFFFFFFFu), (unsigned)(xb >> 32), row, x);
}

static void sine_cosine_table(void) {
    printf(".macro SINE_COSINE_TABLE\n");
    for (int i = 0; i < 64; ++i) {
        if (i > 58) {
            printf("\t.long 0, 0, 0, 0, 0, 0, 0, 0  // %d\n", i);
            continue;
        }
        const double node = 0.5 + (2 * i + 1) / 256.0;
        for (double x = node;; x = nextafter(x, 1)) {
            if (x - node > 1e-10) {
                fprintf(stderr, "sine-cosine row %d: no point within 1e-10\n", i);
                exit(1);
            }
            double us, uc;
            mpfr_set_d(in, x, MPFR_RNDN);
            mpfr_sin_cos(s, c, in, MPFR_RNDN);
            const long double sx = nearest(s, &us);
            if (us > 0x1p-8)
                continue;
            const long double cx = nearest(c, &uc);
            if (uc > 0x1p-8)
                continue;
            double_row(x, i);
            extended_row(cx, 1);
            extended_row(sx, 1);
            break;
        }
    }
    printf(".endm\n");
}

static void tangent_table(void) {
    printf(".macro RADIAN_TANGENT_TABLE\n");
    for (int k = 0; k <= 120; ++k) {
        const double node = (k + 8.5) / 128;
        for (double x = node;; x = nextafter(x, 2)) {
            if (x - node > 2.5e-11) {
                fprintf(stderr, "tangent row %d: no point within 2.5e-11\n", k);
                exit(1);
            }
            double ut, uc;
            mpfr_set_d(in, x, MPFR_RNDN);
            mpfr_tan(s, in, MPFR_RNDN);
            const long double tx = nearest(s, &ut);
            if (ut > 0x1p-8)
                continue;
            mpfr_ui_div(c, 1, s, MPFR_RNDN);
            const long double cx = nearest(c, &uc);
            if (uc > 0x1p-8)
                continue;
            mpfr_add(tmp, s, c, MPFR_RNDN);
            double_row(x, k);
            extended_row(tx, 1);
            extended_row(cx, 0);
            extended_row(mpfr_get_ld(tmp, MPFR_RNDN), 0);
            break;
        }
    }
    printf(".endm\n");
}

int main(void) {
    mpfr_inits2(512, pi, half_pi, tmp, (mpfr_ptr)0);
    mpfr_inits2(160, in, s, c, rounded, diff, (mpfr_ptr)0);
    mpfr_const_pi(pi, MPFR_RNDN);
    mpfr_div_2ui(half_pi, pi, 1, MPFR_RNDN);
    printf("// Generated by tools/gen_radian_trig_tables.c: do not edit. The data of the extended\n"
           "// radian sine, cosine, tangent and cotangent: the pieces of their reduction by pi/2 beyond\n"
           "// those of pi_reduction.inc; the sine-cosine table (64 rows of 32 bytes: x_i, cos x_i and\n"
           "// sin x_i, rows 59 to 63 zero) and the radian tangent table (121 rows of 40 bytes: x_k,\n"
           "// tan x_k, cot x_k and their sum), whose points are chosen so that the stored values are\n"
           "// within 2^-8 units of their last place.\n");
    reduction_constants();
    sine_cosine_table();
    tangent_table();
    mpfr_clears(pi, half_pi, tmp, in, s, c, rounded, diff, (mpfr_ptr)0);
    return 0;
}
