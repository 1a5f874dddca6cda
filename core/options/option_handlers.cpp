// The option table and the handler of each option: each checks its sub-options and, when they
// are valid, stores them into _ZAROPTCB. A refusal leaves every old value in place.
#include <cstring>

#include "options/option_record.h"
#include "options/options.h"
#include "rbcore/services.h"

// Pairs option names with their classes and turns a parsed option record into settings in the
// shared block _ZAROPTCB. zar2_option_handle picks a handler by the record's number and passes it
// the field to fill where several options share one form: ON or OFF, a number, or a name. Names
// are kept as user heap copies that the block owns, so replacing one means copying the new word
// and freeing the old. The result is true when the option was accepted.
const OptionTableEntry zar2_option_table[kOptionCount] = {
    {"ABPREC", kClassIgnored},     {"ALL31", kClassIgnored},     {"ANYHEAP", kClassIgnored},
    {"BELOWHEAP", kClassIgnored},  {"CBLOPTS", kClassIgnored},   {"CBLQDA", kClassIgnored},
    {"CHECK", kClassGeneral},      {"COUNTRY", kClassIgnored},   {"DEBUG", kClassIgnored},
    {"ERRCOUNT", kClassIgnored},   {"HEAP", kClassGeneral},      {"INTERRUPT", kClassGeneral},
    {"LIBSTACK", kClassIgnored},   {"MAXIOTHD", kClassGeneral},  {"MSGFILE", kClassGeneral},
    {"MSGQ", kClassGeneral},       {"NATLANG", kClassGeneral},   {"NOTEST", kClassGeneral},
    {"RPTOPTS", kClassGeneral},    {"RPTSTG", kClassGeneral},    {"STACK", kClassIgnored},
    {"STORAGE", kClassIgnored},    {"THREADSTACK", kClassGeneral}, {"TEMPMEM", kClassGeneral},
    {"TERMTHDACT", kClassGeneral}, {"TEST", kClassGeneral},      {"TRAP", kClassGeneral},
    {"TRTAB", kClassGeneral},      {"UEXIT", kClassUnknown},     {"VCTRSAVE", kClassIgnored},
    {"VEXIT", kClassVoptions},     {"XUFLOW", kClassIgnored},
};

