// Attention: the handlers registered with _ZAR2REVENTHANDLER, the processing of an attention
// signal and its pop-up, and the end of the run when the user chooses to end.
#include <atomic>
#include <cstring>

#include "exceptions/exceptions.h"
#include "messages/message_area.h"
#include "messages/messages.h"
#include "process/members.h"
#include "process/termination.h"
#include "rbcore/services.h"
#include "rt/options.h"
#include "velmar/popup.h"

namespace {

// Takes an attention from the signal to one of three answers: go on, end, or a condition token
// supplied by a handler. A process-wide busy flag admits one attention at a time. The handlers
// then run from a linked list guarded by one semaphore, and the pop-up asks the user only when no
// handler has decided. Registration and removal change that list under the same semaphore. Ending
// the run is a separate step, zar2_attention_end, which does not return.
constexpr int kAttentionSemaphore = 7;
constexpr uint32_t kProcessDetached = 4;
// The lines carry no terminating NUL, so each use passes this length along.
constexpr int kLineBytes = 60;

std::atomic<bool> g_attention_busy{false};

// Both low bits must be set: a type of 7 qualifies, 1 or 2 alone does not.
bool glasswork_program() { return (VOKDATA.application_type & 3) == 3; }

// Fills `lines` blank-filled 60-character lines with a message's text from its message file, one
// piece per line, while more of the text follows and lines remain; the first CR LF of the last
// line used becomes two blanks.
void fetch_text(int message_number, char (*lines)[kLineBytes], int line_count) {
    const ConditionToken token = zar2_msg_info_token(message_number);
    int used = 0;
    int32_t index = 0;
    for (int piece = 0; piece < line_count; ++piece) {
        const MessageArea area{kAreaChar, reinterpret_cast<uint8_t*>(lines[piece]), kLineBytes};
        uint32_t code = zar2_msg_get_piece(token, area, &index);
        used = piece + 1;
        // The piece filled its line and more text follows, so the next call goes on from index. If
        // this was the last line, the rest of the text is dropped.
        if (code == kMsgTruncated)
            continue;
        if (code != kMsgOk) {
            // A failed read leaves a blank line, not a half-filled one, and the failure is
            // signalled; the caller still gets usable lines.
            std::memset(lines[piece], ' ', kLineBytes);
            zar2_signal(zar2_msg_code_token(code));
        }
        break;
    }
    for (int i = used; i < line_count; ++i)
        std::memset(lines[i], ' ', kLineBytes);
    char* last = lines[used ? used - 1 : 0];
    for (int i = 0; i + 1 < kLineBytes; ++i) {
        if (last[i] == '\r' && last[i + 1] == '\n') {
            last[i] = last[i + 1] = ' ';
            break;
        }
    }
}

void program_file_name(char* line) {
    const char* name = VOKDATA.program_name;
    const char* start = name;
    // After the loop start is just past the last separator, so C:\BIN\PAY.EXE gives PAY.EXE; a
    // name without separators is used whole.
    for (const char* p = name; *p; ++p)
        if (*p == ':' || *p == '\\' || *p == '/')
            start = p + 1;
    std::memset(line, ' ', kLineBytes);
    // The name takes columns 7 to 58; beyond 52 characters it is cut.
    for (int i = 7; i < 59 && *start; ++i)
        line[i] = *start++;
}

void box_line(int row, char left, char fill, char right) {
    char text[79];
    std::memset(text, fill, sizeof text);
    text[0] = left;
    text[78] = right;
    velmar::write_popup(row, 0, text, 79, velmar::kPopupNormal);
}

}  // namespace

