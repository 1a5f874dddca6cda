/*
 * The demonstration batch job written in C, the peer of bench_batch_job: the same work as
 * demo/batch.S, the same report byte for byte.
 *
 *   batch_job_c TRANSACTIONS ACCOUNTS REPORT
 *
 * It reads the transaction lines with fgets and their fields (columns 1-6, 8, 10-19) with sscanf
 * (a line whose account number or amount is not a number is bad), keeps each account's figures in 64-bit integers of cents, keeps the
 * accounts in an SQLite database (one transaction for the run, in WAL mode, as the record-file
 * service keeps a keyed file), adds a month's interest through exp, sorts the report lines with
 * qsort by balance (largest first, then by account), and prints the paged report with printf-style
 * formatting: a form feed before each page, CR LF between lines, the empty line of a double
 * space as a line feed, and no line end after the last line. The heading's time stamp is the
 * local time, or KIT_FIXED_CLOCK (YYYYMMDDHHMISS) when it is set, as the fixed clock of the tests
 * gives it to the PL/I job. The exit status is the job's return code: 0, 4 bad lines, 8 no
 * lines, 16 the accounts file cannot be used.
 */
#include <math.h>
#include <sqlite3.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define ACCOUNTS_MAX 999
#define PAGE_SIZE 50

struct account {
    int64_t net, deposits, withdrawals, interest;
    int32_t count;
    char id[7];
};

static struct account accounts[ACCOUNTS_MAX + 1];

/* ---- The print file ---- */

static FILE* out;
static char line[128];
static int column;         /* characters in the line */
static const char* advance = "\f";  /* what goes before the line */
static int line_begun;
static int line_number = 1;
static int page_number;
static char stamp[20];

static void put_text(const char* text) {
    size_t n = strlen(text);
    memcpy(line + column, text, n);
    column += (int)n;
    line_begun = 1;
}

static void put_column(int c) {
    while (column < c - 1)
        line[column++] = ' ';
    line_begun = 1;
}

static void end_line(void) {
    if (line_begun) {
        fputs(advance, out);
        fwrite(line, 1, (size_t)column, out);
    }
    column = 0;
    line_begun = 0;
}

static void heading(void);

/* PUT PAGE */
static void new_page(void) {
    end_line();
    advance = "\f";
    line_number = 1;
}

/* PUT SKIP(n): the line ends; past the page's last line the ENDPAGE unit runs instead
   (PUT PAGE; CALL HEADING; PUT SKIP;). */
static void skip(int n) {
    static const char* const advances[] = {"", "\r\n", "\r\n\n", "\r\n\n\n"};
    end_line();
    line_number += n;
    if (line_number > PAGE_SIZE) {
        new_page();
        heading();
        skip(1);
        return;
    }
    advance = advances[n];
}

static void heading(void) {
    char text[16];
    page_number += 1;
    put_text("ACCOUNT BALANCES");
    put_column(40);
    put_text(stamp);
    put_column(86);
    put_text("PAGE");
    snprintf(text, sizeof text, "%4d", page_number);
    put_text(text);
    skip(2);
    put_text("ACCOUNT");
    put_column(11);
    put_text("TRANS");
    put_column(27);
    put_text("DEPOSITS");
    put_column(43);
    put_text("WITHDRAWALS");
    put_column(65);
    put_text("INTEREST");
    put_column(86);
    put_text("BALANCE");
}

/* An amount of cents as the pictures edit it: digits grouped by commas, two decimals,
   right-aligned in `width`, with a leading minus when negative. */
static void put_amount(int64_t cents, int width) {
    char digits[32], text[40];
    const int negative = cents < 0;
    uint64_t v = negative ? (uint64_t)(-cents) : (uint64_t)cents;
    int n = snprintf(digits, sizeof digits, "%llu", (unsigned long long)(v / 100));
    int at = 0;
    if (negative)
        text[at++] = '-';
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            text[at++] = ',';
        text[at++] = digits[i];
    }
    at += sprintf(text + at, ".%02u", (unsigned)(v % 100));
    char field[48];
    snprintf(field, sizeof field, "%*s", width, text);
    put_text(field);
}

