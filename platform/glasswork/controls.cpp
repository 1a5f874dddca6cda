// The window manager's own windows: frames, scroll bars, menus and the dialog controls.
#include "glasswork/state.h"

namespace glasswork::detail {
namespace {

// Passes input from the window manager's own windows to the windows that act on it, and keeps the
// state of scroll bars, menus and entry fields. A frame hands closing, scrolling, commands and
// keys to its client; a control hands commands and keys to its owner. State is read and changed
// under the shared lock, but messages are sent on only once it is released, since the receiving
// procedure may need it.
Window client_of(Window frame) { return window_from_id(frame, kFrameIdClient); }

uint32_t scroll_bar(Window window, uint32_t message, uint32_t p1, uint32_t p2) {
    Window owner = 0;
    uint32_t id = 0;
    {
        std::lock_guard<std::mutex> g(state().lock);
        WindowRecord* w = find(window);
        if (!w)
            return 0;
        // The lower bound is tested first, so in a reversed range the upper one wins: with first 5
        // and last 3, position 4 becomes 5, then 3.
        auto clamp = [w] {
            if (w->sb_position < w->sb_first)
                w->sb_position = w->sb_first;
            if (w->sb_position > w->sb_last)
                w->sb_position = w->sb_last;
        };
        switch (message) {
        case kMsgScrollSetPosition:
            w->sb_position = int16_t(p1 & 0xFFFF);
            clamp();
            return 1;
        case kMsgScrollQueryPosition:
            // The mask keeps a negative position within the low word: -1 comes back as 0xFFFF.
            return uint32_t(w->sb_position) & 0xFFFF;
        case kMsgScrollSetRange:
            // The new range must be stored before clamp runs, or the position would be held to the
            // old one. With p2 0x00640000 the range is 0 to 100.
            w->sb_first = int16_t(p2 & 0xFFFF);
            w->sb_last = int16_t(p2 >> 16);
            w->sb_position = int16_t(p1 & 0xFFFF);
            clamp();
            return 1;
        case kMsgScrollQueryRange:
            return (uint32_t(w->sb_first) & 0xFFFF) | uint32_t(w->sb_last) << 16;
        case kMsgScrollSetThumb:
            w->sb_visible = int16_t(p1 & 0xFFFF);
            w->sb_total = int16_t(p1 >> 16);
            return 1;
        case kMsgChar:
            // Only presses of virtual keys count; releases and plain characters end here.
            if (!(p1 & kKeyVirtual) || (p1 & kKeyUp))
                return 0;
            owner = w->owner;
            id = w->id;
            break;
        default:
            return 0;
        }
    }
    // A key on the scroll bar becomes the scroll message the bar would give for it.
    bool vertical = id == kFrameIdVertScroll;
    uint16_t key = uint16_t(p2 >> 16), command = 0;
    if (vertical) {
        command = key == kVkUp ? kScrollLineUp : key == kVkDown ? kScrollLineDown
                : key == kVkPageUp ? kScrollPageUp : key == kVkPageDown ? kScrollPageDown : 0;
    } else {
        // Left and right reuse the line up and line down codes; page keys do nothing on a
        // horizontal bar.
        command = key == kVkLeft ? kScrollLineUp : key == kVkRight ? kScrollLineDown : 0;
    }
    if (!command || !owner)
        return 0;
    // The command goes in the high word, and the position in the low word stays 0.
    return send_message(owner, vertical ? kMsgVScroll : kMsgHScroll, id, uint32_t(command) << 16);
}

}  // namespace

uint32_t frame_procedure(Window window, uint32_t message, uint32_t p1, uint32_t p2) {
    switch (message) {
    case kMsgClose:
        if (Window c = client_of(window))
            return send_message(c, kMsgClose, p1, p2);
        return default_window_procedure(window, message, p1, p2);
    case kMsgVScroll:
    case kMsgHScroll:
    case kMsgCommand:
    case kMsgChar:
        if (Window c = client_of(window))
            return send_message(c, message, p1, p2);
        return 0;
    default:
        return default_window_procedure(window, message, p1, p2);
    }
}

uint32_t control_procedure(Window window, uint32_t message, uint32_t p1, uint32_t p2) {
    Kind kind;
    {
        std::lock_guard<std::mutex> g(state().lock);
        WindowRecord* w = find(window);
        if (!w)
            return 0;
        kind = w->kind;
        switch (message) {
        case kMsgMenuEnableItem:
            if (kind != Kind::kMenu)
                return 0;
            // A nonzero high word enables the item: 0x00010005 enables item 5, 0x00000005 disables
            // it.
            if (p1 >> 16)
                w->disabled_items.erase(p1 & 0xFFFF);
            else
                w->disabled_items.insert(p1 & 0xFFFF);
            return 1;
        case kMsgMenuQueryEnabled:
            // Only disabled items are stored, so an item never mentioned counts as enabled.
            return kind == Kind::kMenu && !w->disabled_items.count(p1 & 0xFFFF);
        case kMsgEntrySetLimit:
            if (kind != Kind::kEntry)
                return 0;
            w->text_limit = p1 & 0xFFFF;
            if (w->text.size() > w->text_limit)
                w->text.resize(w->text_limit);
            return 1;
        default:
            break;
        }
    }
    // scroll_bar takes the lock itself, so it must be called after the block above has released
    // it.
    if (kind == Kind::kScrollBar)
        return scroll_bar(window, message, p1, p2);
    if (message == kMsgPaint)
        return default_window_procedure(window, message, p1, p2);
    if (message == kMsgCommand || message == kMsgChar) {
        Window owner = query_owner(window);
        return owner ? send_message(owner, message, p1, p2) : 0;
    }
    return 0;
}

}  // namespace glasswork::detail