int zar2_attention_popup() {
    // The first area: ZAR3025, ZAR3026 with the program's name, ZAR3027; the second: the two
    // choices ZAR3028 and ZAR3029 of two lines each.
    char first[4][kLineBytes];
    char choices[4][kLineBytes];
    // The texts are fetched before the pop-up opens, so a signal raised by a failed fetch does not
    // happen with the pop-up on the screen.
    fetch_text(3025, &first[0], 1);
    fetch_text(3026, &first[1], 1);
    program_file_name(first[2]);
    fetch_text(3027, &first[3], 1);
    fetch_text(3028, &choices[0], 2);
    fetch_text(3029, &choices[2], 2);

    constexpr int kTop = 2;
    constexpr int kFirstText = kTop + 1;                  // rows 3-6
    constexpr int kSeparator = kFirstText + 4;            // row 7
    constexpr int kChoiceOne = kFirstText + 3 + 2;        // two rows below the last text: row 8
    constexpr int kChoiceTwo = kChoiceOne + 2;            // one row below the first choice: row 10
    constexpr int kBottom = kChoiceTwo + 2;               // row 12
    const char vertical = static_cast<char>(0xB3);

    // Without a pop-up the user cannot be asked, and the answer is that of the second choice:
    // zar2_attention_process turns it into kEnd.
    if (velmar::open_popup() != velmar::kNoError)
        return 1;
    box_line(kTop, static_cast<char>(0xDA), static_cast<char>(0xC4), static_cast<char>(0xBF));
    // Each of these writes covers a whole row, so the box must be drawn before the texts. The
    // separator then replaces the plain row 7.
    for (int row = kTop + 1; row < kBottom; ++row)
        box_line(row, vertical, ' ', vertical);
    box_line(kSeparator, static_cast<char>(0xC3), static_cast<char>(0xC4), static_cast<char>(0xB4));
    box_line(kBottom, static_cast<char>(0xC0), static_cast<char>(0xC4), static_cast<char>(0xD9));
    for (int i = 0; i < 4; ++i)
        velmar::write_popup(kFirstText + i, 5, first[i], kLineBytes, velmar::kPopupNormal);
    for (int i = 0; i < 2; ++i) {
        velmar::write_popup(kChoiceOne + i, 12, choices[i], kLineBytes, velmar::kPopupNormal);
        velmar::write_popup(kChoiceTwo + i, 12, choices[2 + i], kLineBytes, velmar::kPopupNormal);
    }

    int choice = 0;
    for (;;) {
        // Both choices are repainted on every pass, which moves the highlight after an arrow key;
        // other keys just come round to the next read.
        for (int i = 0; i < 2; ++i) {
            velmar::set_popup_attribute(kChoiceOne + i, 12, kLineBytes,
                                        choice == 0 ? velmar::kPopupHighlight : velmar::kPopupNormal);
            velmar::set_popup_attribute(kChoiceTwo + i, 12, kLineBytes,
                                        choice == 1 ? velmar::kPopupHighlight : velmar::kPopupNormal);
        }
        uint8_t character = 0, scan = 0;
        // A failed read ends the loop with the choice highlighted at that time, which is go on if
        // no arrow key came before.
        if (velmar::read_popup_key(&character, &scan) != velmar::kNoError)
            break;
        if (scan == velmar::kScanUp)
            choice = 0;
        else if (scan == velmar::kScanDown)
            choice = 1;
        else if (scan == velmar::kScanEnter || character == '\r')
            break;
    }
    velmar::close_popup();
    return choice;
}