static void detail(const char* id, int32_t count, int64_t deposits, int64_t withdrawals, int64_t interest,
                   int64_t balance) {
    char text[16];
    put_text(id);
    put_column(9);
    snprintf(text, sizeof text, "%7d", count);
    put_text(text);
    put_column(18);
    put_amount(deposits, 17);
    put_column(37);
    put_amount(withdrawals, 17);
    put_column(56);
    put_amount(interest, 17);
    put_column(75);
    put_amount(balance, 18);
}

/* ---- The job ---- */

/* A field of blanks and digits, at least one digit, no blank between digits. */
static int number_field(const char* field, int width, long* value) {
    char text[16];
    int used = 0;
    memcpy(text, field, (size_t)width);
    text[width] = 0;
    if (sscanf(text, " %ld%n", value, &used) != 1)
        return 0;
    for (int i = 0; i < used; ++i)
        if (text[i] == '+' || text[i] == '-')
            return 0;
    while (text[used] == ' ')
        ++used;
    return used == width;
}

/* An amount field: blanks, digits, a point and two digits, blanks. */
static int amount_field(const char* field, int width, int64_t* cents) {
    char text[16];
    long whole = 0;
    unsigned fraction = 0;
    int point = 0, end = 0;
    memcpy(text, field, (size_t)width);
    text[width] = 0;
    if (sscanf(text, " %ld%n.%2u%n", &whole, &point, &fraction, &end) != 2 || text[point] != '.' ||
        end - point != 3 || whole < 0)
        return 0;
    for (int i = 0; i < point; ++i)
        if (text[i] == '+' || text[i] == '-')
            return 0;
    while (text[end] == ' ')
        ++end;
    if (end != width)
        return 0;
    *cents = (int64_t)whole * 100 + fraction;
    return 1;
}

/* One month's interest: the balance times exp(rate x 30/365) - 1, cut to cents. */
static int64_t interest_of(int64_t balance) {
    if (balance <= 0)
        return 0;
    const double x = balance < 1000000 ? 0.0016438356164383562 : 0.0028767123287671233;
    const double product = ((double)balance / 100.0) * (exp(x) - 1.0);
    return (int64_t)truncl((long double)product * 100.0L);
}

struct sort_record {
    int64_t balance;
    int index;
};

static int by_balance(const void* a, const void* b) {
    const struct sort_record* x = a;
    const struct sort_record* y = b;
    if (x->balance != y->balance)
        return x->balance > y->balance ? -1 : 1;
    return strcmp(accounts[x->index].id, accounts[y->index].id);
}