namespace {

bool is(const char* word, const char* text) { return std::strcmp(word, text) == 0; }

// A copy of a name in the user heap, or NULL when no storage is left.
char* copy_name(const char* name) {
    // The count includes the NUL, so the copy below ends the string too: a 7-character name asks
    // for 8 bytes.
    size_t n = std::strlen(name) + 1;
    void* p = nullptr;
    ConditionToken fc;
    _ZAR2GTST(0, static_cast<int32_t>(n), &p, 0, &fc);
    if (!fc.is_success() || !p)
        return nullptr;
    std::memcpy(p, name, n);
    return static_cast<char*>(p);
}

// Takes the pointer by reference to null it after the free, so a second call does nothing and a
// field that was never set can be passed as well.
void free_name(char*& slot) {
    if (!slot)
        return;
    void* p = slot;
    ConditionToken fc;
    ZARFRST(&p, &fc);
    slot = nullptr;
}

// Replaces a name field: "*" clears it, another word becomes its copy.
bool store_name(char*& slot, const char* word) {
    if (is(word, "*")) {
        free_name(slot);
        return true;
    }
    // Copy before freeing: when no storage is left, the field still points to its old name.
    char* copy = copy_name(word);
    if (!copy)
        return false;
    free_name(slot);
    slot = copy;
    return true;
}

bool valid_name(const char* word) { return word[0] != '\0'; }

// The comparison is exact, so lower case or an empty word is refused, and the field is written
// only once a word has matched.
bool on_off(const OptionRecord& r, uint8_t& field) {
    if (r.count != 1)
        return false;
    if (is(r.sub[0], "OFF"))
        field = 0;
    else if (is(r.sub[0], "ON"))
        field = 1;
    else
        return false;
    return true;
}

bool heap(const OptionRecord& r) {
    if (r.count < 1 || r.count > 6 || (r.count == 1 && r.sub[0][0] == '\0'))
        return false;
    // Both sizes start from their current values and are parsed into locals. An empty sub-option
    // thus keeps its old size, and a bad increment cannot leave a new initial size behind. A
    // single empty sub-option is refused, but an empty first one followed by an increment is
    // accepted.
    uint32_t initial = _ZAROPTCB.heap_initial, increment = _ZAROPTCB.heap_increment;
    if (r.sub[0][0] && !zar2_parse_size(r.sub[0], &initial, 1))
        return false;
    if (r.count >= 2 && r.sub[1][0] && !zar2_parse_size(r.sub[1], &increment, 1))
        return false;
    _ZAROPTCB.heap_initial = initial;
    _ZAROPTCB.heap_increment = increment;
    return true;
}

bool plain_number(const OptionRecord& r, uint32_t& field) {
    return r.count == 1 && zar2_parse_size(r.sub[0], &field, 0);
}

bool threadstack(const OptionRecord& r) {
    // Up to four sub-options are accepted, but only the first is parsed and stored.
    return r.count >= 1 && r.count <= 4 && zar2_parse_size(r.sub[0], &_ZAROPTCB.threadstack, 1);
}

// An empty name is refused here; "*" is the word that clears the field.
bool name_option(const OptionRecord& r, char*& field) {
    return r.count == 1 && valid_name(r.sub[0]) && store_name(field, r.sub[0]);
}

bool natlang(const OptionRecord& r) {
    if (r.count != 1 || std::strlen(r.sub[0]) != 3)
        return false;
    // The length check above makes this exactly three letters and the NUL.
    std::memcpy(_ZAROPTCB.natlang, r.sub[0], 4);
    return true;
}

bool termthdact(const OptionRecord& r) {
    static const char* const values[] = {"DUMP", "TRACE", "MSG", "QUIET"};
    if (r.count != 1)
        return false;
    // The position in the list is the stored value: DUMP is 0, TRACE 1, MSG 2 and QUIET 3, so
    // reordering the words changes what the field means.
    for (uint8_t v = 0; v < 4; ++v) {
        if (is(r.sub[0], values[v])) {
            _ZAROPTCB.termthdact = v;
            return true;
        }
    }
    return false;
}

// TEST and NOTEST: level, commands file, prompt, preference file; an empty one keeps its value.
bool test(const OptionRecord& r, uint8_t test_byte) {
    if (r.count > 4)
        return false;
    const char* level = r.count > 0 ? r.sub[0] : "";
    const char* commands = r.count > 1 ? r.sub[1] : "";
    const char* prompt = r.count > 2 ? r.sub[2] : "";
    const char* preference = r.count > 3 ? r.sub[3] : "";

    // -1 marks a level that was not given, which the store step below skips.
    int new_level = -1;
    if (is(level, "NONE"))
        new_level = kTestNone;
    else if (is(level, "ERROR"))
        new_level = kTestError;
    else if (is(level, "ALL"))
        new_level = kTestAll;
    else if (level[0])
        return false;

    int new_prompt = -1;
    // A leading quote of either kind makes this a prompt string; it is kept as it came, opening
    // quote included, and implies PROMPT.
    bool prompt_string = prompt[0] == '\'' || prompt[0] == '"';
    if (prompt_string)
        new_prompt = kTestPrompt;
    else if (is(prompt, "NOPROMPT") || is(prompt, "*"))
        new_prompt = kTestNoPrompt;
    else if (is(prompt, "PROMPT") || is(prompt, ";"))
        new_prompt = kTestPrompt;
    else if (prompt[0])
        return false;

    // Copies first, so that running out of storage leaves the block as it was.
    char* commands_copy = nullptr;
    char* preference_copy = nullptr;
    char* prompt_copy = nullptr;
    bool ok = true;
    // "*" makes no copy, so the null pointer stored further down clears the old file name.
    if (commands[0] && !is(commands, "*"))
        ok = ok && (commands_copy = copy_name(commands)) != nullptr;
    if (preference[0] && !is(preference, "*"))
        ok = ok && (preference_copy = copy_name(preference)) != nullptr;
    if (prompt_string)
        ok = ok && (prompt_copy = copy_name(prompt)) != nullptr;
    // After one failed copy the later ones are not tried; their pointers are still null, which
    // free_name skips.
    if (!ok) {
        free_name(commands_copy);
        free_name(preference_copy);
        free_name(prompt_copy);
        return false;
    }

    // Nothing below can fail, so the block changes only after every sub-option has been accepted.
    if (new_level >= 0)
        _ZAROPTCB.test_level = static_cast<uint8_t>(new_level);
    if (commands[0]) {
        free_name(_ZAROPTCB.test_commands_file);
        _ZAROPTCB.test_commands_file = commands_copy;
    }
    if (preference[0]) {
        free_name(_ZAROPTCB.test_preference_file);
        _ZAROPTCB.test_preference_file = preference_copy;
    }
    if (new_prompt >= 0) {
        _ZAROPTCB.test_prompt = static_cast<uint8_t>(new_prompt);
        // A prompt word without a string leaves prompt_copy null, so PROMPT or NOPROMPT also drops
        // an earlier prompt string.
        free_name(_ZAROPTCB.test_prompt_string);
        _ZAROPTCB.test_prompt_string = prompt_copy;
        zar2_test_prompt_by_string = prompt_string;
    }
    // Set even when no sub-options came, so a bare TEST or NOTEST switches this byte alone.
    _ZAROPTCB.test = test_byte;
    return true;
}

}  // namespace

bool zar2_option_handle(const OptionRecord& r) {
    ZarOptionsBlock& b = _ZAROPTCB;
    switch (r.number) {
    case kOptCheck: return on_off(r, b.check);
    case kOptInterrupt: return on_off(r, b.interrupt);
    case kOptRptopts: return on_off(r, b.rptopts);
    case kOptRptstg: return on_off(r, b.rptstg);
    case kOptTempmem: return on_off(r, b.tempmem);
    case kOptTrap: return on_off(r, b.trap);
    case kOptHeap: return heap(r);
    case kOptMaxiothd: return plain_number(r, b.maxiothd);
    case kOptMsgq: return plain_number(r, b.msgq);
    case kOptThreadstack: return threadstack(r);
    case kOptMsgfile: return name_option(r, b.msgfile);
    case kOptTrtab: return name_option(r, b.trtab);
    case kOptUexit: return name_option(r, b.uexit);
    case kOptVexit: return name_option(r, b.vexit);
    case kOptNatlang: return natlang(r);
    case kOptTermthdact: return termthdact(r);
    case kOptTest: return test(r, 1);
    case kOptNotest: return test(r, 0);
    // Options without a case, such as ABPREC or STACK, are answered with false and change nothing.
    default: return false;
    }
}
