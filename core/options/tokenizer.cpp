// The option tokenizer: turns one option string into the token string that the option records
// are built from. Options are separated by commas only; inside parentheses commas separate
// sub-options; quoted text and double-byte characters pass unchanged, everything else is
// upper-cased and white space is dropped.
//
// The token string of an n-byte option string needs at most 2n + 3 bytes (a one-character
// string "X" gives 'X', 0, 1, 2). Every write is checked against the capacity all the same, and
// the scan never looks past the string's length: a double-byte lead byte at the very end is
// taken as a single byte.
#include "internal.h"
#include "options/options.h"

namespace {

class TokenWriter {
public:
    TokenWriter(uint8_t* out, size_t capacity) : out_(out), capacity_(capacity) {}
    bool put(uint8_t b) {
        if (length_ >= capacity_) {
            overflow_ = true;
            return false;
        }
        out_[length_++] = b;
        return true;
    }
    bool empty() const { return length_ == 0; }
    uint8_t last() const { return out_[length_ - 1]; }
    size_t length() const { return length_; }
    bool overflow() const { return overflow_; }

    // Closes the current option: nothing when there is none, else a 0 byte unless one ends the
    // last word already, then the 1 byte.
    void end_option() {
        if (empty() || last() == 1)
            return;
        if (last() != 0)
            put(0);
        put(1);
    }

private:
    uint8_t* out_;
    size_t capacity_;
    size_t length_ = 0;
    bool overflow_ = false;
};

bool is_white_space(uint8_t c) { return c == ' ' || (c >= 9 && c <= 13); }
bool is_control(uint8_t c) { return c < 32 || c == 127; }
uint8_t upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

// A double-byte character starts at i: a lead byte with a trail byte inside the string. A trail
// byte below 32 (the token string's own separators among them) does not make a pair.
bool dbcs_pair_at(const uint8_t* s, size_t length, size_t i) {
    return zar2_is_dbcs_lead(s[i]) && i + 1 < length && s[i + 1] >= 32;
}

}  // namespace

int zar2_options_tokenize(const char* text, size_t length, uint8_t* out, size_t capacity,
                          size_t* out_length) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    TokenWriter w(out, capacity);
    int depth = 0;
    if (out_length)
        *out_length = 0;

    for (size_t i = 0; i < length && !w.overflow(); ++i) {
        uint8_t c = s[i];
        if (dbcs_pair_at(s, length, i)) {
            w.put(c);
            w.put(s[++i]);
            continue;
        }
        if (zar2_is_dbcs_lead(c)) {   // a lead byte without its trail byte
            w.put(c);
            continue;
        }
        if (is_white_space(c))
            continue;
        if (is_control(c))
            return ctv::ZAR3551;
        if (c == '\'' || c == '"') {
            w.put(c);
            size_t j = i + 1;
            bool closed = false;
            while (j < length && !w.overflow()) {
                if (dbcs_pair_at(s, length, j)) {
                    w.put(s[j]);
                    w.put(s[j + 1]);
                    j += 2;
                    continue;
                }
                uint8_t q = s[j++];
                // Control characters are refused inside quotes too: bytes 1 and 2 would read as
                // the token string's own separators.
                if (is_control(q) && !is_white_space(q))
                    return ctv::ZAR3551;
                w.put(q);
                if (q == c) {
                    closed = true;
                    break;
                }
            }
            if (!closed && !w.overflow())
                return ctv::ZAR3552;
            i = j - 1;
            continue;
        }
        switch (c) {
        case '(':
            if (++depth != 1)
                return ctv::ZAR3553;
            w.put(0);
            break;
        case ')':
            if (--depth != 0)
                return ctv::ZAR3553;
            w.put(0);
            break;
        case ',':
            if (depth > 0)
                w.put(0);
            else
                w.end_option();
            break;
        default:
            w.put(upper(c));
            break;
        }
    }
    if (!w.overflow()) {
        if (depth != 0)
            return ctv::ZAR3553;
        w.end_option();
        w.put(2);
    }
    if (w.overflow())
        return kTokenOverflow;
    if (out_length)
        *out_length = w.length();
    return kTokenOk;
}
