// The national-language character tables and the mixed-text normaliser KVAPNRM.
//
// The double-byte character set is the one whose lead bytes are 0x81-0x9F and 0xE0-0xFC, with
// the double-byte blank 0x81 0x40: each printable single-byte character has a full-width
// double-byte form (digits 0x82 0x4F.., letters 0x82 0x60.. and 0x82 0x81..; the apostrophe
// 0xFA 0x56 and the quotation mark 0xFA 0x57); a single byte without one becomes the
// substitution mark 0x81 0xAC, which has no single-byte form. KVAXNLX reduces each full-width
// form back to its single byte.
#include "convert/mixed_text.h"
#include "convert/operands.h"

#include "rt/pli_process.h"

namespace plrt::convert {
namespace {

// One list of double-byte codes, indexed by character less 0x20, feeds both directions:
// make_tables widens with it and make_reduction inverts it, all at compile time. KVAPNRM sets up
// the flags of a request, lets the state machine in Run::run move the text from source to target,
// then settles a last odd byte and stores the results. A text may be passed in pieces, because
// saved_state in the request remembers an open quote; the pieces must therefore use the same
// request, in order.
constexpr uint16_t kFullWidth[95] = {
    0x8140, 0x8149, 0xFA57, 0x8194, 0x8190, 0x8193, 0x8195, 0xFA56, 0x8169, 0x816A, 0x8196, 0x817B, 0x8143,
    0x817C, 0x8144, 0x815E, 0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256, 0x8257, 0x8258,
    0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148, 0x8197, 0x8260, 0x8261, 0x8262, 0x8263, 0x8264, 0x8265,
    0x8266, 0x8267, 0x8268, 0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E, 0x826F, 0x8270, 0x8271, 0x8272,
    0x8273, 0x8274, 0x8275, 0x8276, 0x8277, 0x8278, 0x8279, 0x816D, 0x815F, 0x816E, 0x814F, 0x8151, 0x814D,
    0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287, 0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D,
    0x828E, 0x828F, 0x8290, 0x8291, 0x8292, 0x8293, 0x8294, 0x8295, 0x8296, 0x8297, 0x8298, 0x8299, 0x829A,
    0x816F, 0x8162, 0x8170, 0x8160};
constexpr uint16_t kSubstitute = 0x81AC;

// doubles holds two bytes for each character, high byte first, at 2 * c. no_lead stays all zero,
// which makes every byte a single-byte character.
struct Tables {
    uint8_t upper[256], host_upper[256], lead[256], no_lead[256], classes[256], doubles[512];
};

constexpr Tables make_tables() {
    Tables t{};
    for (int c = 0; c < 256; ++c) {
        t.upper[c] = uint8_t(c >= 0x61 && c <= 0x7A ? c - 0x20 : c);
        // Code page 037: the lower-case letters 0x81-0x89, 0x91-0x99, 0xA2-0xA9 are the capitals
        // less 0x40.
        const bool lower = (c >= 0x81 && c <= 0x89) || (c >= 0x91 && c <= 0x99) || (c >= 0xA2 && c <= 0xA9);
        t.host_upper[c] = uint8_t(lower ? c + 0x40 : c);
        t.lead[c] = uint8_t((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC));
        t.classes[c] = uint8_t(c == 0x23 || c == 0x24 || c == 0x40 ? 3 : c == 0x5E || c == 0xAA ? 2 : c == 0x7C ? 1 : 0);
        // 'A' (0x41) takes element 33, 0x8260, so doubles[130] = 0x82 and doubles[131] = 0x60.
        const uint16_t d = c >= 0x20 && c <= 0x7E ? kFullWidth[c - 0x20] : kSubstitute;
        t.doubles[2 * c] = uint8_t(d >> 8);
        t.doubles[2 * c + 1] = uint8_t(d);
    }
    return t;
}
constexpr Tables kTables = make_tables();

// The index is the double-byte code less 0x8000, which reduce_one must compute the same way:
// 0x8260 is element 0x260 and holds 0x41. Elements left at 0 mean that there is no single-byte
// form; no real entry is 0, as the characters start at 0x20.
constexpr NlsReduction make_reduction() {
    NlsReduction x{};
    for (int c = 0x20; c <= 0x7E; ++c)
        x.single[kFullWidth[c - 0x20] - 0x8000] = uint8_t(c);
    return x;
}

// A host entry has no lead bytes, so even in double-byte mode its text is handled byte by byte.
// Its blank 0x40 is also what Run::zero uses to recognise host digits.
constexpr NlsEntry entry(bool host, uint8_t quote) {
    const uint8_t b = host ? 0x40 : 0x20;
    return NlsEntry{
        host ? kTables.host_upper : kTables.upper,
        host ? kTables.no_lead : kTables.lead,
        kTables.classes,
        kTables.doubles,
        b,
        {0x81, 0x40},
        quote,
        {0xFA, 0x56, 0xFA, 0x57},
        {quote, quote},
        {0xFA, 0x56, 0xFA, 0x56, 0xFA, 0x57, 0xFA, 0x57},
        {uint8_t(host ? 0x5C : '*'), uint8_t(host ? 0x61 : '/'), uint8_t(host ? 0x61 : '/'), uint8_t(host ? 0x5C : '*'),
         0x81, 0x96, 0x81, 0x5E, 0x81, 0x5E, 0x81, 0x96, 0, 0, 0, 0, 0, 0},
    };
}

}  // namespace

// Without an installed table this is the first entry of KVAXNLS: native, with the apostrophe as
// quote.
const NlsEntry* graphic_table() {
    const auto* t = static_cast<const NlsEntry*>(KVAPPTCA.nls_tables);
    return t ? t : KVAXNLS;
}

namespace {

// One run of the normaliser over the request.
struct Run {
    NormaliserRequest* r;
    // No step writes more bytes than it takes from p, so source_length bytes of target are enough;
    // w is not checked against a limit.
    const uint8_t* p;
    const uint8_t* end;
    uint8_t* w;
    const uint8_t* map;
    uint8_t quote;
    bool dbcs;

