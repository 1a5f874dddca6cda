// The per-thread list of instance-specific information records (newest first, from the thread
// control block), the process-wide instance counter in VOKDATA, the MSGQ bound, and the callable
// services that create records and set and read their flags and qualifying data. The inserts
// are in instance_info_inserts.cpp.
#include "conditions/instance_info.h"

#include <cstring>

#include "internal.h"
#include "rbcore/services.h"
#include "rt/options.h"
#include "rt/x87.h"
#include "velmar/environment.h"

namespace {

// The time query may touch the floating-point unit, whose state belongs to the interrupted
// computation when a condition is being raised: keep it aside for the duration.
void platform_clock(velmar::DateTime* now) {
    x87::SavedState unit;
    velmar::query_date_time(now);
}

void put_digits(char* out, uint32_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

void fill_stamp(char* stamp) {
    velmar::DateTime now{};
    platform_clock(&now);
    put_digits(stamp, now.year, 4);
    put_digits(stamp + 4, now.month, 2);
    put_digits(stamp + 6, now.day, 2);
    put_digits(stamp + 8, now.hours, 2);
    put_digits(stamp + 10, now.minutes, 2);
    put_digits(stamp + 12, now.seconds, 2);
    put_digits(stamp + 14, now.hundredths, 2);
    stamp[16] = '0';
}

void heap_free(void* p) {
    if (!p)
        return;
    ConditionToken fc;
    ZARFRST(&p, &fc);
}

void free_record(ThreadControlBlock* tcb, InstanceInfo* r) {
    for (char*& insert : r->inserts) {
        heap_free(insert);
        insert = nullptr;
    }
    if (r->previous)
        r->previous->next = r->next;
    else
        tcb->instance_list = r->next;
    if (r->next)
        r->next->previous = r->previous;
    heap_free(r);
}

// What the calling thread knows of its list without walking it: how many records it holds, the
// oldest, and whether every record's stamp is at least that of the older one after it (so that
// the records nearest the tail have the smallest stamps). It is taken anew from the list
// whenever the list's head is not the one it was kept for.
struct ListShape {
    const ThreadControlBlock* tcb = nullptr;
    const InstanceInfo* head = nullptr;
    uint32_t count = 0;
    InstanceInfo* tail = nullptr;
    bool ordered = true;
};
thread_local ListShape t_shape __attribute__((tls_model("initial-exec")));

ListShape& shape_of(ThreadControlBlock* tcb) {
    ListShape& k = t_shape;
    if (k.tcb == tcb && k.head == tcb->instance_list)
        return k;
    k = ListShape{tcb, tcb->instance_list, 0, nullptr, true};
    for (InstanceInfo* r = tcb->instance_list; r; r = r->next) {
        ++k.count;
        k.tail = r;
        if (r->next && std::memcmp(r->stamp, r->next->stamp, sizeof r->stamp) < 0)
            k.ordered = false;
    }
    return k;
}

// The MSGQ discard: among the records neither kept nor in use, the one with the smallest stamp;
// of equal stamps the oldest (nearest the tail), so that records made within one hundredth of a
// second still go oldest first. While the stamps are in order that record is the eligible one
// nearest the tail; a clock set back makes the whole list the search.
bool discard_one(ThreadControlBlock* tcb, ListShape& k) {
    InstanceInfo* victim = nullptr;
    if (k.ordered) {
        for (InstanceInfo* r = k.tail; r && !victim; r = r->previous)
            if (!(r->flags & (kInstanceKept | kInstanceInUse)))
                victim = r;
    } else {
        for (InstanceInfo* r = tcb->instance_list; r; r = r->next) {
            if (r->flags & (kInstanceKept | kInstanceInUse))
                continue;
            if (!victim || std::memcmp(r->stamp, victim->stamp, sizeof r->stamp) <= 0)
                victim = r;
        }
    }
    if (!victim)
        return false;
    if (victim == k.tail)
        k.tail = victim->previous;
    free_record(tcb, victim);
    --k.count;
    k.head = tcb->instance_list;
    return true;
}

// The next instance index; wraps to 1 instead of turning negative.
uint32_t next_index(bool* wrapped) {
    ZAR2GETSEMA(6, nullptr);
    uint32_t next = VOKDATA.instance_counter + 1;
    *wrapped = next > 0x7FFFFFFFu;
    if (*wrapped)
        next = 1;
    VOKDATA.instance_counter = next;
    ZAR2RELSEMA(6, nullptr);
    return next;
}

// Common checks of the services: the token pointer and its validity.
bool token_ok(const ConditionToken* token) { return token && zar2_token_valid(*token); }

}  // namespace


int zar2_instance_create(ConditionToken& token, InstanceInfo** created) {
    *created = nullptr;
    ThreadControlBlock* tcb = zar2_current_tcb();
    if (!tcb)
        return ctv::ZAR0459;
    ListShape& k = shape_of(tcb);
    if (k.count >= _ZAROPTCB.msgq && !discard_one(tcb, k))
        return ctv::ZAR0460;

    void* p = nullptr;
    ConditionToken fc;
    _ZAR2GTST(kHeapThread, sizeof(InstanceInfo), &p, 0, &fc);
    if (!fc.is_success() || !p)
        return ctv::ZAR0459;
    InstanceInfo* r = static_cast<InstanceInfo*>(p);
    std::memset(r, 0, sizeof *r);
    fill_stamp(r->stamp);
    r->next = tcb->instance_list;
    if (r->next)
        r->next->previous = r;
    else
        k.tail = r;
    if (r->next && std::memcmp(r->stamp, r->next->stamp, sizeof r->stamp) < 0)
        k.ordered = false;   // the clock went back
    tcb->instance_list = r;
    k.head = r;
    ++k.count;

    bool wrapped = false;
    r->index = next_index(&wrapped);
    token.instance = r->index;
    *created = r;
    return wrapped ? ctv::ZAR0461 : ctv::kSuccess;
}

int zar2_instance_find(const ConditionToken& token, InstanceInfo** found) {
    *found = nullptr;
    ThreadControlBlock* tcb = zar2_current_tcb();
    if (!tcb || token.instance == 0)
        return ctv::ZAR0462;
    for (InstanceInfo* r = tcb->instance_list; r; r = r->next) {
        if (r->index == token.instance) {
            *found = r;
            return ctv::kSuccess;
        }
    }
    return ctv::ZAR0462;
}

int zar2_instance_get(ConditionToken& token, InstanceInfo** found) {
    if (token.instance != 0)
        return zar2_instance_find(token, found);
    int result = zar2_instance_create(token, found);
    return *found ? ctv::kSuccess : result;
}

int zar2_instance_store_insert(InstanceInfo* record, int number, const char* text, size_t length) {
    if (number < 1 || number > kMaxInserts)
        return ctv::ZAR0553;
    if (length > kMaxInsertBytes)
        return ctv::ZAR0463;
    void* p = nullptr;
    ConditionToken fc;
    _ZAR2GTST(kHeapThread, static_cast<int32_t>(length + 1), &p, 0, &fc);
    if (!fc.is_success() || !p)
        return ctv::ZAR0459;
    char* copy = static_cast<char*>(p);
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    char*& slot = record->inserts[number - 1];
    if (slot) {
        heap_free(slot);
        --record->insert_count;
    }
    slot = copy;
    record->insert_lengths[number - 1] = static_cast<uint32_t>(length + 1);
    ++record->insert_count;
    return ctv::kSuccess;
}

namespace {

int set_flag(ConditionToken& token, uint32_t flag, bool on) {
    InstanceInfo* r = nullptr;
    int result = zar2_instance_get(token, &r);
    if (!r)
        return result;
    if (on)
        r->flags |= flag;
    else
        r->flags &= ~flag;
    return ctv::kSuccess;
}

}  // namespace

int zar2_instance_mark_in_use(ConditionToken& token) { return set_flag(token, kInstanceInUse, true); }
int zar2_instance_clear_in_use(ConditionToken& token) { return set_flag(token, kInstanceInUse, false); }

extern "C" void _ZARCISI(ConditionToken* token, ConditionToken* feedback) {
    if (!token_ok(token))
        return zar2_result_store(feedback, ctv::ZAR0102);
    InstanceInfo* r = nullptr;
    zar2_result_store(feedback, zar2_instance_create(*token, &r));
}

extern "C" void _ZAR2CMI(ConditionToken* token, int32_t* count, const char* const* inserts,
                         ConditionToken* feedback) {
    if (!token_ok(token))
        return zar2_result_store(feedback, ctv::ZAR0102);
    int32_t n = count ? *count : 0;
    if (n < 0 || n > kMaxInserts)
        return zar2_result_store(feedback, ctv::ZAR0553);
    // The token receives the record's index only when every insert was stored.
    ConditionToken work = *token;
    InstanceInfo* r = nullptr;
    int result = zar2_instance_get(work, &r);
    if (!r)
        return zar2_result_store(feedback, result);
    for (int32_t i = 0; i < n; ++i) {
        const char* text = inserts ? inserts[i] : nullptr;
        if (!text)
            text = "";
        size_t length = strnlen(text, kMaxInsertBytes + 1);
        result = zar2_instance_store_insert(r, i + 1, text, length);
        if (result != ctv::kSuccess)
            return zar2_result_store(feedback, result);
    }
    r->insert_count = static_cast<uint32_t>(n);
    token->instance = work.instance;
    zar2_result_store(feedback, ctv::kSuccess);
}

extern "C" void ZARSMO(ConditionToken* token, ConditionToken* feedback) {
    if (!token_ok(token))
        return zar2_result_store(feedback, ctv::ZAR0102);
    zar2_result_store(feedback, set_flag(*token, kInstanceMessageWritten, true));
}

extern "C" void ZARGMOF(const ConditionToken* token, int32_t* result, ConditionToken* feedback) {
    if (!token_ok(token))
        return zar2_result_store(feedback, ctv::ZAR0102);
    InstanceInfo* r = nullptr;
    int found = zar2_instance_find(*token, &r);
    if (result)
        *result = r && (r->flags & kInstanceMessageWritten) ? 1 : 0;
    zar2_result_store(feedback, found);
}

extern "C" void ZARSAPT(ConditionToken* token, int32_t* value, ConditionToken* feedback) {
    if (!token_ok(token))
        return zar2_result_store(feedback, ctv::ZAR0102);
    if (!value || (*value != 0 && *value != 1))
        return zar2_result_store(feedback, ctv::ZAR0465);
    zar2_result_store(feedback, set_flag(*token, kInstanceKept, *value == 1));
}

// A null pointer detaches the qualifying data (the math handlers free theirs and detach them).
extern "C" void ZARSQDT(ConditionToken* token, void** qualifying_data, ConditionToken* feedback) {
    if (!token_ok(token))
        return zar2_result_store(feedback, ctv::ZAR0102);
    InstanceInfo* r = nullptr;
    int result = zar2_instance_get(*token, &r);
    if (!r)
        return zar2_result_store(feedback, result);
    void* data = qualifying_data ? *qualifying_data : nullptr;
    r->qualifying_data = data;
    if (data)
        r->flags |= kInstanceQualifyingData;
    else
        r->flags &= ~kInstanceQualifyingData;
    zar2_result_store(feedback, ctv::kSuccess);
}

extern "C" void ZARGQDT(const ConditionToken* token, void** qualifying_data, ConditionToken* feedback) {
    if (!token_ok(token))
        return zar2_result_store(feedback, ctv::ZAR0102);
    InstanceInfo* r = nullptr;
    int result = zar2_instance_find(*token, &r);
    if (!r)
        return zar2_result_store(feedback, result);
    if (!(r->flags & kInstanceQualifyingData))
        return zar2_result_store(feedback, ctv::ZAR0466);
    if (qualifying_data)
        *qualifying_data = r->qualifying_data;
    zar2_result_store(feedback, ctv::kSuccess);
}
