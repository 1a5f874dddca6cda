// The master list against an independent transcription of the function-code assignment, the
// tables indexed by function code, the name look-ups, and the static blocks and trailers that
// the condition handlers will read.
#include <map>
#include <sstream>
#include <string>

#include "../math_test.h"

namespace {

// mnemonic: codes for S D Q T E R I ("-" none); a trailing "°" marks a register-only function.
const char* const kAssignment[] = {
    "LOG 79 0 124 55 39 151 -",   "LG1 77 1 125 - - - -",      "LG2 78 2 126 - - - -",
    "EXP 74 3 138 49 33 152 -",   "XPI 85 4 146 58 42 149 107", "XP* 86 5 142 59 43 150 -",
    "ASN 65 6 131 - - - -",       "ACS 64 7 132 - - - -",      "ATN 67 8 133 56 40 153 -",
    "AT2 68 9 140 - - - -",       "SIN 80 10 127 50 34 154 -", "COS 69 11 128 51 35 155 -",
    "TAN 83 12 129 60 44 156 -",  "CTN 71 13 130 - - - -",     "SNH 81 14 134 52 36 157 -",
    "CSH 70 15 135 53 37 158 -",  "TNH 84 16 136 54 38 159 -", "ATH 66 17 137 57 41 160 -",
    "SQT 82 18 141 48 32 161 -",  "ERF 73 19 143 - - - -",     "ERC 72 20 144 - - - -",
    "GMA 75 21 145 - - - -",      "LGM 76 22 139 - - - -",     "ABS 87 23 118 61 30 162 101",
    "MOD 90 24 119 - - - 103",    "DIM 88 31 147 - - - 102",   "SGN 93 99 148 - - - 104",
    "INT 89 96 120 - - - -",      "NIN 91 97 122 - - - -",     "NWN 92 98 121 - - - -",
    "CJG - - - 62 45 164 -",      "IMG - - - 105 47 163 -",    "MLT - - - 106 100 165 -",
    "DVD - - - 63 46 166 -",      "A2D 183 167 175 - - - -",   "ACD 184 168 176 - - - -",
    "ASD 185 169 177 - - - -",    "ATD 186 170 178 - - - -",   "CSD 187 171 179 - - - -",
    "CTD 188 172 180 - - - -",    "SND 189 173 181 - - - -",   "TND 190 174 182 - - - -",
    "CEL° 108 25 113 - - - -",    "FLR° 109 26 114 - - - -",   "FXP° 110 27 115 - - - -",
    "LXP° 111 28 116 - - - -",    "MDF° 112 29 117 - - - -",   "HPT° - - 123 - - - -",
};

// What the assignment table predicts for one function code. TablesAnswerEveryCode compares these
// values with the tables under test, and none of them is read from those tables, so a wrong table
// entry cannot confirm itself.
struct Expected {
    // Symbol names built from the mnemonic and type letter. The service name stays empty for a
    // register-only function, and the tests use that emptiness as the sign that the service tables
    // must hold null for the code.
    std::string entry, service;
    // Either 1 or 2. It decides the expected feedback offset: 12 for one operand, 16 for two.
    int operands;
};

// Expands kAssignment into a map from function code to expected names and operand count. Each row
// gives up to seven entries, one for each type column that holds a number. The row "SQT 82 18 141
// 48 32 161 -" yields six: code 82 becomes _ZARTSSQT with service ZARSSSQT, 18 becomes _ZARTDSQT
// with ZARSDSQT, and so on to 161, while the dash adds nothing.
std::map<int, Expected> expected_codes() {
    // Keyed by code rather than by name, so a code assigned twice shows up as a collision and a
    // code left out shows up as a gap in 0 to 190.
    std::map<int, Expected> m;
    // Mnemonics of the functions that take two operands. The list is searched as plain text, which
    // works because the mnemonics are three characters long and separated by single blanks: a
    // three-character key without a blank can only match a whole entry. A longer or shorter
    // mnemonic here would break that.
    const std::string two = "AT2 A2D MOD DIM SGN XP* MLT DVD HPT XPI FXP LXP MDF";
    for (const char* line : kAssignment) {
        // The fields are split on whitespace, so the padding between table columns has no meaning,
        // but the order of the fields does.
        std::istringstream in(line);
        std::string mn;
        in >> mn;
        // Only the marker makes a mnemonic longer than three characters. The test is for "more
        // than three" rather than "equal to four" because the degree sign may take more than one
        // byte, as it does in UTF-8.
        bool reg_only = mn.size() > 3;
        // Drops the marker whatever its byte length, so "CEL°" becomes "CEL" for building names
        // and for the operand search.
        std::string base = mn.substr(0, 3);
        // The letters follow the column order of kAssignment, and the two must be changed
        // together. Wrapping the literal in std::string matters: looping over the bare literal
        // would also visit its terminating null character and try to read an eighth field that no
        // row has.
        for (char t : std::string("SDQTERI")) {
            // One field is consumed for each letter before anything is skipped. That keeps letter
            // and column in step, so in "CJG - - - 62 45 164 -" the three dashes use up S, D and Q
            // and 62 falls to T.
            std::string c;
            in >> c;
            // A dash means the function does not exist for this type. It must be filtered out
            // before std::stoi, which throws on text that holds no number.
            if (c == "-")
                continue;
            // The star stands for the type letter itself, because the second operand has the same
            // type as the first. "XP* 86 5" therefore gives XPS for S and XPD for D, and the full
            // entry names become _ZARTSXPS and _ZARTDXPD.
            std::string f = base == "XP*" ? std::string("XP") + t : base;
            Expected e;
            // Register-only functions have the prefix _ZAR2 and the others _ZART, followed by the
            // type letter and the function. Code 108 gives _ZAR2SCEL, and code 82 gives _ZARTSSQT.
            // The first piece is made a std::string so that the plus signs join text instead of
            // moving a pointer.
            e.entry = std::string(reg_only ? "_ZAR2" : "_ZART") + t + f;
            // The service name has no leading underscore and S where the entry has T: _ZARTDSQT
            // goes with ZARSDSQT.
            e.service = reg_only ? "" : std::string("ZARS") + t + f;
            // The search uses the mnemonic as written in the table, not the expanded name, so
            // "XP*" is found although XPS or XPD would not be.
            e.operands = two.find(base) != std::string::npos ? 2 : 1;
            if (t == 'I' && base == "ABS")
                e.operands = 1;
            // Checked before the insertion, since afterwards the count would be 1 in any case. It
            // is an EXPECT and not an ASSERT because a fatal assertion returns without a value and
            // so cannot be used in a function that returns the map. After a duplicate the later
            // entry replaces the earlier one, and the size check in the caller fails as well.
            EXPECT_EQ(m.count(std::stoi(c)), 0u) << c;
            m[std::stoi(c)] = e;
        }
    }
    return m;
}

// One function whose kernel is written, with the addresses and numbers that the tables and the
// kernel's trailer must show. The addresses are taken from the symbols by name, so a table slot
// pointing to a neighbouring function is caught.
struct Written {
    // The function code, used as index into the tables and as key into the expected map. The
    // trailer must give the same number.
    int code;
    // Expected value of zar2math_register_addresses at this code.
    const void* entry;
    // Expected value of zar2math_service_addresses at this code, null for the _ZAR2 functions,
    // which have no service.
    const void* service;
    // Start address of the kernel, from which the trailer look-up begins. It is not held in the
    // tables checked here and differs from the entry address.
    const void* kernel;
    // Name of the register entry, also the name the kernel's trailer carries. It is kept as text
    // of its own so that it can be compared with the name built from kAssignment.
    const char* name;
    // Bytes of arguments that the kernel's trailer records: 4, 8 and 16 for one S, D or Q operand,
    // and twice that for T, E and R, which have two parts. A second operand of the same type
    // doubles the figure and an integer exponent adds 4. So _ZARTRSQT has 2 * 16 = 32, _ZARTRXPR
    // has 64 and _ZARTRXPI has 32 + 4 = 36.
    uint32_t args;
};
// The order of the rows is free, because the tests reach the tables through the code in each row.
// A code may appear only once: the number of rows is compared with the number of non-null table
// slots. When a kernel is added, its row belongs here, or that count no longer agrees.
const Written kWritten[] = {
    {82, (const void*)&_ZARTSSQT, (const void*)&ZARSSSQT, (const void*)&zar2math_kernel_ZARTSSQT, "_ZARTSSQT", 4},
    {18, (const void*)&_ZARTDSQT, (const void*)&ZARSDSQT, (const void*)&zar2math_kernel_ZARTDSQT, "_ZARTDSQT", 8},
    {141, (const void*)&_ZARTQSQT, (const void*)&ZARSQSQT, (const void*)&zar2math_kernel_ZARTQSQT, "_ZARTQSQT", 16},
    {48, (const void*)&_ZARTTSQT, (const void*)&ZARSTSQT, (const void*)&zar2math_kernel_ZARTTSQT, "_ZARTTSQT", 8},
    {32, (const void*)&_ZARTESQT, (const void*)&ZARSESQT, (const void*)&zar2math_kernel_ZARTESQT, "_ZARTESQT", 16},
    {161, (const void*)&_ZARTRSQT, (const void*)&ZARSRSQT, (const void*)&zar2math_kernel_ZARTRSQT, "_ZARTRSQT", 32},
    {107, (const void*)&_ZARTIXPI, (const void*)&ZARSIXPI, (const void*)&zar2math_kernel_ZARTIXPI, "_ZARTIXPI", 8},
    {101, (const void*)&_ZARTIABS, (const void*)&ZARSIABS, (const void*)&zar2math_kernel_ZARTIABS, "_ZARTIABS", 4},
    {103, (const void*)&_ZARTIMOD, (const void*)&ZARSIMOD, (const void*)&zar2math_kernel_ZARTIMOD, "_ZARTIMOD", 8},
    {102, (const void*)&_ZARTIDIM, (const void*)&ZARSIDIM, (const void*)&zar2math_kernel_ZARTIDIM, "_ZARTIDIM", 8},
    {104, (const void*)&_ZARTISGN, (const void*)&ZARSISGN, (const void*)&zar2math_kernel_ZARTISGN, "_ZARTISGN", 8},
    {79, (const void*)&_ZARTSLOG, (const void*)&ZARSSLOG, (const void*)&zar2math_kernel_ZARTSLOG, "_ZARTSLOG", 4},
    {77, (const void*)&_ZARTSLG1, (const void*)&ZARSSLG1, (const void*)&zar2math_kernel_ZARTSLG1, "_ZARTSLG1", 4},
    {78, (const void*)&_ZARTSLG2, (const void*)&ZARSSLG2, (const void*)&zar2math_kernel_ZARTSLG2, "_ZARTSLG2", 4},
    {0, (const void*)&_ZARTDLOG, (const void*)&ZARSDLOG, (const void*)&zar2math_kernel_ZARTDLOG, "_ZARTDLOG", 8},
    {1, (const void*)&_ZARTDLG1, (const void*)&ZARSDLG1, (const void*)&zar2math_kernel_ZARTDLG1, "_ZARTDLG1", 8},
    {2, (const void*)&_ZARTDLG2, (const void*)&ZARSDLG2, (const void*)&zar2math_kernel_ZARTDLG2, "_ZARTDLG2", 8},
    {124, (const void*)&_ZARTQLOG, (const void*)&ZARSQLOG, (const void*)&zar2math_kernel_ZARTQLOG, "_ZARTQLOG", 16},
    {125, (const void*)&_ZARTQLG1, (const void*)&ZARSQLG1, (const void*)&zar2math_kernel_ZARTQLG1, "_ZARTQLG1", 16},
    {126, (const void*)&_ZARTQLG2, (const void*)&ZARSQLG2, (const void*)&zar2math_kernel_ZARTQLG2, "_ZARTQLG2", 16},
    {55, (const void*)&_ZARTTLOG, (const void*)&ZARSTLOG, (const void*)&zar2math_kernel_ZARTTLOG, "_ZARTTLOG", 8},
    {39, (const void*)&_ZARTELOG, (const void*)&ZARSELOG, (const void*)&zar2math_kernel_ZARTELOG, "_ZARTELOG", 16},
    {80, (const void*)&_ZARTSSIN, (const void*)&ZARSSSIN, (const void*)&zar2math_kernel_ZARTSSIN, "_ZARTSSIN", 4},
    {10, (const void*)&_ZARTDSIN, (const void*)&ZARSDSIN, (const void*)&zar2math_kernel_ZARTDSIN, "_ZARTDSIN", 8},
    {69, (const void*)&_ZARTSCOS, (const void*)&ZARSSCOS, (const void*)&zar2math_kernel_ZARTSCOS, "_ZARTSCOS", 4},
    {11, (const void*)&_ZARTDCOS, (const void*)&ZARSDCOS, (const void*)&zar2math_kernel_ZARTDCOS, "_ZARTDCOS", 8},
    {189, (const void*)&_ZARTSSND, (const void*)&ZARSSSND, (const void*)&zar2math_kernel_ZARTSSND, "_ZARTSSND", 4},
    {173, (const void*)&_ZARTDSND, (const void*)&ZARSDSND, (const void*)&zar2math_kernel_ZARTDSND, "_ZARTDSND", 8},
    {187, (const void*)&_ZARTSCSD, (const void*)&ZARSSCSD, (const void*)&zar2math_kernel_ZARTSCSD, "_ZARTSCSD", 4},
    {171, (const void*)&_ZARTDCSD, (const void*)&ZARSDCSD, (const void*)&zar2math_kernel_ZARTDCSD, "_ZARTDCSD", 8},
    {67, (const void*)&_ZARTSATN, (const void*)&ZARSSATN, (const void*)&zar2math_kernel_ZARTSATN, "_ZARTSATN", 4},
    {8, (const void*)&_ZARTDATN, (const void*)&ZARSDATN, (const void*)&zar2math_kernel_ZARTDATN, "_ZARTDATN", 8},
    {186, (const void*)&_ZARTSATD, (const void*)&ZARSSATD, (const void*)&zar2math_kernel_ZARTSATD, "_ZARTSATD", 4},
    {170, (const void*)&_ZARTDATD, (const void*)&ZARSDATD, (const void*)&zar2math_kernel_ZARTDATD, "_ZARTDATD", 8},
    {68, (const void*)&_ZARTSAT2, (const void*)&ZARSSAT2, (const void*)&zar2math_kernel_ZARTSAT2, "_ZARTSAT2", 8},
    {9, (const void*)&_ZARTDAT2, (const void*)&ZARSDAT2, (const void*)&zar2math_kernel_ZARTDAT2, "_ZARTDAT2", 16},
    {183, (const void*)&_ZARTSA2D, (const void*)&ZARSSA2D, (const void*)&zar2math_kernel_ZARTSA2D, "_ZARTSA2D", 8},
    {167, (const void*)&_ZARTDA2D, (const void*)&ZARSDA2D, (const void*)&zar2math_kernel_ZARTDA2D, "_ZARTDA2D", 16},
    {131, (const void*)&_ZARTQASN, (const void*)&ZARSQASN, (const void*)&zar2math_kernel_ZARTQASN, "_ZARTQASN", 16},
    {132, (const void*)&_ZARTQACS, (const void*)&ZARSQACS, (const void*)&zar2math_kernel_ZARTQACS, "_ZARTQACS", 16},
    {177, (const void*)&_ZARTQASD, (const void*)&ZARSQASD, (const void*)&zar2math_kernel_ZARTQASD, "_ZARTQASD", 16},
    {176, (const void*)&_ZARTQACD, (const void*)&ZARSQACD, (const void*)&zar2math_kernel_ZARTQACD, "_ZARTQACD", 16},
    {151, (const void*)&_ZARTRLOG, (const void*)&ZARSRLOG, (const void*)&zar2math_kernel_ZARTRLOG, "_ZARTRLOG", 32},
    {56, (const void*)&_ZARTTATN, (const void*)&ZARSTATN, (const void*)&zar2math_kernel_ZARTTATN, "_ZARTTATN", 8},
    {40, (const void*)&_ZARTEATN, (const void*)&ZARSEATN, (const void*)&zar2math_kernel_ZARTEATN, "_ZARTEATN", 16},
    {153, (const void*)&_ZARTRATN, (const void*)&ZARSRATN, (const void*)&zar2math_kernel_ZARTRATN, "_ZARTRATN", 32},
    {160, (const void*)&_ZARTRATH, (const void*)&ZARSRATH, (const void*)&zar2math_kernel_ZARTRATH, "_ZARTRATH", 32},
    {133, (const void*)&_ZARTQATN, (const void*)&ZARSQATN, (const void*)&zar2math_kernel_ZARTQATN, "_ZARTQATN", 16},
    {178, (const void*)&_ZARTQATD, (const void*)&ZARSQATD, (const void*)&zar2math_kernel_ZARTQATD, "_ZARTQATD", 16},
    {140, (const void*)&_ZARTQAT2, (const void*)&ZARSQAT2, (const void*)&zar2math_kernel_ZARTQAT2, "_ZARTQAT2", 32},
    {175, (const void*)&_ZARTQA2D, (const void*)&ZARSQA2D, (const void*)&zar2math_kernel_ZARTQA2D, "_ZARTQA2D", 32},
    {65, (const void*)&_ZARTSASN, (const void*)&ZARSSASN, (const void*)&zar2math_kernel_ZARTSASN, "_ZARTSASN", 4},
    {6, (const void*)&_ZARTDASN, (const void*)&ZARSDASN, (const void*)&zar2math_kernel_ZARTDASN, "_ZARTDASN", 8},
    {64, (const void*)&_ZARTSACS, (const void*)&ZARSSACS, (const void*)&zar2math_kernel_ZARTSACS, "_ZARTSACS", 4},
    {7, (const void*)&_ZARTDACS, (const void*)&ZARSDACS, (const void*)&zar2math_kernel_ZARTDACS, "_ZARTDACS", 8},
    {185, (const void*)&_ZARTSASD, (const void*)&ZARSSASD, (const void*)&zar2math_kernel_ZARTSASD, "_ZARTSASD", 4},
    {169, (const void*)&_ZARTDASD, (const void*)&ZARSDASD, (const void*)&zar2math_kernel_ZARTDASD, "_ZARTDASD", 8},
    {184, (const void*)&_ZARTSACD, (const void*)&ZARSSACD, (const void*)&zar2math_kernel_ZARTSACD, "_ZARTSACD", 4},
    {168, (const void*)&_ZARTDACD, (const void*)&ZARSDACD, (const void*)&zar2math_kernel_ZARTDACD, "_ZARTDACD", 8},
    {74, (const void*)&_ZARTSEXP, (const void*)&ZARSSEXP, (const void*)&zar2math_kernel_ZARTSEXP, "_ZARTSEXP", 4},
    {3, (const void*)&_ZARTDEXP, (const void*)&ZARSDEXP, (const void*)&zar2math_kernel_ZARTDEXP, "_ZARTDEXP", 8},
    {138, (const void*)&_ZARTQEXP, (const void*)&ZARSQEXP, (const void*)&zar2math_kernel_ZARTQEXP, "_ZARTQEXP", 16},
    {85, (const void*)&_ZARTSXPI, (const void*)&ZARSSXPI, (const void*)&zar2math_kernel_ZARTSXPI, "_ZARTSXPI", 8},
    {4, (const void*)&_ZARTDXPI, (const void*)&ZARSDXPI, (const void*)&zar2math_kernel_ZARTDXPI, "_ZARTDXPI", 12},
    {146, (const void*)&_ZARTQXPI, (const void*)&ZARSQXPI, (const void*)&zar2math_kernel_ZARTQXPI, "_ZARTQXPI", 20},
    {58, (const void*)&_ZARTTXPI, (const void*)&ZARSTXPI, (const void*)&zar2math_kernel_ZARTTXPI, "_ZARTTXPI", 12},
    {42, (const void*)&_ZARTEXPI, (const void*)&ZARSEXPI, (const void*)&zar2math_kernel_ZARTEXPI, "_ZARTEXPI", 20},
    {149, (const void*)&_ZARTRXPI, (const void*)&ZARSRXPI, (const void*)&zar2math_kernel_ZARTRXPI, "_ZARTRXPI", 36},
    {59, (const void*)&_ZARTTXPT, (const void*)&ZARSTXPT, (const void*)&zar2math_kernel_ZARTTXPT, "_ZARTTXPT", 16},
    {43, (const void*)&_ZARTEXPE, (const void*)&ZARSEXPE, (const void*)&zar2math_kernel_ZARTEXPE, "_ZARTEXPE", 32},
    {150, (const void*)&_ZARTRXPR, (const void*)&ZARSRXPR, (const void*)&zar2math_kernel_ZARTRXPR, "_ZARTRXPR", 64},
    {86, (const void*)&_ZARTSXPS, (const void*)&ZARSSXPS, (const void*)&zar2math_kernel_ZARTSXPS, "_ZARTSXPS", 8},
    {5, (const void*)&_ZARTDXPD, (const void*)&ZARSDXPD, (const void*)&zar2math_kernel_ZARTDXPD, "_ZARTDXPD", 16},
    {142, (const void*)&_ZARTQXPQ, (const void*)&ZARSQXPQ, (const void*)&zar2math_kernel_ZARTQXPQ, "_ZARTQXPQ", 32},
    {49, (const void*)&_ZARTTEXP, (const void*)&ZARSTEXP, (const void*)&zar2math_kernel_ZARTTEXP, "_ZARTTEXP", 8},
    {33, (const void*)&_ZARTEEXP, (const void*)&ZARSEEXP, (const void*)&zar2math_kernel_ZARTEEXP, "_ZARTEEXP", 16},
    {152, (const void*)&_ZARTREXP, (const void*)&ZARSREXP, (const void*)&zar2math_kernel_ZARTREXP, "_ZARTREXP", 32},
    {106, (const void*)&_ZARTTMLT, (const void*)&ZARSTMLT, (const void*)&zar2math_kernel_ZARTTMLT, "_ZARTTMLT", 16},
    {100, (const void*)&_ZARTEMLT, (const void*)&ZARSEMLT, (const void*)&zar2math_kernel_ZARTEMLT, "_ZARTEMLT", 32},
    {63, (const void*)&_ZARTTDVD, (const void*)&ZARSTDVD, (const void*)&zar2math_kernel_ZARTTDVD, "_ZARTTDVD", 16},
    {46, (const void*)&_ZARTEDVD, (const void*)&ZARSEDVD, (const void*)&zar2math_kernel_ZARTEDVD, "_ZARTEDVD", 32},
    {165, (const void*)&_ZARTRMLT, (const void*)&ZARSRMLT, (const void*)&zar2math_kernel_ZARTRMLT, "_ZARTRMLT", 64},
    {166, (const void*)&_ZARTRDVD, (const void*)&ZARSRDVD, (const void*)&zar2math_kernel_ZARTRDVD, "_ZARTRDVD", 64},
    {154, (const void*)&_ZARTRSIN, (const void*)&ZARSRSIN, (const void*)&zar2math_kernel_ZARTRSIN, "_ZARTRSIN", 32},
    {155, (const void*)&_ZARTRCOS, (const void*)&ZARSRCOS, (const void*)&zar2math_kernel_ZARTRCOS, "_ZARTRCOS", 32},
    {157, (const void*)&_ZARTRSNH, (const void*)&ZARSRSNH, (const void*)&zar2math_kernel_ZARTRSNH, "_ZARTRSNH", 32},
    {158, (const void*)&_ZARTRCSH, (const void*)&ZARSRCSH, (const void*)&zar2math_kernel_ZARTRCSH, "_ZARTRCSH", 32},
    {156, (const void*)&_ZARTRTAN, (const void*)&ZARSRTAN, (const void*)&zar2math_kernel_ZARTRTAN, "_ZARTRTAN", 32},
    {159, (const void*)&_ZARTRTNH, (const void*)&ZARSRTNH, (const void*)&zar2math_kernel_ZARTRTNH, "_ZARTRTNH", 32},
    {87, (const void*)&_ZARTSABS, (const void*)&ZARSSABS, (const void*)&zar2math_kernel_ZARTSABS, "_ZARTSABS", 4},
    {23, (const void*)&_ZARTDABS, (const void*)&ZARSDABS, (const void*)&zar2math_kernel_ZARTDABS, "_ZARTDABS", 8},
    {118, (const void*)&_ZARTQABS, (const void*)&ZARSQABS, (const void*)&zar2math_kernel_ZARTQABS, "_ZARTQABS", 16},
    {61, (const void*)&_ZARTTABS, (const void*)&ZARSTABS, (const void*)&zar2math_kernel_ZARTTABS, "_ZARTTABS", 8},
    {30, (const void*)&_ZARTEABS, (const void*)&ZARSEABS, (const void*)&zar2math_kernel_ZARTEABS, "_ZARTEABS", 16},
    {162, (const void*)&_ZARTRABS, (const void*)&ZARSRABS, (const void*)&zar2math_kernel_ZARTRABS, "_ZARTRABS", 32},
    {90, (const void*)&_ZARTSMOD, (const void*)&ZARSSMOD, (const void*)&zar2math_kernel_ZARTSMOD, "_ZARTSMOD", 8},
    {24, (const void*)&_ZARTDMOD, (const void*)&ZARSDMOD, (const void*)&zar2math_kernel_ZARTDMOD, "_ZARTDMOD", 16},
    {119, (const void*)&_ZARTQMOD, (const void*)&ZARSQMOD, (const void*)&zar2math_kernel_ZARTQMOD, "_ZARTQMOD", 32},
    {89, (const void*)&_ZARTSINT, (const void*)&ZARSSINT, (const void*)&zar2math_kernel_ZARTSINT, "_ZARTSINT", 4},
    {96, (const void*)&_ZARTDINT, (const void*)&ZARSDINT, (const void*)&zar2math_kernel_ZARTDINT, "_ZARTDINT", 8},
    {120, (const void*)&_ZARTQINT, (const void*)&ZARSQINT, (const void*)&zar2math_kernel_ZARTQINT, "_ZARTQINT", 16},
    {105, (const void*)&_ZARTTIMG, (const void*)&ZARSTIMG, (const void*)&zar2math_kernel_ZARTTIMG, "_ZARTTIMG", 8},
    {47, (const void*)&_ZARTEIMG, (const void*)&ZARSEIMG, (const void*)&zar2math_kernel_ZARTEIMG, "_ZARTEIMG", 16},
    {163, (const void*)&_ZARTRIMG, (const void*)&ZARSRIMG, (const void*)&zar2math_kernel_ZARTRIMG, "_ZARTRIMG", 32},
    {108, (const void*)&_ZAR2SCEL, nullptr, (const void*)&zar2math_kernel_ZAR2SCEL, "_ZAR2SCEL", 4},
    {25, (const void*)&_ZAR2DCEL, nullptr, (const void*)&zar2math_kernel_ZAR2DCEL, "_ZAR2DCEL", 8},
    {113, (const void*)&_ZAR2QCEL, nullptr, (const void*)&zar2math_kernel_ZAR2QCEL, "_ZAR2QCEL", 16},
    {109, (const void*)&_ZAR2SFLR, nullptr, (const void*)&zar2math_kernel_ZAR2SFLR, "_ZAR2SFLR", 4},
    {26, (const void*)&_ZAR2DFLR, nullptr, (const void*)&zar2math_kernel_ZAR2DFLR, "_ZAR2DFLR", 8},
    {114, (const void*)&_ZAR2QFLR, nullptr, (const void*)&zar2math_kernel_ZAR2QFLR, "_ZAR2QFLR", 16},
    {110, (const void*)&_ZAR2SFXP, nullptr, (const void*)&zar2math_kernel_ZAR2SFXP, "_ZAR2SFXP", 8},
    {27, (const void*)&_ZAR2DFXP, nullptr, (const void*)&zar2math_kernel_ZAR2DFXP, "_ZAR2DFXP", 12},
    {115, (const void*)&_ZAR2QFXP, nullptr, (const void*)&zar2math_kernel_ZAR2QFXP, "_ZAR2QFXP", 20},
    {111, (const void*)&_ZAR2SLXP, nullptr, (const void*)&zar2math_kernel_ZAR2SLXP, "_ZAR2SLXP", 8},
    {28, (const void*)&_ZAR2DLXP, nullptr, (const void*)&zar2math_kernel_ZAR2DLXP, "_ZAR2DLXP", 12},
    {116, (const void*)&_ZAR2QLXP, nullptr, (const void*)&zar2math_kernel_ZAR2QLXP, "_ZAR2QLXP", 20},
    {112, (const void*)&_ZAR2SMDF, nullptr, (const void*)&zar2math_kernel_ZAR2SMDF, "_ZAR2SMDF", 8},
    {29, (const void*)&_ZAR2DMDF, nullptr, (const void*)&zar2math_kernel_ZAR2DMDF, "_ZAR2DMDF", 12},
    {117, (const void*)&_ZAR2QMDF, nullptr, (const void*)&zar2math_kernel_ZAR2QMDF, "_ZAR2QMDF", 20},
    {123, (const void*)&_ZAR2QHPT, nullptr, (const void*)&zar2math_kernel_ZAR2QHPT, "_ZAR2QHPT", 32},
    {62, (const void*)&_ZARTTCJG, (const void*)&ZARSTCJG, (const void*)&zar2math_kernel_ZARTTCJG, "_ZARTTCJG", 8},
    {45, (const void*)&_ZARTECJG, (const void*)&ZARSECJG, (const void*)&zar2math_kernel_ZARTECJG, "_ZARTECJG", 16},
    {164, (const void*)&_ZARTRCJG, (const void*)&ZARSRCJG, (const void*)&zar2math_kernel_ZARTRCJG, "_ZARTRCJG", 32},
    {92, (const void*)&_ZARTSNWN, (const void*)&ZARSSNWN, (const void*)&zar2math_kernel_ZARTSNWN, "_ZARTSNWN", 4},
    {98, (const void*)&_ZARTDNWN, (const void*)&ZARSDNWN, (const void*)&zar2math_kernel_ZARTDNWN, "_ZARTDNWN", 8},
    {121, (const void*)&_ZARTQNWN, (const void*)&ZARSQNWN, (const void*)&zar2math_kernel_ZARTQNWN, "_ZARTQNWN", 16},
    {91, (const void*)&_ZARTSNIN, (const void*)&ZARSSNIN, (const void*)&zar2math_kernel_ZARTSNIN, "_ZARTSNIN", 4},
    {97, (const void*)&_ZARTDNIN, (const void*)&ZARSDNIN, (const void*)&zar2math_kernel_ZARTDNIN, "_ZARTDNIN", 8},
    {122, (const void*)&_ZARTQNIN, (const void*)&ZARSQNIN, (const void*)&zar2math_kernel_ZARTQNIN, "_ZARTQNIN", 16},
    {88, (const void*)&_ZARTSDIM, (const void*)&ZARSSDIM, (const void*)&zar2math_kernel_ZARTSDIM, "_ZARTSDIM", 8},
    {31, (const void*)&_ZARTDDIM, (const void*)&ZARSDDIM, (const void*)&zar2math_kernel_ZARTDDIM, "_ZARTDDIM", 16},
    {147, (const void*)&_ZARTQDIM, (const void*)&ZARSQDIM, (const void*)&zar2math_kernel_ZARTQDIM, "_ZARTQDIM", 32},
    {93, (const void*)&_ZARTSSGN, (const void*)&ZARSSSGN, (const void*)&zar2math_kernel_ZARTSSGN, "_ZARTSSGN", 8},
    {99, (const void*)&_ZARTDSGN, (const void*)&ZARSDSGN, (const void*)&zar2math_kernel_ZARTDSGN, "_ZARTDSGN", 16},
    {148, (const void*)&_ZARTQSGN, (const void*)&ZARSQSGN, (const void*)&zar2math_kernel_ZARTQSGN, "_ZARTQSGN", 32},
    {66, (const void*)&_ZARTSATH, (const void*)&ZARSSATH, (const void*)&zar2math_kernel_ZARTSATH, "_ZARTSATH", 4},
    {17, (const void*)&_ZARTDATH, (const void*)&ZARSDATH, (const void*)&zar2math_kernel_ZARTDATH, "_ZARTDATH", 8},
    {137, (const void*)&_ZARTQATH, (const void*)&ZARSQATH, (const void*)&zar2math_kernel_ZARTQATH, "_ZARTQATH", 16},
    {57, (const void*)&_ZARTTATH, (const void*)&ZARSTATH, (const void*)&zar2math_kernel_ZARTTATH, "_ZARTTATH", 8},
    {41, (const void*)&_ZARTEATH, (const void*)&ZARSEATH, (const void*)&zar2math_kernel_ZARTEATH, "_ZARTEATH", 16},
    {73, (const void*)&_ZARTSERF, (const void*)&ZARSSERF, (const void*)&zar2math_kernel_ZARTSERF, "_ZARTSERF", 4},
    {19, (const void*)&_ZARTDERF, (const void*)&ZARSDERF, (const void*)&zar2math_kernel_ZARTDERF, "_ZARTDERF", 8},
    {72, (const void*)&_ZARTSERC, (const void*)&ZARSSERC, (const void*)&zar2math_kernel_ZARTSERC, "_ZARTSERC", 4},
    {20, (const void*)&_ZARTDERC, (const void*)&ZARSDERC, (const void*)&zar2math_kernel_ZARTDERC, "_ZARTDERC", 8},
    {75, (const void*)&_ZARTSGMA, (const void*)&ZARSSGMA, (const void*)&zar2math_kernel_ZARTSGMA, "_ZARTSGMA", 4},
    {21, (const void*)&_ZARTDGMA, (const void*)&ZARSDGMA, (const void*)&zar2math_kernel_ZARTDGMA, "_ZARTDGMA", 8},
    {76, (const void*)&_ZARTSLGM, (const void*)&ZARSSLGM, (const void*)&zar2math_kernel_ZARTSLGM, "_ZARTSLGM", 4},
    {22, (const void*)&_ZARTDLGM, (const void*)&ZARSDLGM, (const void*)&zar2math_kernel_ZARTDLGM, "_ZARTDLGM", 8},
    {143, (const void*)&_ZARTQERF, (const void*)&ZARSQERF, (const void*)&zar2math_kernel_ZARTQERF, "_ZARTQERF", 16},
    {144, (const void*)&_ZARTQERC, (const void*)&ZARSQERC, (const void*)&zar2math_kernel_ZARTQERC, "_ZARTQERC", 16},
    {145, (const void*)&_ZARTQGMA, (const void*)&ZARSQGMA, (const void*)&zar2math_kernel_ZARTQGMA, "_ZARTQGMA", 16},
    {139, (const void*)&_ZARTQLGM, (const void*)&ZARSQLGM, (const void*)&zar2math_kernel_ZARTQLGM, "_ZARTQLGM", 16},
    {83, (const void*)&_ZARTSTAN, (const void*)&ZARSSTAN, (const void*)&zar2math_kernel_ZARTSTAN, "_ZARTSTAN", 4},
    {12, (const void*)&_ZARTDTAN, (const void*)&ZARSDTAN, (const void*)&zar2math_kernel_ZARTDTAN, "_ZARTDTAN", 8},
    {71, (const void*)&_ZARTSCTN, (const void*)&ZARSSCTN, (const void*)&zar2math_kernel_ZARTSCTN, "_ZARTSCTN", 4},
    {13, (const void*)&_ZARTDCTN, (const void*)&ZARSDCTN, (const void*)&zar2math_kernel_ZARTDCTN, "_ZARTDCTN", 8},
    {190, (const void*)&_ZARTSTND, (const void*)&ZARSSTND, (const void*)&zar2math_kernel_ZARTSTND, "_ZARTSTND", 4},
    {174, (const void*)&_ZARTDTND, (const void*)&ZARSDTND, (const void*)&zar2math_kernel_ZARTDTND, "_ZARTDTND", 8},
    {182, (const void*)&_ZARTQTND, (const void*)&ZARSQTND, (const void*)&zar2math_kernel_ZARTQTND, "_ZARTQTND", 16},
    {188, (const void*)&_ZARTSCTD, (const void*)&ZARSSCTD, (const void*)&zar2math_kernel_ZARTSCTD, "_ZARTSCTD", 4},
    {172, (const void*)&_ZARTDCTD, (const void*)&ZARSDCTD, (const void*)&zar2math_kernel_ZARTDCTD, "_ZARTDCTD", 8},
    {180, (const void*)&_ZARTQCTD, (const void*)&ZARSQCTD, (const void*)&zar2math_kernel_ZARTQCTD, "_ZARTQCTD", 16},
    {127, (const void*)&_ZARTQSIN, (const void*)&ZARSQSIN, (const void*)&zar2math_kernel_ZARTQSIN, "_ZARTQSIN", 16},
    {128, (const void*)&_ZARTQCOS, (const void*)&ZARSQCOS, (const void*)&zar2math_kernel_ZARTQCOS, "_ZARTQCOS", 16},
    {129, (const void*)&_ZARTQTAN, (const void*)&ZARSQTAN, (const void*)&zar2math_kernel_ZARTQTAN, "_ZARTQTAN", 16},
    {130, (const void*)&_ZARTQCTN, (const void*)&ZARSQCTN, (const void*)&zar2math_kernel_ZARTQCTN, "_ZARTQCTN", 16},
    {181, (const void*)&_ZARTQSND, (const void*)&ZARSQSND, (const void*)&zar2math_kernel_ZARTQSND, "_ZARTQSND", 16},
    {179, (const void*)&_ZARTQCSD, (const void*)&ZARSQCSD, (const void*)&zar2math_kernel_ZARTQCSD, "_ZARTQCSD", 16},
    {81, (const void*)&_ZARTSSNH, (const void*)&ZARSSSNH, (const void*)&zar2math_kernel_ZARTSSNH, "_ZARTSSNH", 4},
    {14, (const void*)&_ZARTDSNH, (const void*)&ZARSDSNH, (const void*)&zar2math_kernel_ZARTDSNH, "_ZARTDSNH", 8},
    {134, (const void*)&_ZARTQSNH, (const void*)&ZARSQSNH, (const void*)&zar2math_kernel_ZARTQSNH, "_ZARTQSNH", 16},
    {70, (const void*)&_ZARTSCSH, (const void*)&ZARSSCSH, (const void*)&zar2math_kernel_ZARTSCSH, "_ZARTSCSH", 4},
    {15, (const void*)&_ZARTDCSH, (const void*)&ZARSDCSH, (const void*)&zar2math_kernel_ZARTDCSH, "_ZARTDCSH", 8},
    {135, (const void*)&_ZARTQCSH, (const void*)&ZARSQCSH, (const void*)&zar2math_kernel_ZARTQCSH, "_ZARTQCSH", 16},
    {84, (const void*)&_ZARTSTNH, (const void*)&ZARSSTNH, (const void*)&zar2math_kernel_ZARTSTNH, "_ZARTSTNH", 4},
    {16, (const void*)&_ZARTDTNH, (const void*)&ZARSDTNH, (const void*)&zar2math_kernel_ZARTDTNH, "_ZARTDTNH", 8},
    {136, (const void*)&_ZARTQTNH, (const void*)&ZARSQTNH, (const void*)&zar2math_kernel_ZARTQTNH, "_ZARTQTNH", 16},
    {52, (const void*)&_ZARTTSNH, (const void*)&ZARSTSNH, (const void*)&zar2math_kernel_ZARTTSNH, "_ZARTTSNH", 8},
    {53, (const void*)&_ZARTTCSH, (const void*)&ZARSTCSH, (const void*)&zar2math_kernel_ZARTTCSH, "_ZARTTCSH", 8},
    {36, (const void*)&_ZARTESNH, (const void*)&ZARSESNH, (const void*)&zar2math_kernel_ZARTESNH, "_ZARTESNH", 16},
    {37, (const void*)&_ZARTECSH, (const void*)&ZARSECSH, (const void*)&zar2math_kernel_ZARTECSH, "_ZARTECSH", 16},
    {50, (const void*)&_ZARTTSIN, (const void*)&ZARSTSIN, (const void*)&zar2math_kernel_ZARTTSIN, "_ZARTTSIN", 8},
    {51, (const void*)&_ZARTTCOS, (const void*)&ZARSTCOS, (const void*)&zar2math_kernel_ZARTTCOS, "_ZARTTCOS", 8},
    {34, (const void*)&_ZARTESIN, (const void*)&ZARSESIN, (const void*)&zar2math_kernel_ZARTESIN, "_ZARTESIN", 16},
    {35, (const void*)&_ZARTECOS, (const void*)&ZARSECOS, (const void*)&zar2math_kernel_ZARTECOS, "_ZARTECOS", 16},
    {60, (const void*)&_ZARTTTAN, (const void*)&ZARSTTAN, (const void*)&zar2math_kernel_ZARTTTAN, "_ZARTTTAN", 8},
    {44, (const void*)&_ZARTETAN, (const void*)&ZARSETAN, (const void*)&zar2math_kernel_ZARTETAN, "_ZARTETAN", 16},
    {54, (const void*)&_ZARTTTNH, (const void*)&ZARSTTNH, (const void*)&zar2math_kernel_ZARTTTNH, "_ZARTTTNH", 8},
    {38, (const void*)&_ZARTETNH, (const void*)&ZARSETNH, (const void*)&zar2math_kernel_ZARTETNH, "_ZARTETNH", 16},
};

// Walks all codes from 0 to 190 and compares names, service presence and feedback offsets with the
// map built from kAssignment, then checks addresses against kWritten. The two halves need each
// other: the first knows every assigned code but no addresses, the second knows addresses but only
// for the functions listed there.
TEST(MathFunctionCodes, TablesAnswerEveryCode) {
    auto expected = expected_codes();
    // The range 0 to 190 has 191 numbers, and two of them are unassigned, which leaves 189. This
    // is fatal because with a wrong map the loop below would only produce follow-on failures.
    ASSERT_EQ(expected.size(), 189u);
    int services = 0;
    // The upper bound is included, as 190 is an assigned code (S TND). Code 191, which the
    // trailers of complex services carry, is not a table index here.
    for (int code = 0; code <= 190; ++code) {
        // Adds the code to the message of any failure in this round, since the expectations below
        // do not print it themselves.
        SCOPED_TRACE(code);
        // Uses find and not the subscript operator, which would insert an empty entry for an
        // unassigned code and hide the gap.
        auto it = expected.find(code);
        if (it == expected.end()) {   // 94 and 95
            // The size check only says how many codes are missing. This says which ones, so an
            // assigned code swapped with a gap is noticed.
            EXPECT_TRUE(code == 94 || code == 95);
            // For an unassigned code all four tables must be empty: null in the three pointer
            // tables, and 0 as the offset, a value that no assigned code has.
            EXPECT_EQ(zar2math_service_names[code], nullptr);
            EXPECT_EQ(zar2math_service_addresses[code], nullptr);
            EXPECT_EQ(zar2math_register_addresses[code], nullptr);
            EXPECT_EQ(zar2math_feedback_offsets[code], 0u);
            continue;
        }
        const Expected& e = it->second;
        // A register-only function must have neither a service name nor a service address. Its
        // register address is not looked at here but in the pass over kWritten below.
        if (e.service.empty()) {
            EXPECT_EQ(zar2math_service_names[code], nullptr);
            EXPECT_EQ(zar2math_service_addresses[code], nullptr);
        } else {
            ++services;
            // Fatal because the next line builds a std::string from this pointer, which is
            // undefined for null.
            ASSERT_NE(zar2math_service_names[code], nullptr);
            // Turned into a std::string so that the characters are compared and not two pointers.
            EXPECT_EQ(std::string(zar2math_service_names[code]), e.service);
        }
        // The offset grows by 4 for the second operand and does not depend on operand length: S
        // SQT and Q SQT both have 12, while S AT2 and Q AT2 both have 16. Register-only functions
        // follow the same rule, so this line stands outside the branch above.
        EXPECT_EQ(zar2math_feedback_offsets[code], e.operands == 2 ? 16u : 12u);
    }
    // Of the 189 codes 16 are register-only: three each for CEL, FLR, FXP, LXP and MDF, and one
    // for HPT. That leaves 189 - 16 = 173 services.
    EXPECT_EQ(services, 173);
    // Addresses exist exactly for the functions whose kernels are written.
    int with_address = 0;
    // The comparison yields a bool that adds 0 or 1, so the sum is the number of codes with an
    // entry address.
    for (int code = 0; code <= 190; ++code)
        with_address += zar2math_register_addresses[code] != nullptr;
    // Together with the loop below this works in both directions. The loop shows that each listed
    // function has its address in the right slot, and the equal count shows that no further slot
    // is filled.
    EXPECT_EQ(with_address, static_cast<int>(std::size(kWritten)));
    for (const Written& w : kWritten) {
        // Compares the pointers themselves. The name is added to the message because a bare
        // address would not tell which row failed.
        EXPECT_EQ(zar2math_register_addresses[w.code], w.entry) << w.name;
        // For a register-only row both sides are null, so the same line also confirms that no
        // service was entered for it.
        EXPECT_EQ(zar2math_service_addresses[w.code], w.service) << w.name;
        // Ties the two lists of this test together: the name written in kWritten must be the one
        // derived from kAssignment for the same code. For code 59 both give _ZARTTXPT. If the code
        // were absent from the map, the subscript would create an empty entry and the comparison
        // would fail.
        EXPECT_EQ(expected[w.code].entry, w.name);
    }
}

// Single values written out by hand, so that they do not rest on the derivation in expected_codes.
// The result counts are checked only here.
TEST(MathFunctionCodes, FeedbackOffsetsAndResultCounts) {
    // CEL has one operand, hence 12. The offset table is filled independently of the service
    // tables, so a null service name does not imply an offset of 0.
    EXPECT_EQ(zar2math_feedback_offsets[25], 12u);   // _ZAR2DCEL: no service, still an offset
    EXPECT_EQ(zar2math_service_names[25], nullptr);
    // The S, D and Q codes of the same function. All three have the same offset although their
    // arguments take 8, 16 and 32 bytes.
    for (int code : {68, 9, 140})                    // AT2
        EXPECT_EQ(zar2math_feedback_offsets[code], 16u);
    EXPECT_EQ(zar2math_feedback_offsets[4], 16u);    // XPI D: base and exponent
    // The count follows the result and not the argument: 1 for a real value, 2 for the two parts
    // of a complex one, and 0 when the result is an integer. T ABS takes a complex argument but
    // counts 1, and D NIN takes a real one but counts 0. A 0 therefore does not mean that the
    // function is missing.
    EXPECT_EQ(zar2math_result_counts[18], 1);        // D SQT
    EXPECT_EQ(zar2math_result_counts[161], 2);       // R SQT
    EXPECT_EQ(zar2math_result_counts[61], 1);        // T ABS: one real value
    EXPECT_EQ(zar2math_result_counts[97], 0);        // D NIN: integer in EAX
    EXPECT_EQ(zar2math_result_counts[107], 0);       // I XPI
}

// Checks how the type is read out of a name. The letter is found behind the prefix whether or not
// the name starts with an underscore, so _ZARTTSQT and ZARSDSQT are both understood.
TEST(MathFunctionCodes, TypeLetterAndOperandSize) {
    // The size is that of one real part, not of the whole argument: R gives 16 like Q, E gives 8
    // like D, and T gives 4. An R operand thus takes 2 * 16 = 32 argument bytes. The last two
    // cases set the failure results: an unknown letter is still returned but has size -1, and a
    // name too short to have a letter gives 0 and -1.
    struct { const char* name; char letter; int size; } cases[] = {
        {"_ZAR2QHPT", 'Q', 16}, {"_ZARTIDIM", 'I', 4}, {"ZARSDSQT", 'D', 8}, {"ZARSRLOG", 'R', 16},
        {"_ZARTTSQT", 'T', 4},  {"_ZARTEXPE", 'E', 8}, {"_ZARTXSQT", 'X', -1}, {"_ZAR", 0, -1},
    };
    for (auto& c : cases) {
        // The name goes into the message, since a letter or a number alone would not identify the
        // case.
        EXPECT_EQ(zar2math_type_letter(c.name), c.letter) << c.name;
        EXPECT_EQ(zar2math_operand_size(c.name), c.size) << c.name;
    }
}

// Every kernel's trailer starts at the 4-byte boundary where its registered range ends, names
// the kernel handler and leads to the static block with the kernel's name and function code.
TEST(MathFunctionCodes, KernelStaticBlocksAndTrailers) {
    // Each written kernel is checked, register-only ones included, as these too have a kernel and
    // a trailer.
    for (const Written& w : kWritten) {
        SCOPED_TRACE(w.name);
        // The look-up starts from a code address and finds the trailer of the procedure whose
        // range contains it. Here it is the first address of the kernel, and the last line of the
        // loop repeats it with the final one.
        const ProcedureTrailer* t = zar2math_find_trailer(w.kernel);
        // Everything below reads through this pointer, so null has to end the test here, and the
        // remaining rows are then not checked.
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(t) % 4, 0u);
        EXPECT_EQ(t->handler, reinterpret_cast<void*>(&zar2math_kernel_handler));
        // The base flags, plus 0x800 for the one kernel that keeps EBX (its PIC base).
        EXPECT_EQ(t->flags, std::string(w.name) == "_ZARTIXPI" ? 0xA83u : 0x283u);
        EXPECT_STREQ(t->eyecatcher, "ZAR");
        // For _ZARTDXPI the row says 12: 8 bytes for the base and 4 for the integer exponent.
        EXPECT_EQ(t->argument_bytes, w.args);
        // The kernel's trailer carries the name of the register entry, not the zar2math_kernel_
        // symbol, so the text from kWritten can be compared as it stands.
        EXPECT_STREQ(t->name, w.name);
        // The code is fetched through the trailer by a helper rather than read from a field of it,
        // so this also exercises the path from trailer to static block.
        EXPECT_EQ(zar2math_trailer_code(t), static_cast<uint32_t>(w.code));
        // Only a lower bound, because the frame size is not listed per kernel in kWritten.
        EXPECT_GE(t->frame_size, 12u);
        EXPECT_EQ(t->pli_word, 0u);
        // The last address before the trailer still belongs to the kernel.
        EXPECT_EQ(zar2math_find_trailer(reinterpret_cast<const char*>(t) - 1), t);
    }
}

