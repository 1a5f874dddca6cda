// Run-time option processing inside the core: the option table, the sources, the tokenizer, the
// number reader, the double-byte environment and the RPTOPTS report. Start-up reaches it through
// zar2_options_init (core/internal.h); the heaps read HEAP through zar2_option_heap.
#pragma once

#include <cstddef>

#include "rt/options.h"
#include "rt/token.h"

namespace velmar {
struct DateTime;
}

inline constexpr int kOptionCount = 32;

// Option classes: where an option is accepted from.
enum OptionClass : uint8_t {
    kClassUnknown = 0,     // not recognised at all
    kClassGeneral = 1,     // program, ZAR.OPTIONS, pre-initialisation exit
    kClassVoptions = 2,    // only ZAR.VOPTIONS
    kClassIgnored = 3,     // recognised, never accepted
};

// Option numbers of the table (table order is also the report's order).
enum OptionNumber : int {
    kOptAbprec, kOptAll31, kOptAnyheap, kOptBelowheap, kOptCblopts, kOptCblqda, kOptCheck,
    kOptCountry, kOptDebug, kOptErrcount, kOptHeap, kOptInterrupt, kOptLibstack, kOptMaxiothd,
    kOptMsgfile, kOptMsgq, kOptNatlang, kOptNotest, kOptRptopts, kOptRptstg, kOptStack,
    kOptStorage, kOptThreadstack, kOptTempmem, kOptTermthdact, kOptTest, kOptTrap, kOptTrtab,
    kOptUexit, kOptVctrsave, kOptVexit, kOptXuflow,
};

// Option sources in processing order; the source record holds one of these per option.
enum OptionSource : uint8_t { kSourceDefault = 0, kSourceProgram = 1, kSourceEnvironment = 2,
                              kSourcePreinit = 3 };

struct OptionTableEntry {
    const char* name;
    OptionClass option_class;
};
extern const OptionTableEntry zar2_option_table[kOptionCount];

// The constant copy of the defaults; the pre-initialised interface restores the block from it.
extern const ZarOptionsBlock zar2_options_defaults;

// The source of each option's current value (kSourceDefault until one is accepted).
extern uint8_t zar2_option_sources[kOptionCount];
// How the TEST prompt was last set: false by a word, true by a quoted command string.
extern bool zar2_test_prompt_by_string;

// Reads the double-byte environment, clears the source record and processes the four sources.
void zar2_options_init();
// Restores _ZAROPTCB from the defaults, frees the name copies the options made and clears the
// source record (pre-initialised enclaves and tests).
void zar2_options_reset();
// Writes the RPTOPTS report.
void zar2_options_report();

// Processes one option string of a source. accepted_class is kClassGeneral for the program,
// ZAR.OPTIONS and the exit, kClassVoptions for ZAR.VOPTIONS.
void zar2_options_process_string(const char* text, OptionSource source, OptionClass accepted_class);
// The message-insert text of a source (34 characters, blank padded; empty for the defaults).
const char* zar2_option_source_text(OptionSource source);

// 1 when the byte lies in one of the double-byte lead-byte ranges, else 0.
int zar2_is_dbcs_lead(uint8_t byte);
// Reads the double-byte environment from the platform.
void zar2_dbcs_environment_read();
// Replaces the lead-byte ranges: pairs of (first, last), count of pairs (at most 5).
void zar2_dbcs_environment_set(const uint8_t* pairs, int pair_count);

// 1 and the value when the text is a valid number (decimal digits, with suffix_allowed one K or
// M in either case), else 0 and the value untouched.
int zar2_parse_size(const char* text, uint32_t* value, int suffix_allowed);

// Tokenizer. The token string holds words ended by 0 bytes, each option ended by a 1 byte and
// the list by a 2 byte. Its size for an option string of n bytes is zar2_token_capacity(n).
inline size_t zar2_token_capacity(size_t n) { return 2 * n + 3; }
enum : int { kTokenOk = 0, kTokenOverflow = -1 };
// Returns kTokenOk, kTokenOverflow (only when capacity is below zar2_token_capacity) or the
// _ZARCTVAL index of the warning (ZAR3551, ZAR3552, ZAR3553) that drops the string.
int zar2_options_tokenize(const char* text, size_t length, uint8_t* out, size_t capacity,
                          size_t* out_length);

// Messages of the option processing (warnings and the report's lines): a _ZARCTVAL index with
// up to seven NUL-terminated inserts, written to the message output
// (core/options/option_message.cpp, one of the library's service objects).
inline constexpr int kOptionMessageMaxInserts = 7;
void zar2_options_message(int ctval, int insert_count, const char* const* inserts);

// The RPTOPTS report as lines of messages: ZAR3566 (program name and time stamp), ZAR3567,
// ZAR3568, then one ZAR3569 + source line per reported option.
inline constexpr int kReportMaxLines = 3 + 12;
inline constexpr int kReportInsertBytes = 255;   // 254 characters and the NUL
struct OptionReportLine {
    int ctval;
    int insert_count;
    char inserts[7][kReportInsertBytes];
};
// Fills up to capacity lines for the given time; returns the number of lines.
int zar2_options_report_lines(OptionReportLine* lines, int capacity, const velmar::DateTime& now);
