// Processor exceptions raised for real by compiled-code fixtures reach the dispatch with their
// tokens; resuming loads the registers (and leaves the x87 without the exception that trapped).
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/stack/procedure_lookup.h"
#include "exceptions_support.h"

extern "C" {
int exc_int_divide();
int exc_into();
int exc_bound();
int exc_ud2();
int exc_cli();
int exc_null_load();
int exc_x87_status(uint32_t cw, uint32_t sw);
int exc_x87_overflow();
void exc_x87_after_trap();
uint32_t exc_x87_kept_divide();
uint32_t exc_x87_kept_trap();
void exc_x87_kept_after();
}

namespace {

using namespace exceptions_test;

struct FaultCase {
    const char* name;
    int (*raise)();
    int ctval;
};

TEST(ExceptionFaults, EachFaultReachesTheDispatchWithItsToken) {
    setup();
    const FaultCase cases[] = {
        {"integer divide by zero", exc_int_divide, ctv::ZAR3209},
        {"INTO overflow", exc_into, ctv::ZAR3208},
        {"BOUND out of range", exc_bound, ctv::ZAR3207},
        {"undefined instruction", exc_ud2, ctv::ZAR3201},
        {"privileged instruction", exc_cli, ctv::ZAR3201},
        {"access violation", exc_null_load, ctv::ZAR3202},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDispatch dispatch(resume_in_caller);
        c.raise();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(seen[0].token.same_condition(zar2_ctval(c.ctval)));
        // The condition arose in the fixture: its frame and an address inside it.
        ProcedureLookup look{};
        EXPECT_TRUE(zar2_lookup_procedure(reinterpret_cast<void*>(seen[0].resume_address), &look));
        EXPECT_EQ(seen[0].flags & kConditionSignalled, 0);
        EXPECT_FALSE(seen[0].has_x87);
        EXPECT_EQ(zar2_current_tcb()->newest_condition, nullptr);
    }
}

struct X87Case {
    const char* name;
    uint16_t cw;
    uint16_t sw;
    int ctval;
};

TEST(ExceptionFaults, X87ExceptionsByTheirPendingUnmaskedBits) {
    setup();
    constexpr uint16_t kRunTime = 0x0362;       // invalid, zero divide, overflow, underflow unmasked
    constexpr uint16_t kAllUnmasked = 0x0340;
    constexpr uint16_t ES = 0x0080, IE = 0x01, DE = 0x02, ZE = 0x04, OE = 0x08, UE = 0x10, PE = 0x20,
                       SF = 0x40, C1 = 0x200;
    const X87Case cases[] = {
        {"overflow and invalid: overflow first", kRunTime, ES | OE | IE, ctv::ZAR3212},
        {"underflow before invalid", kRunTime, ES | UE | IE, ctv::ZAR3213},
        {"invalid before zero divide", kRunTime, ES | IE | ZE, ctv::ZAR3219},
        {"zero divide", kRunTime, ES | ZE, ctv::ZAR3215},
        {"denormal before precision", kAllUnmasked, ES | DE | PE, ctv::ZAR3218},
        {"precision", kAllUnmasked, ES | PE, ctv::ZAR3214},
        {"masked precision beside zero divide", kRunTime, ES | PE | ZE, ctv::ZAR3215},
        {"stack overflow (C1 set)", kRunTime, ES | SF | IE | C1, ctv::ZAR3216},
        {"stack underflow (C1 clear)", kRunTime, ES | SF | IE, ctv::ZAR3217},
    };
    for (const X87Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDispatch dispatch(resume_in_caller);
        exc_x87_status(c.cw, c.sw);
        load_control_word(0x037F);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(seen[0].token.same_condition(zar2_ctval(c.ctval)));
        ASSERT_TRUE(seen[0].has_x87);
        EXPECT_NE(seen[0].flags & kConditionX87Attached, 0);
        // The save area keeps the status as the fault left it.
        EXPECT_EQ(seen[0].x87_status & 0x7F, c.sw & 0x7F);
    }
}

// Resumes in the faulting routine's frame at code.
bool resume_at(ConditionInfoBlock* copy, void (*code)()) {
    Label label{};
    label.frame = copy->resume_frame;
    label.address = reinterpret_cast<uint32_t>(code);
    ConditionToken fc;
    ZARMRCE(&label, &fc);
    return fc.is_success();
}
bool resume_after_trap(ConditionInfoBlock* copy) { return resume_at(copy, exc_x87_after_trap); }

TEST(ExceptionFaults, ResumedX87CodeDoesNotTrapAgain) {
    setup();
    ScriptedDispatch dispatch(resume_after_trap);
    EXPECT_EQ(exc_x87_overflow(), 7);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].token.same_condition(zar2_ctval(ctv::ZAR3212)));
    EXPECT_EQ(seen[0].resume_address_after, reinterpret_cast<uint32_t>(&exc_x87_after_trap));
}