// Entries and services are grouped differently from kernels: many share one procedure, and so one
// trailer, while some have their own. The test takes one trailer from each shared group as
// reference and then compares pointers, where equal means same procedure and different means a
// separate one.
TEST(MathFunctionCodes, EntryAndServiceTrailers) {
    // _ZARTDLOG stands for the entries that share the common procedure. The pointer found here is
    // the reference for the comparisons that follow.
    const ProcedureTrailer* stub = zar2math_find_trailer(reinterpret_cast<const void*>(&_ZARTDLOG));
    ASSERT_NE(stub, nullptr);
    // The shared trailer names the common procedure and not the entry that was asked for, so the
    // name alone does not tell which function was called.
    EXPECT_STREQ(stub->name, "MathASMStubPIT");
    EXPECT_EQ(stub->handler, reinterpret_cast<void*>(&zar2math_stub_handler));
    // All entries are one procedure, but for the fast paths that lay no frame, each a procedure
    // of its own under the same name and handler.
    EXPECT_EQ(zar2math_find_trailer(reinterpret_cast<const void*>(&_ZARTRSQT)), stub);
    // Fast-path entries from kWritten, chosen among SQT, NWN and ABS. Moving one of them into the
    // common procedure, or giving it a different name or handler, makes this loop fail.
    for (const void* entry : {(const void*)&_ZARTSSQT, (const void*)&_ZARTDSQT, (const void*)&_ZARTQSQT,
                              (const void*)&_ZARTQNWN, (const void*)&_ZARTSABS, (const void*)&_ZARTDABS,
                              (const void*)&_ZARTSNWN, (const void*)&_ZARTDNWN, (const void*)&_ZARTQABS}) {
        const ProcedureTrailer* own = zar2math_find_trailer(entry);
        ASSERT_NE(own, nullptr);
        // Name and handler are the same as in the common trailer, so only the pointer can show
        // that the entry is a procedure of its own.
        EXPECT_NE(own, stub);
        EXPECT_STREQ(own->name, "MathASMStubPIT");
        EXPECT_EQ(own->handler, reinterpret_cast<void*>(&zar2math_stub_handler));
    }

    // Reference for the services that share one procedure, taken from a real function. It plays
    // the same part here as the stub trailer does for the entries.
    const ProcedureTrailer* shared = zar2math_find_trailer(reinterpret_cast<const void*>(&ZARSDSQT));
    ASSERT_NE(shared, nullptr);
    EXPECT_STREQ(shared->name, "AWISNAME");
    EXPECT_EQ(shared->handler, reinterpret_cast<void*>(&zar2math_service_handler));
    // A second real type leads to the same trailer, so the sharing does not depend on operand
    // length.
    EXPECT_EQ(zar2math_find_trailer(reinterpret_cast<const void*>(&ZARSQSQT)), shared);
    // The complex ABS and IMG services, which store one real value, share it too.
    for (const void* svc : {(const void*)&ZARSTABS, (const void*)&ZARSRABS, (const void*)&ZARSEIMG,
                            (const void*)&ZARSRIMG})
        EXPECT_EQ(zar2math_find_trailer(svc), shared);

    // A complex service has a trailer and a static block of its own: "_ZARSTSQT", code 191.
    for (const void* svc : {(const void*)&ZARSTSQT, (const void*)&ZARSESQT, (const void*)&ZARSRSQT,
                            (const void*)&ZARSTCJG, (const void*)&ZARSRCJG}) {
        // These services have two-part results, unlike the ABS and IMG services above. What
        // decides between a shared and an own trailer is therefore the result and not the complex
        // argument.
        const ProcedureTrailer* t = zar2math_find_trailer(svc);
        ASSERT_NE(t, nullptr);
        EXPECT_NE(t, shared);
        // The handler is the same as for the shared services. Only the trailer and its static
        // block are separate.
        EXPECT_EQ(t->handler, reinterpret_cast<void*>(&zar2math_service_handler));
        // The recorded name has a leading underscore that the service symbol itself lacks:
        // ZARSTSQT is recorded as _ZARSTSQT.
        EXPECT_EQ(t->name[0], '_');
        // All complex services give this one common code and not their function code, so T SQT
        // does not report 48 here. To tell them apart a reader of the trailer has to use the name.
        EXPECT_EQ(zar2math_trailer_code(t), kMathCodeComplexService);
    }
    // The result is used without a null check because the loop above has already ended the test if
    // this service, or ZARSRSQT on the next line, had no trailer.
    EXPECT_STREQ(zar2math_find_trailer(reinterpret_cast<const void*>(&ZARSTSQT))->name, "_ZARSTSQT");
    // One R argument has two parts of 16 bytes, the same 32 that kWritten lists for the kernel of
    // _ZARTRSQT.
    EXPECT_EQ(zar2math_find_trailer(reinterpret_cast<const void*>(&ZARSRSQT))->argument_bytes, 32u);
}

}  // namespace
