// The Glasswork window manager as the run time uses it, provided headless and in-process:
// anchor blocks, one message queue per thread, window classes and procedures, window words,
// object windows, standard frame windows with their scroll bars, posting and sending.
//
// Handles are 32-bit numbers (0 is never a handle), so that control blocks of fixed layout can
// keep them. A window belongs to the queue of the thread that created it; its procedure runs
// only on that thread: a message posted from any thread is delivered there, and a message sent
// from another thread waits until that thread takes it from its queue. Paint messages are made
// by the queue itself when nothing else is waiting and one of its windows has an invalid part;
// a window of a class with the synchronous-paint style is painted at once when it is
// invalidated on its own thread. Nothing is drawn anywhere: every window keeps a model of
// what it shows (platform/glasswork/model.h), which tests read.
#pragma once

#include <cstdint>

namespace glasswork {

using Anchor = uint32_t;
using Queue = uint32_t;
using Window = uint32_t;

// Results of the calls that report why they failed.
enum Result : uint32_t {
    kOk = 0,
    kErrorQueueExists = 0x1001,    // the calling thread already has a message queue
    kErrorNoAnchor = 0x1002,       // the calling thread has no anchor block
    kErrorNoQueue = 0x1003,        // the calling thread has no message queue
    kErrorInvalidWindow = 0x1004,
    kErrorNoClass = 0x1005,
    kErrorCreateRefused = 0x1006,  // the window procedure refused its creation
    kErrorInvalidParameter = 0x1007,
};

// Parents of the windows that are not children of another window.
inline constexpr Window kDesktop = 1;
inline constexpr Window kObjectParent = 2;   // object windows: never shown, never painted

// Messages. User messages begin at kMsgUser.
enum : uint32_t {
    kMsgNull = 0x0000,
    kMsgCreate = 0x0001,        // p1: creation data given to create_window
    kMsgDestroy = 0x0002,
    kMsgSize = 0x0007,          // p1: old width | height << 16; p2: new width | height << 16
    kMsgCommand = 0x0020,       // p1: command id; p2: source (kCommandSource...)
    kMsgPaint = 0x0023,
    kMsgClose = 0x0029,
    kMsgQuit = 0x002A,
    kMsgVScroll = 0x0031,       // p1: scroll bar id; p2: slider position | command << 16
    kMsgHScroll = 0x0032,
    kMsgInitDialog = 0x003B,    // p1: 0; p2: creation data given to create_dialog
    kMsgChar = 0x007A,          // p1: key flags; p2: character | virtual key << 16
    // Controls.
    kMsgScrollSetPosition = 0x01A0,  // p1: position
    kMsgScrollQueryPosition = 0x01A1,
    kMsgScrollSetRange = 0x01A2,     // p1: position; p2: first | last << 16
    kMsgScrollQueryRange = 0x01A3,   // result: first | last << 16
    kMsgScrollSetThumb = 0x01A4,     // p1: visible | total << 16
    kMsgEntrySetLimit = 0x0143,      // p1: text limit in characters
    kMsgMenuEnableItem = 0x0192,     // p1: item id | (1 enable, 0 disable) << 16
    kMsgMenuQueryEnabled = 0x0193,   // p1: item id; result 1 enabled
    kMsgUser = 0x1000,
};

// Scroll commands (high half of p2 of kMsgVScroll and kMsgHScroll).
enum : uint16_t {
    kScrollLineUp = 1,      // and line left
    kScrollLineDown = 2,    // and line right
    kScrollPageUp = 3,      // and page left
    kScrollPageDown = 4,    // and page right
    kScrollSliderTrack = 5,
    kScrollSliderPosition = 6,
    kScrollEnd = 7,
};

// Key flags (p1 of kMsgChar) and virtual keys (high half of p2).
enum : uint32_t { kKeyChar = 0x0001, kKeyVirtual = 0x0002, kKeyUp = 0x0040 };
enum : uint16_t {
    kVkPageUp = 0x11, kVkPageDown = 0x12, kVkLeft = 0x14, kVkUp = 0x15, kVkRight = 0x16, kVkDown = 0x17,
};

// Sources of kMsgCommand (p2).
enum : uint32_t { kCommandSourceButton = 1, kCommandSourceMenu = 2 };

// Window styles.
enum : uint32_t {
    kStyleVisible = 0x80000000,
    kStyleDisabled = 0x40000000,
};
// Class styles.
enum : uint32_t {
    kClassSizeRedraw = 0x00000004,
    kClassSyncPaint = 0x02000000,
};

// Frame-creation flags of standard frame windows.
enum : uint32_t {
    kFrameTitleBar = 0x001,
    kFrameSystemMenu = 0x002,
    kFrameMenu = 0x004,
    kFrameSizeBorder = 0x008,
    kFrameMinButton = 0x010,
    kFrameMaxButton = 0x020,
    kFrameVertScroll = 0x040,
    kFrameHorzScroll = 0x080,
    kFrameShellPosition = 0x400,
    kFrameTaskList = 0x800,
};

// Ids of a frame's own children.
enum : uint32_t {
    kFrameIdMenu = 0x8005,
    kFrameIdVertScroll = 0x8006,
    kFrameIdHorzScroll = 0x8007,
    kFrameIdClient = 0x8008,
};

// The size the shell gives a frame whose position and size it chooses, and the parts of the
// frame around its client.
inline constexpr int kShellClientWidth = 640;
inline constexpr int kShellClientHeight = 390;
inline constexpr int kTitleBarHeight = 20;
inline constexpr int kSizeBorderWidth = 4;
inline constexpr int kScreenWidth = 1024;
inline constexpr int kScreenHeight = 768;

using WindowProcedure = uint32_t (*)(Window window, uint32_t message, uint32_t p1, uint32_t p2);

struct Message {
    Window window;
    uint32_t message;
    uint32_t p1;
    uint32_t p2;
};

// Anchor blocks: one per thread. initialize_anchor gives the calling thread's block, making it
// when the thread has none; current_anchor answers 0 for a thread without one.
Anchor initialize_anchor();
Anchor current_anchor();
bool terminate_anchor(Anchor anchor);

// Message queues: one per thread. A second one on the same thread is refused with
// kErrorQueueExists, a thread without an anchor block gets kErrorNoAnchor.
Result create_queue(Anchor anchor, Queue* queue);
// Destroys the queue and every window that still belongs to it.
bool destroy_queue(Queue queue);
Queue current_queue();

// Classes are known process-wide by name; registering a name again replaces its procedure,
// styles and window-word size.
bool register_class(Anchor anchor, const char* name, WindowProcedure procedure, uint32_t class_styles,
                    uint32_t window_word_bytes);

// Creates a window of a class on the calling thread (which needs a queue) and sends it
// kMsgCreate with the creation data; a procedure that answers non-zero refuses the window. A
// window with a size then receives kMsgSize. Children of kObjectParent are object windows.
Window create_window(Window parent, const char* class_name, const char* text, uint32_t style, int x, int y,
                     int width, int height, Window owner, uint32_t id, void* creation_data,
                     Result* why = nullptr);
// A standard frame window with the children its frame flags ask for (scroll bars with ids
// kFrameIdVertScroll and kFrameIdHorzScroll, a menu kFrameIdMenu) and, when client_class is
// given, a client window (id kFrameIdClient) of that class, which receives kMsgCreate and
// then kMsgSize with its size. A user's close of the frame reaches the client as kMsgClose.
Window create_standard_frame(Window parent, uint32_t frame_style, uint32_t frame_flags, const char* client_class,
                             const char* title, uint32_t client_style, uint32_t id, Window* client,
                             void* client_creation_data = nullptr);
// Sends kMsgDestroy to the window and its children (children first) and removes them.
bool destroy_window(Window window);
bool window_exists(Window window);

uint32_t query_window_word(Window window, uint32_t offset);
bool set_window_word(Window window, uint32_t offset, uint32_t value);
Window window_from_id(Window parent, uint32_t id);
Window query_parent(Window window);
Window query_owner(Window window);
uint32_t query_window_id(Window window);
bool show_window(Window window, bool visible);
bool is_window_visible(Window window);
bool enable_window(Window window, bool enabled);
bool is_window_enabled(Window window);
bool set_window_text(Window window, const char* text);
// Copies at most capacity - 1 characters and a NUL; answers the length copied.
uint32_t query_window_text(Window window, char* buffer, uint32_t capacity);
uint32_t query_window_text_length(Window window);
// Client-area size of a window.
bool query_window_size(Window window, int* width, int* height);
// Changes a window's size and sends it kMsgSize (a frame: its client's size).
bool set_window_size(Window window, int width, int height);
bool set_focus(Window window);
Window query_focus();

// Posting from any thread: the message goes to the queue of the window's thread. Fails when
// the window does not exist.
bool post_message(Window window, uint32_t message, uint32_t p1, uint32_t p2);
// Posts to a queue itself (the message names no window), as a quit message is posted.
bool post_queue_message(Queue queue, uint32_t message, uint32_t p1, uint32_t p2);
// Sending: the window procedure's answer. On the window's own thread this calls the procedure;
// from another thread the message waits in the owner's queue until the owner takes it, and
// the sender waits for the answer.
uint32_t send_message(Window window, uint32_t message, uint32_t p1, uint32_t p2);
// Takes the next message of the calling thread's queue, waiting for one; messages sent from
// other threads are handled meanwhile. Answers false for kMsgQuit.
bool get_message(Anchor anchor, Message* message);
uint32_t dispatch_message(Anchor anchor, const Message* message);
uint32_t default_window_procedure(Window window, uint32_t message, uint32_t p1, uint32_t p2);

// Invalidation and scrolling of a window's client area (pels, origin at the bottom left; a
// rectangle includes left and bottom, excludes right and top).
struct Rect {
    int32_t left, bottom, right, top;
};
bool invalidate(Window window, const Rect* rect, bool include_children);
// Moves the window's contents by dx to the right and dy upwards and invalidates what was
// uncovered.
bool scroll_window(Window window, int dx, int dy);

// The Glasswork process type: whether this process runs as a windowed (Glasswork) program.
// The switch is the environment variable GLASSWORK_PROCESS: "1" makes the process windowed.
bool process_is_windowed();

}  // namespace glasswork