// A handler's own code may use the whole x87 unit, as C++ code does (the sanitizers' allocator
// empties its register stack through an MMX store): here it does so, and also leaves a value
// behind and another control word. The interrupted computation finds its x87 registers and
// control word as it left them when it resumes, after an integer and after an x87 exception.
void use_the_unit() {
    uint64_t scratch = 0;
    asm volatile("movq %%mm0, %0\n\temms" : "=m"(scratch));
    const uint16_t masked = 0x037F;
    asm volatile("fninit\n\tfldcw %0\n\tfldpi" : : "m"(masked));
}
bool use_the_unit_then_step_over(ConditionInfoBlock* copy) {
    use_the_unit();
    return resume_past_instruction(copy);
}
bool use_the_unit_then_resume_after(ConditionInfoBlock* copy) {
    use_the_unit();
    return resume_at(copy, exc_x87_kept_after);
}

TEST(ExceptionFaults, ResumedCodeKeepsItsX87State) {
    setup();
    struct {
        const char* name;
        uint32_t (*run)();
        Action action;
        int ctval;
        uint32_t sum;
    } cases[] = {
        {"integer divide", exc_x87_kept_divide, use_the_unit_then_step_over, ctv::ZAR3209, 15},
        {"x87 overflow", exc_x87_kept_trap, use_the_unit_then_resume_after, ctv::ZAR3212, 7},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        ScriptedDispatch dispatch(c.action);
        const uint32_t r = c.run();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(seen[0].token.same_condition(zar2_ctval(c.ctval)));
        EXPECT_EQ(r & 0xFFFF, c.sum);
        EXPECT_EQ(r >> 16, 0x0362u);
    }
}

TEST(ExceptionFaults, MoveEipResumesPastTheDivide) {
    setup();
    ScriptedDispatch dispatch(resume_past_instruction);
    // idivl %ecx (F7 F9) is stepped over; the routine returns the dividend it had loaded.
    EXPECT_EQ(exc_int_divide(), 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].resume_address_after - seen[0].resume_address, 2u);
}

bool move_to_handler_frame(ConditionInfoBlock*) {
    uint32_t type = 0;
    ConditionToken fc;
    ZARMRCR(&type, &fc);
    EXPECT_TRUE(fc.same_condition(zar2_ctval(ctv::ZAR0254)));
    return resume_in_caller(nullptr);
}

TEST(ExceptionFaults, MoveToTheSignallingFrameItselfMovesNothing) {
    setup();
    ScriptedDispatch dispatch(move_to_handler_frame);
    exc_null_load();
    ASSERT_EQ(seen.size(), 1u);
}

TEST(ExceptionFaults, ResumeCursorServicesWithoutACondition) {
    setup();
    ConditionToken fc;
    uint32_t type = 0;
    ZARMRCR(&type, &fc);
    EXPECT_TRUE(fc.same_condition(zar2_ctval(ctv::ZAR0260)));
    Label label{};
    ZARMRCE(&label, &fc);
    EXPECT_TRUE(fc.same_condition(zar2_ctval(ctv::ZAR0260)));
    _ZAR2MOVEEIP(&fc);
    EXPECT_TRUE(fc.same_condition(zar2_ctval(ctv::ZAR0260)));
}

bool fault_inside_handler(ConditionInfoBlock* copy) {
    // A fault in a handler is a condition of its own, dispatched while the first one is active.
    if (seen.empty() && copy->current_token.same_condition(zar2_ctval(ctv::ZAR3202))) {
        seen.push_back(Seen{});
        exc_int_divide();
        seen.erase(seen.begin());
    }
    return resume_in_caller(copy);
}

TEST(ExceptionFaults, AFaultInsideAHandlerIsHandled) {
    setup();
    ScriptedDispatch dispatch(fault_inside_handler);
    exc_null_load();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].token.same_condition(zar2_ctval(ctv::ZAR3209)));
    EXPECT_TRUE(seen[1].token.same_condition(zar2_ctval(ctv::ZAR3202)));
    EXPECT_EQ(zar2_current_tcb()->newest_condition, nullptr);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ExceptionFaultsDeathTest, UnhandledDivideEndsTheRunWithItsMessageNumber) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string rc_file = ::testing::TempDir() + "exc_divide_rc";
    std::remove(rc_file.c_str());
    EXPECT_EXIT(
        {
            setenv("VELMAR_RC_FILE", rc_file.c_str(), 1);
            setup();
            exc_int_divide();
        },
        ::testing::ExitedWithCode(255), "");   // a code above 255 exits with 255
    EXPECT_EQ(read_file(rc_file).substr(0, 4), "3209");
}

TEST(ExceptionFaultsDeathTest, TrapOffLeavesAnAccessViolationToThePlatform) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setup();
            _ZAROPTCB.trap = 0;
            exc_null_load();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