AttentionAnswer zar2_attention_process(int kind, ConditionToken* token) {
    // The exchange comes last, so the earlier tests can return without leaving the flag set. An
    // attention that arrives while another is in process, even during its pop-up, is answered with
    // go on and otherwise ignored.
    if ((VOKDATA.termination_flags & 1) || VOKDATA.process_type == kProcessDetached ||
        g_attention_busy.exchange(true))
        return AttentionAnswer::kGoOn;
    // With the interrupt option off neither handlers nor pop-up are used, and the attention ends
    // the run.
    if (!_ZAROPTCB.interrupt) {
        g_attention_busy = false;
        return AttentionAnswer::kEnd;
    }
    bool go_on = false;
    ZAR2GETSEMA(kAttentionSemaphore, nullptr);
    // The semaphore is held across the handler calls, so the list cannot be changed by another
    // thread meanwhile. The next pointer is read after the routine returns, so the record must
    // still exist then.
    for (auto* node = static_cast<AttentionHandlerNode*>(VOKDATA.attention_handlers); node; node = node->next) {
        // Fresh copies for each handler: one that changes its kind does not affect the next, and
        // an answer left alone stays 0, no decision.
        int32_t k = kind;
        int32_t answer = 0;
        node->routine(&k, &answer);
        // The later handlers still run after a -1, and one of them may yet supply a token. Answers
        // of 0, -1, 0 give go on without a pop-up; 0, -1, then an address give kToken.
        if (answer == -1) {
            go_on = true;
        } else if (answer != 0) {
            *token = *reinterpret_cast<const ConditionToken*>(static_cast<uintptr_t>(answer));
            ZAR2RELSEMA(kAttentionSemaphore, nullptr);
            g_attention_busy = false;
            return AttentionAnswer::kToken;
        }
    }
    // Released before the pop-up, so that threads registering handlers do not wait for the user's
    // key.
    ZAR2RELSEMA(kAttentionSemaphore, nullptr);
    AttentionAnswer result = AttentionAnswer::kGoOn;
    if (!go_on && !glasswork_program())
        result = zar2_attention_popup() == 0 ? AttentionAnswer::kGoOn : AttentionAnswer::kEnd;
    g_attention_busy = false;
    return result;
}

void zar2_attention_end() {
    // Set before the exit is called, since the exit receives this block. The exit is optional.
    ZARCXIT.function = 2;
    if (VOKDATA.termination_exit)
        VOKDATA.termination_exit(&ZARCXIT);
    if (glasswork_program())
        zar2_call_member_terminations(-2);
    // The flag has to be set before the process end begins, as nothing after that call runs.
    if (ThreadControlBlock* tcb = zar2_current_tcb())
        tcb->flags |= kThreadNoConditionReport;
    // The platform would end the process by the signal; the run ends through its termination
    // sequence instead, so that every thread's exits and the exit list run.
    zar2_end_process(zar2_final_return_code(zar2_return_code_modifier(), zar2_enclave_return_code()));
}

extern "C" {

AttentionHandlerNode* _ZAR2REVENTHANDLER(void (*routine)(int32_t*, int32_t*)) {
    void* p = nullptr;
    ConditionToken fc;
    // Storage is obtained before the semaphore is taken. On failure NULL is returned and the list
    // is unchanged.
    _ZAR2GTST(kHeapLibrary, sizeof(AttentionHandlerNode), &p, 0, &fc);
    if (!fc.is_success() || !p)
        return nullptr;
    auto* node = static_cast<AttentionHandlerNode*>(p);
    node->routine = routine;
    ZAR2GETSEMA(kAttentionSemaphore, nullptr);
    // The new record goes to the head, so the newest handler is called first. A routine registered
    // twice has two records and is called twice.
    node->next = static_cast<AttentionHandlerNode*>(VOKDATA.attention_handlers);
    VOKDATA.attention_handlers = node;
    ZAR2RELSEMA(kAttentionSemaphore, nullptr);
    return node;
}

void _ZAR2UEVENTHANDLER(AttentionHandlerNode* handle) {
    bool found = false;
    ZAR2GETSEMA(kAttentionSemaphore, nullptr);
    // Walking the links instead of the records lets the head and a later record be removed by the
    // same assignment.
    for (auto** link = reinterpret_cast<AttentionHandlerNode**>(&VOKDATA.attention_handlers); *link;
         link = &(*link)->next) {
        if (*link == handle) {
            *link = handle->next;
            found = true;
            break;
        }
    }
    ZAR2RELSEMA(kAttentionSemaphore, nullptr);
    // A handle that is not on the list, NULL included, frees nothing. The record is freed only
    // after it is unlinked, when no walk can reach it.
    if (found) {
        void* p = handle;
        ZARFRST(&p, nullptr);
    }
}

}  // extern "C"