    size_t left() const { return size_t(end - p); }
    bool lead(uint8_t c) const { return r->table->lead_bytes[c] == 1; }
    uint8_t zero() const { return r->table->blank == 0x40 ? 0xF0 : 0x30; }
    bool verbatim() const { return r->content & kNrmVerbatim; }
    void put(uint8_t c) { *w++ = c; }
    // One character, reduced (double-byte) or mapped (single byte); two source bytes for a
    // double-byte character, which needs two left.
    void reduce_one() {
        if (dbcs && lead(*p) && left() >= 2) {
            // A character without a single-byte form is copied as its two bytes, so the result can
            // mix both widths.
            const uint8_t r1 = p[0] >= 0x80 ? r->reduction->single[(p[0] - 0x80) * 256 + p[1]] : 0;
            if (r1)
                put(r1);
            else
                put(p[0]), put(p[1]);
            p += 2;
        } else {
            put(map[*p++]);
        }
    }
    void copy_one() {
        if (dbcs && lead(*p) && left() >= 2)
            put(*p++);
        put(*p++);
    }
    bool doubled_quote() const { return left() >= 2 && p[0] == quote && p[1] == quote; }
    // The flags start set and are only ever cleared, one character at a time. The subtraction
    // wraps, so one test covers both sides of the digits 0 and 1: '2' gives 2 and a native blank
    // gives 0xF0, and both clear kNrmOnlyBits.
    void contents_flags() {
        if (dbcs && lead(*p) && left() >= 2) {
            r->content &= uint8_t(~(kNrmNoDouble | kNrmOnlyBits));
            return;
        }
        const uint8_t c = *p;
        r->content &= uint8_t(~kNrmOnlyDouble);
        if ((c >= 0x91 && c <= 0x9F) || c >= 0xF1)
            r->content &= uint8_t(~(kNrmNoDouble | kNrmOnlyBits));
        else if (uint8_t(c - zero()) > 1)
            r->content &= uint8_t(~kNrmOnlyBits);
    }

