/* The C side of bench_array_builtins: plain loops over the arrays. ISO C rounds every
   assignment of a double (excess precision standard), as the array SUM and PROD round every
   step; the integer loops wrap in 32 bits and the product stops at zero, as PROD does. */
#include <stdint.h>

int32_t c_sum_int32(const int32_t* a, int32_t n) {
    uint32_t s = 0;
    for (int32_t i = 0; i < n; ++i)
        s += (uint32_t)a[i];
    return (int32_t)s;
}

int32_t c_prod_int32(const int32_t* a, int32_t n) {
    uint32_t p = 1;
    for (int32_t i = 0; i < n && p != 0; ++i)
        p *= (uint32_t)a[i];
    return (int32_t)p;
}

double c_sum_double(const double* a, int32_t n) {
    double s = 0;
    for (int32_t i = 0; i < n; ++i)
        s = s + a[i];
    return s;
}

double c_prod_double(const double* a, int32_t n) {
    double p = 1;
    for (int32_t i = 0; i < n && p != 0; ++i)
        p = p * a[i];
    return p;
}
