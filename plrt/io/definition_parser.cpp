// KVABOPA2: the file definition string parser. Takes the definition that applies to one file
// (supplied by TITLE or the file-open event handler, else the environment variable named by the
// first argument, else the PLIDDT default of the open block's default index), splits it into
// tokens, recognises the device names and keyword options, and records them in the open block.
// Result: 1 parsed (or a default applied), 0 syntax error, 99 no definition.
#include <alloca.h>

#include "io/io.h"
#include "velmar/environment.h"

namespace plrt::io {
namespace {

// Folds ASCII letters only. It serves the comparisons with devices, keywords and values; a file
// name goes into the open block in the case it was written.
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// NUL counts as a delimiter so that an unquoted scan stops at the end of the string. Quotes are
// not delimiters and are handled separately by the tokenizer.
bool is_delimiter(char c) { return c == '(' || c == ')' || c == ',' || c == ' ' || c == 0; }

// Cuts one token at a time out of `p` into the caller's buffer. Each call of next() overwrites the
// previous token, so whatever must outlive the call has to be copied first.
struct Tokenizer {
    const char* p;
    char ended = 1;            // the character that ended the previous token (1: none yet)
    char* token;               // capacity bytes
    int32_t capacity;
    int32_t length = 0;

    // Answers false for a token in error; sets `ended` to the character that ended it (0 at the
    // end of the string). Separators before a token are skipped.
    bool next() {
        length = 0;
        while (*p == ',' || *p == ' ')
            ++p;
        if (*p == '\'' || *p == '"') {
            const char quote = *p++;
            for (;;) {
                if (*p == 0)
                    return false;
                if (*p == quote) {
                    // A doubled quote stands for one quote character: 'it''s' gives the token
                    // it's. The other kind of quote needs no doubling.
                    if (p[1] == quote) {
                        if (!put(quote))
                            return false;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                if (!put(*p++))
                    return false;
            }
            // The closing quote must be followed directly by a delimiter, so 'abc'def is an error
            // rather than two tokens.
            if (!is_delimiter(*p))
                return false;
        } else {
            while (!is_delimiter(*p)) {
                if (*p == '\'' || *p == '"')
                    return false;
                if (!put(*p++))
                    return false;
            }
        }
        // The delimiter is consumed, but the final NUL is not: `p` stays on it. A further call
        // there would succeed with an empty token, which is why parse asks at_end() first.
        ended = *p;
        if (*p)
            ++p;
        token[length] = 0;
        return true;
    }

    bool put(char c) {
        // One byte is held back for the closing NUL, so a capacity of 260 admits 259 characters.
        if (length + 1 >= capacity)
            return false;
        token[length++] = c;
        return true;
    }

    bool at_end() {
        while (*p == ',' || *p == ' ')
            ++p;
        return *p == 0;
    }
};

// Names are in upper case, as device_code compares them after folding. The numbers and the STD
// names are listed with their colon only, so a plain STDIN is an ordinary file name.
struct DeviceName { const char* name; uint8_t code; };
const DeviceName kDevices[] = {
    {"NUL", kDevNul}, {"NUL:", kDevNul}, {"PRN", kDevPrn}, {"PRN:", kDevPrn},
    {"LPT1", kDevLpt}, {"LPT2", kDevLpt}, {"LPT3", kDevLpt}, {"LPT1:", kDevLpt}, {"LPT2:", kDevLpt}, {"LPT3:", kDevLpt},
    {"CON", kDevCon}, {"CON:", kDevCon}, {"KBD$", kDevKbd}, {"KBD$:", kDevKbd},
    {"0:", kDevStdin}, {"STDIN:", kDevStdin}, {"1:", kDevStdout}, {"STDOUT:", kDevStdout},
    {"2:", kDevStderr}, {"STDERR:", kDevStderr}, {"SCREEN$", kDevScreen}, {"SCREEN$:", kDevScreen},
};

uint8_t device_code(const char* name, int32_t length) {
    // The longest entry, SCREEN$:, has 8 characters. Rejecting longer names here also keeps the
    // copy within `u`.
    if (length > 8)
        return kDevNone;
    char u[9];
    for (int32_t i = 0; i < length; ++i)
        u[i] = upper(name[i]);
    u[length] = 0;
    for (const DeviceName& d : kDevices)
        if (!std::strcmp(d.name, u))
            return d.code;
    return kDevNone;
}

// A decimal number of 1 to 10 digits that fits a signed 32-bit field.
bool number(const char* v, int32_t* out) {
    // Ten digits at most keep the sum far below the 64-bit limit, so the range test after the loop
    // sees the true value: 2147483647 passes, 2147483648 fails. Signs and blanks are refused.
    uint64_t n = 0;
    int digits = 0;
    for (; *v; ++v, ++digits) {
        if (*v < '0' || *v > '9' || digits >= 10)
            return false;
        n = n * 10 + uint64_t(*v - '0');
    }
    if (digits == 0 || n > 0x7FFFFFFF)
        return false;
    *out = int32_t(n);
    return true;
}

// Takes exactly one letter, so YES is refused. The value arrives already folded by parse, hence y
// works too.
bool yes_no(const char* v, bool* yes) {
    if (v[0] == 0 || v[1] != 0 || (v[0] != 'Y' && v[0] != 'N'))
        return false;
    *yes = v[0] == 'Y';
    return true;
}

// One of `words`; answers its index or -1.
int word(const char* v, std::initializer_list<const char*> words) {
    int i = 0;
    for (const char* w : words) {
        if (!std::strcmp(v, w))
            return i;
        ++i;
    }
    return -1;
}

// Expects name and value in upper case. Every branch checks the value before it touches the open
// block, so a refused keyword changes nothing itself; a repeated keyword replaces the earlier
// setting.
bool keyword(OpenBlock* ob, const char* k, const char* v) {
    bool yes;
    int32_t n;
    int w;
    if (!std::strcmp(k, "TYPE")) {
        // One letter for each word of the list below, in the same order: LLZZ has index 3 and
        // gives Z. CRLF and TEXT share U. A new word needs its letter at the same position.
        static const char kFormats[] = "UUTZYXWF";
        if ((w = word(v, {"CRLF", "TEXT", "CRLFEOF", "LLZZ", "LL", "VARLS", "VARMS", "FIXED"})) < 0)
            return false;
        ob->record_format = uint8_t(kFormats[w]);
    } else if (!std::strcmp(k, "AMTHD")) {
        if ((w = word(v, {"FSYS", "DDM"})) < 0)
            return false;
        ob->option1 = uint8_t((ob->option1 & ~(kOpt1AmthdFsys | kOpt1AmthdDdm)) | (w ? kOpt1AmthdDdm : kOpt1AmthdFsys));
    } else if (!std::strcmp(k, "ASYNC")) {
        if (!yes_no(v, &yes))
            return false;
        // A single bit: N leaves the same state as a bit that was never set. APPEND and ASA use a
        // pair of bits instead, which keeps an explicit N apart from no setting.
        ob->option2 = uint8_t(yes ? ob->option2 | kOpt2AsyncY : ob->option2 & ~kOpt2AsyncY);
    } else if (!std::strcmp(k, "LRECL") || !std::strcmp(k, "RECSIZE")) {
        if (!number(v, &n))
            return false;
        ob->recsize = n;
        ob->option1 |= kOpt1Recsize;
    } else if (!std::strcmp(k, "SHARE")) {
        static const uint8_t kShare[] = {kOpt3ShareNone, kOpt3ShareRead, kOpt3ShareAll};
        if ((w = word(v, {"NONE", "READ", "ALL"})) < 0)
            return false;
        // The three bits exclude each other, so all are cleared before the chosen one is set.
        // `kShare` must keep the order of the words.
        ob->option3 = uint8_t((ob->option3 & ~(kOpt3ShareNone | kOpt3ShareRead | kOpt3ShareAll)) | kShare[w]);
    } else if (!std::strcmp(k, "APPEND")) {
        if (!yes_no(v, &yes))
            return false;
        ob->option2 = uint8_t((ob->option2 & ~(kOpt2AppendY | kOpt2AppendN)) | (yes ? kOpt2AppendY : kOpt2AppendN));
    } else if (!std::strcmp(k, "CHGKEY")) {
        if (!yes_no(v, &yes))
            return false;
        // The bit has the opposite sense to the other switches: N sets it and Y clears it.
        ob->option2 = uint8_t(yes ? ob->option2 & ~kOpt2ChgkeyN : ob->option2 | kOpt2ChgkeyN);
    } else if (!std::strcmp(k, "MEMORY")) {
        if (!yes_no(v, &yes))
            return false;
        ob->option2 = uint8_t(yes ? ob->option2 | kOpt2MemoryY : ob->option2 & ~kOpt2MemoryY);
    } else if (!std::strcmp(k, "BLKSIZE")) {
        if (!number(v, &n))
            return false;
        ob->blksize = n;
        ob->option1 |= kOpt1Blksize;
    } else if (!std::strcmp(k, "RECCOUNT")) {
        if (!number(v, &n))
            return false;
        ob->reccount = n;
        ob->option1 |= kOpt1Reccount;
    } else if (!std::strcmp(k, "TERMLBUF")) {
        if (!number(v, &n))
            return false;
        ob->termlbuf = n;
        ob->option1 |= kOpt1Termlbuf;
    } else if (!std::strcmp(k, "WRITETHRU")) {
        if (!yes_no(v, &yes))
            return false;
        ob->option2 = uint8_t(yes ? ob->option2 | kOpt2WritethruY : ob->option2 & ~kOpt2WritethruY);
    } else if (!std::strcmp(k, "ASA")) {
        if (!yes_no(v, &yes))
            return false;
        ob->option2 = uint8_t((ob->option2 & ~(kOpt2AsaY | kOpt2AsaN)) | (yes ? kOpt2AsaY : kOpt2AsaN));
    } else if (!std::strcmp(k, "CHARSET")) {
        static const uint8_t kSets[] = {kOpt3Ebcdic, kOpt3Ascii, kOpt3Asis};
        if ((w = word(v, {"EBCDIC", "ASCII", "ASIS"})) < 0)
            return false;
        ob->option3 = uint8_t((ob->option3 & ~(kOpt3Ebcdic | kOpt3Ascii | kOpt3Asis)) | kSets[w]);
    } else if (!std::strcmp(k, "KEYLENGTH")) {
        if (!number(v, &n))
            return false;
        ob->keylength = n;
        ob->option1 |= kOpt1Keylength;
    } else if (!std::strcmp(k, "KEYLOC")) {
        if (!number(v, &n))
            return false;
        // The definition counts key positions from 1, the field from 0: KEYLOC(9) stores 8.
        ob->keyloc = n - 1;
        ob->option1 |= kOpt1Keyloc;
    } else if (!std::strcmp(k, "PUTPAGE")) {
        if ((w = word(v, {"CR", "NOCR"})) < 0)
            return false;
        ob->option3 = uint8_t((ob->option3 & ~(kOpt3PutpageCr | kOpt3PutpageNocr)) | (w ? kOpt3PutpageNocr : kOpt3PutpageCr));
    } else {
        return false;
    }
    return true;
}

// Writes into the open block as it goes and undoes nothing on an error: NAME,LRECL(80),FOO(1)
// answers 0 with the name and a record size of 80 already stored.
int32_t parse(const char* text, OpenBlock* ob) {
    const int32_t capacity = ob->path_capacity > 0 ? ob->path_capacity : 260;
    char* token = static_cast<char*>(alloca(size_t(capacity) + 1));
    Tokenizer t{text, 1, token, capacity};

    // The name, or the first keyword.
    if (t.at_end())
        return 1;
    if (!t.next())
        return 0;
    bool have_keyword = false;
    // The character after the first token decides what it is: a separator or the end makes it a
    // file name, an opening parenthesis a keyword. A name that itself contains parentheses must
    // therefore be quoted.
    if (t.ended == ',' || t.ended == ' ' || t.ended == 0) {
        // Only an empty pair of quotes gets here with no length.
        if (t.length == 0)
            return 0;
        // The token is shorter than the capacity, so clearing the whole buffer first leaves a NUL
        // behind the name.
        std::memset(ob->file_name_buffer, 0, size_t(capacity));
        std::memcpy(ob->file_name_buffer, token, size_t(t.length));
        ob->file_name = ob->file_name_buffer;
        ob->file_name_length = int16_t(t.length);
        ob->definition_flags |= kDefNamed;
        if (const uint8_t code = device_code(token, t.length)) {
            ob->device = code;
            // Only a recognised device loses its colon: LPT1: is kept as LPT1 with length 4.
            if (ob->file_name_buffer[t.length - 1] == ':') {
                ob->file_name_buffer[t.length - 1] = 0;
                --ob->file_name_length;
            }
        }
        if (t.ended == 0)
            return 1;
    } else if (t.ended == '(') {
        // The keyword name has already been read, so the first pass of the loop must not fetch
        // another token.
        have_keyword = true;
    } else {
        return 0;
    }

    for (;;) {
        if (!have_keyword) {
            // Tested before next(), so that trailing commas or blanks end the definition normally.
            if (t.at_end())
                return 1;
            if (!t.next())
                return 0;
        }
        have_keyword = false;
        // The parenthesis must follow the name directly: LRECL (80) is an error. The limit of 10
        // fits `k` with its NUL, which the copy includes.
        if (t.ended != '(' || t.length < 1 || t.length > 10)
            return 0;
        char k[11];
        for (int32_t i = 0; i <= t.length; ++i)
            k[i] = upper(token[i]);
        // Reading the value overwrites the name, hence the copy in `k`. Blanks before the value
        // are skipped, but one before the closing parenthesis is an error.
        if (!t.next() || t.ended != ')' || t.length < 1 || t.length > 10)
            return 0;
        char v[11];
        for (int32_t i = 0; i <= t.length; ++i)
            v[i] = upper(token[i]);
        if (!keyword(ob, k, v))
            return 0;
    }
}

}  // namespace
}  // namespace plrt::io

extern "C" int32_t KVABOPA2(const char* variable_name, OpenBlock* ob) {
    using namespace plrt::io;
    const char* text;
    if (ob->definition_length != 0) {
        const int32_t n = ob->definition_length;
        // The supplied definition is measured by its length, while the tokenizer needs a NUL. The
        // copy lives in this frame, which lasts until parse returns.
        char* copy = static_cast<char*>(alloca(size_t(n) + 2));
        std::memcpy(copy, ob->definition, size_t(n));
        copy[n] = copy[n + 1] = 0;
        // A NUL inside a supplied definition ends it.
        text = copy;
        ob->definition_flags |= kDefFound;
    } else if ((text = velmar::scan_environment(variable_name)) != nullptr) {
        ob->definition_flags |= kDefFound;
    } else if (ob->default_index >= 1 && ob->default_index <= 3) {
        const auto* positions = reinterpret_cast<const int32_t*>(PLIDDT);
        // The table's words hold text positions counted from 1 at the table's start, so a position
        // of 17 means byte offset 16. Word 0 is not used here.
        text = reinterpret_cast<const char*>(PLIDDT) + positions[ob->default_index] - 1;
    } else {
        return 99;
    }
    return parse(text, ob);
}