static void make_stamp(void) {
    const char* fixed = getenv("KIT_FIXED_CLOCK");
    if (fixed && strlen(fixed) == 14) {
        snprintf(stamp, sizeof stamp, "%.4s-%.2s-%.2s %.2s:%.2s:%.2s", fixed, fixed + 4, fixed + 6, fixed + 8,
                 fixed + 10, fixed + 12);
        return;
    }
    time_t now = time(NULL);
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", localtime(&now));
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: batch_job_c TRANSACTIONS ACCOUNTS REPORT\n");
        return 16;
    }
    FILE* in = fopen(argv[1], "rb");
    out = fopen(argv[3], "wb");
    if (!in || !out) {
        fprintf(stderr, "batch_job_c: cannot open the transactions or the report\n");
        return 16;
    }
    static char buffer[1 << 16];
    setvbuf(out, buffer, _IOFBF, sizeof buffer);
    make_stamp();
    heading();
    int rc = 0;
    sqlite3* db = NULL;
    if (sqlite3_open(argv[2], &db) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                         "CREATE TABLE IF NOT EXISTS accounts(id TEXT PRIMARY KEY, balance INTEGER, transactions INTEGER)",
                     NULL, NULL, NULL) != SQLITE_OK) {
        skip(2);
        put_text("THE ACCOUNTS FILE CANNOT BE OPENED: NOTHING IS UPDATED, RETURN CODE 16");
        end_line();
        fclose(out);
        return 16;
    }

    long lines = 0, bads = 0;
    char text[256];
    while (fgets(text, sizeof text, in)) {
        ++lines;
        long account;
        int64_t cents;
        const char kind = text[7];
        if (strcspn(text, "\r\n") < 19 || !number_field(text, 6, &account) || !amount_field(text + 9, 10, &cents) ||
            account < 1 || account > ACCOUNTS_MAX || (kind != 'D' && kind != 'W')) {
            ++bads;
            continue;
        }
        struct account* a = &accounts[account];
        a->count += 1;
        if (kind == 'D') {
            a->net += cents;
            a->deposits += cents;
        } else {
            a->net -= cents;
            a->withdrawals += cents;
        }
    }
    fclose(in);

    sqlite3_stmt *find, *update, *insert;
    sqlite3_prepare_v2(db, "SELECT balance, transactions FROM accounts WHERE id = ?", -1, &find, NULL);
    sqlite3_prepare_v2(db, "UPDATE accounts SET balance = ?, transactions = ? WHERE id = ?", -1, &update, NULL);
    sqlite3_prepare_v2(db, "INSERT INTO accounts(id, balance, transactions) VALUES(?, ?, ?)", -1, &insert, NULL);
    sqlite3_exec(db, "BEGIN", NULL, NULL, NULL);
    struct sort_record records[ACCOUNTS_MAX];
    int updated = 0;
    for (int i = 1; i <= ACCOUNTS_MAX; ++i) {
        struct account* a = &accounts[i];
        if (a->count == 0)
            continue;
        snprintf(a->id, sizeof a->id, "%06d", i);
        int64_t balance = 0, count = 0;
        sqlite3_bind_text(find, 1, a->id, 6, SQLITE_STATIC);
        const int found = sqlite3_step(find) == SQLITE_ROW;
        if (found) {
            balance = sqlite3_column_int64(find, 0);
            count = sqlite3_column_int64(find, 1);
        }
        sqlite3_reset(find);
        balance += a->net;
        count += a->count;
        a->interest = interest_of(balance);
        balance += a->interest;
        a->net = balance;
        sqlite3_stmt* s = found ? update : insert;
        sqlite3_bind_text(s, found ? 3 : 1, a->id, 6, SQLITE_STATIC);
        sqlite3_bind_int64(s, found ? 1 : 2, balance);
        sqlite3_bind_int64(s, found ? 2 : 3, count);
        if (sqlite3_step(s) != SQLITE_DONE)
            rc = 16;
        sqlite3_reset(s);
        records[updated].balance = balance;
        records[updated].index = i;
        ++updated;
    }
    if (sqlite3_exec(db, "COMMIT", NULL, NULL, NULL) != SQLITE_OK)
        rc = 16;
    sqlite3_finalize(find);
    sqlite3_finalize(update);
    sqlite3_finalize(insert);
    sqlite3_close(db);

    qsort(records, (size_t)updated, sizeof records[0], by_balance);
    int64_t total_deposits = 0, total_withdrawals = 0, total_interest = 0, total_balance = 0;
    int32_t total_count = 0;
    for (int k = 0; k < updated; ++k) {
        const struct account* a = &accounts[records[k].index];
        skip(1);
        detail(a->id, a->count, a->deposits, a->withdrawals, a->interest, a->net);
        total_count += a->count;
        total_deposits += a->deposits;
        total_withdrawals += a->withdrawals;
        total_interest += a->interest;
        total_balance += a->net;
    }
    skip(2);
    detail("TOTAL ", total_count, total_deposits, total_withdrawals, total_interest, total_balance);
    skip(2);
    snprintf(text, sizeof text, "%7ld TRANSACTION LINES READ, %6ld BAD, %4d ACCOUNTS UPDATED", lines, bads, updated);
    put_text(text);
    skip(2);
    if (rc == 16) {
        put_text("THE ACCOUNTS FILE CANNOT BE UPDATED: RETURN CODE 16");
    } else if (bads > 0) {
        put_text("BAD LINES WERE SEEN AND LEFT OUT: RETURN CODE 4");
        rc = 4;
    } else if (lines == 0) {
        put_text("THE INPUT HOLDS NO TRANSACTIONS: RETURN CODE 8");
        rc = 8;
    } else {
        put_text("ALL LINES WERE APPLIED: RETURN CODE 0");
    }
    end_line();
    if (fclose(out) != 0)
        return 16;
    return rc;
}
