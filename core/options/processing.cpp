// Processing of the option sources: the program's option string, ZAR.OPTIONS, the string of the
// pre-initialisation exit and ZAR.VOPTIONS, in that order, each tokenised, split into option
// records and handed to the option handlers. Later values override earlier ones. Start-up calls
// zar2_options_init once, before the message file is open, so the warnings take the early path.
#include <cstdio>
#include <cstring>

#include "internal.h"
#include "options/option_record.h"
#include "options/options.h"
#include "rbcore/services.h"
#include "velmar/environment.h"

namespace {

const char* const kSourceTexts[] = {
    "",
    "Application Source Code           ",
    "Environment Variable              ",
    "Pre-Initialization User Exit      ",
};

void* user_heap_get(size_t bytes) {
    void* p = nullptr;
    ConditionToken fc;
    _ZAR2GTST(0, static_cast<int32_t>(bytes), &p, 0, &fc);
    return fc.is_success() ? p : nullptr;
}

void user_heap_free(void* p) {
    if (!p)
        return;
    ConditionToken fc;
    ZARFRST(&p, &fc);
}

// A warning with inserts (text, source text); a text longer than an insert may be is cut.
void warn(int ctval, const char* text, OptionSource source) {
    char cut[kReportInsertBytes];
    std::strncpy(cut, text, sizeof cut - 1);
    cut[sizeof cut - 1] = '\0';
    const char* inserts[2] = {cut, zar2_option_source_text(source)};
    zar2_options_message(ctval, 2, inserts);
}

int find_option(const char* name) {
    for (int i = 0; i < kOptionCount; ++i) {
        if (zar2_option_table[i].option_class != kClassUnknown && std::strcmp(zar2_option_table[i].name, name) == 0)
            return i;
    }
    return -1;
}

// Length of the 0-ended word at p, bounded by end; end - p when no 0 byte comes.
size_t word_length(const uint8_t* p, const uint8_t* end) {
    const uint8_t* q = p;
    while (q < end && *q != 0)
        ++q;
    return static_cast<size_t>(q - p);
}

// One option of the token string starting at p; returns the position after its 1 byte.
const uint8_t* process_option(const uint8_t* p, const uint8_t* end, OptionSource source,
                              OptionClass accepted_class) {
    const char* name = reinterpret_cast<const char*>(p);
    p += word_length(p, end) + 1;
    uint32_t count = 0;
    for (const uint8_t* q = p; q < end && *q != 1 && *q != 2; q += word_length(q, end) + 1)
        ++count;

    OptionRecord* r = static_cast<OptionRecord*>(user_heap_get(sizeof(OptionRecord) + count * sizeof(char*)));
    if (r) {
        r->name = name;
        r->number = find_option(name);
        r->count = count;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (r)
            r->sub[i] = reinterpret_cast<const char*>(p);
        p += word_length(p, end) + 1;
    }
    if (p < end && *p == 1)
        ++p;
    if (!r)
        return p;

    OptionClass cls = r->number < 0 ? kClassUnknown : zar2_option_table[r->number].option_class;
    if (cls != accepted_class) {
        warn(ctv::ZAR3555, name, source);
    } else if (!zar2_option_handle(*r)) {
        warn(ctv::ZAR3554, name, source);
    } else {
        zar2_option_sources[r->number] = source;
    }
    user_heap_free(r);
    return p;
}

}  // namespace

const char* zar2_option_source_text(OptionSource source) {
    return source <= kSourcePreinit ? kSourceTexts[source] : "";
}

void zar2_options_process_string(const char* text, OptionSource source, OptionClass accepted_class) {
    if (!text)
        return;
    size_t length = std::strlen(text);
    size_t capacity = zar2_token_capacity(length);
    uint8_t* tokens = static_cast<uint8_t*>(user_heap_get(capacity));
    if (!tokens)
        return;
    size_t used = 0;
    int result = zar2_options_tokenize(text, length, tokens, capacity, &used);
    if (result > 0)
        warn(result, text, source);
    if (result == kTokenOk) {
        const uint8_t* end = tokens + used;
        const uint8_t* p = tokens;
        while (p < end && *p != 2)
            p = process_option(p, end, source, accepted_class);
    }
    user_heap_free(tokens);
}

void zar2_options_init() {
    zar2_dbcs_environment_read();
    std::memset(zar2_option_sources, 0, sizeof zar2_option_sources);
    zar2_test_prompt_by_string = false;

    if (VOKDATA.options_text)
        zar2_options_process_string(VOKDATA.options_text, kSourceProgram, kClassGeneral);
    if (const char* env = velmar::scan_environment("ZAR.OPTIONS"))
        zar2_options_process_string(env, kSourceEnvironment, kClassGeneral);
    if (ZARCXIT.preinit_options) {
        ZARCXIT.preinit_options_length = static_cast<uint32_t>(std::strlen(ZARCXIT.preinit_options));
        zar2_options_process_string(ZARCXIT.preinit_options, kSourcePreinit, kClassGeneral);
    }
    if (const char* env = velmar::scan_environment("ZAR.VOPTIONS"))
        zar2_options_process_string(env, kSourceEnvironment, kClassVoptions);
}
