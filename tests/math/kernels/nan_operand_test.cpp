// A NaN operand of every one-operand real kernel that computes a function, under the thread's
// control word with invalid operation masked: the kernel raises invalid operation (a quiet NaN
// too, through its ordered compare) and leaves exactly one value, a NaN, on the x87 stack, with
// the control word as it was. A kernel that popped its operand in the NaN compare would return
// with an empty stack, and its caller would read garbage; one that went on past the compare
// would return a number. The extended kernels that refuse a NaN with ZAR2069 do so under any
// control word.
#include "accuracy.h"

namespace {

using namespace mathtest;

struct NanOperand : ::testing::Test {
    SignalRecorder recorder;
};

struct Family {
    const char* name;
    void (*s)();
    void (*d)();
    void (*q)();   // nullptr: no extended form
    int q_message = 0;   // the condition the extended form raises for a NaN, 0 none
};

const Family kFamilies[] = {
    {"LOG", zar2math_kernel_ZARTSLOG, zar2math_kernel_ZARTDLOG, zar2math_kernel_ZARTQLOG},
    {"LG1", zar2math_kernel_ZARTSLG1, zar2math_kernel_ZARTDLG1, zar2math_kernel_ZARTQLG1},
    {"LG2", zar2math_kernel_ZARTSLG2, zar2math_kernel_ZARTDLG2, zar2math_kernel_ZARTQLG2},
    {"EXP", zar2math_kernel_ZARTSEXP, zar2math_kernel_ZARTDEXP, zar2math_kernel_ZARTQEXP, 2069},
    {"SQT", zar2math_kernel_ZARTSSQT, zar2math_kernel_ZARTDSQT, zar2math_kernel_ZARTQSQT},
    {"SIN", zar2math_kernel_ZARTSSIN, zar2math_kernel_ZARTDSIN, zar2math_kernel_ZARTQSIN},
    {"COS", zar2math_kernel_ZARTSCOS, zar2math_kernel_ZARTDCOS, zar2math_kernel_ZARTQCOS},
    {"SND", zar2math_kernel_ZARTSSND, zar2math_kernel_ZARTDSND, zar2math_kernel_ZARTQSND},
    {"CSD", zar2math_kernel_ZARTSCSD, zar2math_kernel_ZARTDCSD, zar2math_kernel_ZARTQCSD},
    {"TAN", zar2math_kernel_ZARTSTAN, zar2math_kernel_ZARTDTAN, zar2math_kernel_ZARTQTAN},
    {"CTN", zar2math_kernel_ZARTSCTN, zar2math_kernel_ZARTDCTN, zar2math_kernel_ZARTQCTN},
    {"TND", zar2math_kernel_ZARTSTND, zar2math_kernel_ZARTDTND, zar2math_kernel_ZARTQTND},
    {"CTD", zar2math_kernel_ZARTSCTD, zar2math_kernel_ZARTDCTD, zar2math_kernel_ZARTQCTD},
    {"ATN", zar2math_kernel_ZARTSATN, zar2math_kernel_ZARTDATN, zar2math_kernel_ZARTQATN},
    {"ATD", zar2math_kernel_ZARTSATD, zar2math_kernel_ZARTDATD, zar2math_kernel_ZARTQATD},
    {"ASN", zar2math_kernel_ZARTSASN, zar2math_kernel_ZARTDASN, zar2math_kernel_ZARTQASN},
    {"ACS", zar2math_kernel_ZARTSACS, zar2math_kernel_ZARTDACS, zar2math_kernel_ZARTQACS},
    {"ASD", zar2math_kernel_ZARTSASD, zar2math_kernel_ZARTDASD, zar2math_kernel_ZARTQASD},
    {"ACD", zar2math_kernel_ZARTSACD, zar2math_kernel_ZARTDACD, zar2math_kernel_ZARTQACD},
    {"SNH", zar2math_kernel_ZARTSSNH, zar2math_kernel_ZARTDSNH, zar2math_kernel_ZARTQSNH, 2069},
    {"CSH", zar2math_kernel_ZARTSCSH, zar2math_kernel_ZARTDCSH, zar2math_kernel_ZARTQCSH, 2069},
    {"TNH", zar2math_kernel_ZARTSTNH, zar2math_kernel_ZARTDTNH, zar2math_kernel_ZARTQTNH, 2069},
    {"ATH", zar2math_kernel_ZARTSATH, zar2math_kernel_ZARTDATH, zar2math_kernel_ZARTQATH},
    {"ERF", zar2math_kernel_ZARTSERF, zar2math_kernel_ZARTDERF, nullptr},
    {"ERC", zar2math_kernel_ZARTSERC, zar2math_kernel_ZARTDERC, nullptr},
    {"GMA", zar2math_kernel_ZARTSGMA, zar2math_kernel_ZARTDGMA, nullptr},
    {"LGM", zar2math_kernel_ZARTSLGM, zar2math_kernel_ZARTDLGM, nullptr},
};

// Quiet and signalling NaNs of either sign in each format.
struct NanImage {
    const char* what;
    Slot s, d, q;
};
const NanImage kNaNs[] = {
    {"+quiet", s_bits(0x7FC00000), d_bits(0x7FF8000000000000ull), ext_bits(0xC000000000000000ull, 0x7FFF)},
    {"-quiet", s_bits(0xFFC00001), d_bits(0xFFF8000000000001ull), ext_bits(0xC000000000000001ull, 0xFFFF)},
    {"+signalling", s_bits(0x7F800001), d_bits(0x7FF0000000000001ull), ext_bits(0x8000000000000001ull, 0x7FFF)},
    {"-signalling", s_bits(0xFFA00000), d_bits(0xFFF4000000000000ull), ext_bits(0xA000000000000000ull, 0xFFFF)},
};

// One call: invalid operation among the flags it leaves, the NaN alone on the stack, or the
// condition and its fix-up result.
void expect_nan(const std::string& what, void (*kernel)(), const Slot& x, int message) {
    SCOPED_TRACE(what);
    SignalRecorder::tokens.clear();
    const Outcome o = call_kernel(kInvalidMaskedCW, K(kernel), x.bytes, x.size);
    EXPECT_EQ(o.control_after, kInvalidMaskedCW);
    if (message) {
        EXPECT_EQ(SignalRecorder::messages(), std::vector<int>{message});
        EXPECT_EQ(o.depth, 1);   // the condition's fix-up result
        return;
    }
    EXPECT_TRUE(SignalRecorder::tokens.empty()) << SignalRecorder::tokens[0].value2;
    EXPECT_EQ(o.status & 0x01, 0x01);
    ASSERT_EQ(o.depth, 1);
    EXPECT_TRUE(std::isnan(o.values[0])) << hex(o.values[0]);
}

TEST_F(NanOperand, EveryKernelLeavesOneNaNUnderMaskedInvalid) {
    for (const Family& f : kFamilies) {
        for (const NanImage& n : kNaNs) {
            expect_nan(std::string("S ") + f.name + " " + n.what, f.s, n.s, 0);
            expect_nan(std::string("D ") + f.name + " " + n.what, f.d, n.d, 0);
            if (f.q)
                expect_nan(std::string("Q ") + f.name + " " + n.what, f.q, n.q, f.q_message);
        }
    }
}

}  // namespace
