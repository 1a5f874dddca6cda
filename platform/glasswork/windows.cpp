// Anchor blocks, queues, classes, windows and messages of the headless window manager.
#include <cstdlib>
#include <cstring>

#include "glasswork/state.h"

namespace glasswork {
namespace detail {

// Built on the first call; the language makes that initialisation happen once even when several
// threads arrive together. No lock is taken here, so callers lock s.lock before they touch the
// contents.
State& state() {
    static State* s = new State;   // never destroyed: threads may outlive static destruction
    return *s;
}

// Handed out by reference because initialize_anchor and terminate_anchor assign through it. Zero
// means the thread has no anchor.
Anchor& thread_anchor() {
    thread_local Anchor anchor = 0;
    return anchor;
}

// Null until create_queue sets it. It also tells whose thread is running: send_message compares it
// with a window's queue to choose between a direct call and a hand-over.
QueueRecord*& thread_queue() {
    thread_local QueueRecord* queue = nullptr;
    return queue;
}

// The caller holds the state lock, and the pointer is good only while it stays held, since
// destroy_window deletes records. Walks up the parents end when this answers null.
WindowRecord* find(Window window) {
    auto& s = state();
    auto it = s.windows.find(window);
    return it == s.windows.end() ? nullptr : it->second;
}

// The owner and the threads in send_message wait on the same condition, so all are woken:
// notify_one could pick a sender and leave the owner asleep.
void post_locked(QueueRecord* queue, const Message& message) {
    queue->posted.push_back(message);
    queue->wake.notify_all();
}

namespace {

// The smallest rectangle around both, gaps included: {0, 0, 10, 10} and {20, 5, 30, 15} give {0,
// 0, 30, 15}.
Rect unite(const Rect& a, const Rect& b) {
    return {std::min(a.left, b.left), std::min(a.bottom, b.bottom), std::max(a.right, b.right),
            std::max(a.top, b.top)};
}

// True when the window or one of its ancestors hangs directly under kObjectParent. Null answers
// false.
bool is_object(const WindowRecord* w) {
    for (const WindowRecord* p = w; p; p = find(p->parent))
        if (p->parent == kObjectParent)
            return true;
    return false;
}

}  // namespace

// Adds a rectangle, or the whole window for null, to the area to repaint. The state lock must be
// held. Coordinates start at the bottom left, and the rectangle is clipped to the window: in one
// of 100 by 50, {-5, 40, 20, 60} becomes {0, 40, 20, 50}.
void invalidate_locked(WindowRecord* w, const Rect* rect) {
    if (is_object(w))
        return;
    Rect whole{0, 0, w->width, w->height};
    Rect r = rect ? *rect : whole;
    r.left = std::max(r.left, 0);
    r.bottom = std::max(r.bottom, 0);
    r.right = std::min(r.right, w->width);
    r.top = std::min(r.top, w->height);
    // Nothing is left after clipping, as for any window of zero width or height, so the window is
    // not marked and gets no paint from this call.
    if (r.left >= r.right || r.bottom >= r.top)
        return;
    // The old update area counts only while invalid is set; otherwise it is a leftover and is
    // replaced, not joined.
    w->update = w->invalid ? unite(w->update, r) : r;
    w->invalid = true;
    // No paint message is posted. The owner is woken so that get_message finds the flag and makes
    // the message itself.
    if (w->queue)
        w->queue->wake.notify_all();
}

// The record belongs to State::windows until destroy_window deletes it. Handles come from the
// counter that anchors and queues use too, and they rise, so a walk over the window map meets
// older windows first.
WindowRecord* new_window_locked(Window parent, Kind kind, const std::string& class_name, WindowProcedure procedure,
                                uint32_t class_styles, uint32_t words, const char* text, uint32_t style, int x,
                                int y, int width, int height, Window owner, uint32_t id) {
    auto& s = state();
    auto* w = new WindowRecord;
    w->handle = s.next_handle++;
    w->parent = parent;
    w->owner = owner;
    w->kind = kind;
    w->class_name = class_name;
    w->procedure = procedure;
    w->class_styles = class_styles;
    // The count is in bytes, despite the name, and they start as zero, so query_window_word reads
    // 0 before the first set.
    w->words.assign(words, 0);
    w->text = text ? text : "";
    w->style = style;
    // A direct child of kObjectParent starts hidden even with kStyleVisible, and show_window
    // leaves it so.
    w->visible = (style & kStyleVisible) != 0 && parent != kObjectParent;
    w->enabled = (style & kStyleDisabled) == 0;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    w->id = id;
    // The creating thread becomes the owner: its get_message delivers the window's messages, and
    // sends from other threads are handed to it.
    w->queue = thread_queue();
    s.windows[w->handle] = w;
    return w;
}

}  // namespace detail

using namespace detail;

// ---- anchors and queues -------------------------------------------------------------------

Anchor initialize_anchor() {
    Anchor& mine = thread_anchor();
    // A repeated call on the same thread gives back the anchor it already has.
    if (mine)
        return mine;
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    mine = s.next_handle++;
    s.anchors[mine] = 1;
    return mine;
}

Anchor current_anchor() { return thread_anchor(); }

// A thread can end just its own anchor; zero or another thread's anchor is refused.
bool terminate_anchor(Anchor anchor) {
    if (!anchor || anchor != thread_anchor())
        return false;
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.anchors.erase(anchor);
    thread_anchor() = 0;
    return true;
}

// Needs the calling thread's own anchor and allows one queue per thread. The handle is stored only
// if the caller passed a place for it.
Result create_queue(Anchor anchor, Queue* queue) {
    if (!anchor || anchor != thread_anchor())
        return kErrorNoAnchor;
    if (thread_queue())
        return kErrorQueueExists;
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    auto* q = new QueueRecord;
    q->handle = s.next_handle++;
    q->anchor = anchor;
    s.queues[q->handle] = q;
    thread_queue() = q;
    if (queue)
        *queue = q->handle;
    return kOk;
}

Queue current_queue() {
    QueueRecord* q = thread_queue();
    return q ? q->handle : 0;
}

// Must run on the thread that owns the queue. Windows go while the queue still works, so their
// procedures get kMsgDestroy by direct call; then waiting senders are released and the record is
// freed or left to them.
bool destroy_queue(Queue queue) {
    QueueRecord* q = thread_queue();
    if (!q || q->handle != queue)
        return false;
    // The windows that still belong to the queue go first, top-level ones with their children.
    for (;;) {
        // One victim per pass: destroy_window takes the lock itself and changes the map, and the
        // procedures it calls may do so too, so the search starts afresh each time.
        Window victim = 0;
        {
            std::lock_guard<std::mutex> g(state().lock);
            for (auto& [h, w] : state().windows) {
                // Picks a window whose parent is missing or belongs to another queue. Children in
                // this queue go with it through the recursion in destroy_window.
                if (w->queue == q && !(find(w->parent) && find(w->parent)->queue == q)) {
                    victim = h;
                    break;
                }
            }
        }
        if (!victim)
            break;
        destroy_window(victim);
    }
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // These entries live on the stacks of the waiting senders. They are marked under the lock,
    // before any sender can return and take its entry away.
    for (SentMessage* m : q->sent)
        m->done = true;   // senders to a vanished queue get 0
    s.queues.erase(queue);
    thread_queue() = nullptr;
    s.idle.notify_all();
    // Senders may still wait on the record's condition: it stays, emptied, until the last of
    // them has left.
    q->posted.clear();
    q->sent.clear();
    q->wake.notify_all();
    // With no sender left nobody waits on the condition, so it can be deleted together with the
    // record.
    if (q->senders == 0)
        delete q;
    else
        q->destroyed = true;
    return true;
}

// ---- classes and windows ------------------------------------------------------------------

bool register_class(Anchor anchor, const char* name, WindowProcedure procedure, uint32_t class_styles,
                    uint32_t window_word_bytes) {
    if (!anchor || !name || !*name)
        return false;
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // Registering a name again replaces the entry. Existing windows keep the procedure and styles
    // that were copied into their records.
    s.classes[name] = {procedure, class_styles, window_word_bytes};
    return true;
}

namespace {

// Packs the old size into the first parameter and the new one into the second, width in the low 16
// bits and height in the high 16: 640 by 480 becomes 0x01E00280.
void send_size(Window window, int old_w, int old_h, int new_w, int new_h) {
    send_message(window, kMsgSize, uint32_t(old_w & 0xFFFF) | uint32_t(old_h) << 16,
                 uint32_t(new_w & 0xFFFF) | uint32_t(new_h) << 16);
}

}  // namespace

// Checks and record creation happen under the lock; the create and size messages follow with it
// released, because the procedure may call back into the window manager. The record is already in
// the map by then, so the procedure can use its own handle.
Window create_window(Window parent, const char* class_name, const char* text, uint32_t style, int x, int y,
                     int width, int height, Window owner, uint32_t id, void* creation_data, Result* why) {
    Result dummy;
    // The reason can be written on every path, even when the caller passed no place for it.
    Result& reason = why ? *why : dummy;
    if (!thread_queue()) {
        reason = kErrorNoQueue;
        return 0;
    }
    Window handle;
    {
        auto& s = state();
        std::lock_guard<std::mutex> g(s.lock);
        if (parent != kDesktop && parent != kObjectParent && !find(parent)) {
            reason = kErrorInvalidWindow;
            return 0;
        }
        auto it = s.classes.find(class_name ? class_name : "");
        if (it == s.classes.end()) {
            reason = kErrorNoClass;
            return 0;
        }
        WindowRecord* w = new_window_locked(parent, Kind::kPlain, it->first, it->second.procedure,
                                            it->second.styles, it->second.words, text, style, x, y, width,
                                            height, owner, id);
        handle = w->handle;
    }
    // Any answer but 0 refuses the creation. The window is then taken down in the normal way, so
    // its procedure also gets kMsgDestroy. The data pointer travels in a 32-bit parameter, which
    // needs 32-bit pointers.
    if (send_message(handle, kMsgCreate, reinterpret_cast<uint32_t>(creation_data), 0) != 0) {
        destroy_window(handle);
        reason = kErrorCreateRefused;
        return 0;
    }
    if (width > 0 || height > 0)
        send_size(handle, 0, 0, width, height);
    {
        std::lock_guard<std::mutex> g(state().lock);
        // Looked up again because the procedure ran in between and may have destroyed the window.
        if (WindowRecord* w = find(handle); w && w->visible)
            invalidate_locked(w, nullptr);
    }
    reason = kOk;
    return handle;
}

// Builds a frame around a client area of fixed size, with the scroll bars and menu that the flags
// ask for. Frame and controls are made in one hold of the lock without messages; the client goes
// through create_window and does get them.
Window create_standard_frame(Window parent, uint32_t frame_style, uint32_t frame_flags, const char* client_class,
                             const char* title, uint32_t client_style, uint32_t id, Window* client,
                             void* client_creation_data) {
    // Cleared first, so every failure below leaves 0 in it.
    if (client)
        *client = 0;
    if (!thread_queue())
        return 0;
    int cw = kShellClientWidth, ch = kShellClientHeight;
    Window frame;
    {
        auto& s = state();
        std::lock_guard<std::mutex> g(s.lock);
        // Tested before anything is made, so an unknown class leaves no half-built frame behind.
        if (client_class && !s.classes.count(client_class))
            return 0;
        // The outer size is the client's plus a border on both sides. A vertical scroll bar adds
        // 16 to the width, a horizontal one 16 to the height; a menu adds nothing.
        int fw = cw + 2 * kSizeBorderWidth + ((frame_flags & kFrameVertScroll) ? 16 : 0);
        int fh = ch + 2 * kSizeBorderWidth + ((frame_flags & kFrameTitleBar) ? kTitleBarHeight : 0) +
                 ((frame_flags & kFrameHorzScroll) ? 16 : 0);
        WindowRecord* f = new_window_locked(parent, Kind::kFrame, "#frame", frame_procedure, 0, 0, title,
                                            frame_style, 40, 40, fw, fh, 0, id);
        frame = f->handle;
        if (frame_flags & kFrameVertScroll)
            new_window_locked(frame, Kind::kScrollBar, "#scrollbar", control_procedure, 0, 0, "", kStyleVisible, 0,
                              0, 16, ch, frame, kFrameIdVertScroll);
        if (frame_flags & kFrameHorzScroll)
            new_window_locked(frame, Kind::kScrollBar, "#scrollbar", control_procedure, 0, 0, "", kStyleVisible, 0,
                              0, cw, 16, frame, kFrameIdHorzScroll);
        if (frame_flags & kFrameMenu)
            new_window_locked(frame, Kind::kMenu, "#menu", control_procedure, 0, 0, "", kStyleVisible, 0, 0, 0, 0,
                              frame, kFrameIdMenu);
    }
    if (client_class) {
        // Runs after the lock is released, since create_window takes it again. The client is made
        // visible in any case, but get_message holds back its paint until the frame is visible
        // too.
        Window c = create_window(frame, client_class, "", client_style | kStyleVisible, 0, 0, cw, ch, frame,
                                 kFrameIdClient, client_creation_data);
        if (!c) {
            // Takes the controls down along with the frame.
            destroy_window(frame);
            return 0;
        }
        if (client)
            *client = c;
    }
    return frame;
}

// Works depth first: children, then kMsgDestroy to the window itself, then its record with all
// that refers to it.
bool destroy_window(Window window) {
    // Handles are collected rather than records because the lock is released before the recursion.
    // A child that has gone meanwhile just makes its call answer false.
    std::vector<Window> children;
    {
        std::lock_guard<std::mutex> g(state().lock);
        if (!find(window))
            return false;
        for (auto& [h, w] : state().windows)
            if (w->parent == window)
                children.push_back(h);
    }
    for (Window c : children)
        destroy_window(c);
    // Sent while the record still exists, so the procedure can still read its window words and
    // text.
    send_message(window, kMsgDestroy, 0, 0);
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRecord* w = find(window);
    // The procedure may have destroyed the window itself while handling the message; that counts
    // as success.
    if (!w)
        return true;
    s.windows.erase(window);
    if (s.focus == window)
        s.focus = 0;
    // Presentation spaces still tied to the window are freed here, or they would keep a handle to
    // a window that is gone.
    for (auto it = s.spaces.begin(); it != s.spaces.end();) {
        if (it->second->window == window) {
            delete it->second;
            it = s.spaces.erase(it);
        } else {
            ++it;
        }
    }
    if (w->queue) {
        // Messages still posted to the window are dropped with it.
        auto& posted = w->queue->posted;
        // Messages posted to the queue itself carry window 0 and stay.
        for (auto it = posted.begin(); it != posted.end();)
            it = it->window == window ? posted.erase(it) : it + 1;
        w->queue->wake.notify_all();
    }
    delete w;
    s.idle.notify_all();
    return true;
}

bool window_exists(Window window) {
    std::lock_guard<std::mutex> g(state().lock);
    return find(window) != nullptr;
}

// The offset counts bytes. With 8 bytes reserved, offset 4 passes (4 + 4 = 8) and offset 5 gives 0
// (9 > 8). The copy by memcpy permits unaligned offsets. A result of 0 can also be a stored value.
uint32_t query_window_word(Window window, uint32_t offset) {
    std::lock_guard<std::mutex> g(state().lock);
    WindowRecord* w = find(window);
    if (!w || offset + 4 > w->words.size())
        return 0;
    uint32_t v;
    std::memcpy(&v, w->words.data() + offset, 4);
    return v;
}

bool set_window_word(Window window, uint32_t offset, uint32_t value) {
    std::lock_guard<std::mutex> g(state().lock);
    WindowRecord* w = find(window);
    if (!w || offset + 4 > w->words.size())
        return false;
    std::memcpy(w->words.data() + offset, &value, 4);
    return true;
}

// Looks at direct children; if several share the id, the lowest handle wins.
Window window_from_id(Window parent, uint32_t id) {
    std::lock_guard<std::mutex> g(state().lock);
    for (auto& [h, w] : state().windows)
        if (w->parent == parent && w->id == id)
            return h;
    return 0;
}

// window_field takes the state lock itself, so this and the two queries below must not be called
// with it held. An unknown window gives 0.
Window query_parent(Window window) { return window_field(window, &WindowRecord::parent); }

Window query_owner(Window window) { return window_field(window, &WindowRecord::owner); }

uint32_t query_window_id(Window window) { return window_field(window, &WindowRecord::id); }

bool show_window(Window window, bool visible) {
    std::lock_guard<std::mutex> g(state().lock);
    WindowRecord* w = find(window);
    if (!w)
        return false;
    if (w->parent == kObjectParent)
        return true;
    bool was = w->visible;
    w->visible = visible;
    // Only the change from hidden to visible asks for a repaint. Hiding leaves the invalid flag
    // alone, and get_message passes over hidden windows.
    if (visible && !was) {
        invalidate_locked(w, nullptr);
        for (auto& [h, c] : state().windows)
            if (c->parent == window)
                invalidate_locked(c, nullptr);
    }
    return true;
}

bool is_window_visible(Window window) {
    std::lock_guard<std::mutex> g(state().lock);
    for (WindowRecord* w = find(window); w; w = find(w->parent))
        if (!w->visible)
            return false;
    // For an unknown window the loop does not run at all, so this second lookup is what makes the
    // answer false.
    return find(window) != nullptr;
}

bool enable_window(Window window, bool enabled) {
    std::lock_guard<std::mutex> g(state().lock);
    WindowRecord* w = find(window);
    if (!w)
        return false;
    w->enabled = enabled;
    return true;
}

bool is_window_enabled(Window window) {
    std::lock_guard<std::mutex> g(state().lock);
    WindowRecord* w = find(window);
    return w && w->enabled;
}

bool set_window_text(Window window, const char* text) {
    std::lock_guard<std::mutex> g(state().lock);
    WindowRecord* w = find(window);
    if (!w)
        return false;
    w->text = text ? text : "";
    // Entry fields keep the front part that fits: with the initial limit of 32, a text of 40
    // characters loses its last 8.
    if (w->kind == Kind::kEntry && w->text.size() > w->text_limit)
        w->text.resize(w->text_limit);
    return true;
}

uint32_t query_window_text(Window window, char* buffer, uint32_t capacity) {
    std::lock_guard<std::mutex> g(state().lock);
    WindowRecord* w = find(window);
    // Zero capacity is turned away here because capacity - 1 below would wrap round to a huge
    // count.
    if (!w || !buffer || capacity == 0)
        return 0;
    // Leaves room for the closing zero, which the result does not count: "hello" into 4 bytes
    // gives "hel" and 3.
    uint32_t n = std::min<uint32_t>(w->text.size(), capacity - 1);
    std::memcpy(buffer, w->text.data(), n);
    buffer[n] = 0;
    return n;
}

uint32_t query_window_text_length(Window window) {
    std::lock_guard<std::mutex> g(state().lock);
    WindowRecord* w = find(window);
    return w ? w->text.size() : 0;
}

// Both pointers must be valid; they are left untouched when the window does not exist.
bool query_window_size(Window window, int* width, int* height) {
    std::lock_guard<std::mutex> g(state().lock);
    WindowRecord* w = find(window);
    if (!w)
        return false;
    *width = w->width;
    *height = w->height;
    return true;
}

// For a frame with a client, the size given is the client's: the client's record changes and gets
// kMsgSize, while the frame's own record stays as it was. Any other window is resized itself.
bool set_window_size(Window window, int width, int height) {
    Window target = window;
    int old_w, old_h;
    {
        std::lock_guard<std::mutex> g(state().lock);
        WindowRecord* w = find(window);
        if (!w)
            return false;
        if (w->kind == Kind::kFrame) {
            for (auto& [h, c] : state().windows)
                if (c->parent == window && c->id == kFrameIdClient)
                    target = h;
        }
        // Cannot be null: the target was found under this same hold of the lock.
        WindowRecord* t = find(target);
        old_w = t->width;
        old_h = t->height;
        t->width = width;
        t->height = height;
        invalidate_locked(t, nullptr);
    }
    send_message(target, kMsgSize, uint32_t(old_w & 0xFFFF) | uint32_t(old_h) << 16,
                 uint32_t(width & 0xFFFF) | uint32_t(height) << 16);
    return true;
}

// Zero takes the focus away from every window. No message is sent about the change.
bool set_focus(Window window) {
    std::lock_guard<std::mutex> g(state().lock);
    if (window && !find(window))
        return false;
    state().focus = window;
    return true;
}

Window query_focus() {
    std::lock_guard<std::mutex> g(state().lock);
    return state().focus;
}

// ---- messages -----------------------------------------------------------------------------

bool post_message(Window window, uint32_t message, uint32_t p1, uint32_t p2) {
    std::lock_guard<std::mutex> g(state().lock);
    WindowRecord* w = find(window);
    if (!w || !w->queue)
        return false;
    post_locked(w->queue, {window, message, p1, p2});
    return true;
}

// The message carries window 0, which dispatch_message ignores, so the receiving loop has to
// handle it itself.
bool post_queue_message(Queue queue, uint32_t message, uint32_t p1, uint32_t p2) {
    std::lock_guard<std::mutex> g(state().lock);
    auto it = state().queues.find(queue);
    if (it == state().queues.end())
        return false;
    post_locked(it->second, {0, message, p1, p2});
    return true;
}

// Runs the procedure and gives back its answer. For a window of this thread, or one without a
// queue, that is a direct call; for another thread's window the message is queued there and this
// thread blocks until get_message on that side has answered.
uint32_t send_message(Window window, uint32_t message, uint32_t p1, uint32_t p2) {
    WindowProcedure procedure;
    {
        auto& s = state();
        std::unique_lock<std::mutex> g(s.lock);
        WindowRecord* w = find(window);
        if (!w)
            return 0;
        if (w->queue && w->queue != thread_queue()) {
            // Lives on this stack while the other thread uses a pointer to it. That holds because
            // this function stays until the answer is in or destroy_queue has emptied the list.
            SentMessage sent{{window, message, p1, p2}};
            QueueRecord* q = w->queue;   // kept while this thread waits on it
            q->sent.push_back(&sent);
            ++q->senders;
            q->wake.notify_all();
            // Woken by the owner's answer, or by the end of the owner's queue.
            while (!sent.done && s.queues.count(q->handle))
                q->wake.wait(g);
            const uint32_t result = sent.done ? sent.result : 0;
            if (--q->senders == 0 && q->destroyed)
                delete q;
            return result;
        }
        procedure = w->procedure;
    }
    // Called with the lock released, from the copy taken above, as procedures call back into
    // functions that lock.
    return procedure ? procedure(window, message, p1, p2) : default_window_procedure(window, message, p1, p2);
}

// Serves in a fixed order: messages sent by other threads, then posted ones, then paints, and
// waits when there are none. Sent messages are handled inside and not returned to the caller.
// Answers false for kMsgQuit, which ends the usual loop, and at once if the thread has no queue.
bool get_message(Anchor anchor, Message* out) {
    QueueRecord* q = thread_queue();
    if (!q) {
        *out = {0, kMsgQuit, 0, 0};
        return false;
    }
    auto& s = state();
    std::unique_lock<std::mutex> g(s.lock);
    for (;;) {
        if (!q->sent.empty()) {
            SentMessage* m = q->sent.front();
            // Taken off before the lock is released, so a get_message called from within the
            // procedure does not run it a second time.
            q->sent.pop_front();
            g.unlock();
            // Normally the direct path, because the window belongs to this thread. If it has been
            // destroyed since, the sender gets 0.
            uint32_t r = send_message(m->message.window, m->message.message, m->message.p1, m->message.p2);
            g.lock();
            // Result and done are set under the lock, so the sender sees both together.
            m->result = r;
            m->done = true;
            q->wake.notify_all();
            continue;
        }
        if (!q->posted.empty()) {
            *out = q->posted.front();
            q->posted.pop_front();
            return out->message != kMsgQuit;
        }
        // A paint is derived from the flag, not taken from a list, and comes again on each call
        // until the flag is cleared. Posted messages therefore go ahead of it, and several
        // invalidations merge into one paint.
        for (auto& [h, w] : s.windows) {
            if (w->queue == q && w->invalid) {
                bool shown = true;
                for (WindowRecord* p = w; p; p = find(p->parent))
                    shown = shown && p->visible;
                // Hidden itself or through an ancestor: it stays invalid and is painted once all
                // of them are visible.
                if (!shown)
                    continue;
                *out = {h, kMsgPaint, 0, 0};
                return true;
            }
        }
        // Set and announced under the lock, which the wait then releases, so a thread woken
        // through idle sees the flag as true while this one sleeps.
        q->waiting = true;
        s.idle.notify_all();
        q->wake.wait(g);
        q->waiting = false;
    }
}

uint32_t dispatch_message(Anchor, const Message* message) {
    if (!message || !message->window)
        return 0;
    uint32_t r = send_message(message->window, message->message, message->p1, message->p2);
    if (message->message == kMsgPaint) {
        // A procedure that did not paint leaves nothing to paint again.
        std::lock_guard<std::mutex> g(state().lock);
        // Found again by handle, as the procedure may have destroyed the window.
        if (WindowRecord* w = find(message->window))
            w->invalid = false;
    }
    return r;
}

uint32_t default_window_procedure(Window window, uint32_t message, uint32_t p1, uint32_t p2) {
    switch (message) {
    case kMsgPaint: {
        Rect r;
        PresentationSpace ps = begin_paint(window, 0, &r);
        end_paint(ps);
        return 0;
    }
    case kMsgClose: {
        std::lock_guard<std::mutex> g(state().lock);
        // Closing does not destroy the window; it posts a quit, so messages posted earlier are
        // still delivered before the loop ends.
        if (WindowRecord* w = find(window); w && w->queue)
            post_locked(w->queue, {0, kMsgQuit, 0, 0});
        return 0;
    }
    case kMsgVScroll:
    case kMsgHScroll:
    case kMsgCommand:
    case kMsgChar: {
        // Unhandled, these go to the owner (controls and clients pass them on).
        Window owner = query_owner(window);
        // If the owner leaves the message unhandled too, it climbs on to the owner's owner. The
        // second test stops a window that owns itself from recursing without end.
        if (owner && owner != window)
            return send_message(owner, message, p1, p2);
        return 0;
    }
    default:
        return 0;
    }
}

// ---- invalidation and scrolling -----------------------------------------------------------

namespace {

// Paints at once, without waiting for get_message, if the class has kClassSyncPaint, the window is
// invalid and visible with all its ancestors, and it belongs to this thread. Must be called
// without the lock, since dispatching takes it.
void paint_now_if_sync(Window window) {
    bool now = false;
    {
        std::lock_guard<std::mutex> g(state().lock);
        WindowRecord* w = find(window);
        now = w && w->invalid && (w->class_styles & kClassSyncPaint) && w->queue == thread_queue();
        for (WindowRecord* p = w; now && p; p = find(p->parent))
            now = p->visible;
    }
    if (now) {
        Message m{window, kMsgPaint, 0, 0};
        dispatch_message(thread_anchor(), &m);
    }
}

}  // namespace

// The rectangle applies to the window itself; with include_children its direct children are
// invalidated whole.
bool invalidate(Window window, const Rect* rect, bool include_children) {
    std::vector<Window> also;
    {
        std::lock_guard<std::mutex> g(state().lock);
        WindowRecord* w = find(window);
        if (!w)
            return false;
        invalidate_locked(w, rect);
        if (include_children)
            for (auto& [h, c] : state().windows)
                if (c->parent == window) {
                    invalidate_locked(c, nullptr);
                    also.push_back(h);
                }
    }
    paint_now_if_sync(window);
    return true;
}

// Positive dx moves the contents right and positive dy moves them up. The stored rows move along,
// and just the strip laid bare becomes invalid; any move this cannot express, including one in
// both directions, invalidates the whole window.
bool scroll_window(Window window, int dx, int dy) {
    {
        std::lock_guard<std::mutex> g(state().lock);
        WindowRecord* w = find(window);
        if (!w)
            return false;
        // The model keeps rows of the cell size of the window's presentation space; contents
        // move by whole rows and columns, and a move by a fraction of a cell repaints all.
        Rect uncovered{0, 0, w->width, w->height};
        int cell_h = 0, cell_w = 0;
        for (auto& [p, ps] : state().spaces) {
            if (ps->window == window) {
                // The selected logical font sets the cell size, with the system font as the
                // fallback. A window without a presentation space keeps 0 for both, which leads to
                // a full repaint.
                FontMetrics m = ps->selected && ps->logical_fonts.count(ps->selected)
                                    ? ps->logical_fonts[ps->selected]
                                    : system_font();
                cell_h = m.max_baseline_extent;
                cell_w = m.em_increment;
                break;
            }
        }
        bool whole = true;
        // The test of cell_h guards the remainder against division by zero. With cells 16 high, dy
        // = 32 gives k = 2: row 0 takes the old row 2 and the bottom 32 are uncovered. dy = -16
        // gives k = -1: row 1 takes the old row 0 and the top 16 are uncovered.
        if (dy && !dx && cell_h && dy % cell_h == 0) {
            int k = dy / cell_h;   // contents move up k rows
            std::vector<std::string> moved(w->rows.size());
            for (int r = 0; r < int(w->rows.size()); ++r) {
                int from = r + k;
                // Rows with no source stay empty until the repaint fills them.
                if (from >= 0 && from < int(w->rows.size()))
                    moved[r] = w->rows[from];
            }
            w->rows = moved;
            uncovered = dy > 0 ? Rect{0, 0, w->width, dy} : Rect{0, w->height + dy, w->width, w->height};
            whole = false;
        } else if (dx && !dy && cell_w && dx % cell_w == 0) {
            int k = dx / cell_w;   // contents move right k columns
            for (auto& row : w->rows) {
                // With k = 2 "abc" gets two blanks in front; with k = -2 it becomes "c". The min
                // keeps the count within short rows.
                if (k > 0)
                    row.insert(0, std::string(k, ' '));
                else
                    row.erase(0, std::min<size_t>(row.size(), size_t(-k)));
            }
            uncovered = dx > 0 ? Rect{0, 0, dx, w->height} : Rect{w->width + dx, 0, w->width, w->height};
            whole = false;
        }
        invalidate_locked(w, whole ? nullptr : &uncovered);
    }
    // Outside the block above, so the lock is free again when the procedure runs.
    paint_now_if_sync(window);
    return true;
}

bool process_is_windowed() {
    const char* v = std::getenv("GLASSWORK_PROCESS");
    // Exactly "1" counts: an unset variable, "0" and "10" all answer false.
    return v && v[0] == '1' && v[1] == 0;
}

}  // namespace glasswork
