// The condition built-ins (ONCODE, ONCOUNT, ONLOC, the ON strings and their pseudovariables,
// the condition token, ONCONDID, ONCONDCOND), the ON location, RESIGNAL, and the endings STOP,
// EXIT and FINISH with the end of the run they lead to.
#include <cstring>

#include "control/conditions.h"
#include "control/tasks.h"
#include "rbcore/services.h"

extern "C" {
RT_MODULE_LOCAL void plrt_jump_to(uint32_t frame, uint32_t address);
}

namespace plrt::control {
namespace {

// The nearest block below the current one that has the flag; the thread's first block has them
// all.
PliConditionBlock* nearest(uint8_t PliConditionBlock::*field, uint8_t flag) {
    PliConditionBlock* b = current_block();
    if (!b)
        return nullptr;
    for (PliConditionBlock* p = b->older; p; p = p->older)
        if ((p->*field & flag) || !p->older)
            return p;
    return b;
}

const char kBlank[] = " ";

bool is_pli_procedure(const ProcedureTrailer* t) {
    return t && std::memcmp(t->eyecatcher, "KVA", 3) == 0 && !(t->flags & kProcNoHandler);
}

}  // namespace

[[noreturn]] void end_run(uint8_t finish_subcode) {
    // An ERROR that no ON-unit of a task ended another way ends that task alone; STOP ends all.
    if (finish_subcode == kFinishError)
        end_task(kTaskFailed);
    int32_t rc = 0;
    ZARGERC(&rc, nullptr);
    rc += (finish_subcode == kFinishStop || finish_subcode == kFinishExit) ? 1000 : 2000;
    ZARTREN(nullptr, &rc);
}

}  // namespace plrt::control

using namespace plrt::control;

extern "C" {

uint16_t _KVAPEOCD() {
    PliConditionBlock* b = nearest(&PliConditionBlock::valid_values, kValidOnCode);
    return b ? b->oncode : 0;
}

uint32_t _KVAPEOCT() {
    PliConditionBlock* b = nearest(&PliConditionBlock::valid_values, kValidOnCount);
    return b ? b->oncount : 0;
}

void _KVAPEONL(const void** address, const StringDescriptor** descriptor) {
    PliConditionBlock* b = nearest(&PliConditionBlock::valid_values, kValidOnLoc);
    *address = b->onloc.address;
    *descriptor = &b->onloc.descriptor;
}

// Selectors outside 1-7 answer the first block's empty string.
void _KVAPEOST(const uint8_t* selector, const void** address, StringDescriptor** descriptor) {
    uint8_t n = selector ? *selector : 0;
    PliConditionBlock* b;
    if (n < 1 || n > 7) {
        b = &thread_anchor()->first;
        n = 3;
    } else {
        b = nearest(&PliConditionBlock::valid_strings, static_cast<uint8_t>(1u << (8 - n)));
    }
    *address = b->strings[n - 1].address;
    *descriptor = &b->strings[n - 1].descriptor;
}

void* _KVAPEOCA() {
    PliConditionBlock* b = nearest(&PliConditionBlock::valid_strings, kValidOnChar);
    return const_cast<void*>(b->strings[1].address);
}

void* _KVAPEOCE() {
    PliConditionBlock* b = nearest(&PliConditionBlock::valid_strings, kValidOnChar);
    if (!b->older)
        KVAPPTCA.default_onchar = 0x40;
    return const_cast<void*>(b->strings[1].address);
}

void _KVAPEOUS() { nearest(&PliConditionBlock::valid_strings, kValidOnSource)->assigned |= kAssignedOnSource; }
void _KVAPEOUC() { nearest(&PliConditionBlock::valid_strings, kValidOnChar)->assigned |= kAssignedOnChar; }
void _KVAPEOUG() { nearest(&PliConditionBlock::valid_strings, kValidOnGSource)->assigned |= kAssignedOnGSource; }

void _KVAPEOFB(void** address) {
    *address = &nearest(&PliConditionBlock::valid_values, kValidToken)->token_length;
}

uint32_t _KVAPERNI() {
    PliConditionBlock* b = current_block();
    if (!b || !b->older)
        return 0;
    const ConditionInfo* c = condition_info(b->older->code);
    return c ? c->oncondid : 0;
}

void _KVAPERNC(const void** address, uint32_t* length) {
    *address = nullptr;
    *length = 0;
    PliConditionBlock* b = current_block();
    for (PliConditionBlock* p = b ? b->older : nullptr; p && p->older; p = p->older) {
        if (p->code != kCondCondition)
            continue;
        const auto* name = static_cast<const PliConditionName*>(p->qualifier);
        if (name && name->name) {
            uint16_t n;
            std::memcpy(&n, name->name, 2);
            *address = name->name + 2;
            *length = n;
        }
        return;
    }
}

// ONLOC: the first PL/I procedure from the point of the condition that is neither a library
// routine nor an ON-unit. Library frames under the library's catch-all trailer are passed
// over as well (no handler of their own).
void KVABEOLC(PliConditionBlock* b, const ConditionInfoBlock*) {
    uint32_t frame = 0, code = 0;
    for (int guard = 0; guard < 4096; ++guard) {
        uint32_t f = 0, c = 0;
        ProcedureTrailer* t = nullptr;
        _ZAR2WALK(&frame, &code, &f, &c, &t);
        if (!f && !c)
            break;
        if (is_pli_procedure(t) && !(t->pli_word & (kPliLibrary | kPliOnUnit)) && t->name) {
            b->onloc = {t->name, {kDescriptorString, kStrCharacter, 0, 0,
                                  static_cast<uint32_t>(std::strlen(t->name))}};
            return;
        }
        if (!f)
            break;
        frame = f;
        code = c;
    }
    b->onloc = {kBlank, {kDescriptorString, kStrCharacter, 0, 0, 1}};
}

// RESIGNAL: leaves the running ON-unit to its runner, which passes the condition on.
void _KVAPERSL() {
    PliConditionBlock* b = current_block();
    for (PliConditionBlock* p = b; p && p->older; p = p->older) {
        if (!(p->state & kStateOnUnitRunning))
            continue;
        p->state |= kStateResignalled;
        plrt_jump_to(p->resume_frame, p->resume_address);
    }
}

// The normal end of a PL/I main procedure: FINISH, on the main thread.
void _KVAPEFSH() {
    uint32_t main = 0;
    _ZAR2MTHR(&main);
    if (!main)
        return;
    raise_codes(kCondFinish, 13, kFinishEnd, kValidOnLoc);
}

void _KVAPESTP() {
    raise_codes(kCondFinish, 13, kFinishStop, kValidOnLoc);
    end_run(kFinishStop);
}

void _KVAPEXIT() {
    end_task(kTaskExited);
    raise_codes(kCondFinish, 13, kFinishExit, kValidOnLoc);
    end_run(kFinishExit);
}

void KVABEFSH() { _KVAPEFSH(); }
void KVABESTP() { _KVAPESTP(); }
void KVABEXIT() { _KVAPEXIT(); }

}  // extern "C"