    int run(int state) {
        // In double-byte mode a single remaining byte may be half a character, so the loops stop
        // before it and KVAPNRM decides what becomes of it.
        const size_t min_left = dbcs ? 2 : 1;
        for (;;) {
            switch (state) {
            case 1:
                if (left() == 0)
                    return 2;
                // The order of the tests matters: for verbatim text that starts with a quote,
                // double-byte mode copies it in state 4, while single-byte mode enters the quoted
                // state 7.
                if (dbcs) {
                    if (verbatim()) { state = 4; break; }
                    if (r->source_flags & kNrmStringContents) { state = 5; break; }
                    if (*p == quote) { put(*p++); state = 8; break; }
                } else {
                    if (r->source_flags & kNrmStringContents) { state = 5; break; }
                    if (*p == quote) { put(*p++); state = 7; break; }
                    if (verbatim()) { state = 4; break; }
                }
                state = 3;
                break;
            case 3:
                for (;;) {
                    if (left() == 0)
                        return 2;
                    if (*p == quote) {
                        put(*p++);
                        state = dbcs ? 8 : 7;
                        break;
                    }
                    if (dbcs && left() == 1)
                        return 2;
                    reduce_one();
                }
                break;
            case 4: {
                size_t n = r->copy_length < left() ? r->copy_length : left();
                while (n--)
                    put(*p++);
                return 4;
            }
            case 5:
                // A doubled quote stands for one: IT''S becomes IT'S.
                if (doubled_quote()) {
                    put(quote);
                    p += 2;
                }
                while (left() >= min_left) {
                    contents_flags();
                    if (verbatim())
                        copy_one();
                    else
                        reduce_one();
                    if (doubled_quote()) {
                        put(quote);
                        p += 2;
                    }
                }
                return 2;
            case 6:
                while (left() >= min_left)
                    reduce_one();
                return 2;
            case 7:
            case 8:
                // Recorded on entry and cleared at the closing quote, so a source that ends inside
                // quotes leaves the state for the next call to resume. A doubled quote inside
                // closes and at once reopens the quoted part through state 1, which copies both
                // quotes.
                r->saved_state = uint8_t(state);
                for (;;) {
                    if (left() == 0)
                        return 2;
                    if (*p == quote) {
                        put(*p++);
                        r->saved_state = 0;
                        state = 1;
                        break;
                    }
                    if (dbcs && left() == 1)
                        return 2;
                    copy_one();
                }
                break;
            default:
                return 2;
            }
        }
    }
};

}  // namespace

}  // namespace plrt::convert

using namespace plrt::convert;

extern "C" {

const NlsEntry KVAXNLS[4] = {entry(false, 0x27), entry(true, 0x7D), entry(false, 0x22), entry(true, 0x7F)};
const NlsReduction KVAXNLX = make_reduction();

// A request without its table or operands is refused (ERROR) and left as it was.
void KVAPNRM(NormaliserRequest* r) {
    // Source and target are checked only for a positive length, so an empty request may lack them.
    if (!usable(r) || !usable(r->table) || ((r->mode & kNrmDoubleMode) && !usable(r->reduction)) || (r->source_length > 0 && !usable(r->source)) ||
        (r->source_length > 0 && !usable(r->target)))
        return;
    Run m{r, r->source, r->source + (r->source_length > 0 ? r->source_length : 0), r->target, r->table->mapping,
          r->table->quote, (r->mode & kNrmDoubleMode) != 0};
    r->mode &= uint8_t(~0x40);
    r->stop = 0;
    int state;
    if (m.dbcs) {
        r->source_flags |= kNrmSourceDouble;
        if (r->source_flags & kNrmStringContents)
            r->content |= kNrmOnlyDouble | kNrmNoDouble | kNrmOnlyBits;
    } else {
        if (r->state == 7 && uint8_t(r->last_character) == m.quote && m.left() > 0 && *m.p == m.quote)
            m.put(*m.p++);
        r->source_flags &= uint8_t(~kNrmSourceDouble);
        if (r->source_flags & kNrmStringContents) {
            r->content |= kNrmNoDouble | kNrmOnlyBits;
            r->content &= uint8_t(~kNrmOnlyDouble);
        }
    }
    state = r->saved_state ? r->saved_state : 1;
    r->saved_state = 0;
    const int last = m.run(state);
    // After state 4 a byte may remain merely because copy_length was short, so it is left alone.
    // Otherwise a lead byte is kept out of the result and reported in stop, a blank is dropped
    // unless kNrmKeepBlank is set, and another byte is written, unmapped when verbatim or inside
    // quotes.
    if (m.dbcs && last != 4 && m.left() == 1) {
        const uint8_t c = *m.p;
        if (m.lead(c))
            r->stop |= kNrmStopped | kNrmEndsInLead;
        else if (c == r->table->blank && !(r->mode & kNrmKeepBlank))
            ;
        else
            m.put(m.verbatim() || r->saved_state ? c : m.map[c]);
    }
    r->result_length = int32_t(m.w - r->target);
    if (r->stop)
        r->stop |= kNrmStopped;
    // An empty result has no last byte to read, so the earlier last_character stays.
    if (!m.dbcs && m.w > r->target)
        r->last_character = uint16_t(0x2000 | m.w[-1]);
    r->state = uint8_t(last);
}

}  // extern "C"
