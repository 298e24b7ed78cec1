// The window-system test fixture.
#include "tests/platform/win_fixture.h"

#include <algorithm>

#include "platform/msgbox.h"

namespace mq::platform::test {

namespace {

// Pairs a message number with the short name that Log entries and the tests' expected strings use.
struct Name {
    unsigned msg;
    const char* name;
};
// MsgName scans this from the front; a message not listed here is logged by its decimal number
// instead.
constexpr Name kNames[] = {
    {WM_CREATE, "CREATE"},       {WM_DESTROY, "DESTROY"},     {WM_NCDESTROY, "NCDESTROY"},
    {WM_MOVE, "MOVE"},           {WM_SIZE, "SIZE"},           {WM_SETFOCUS, "SETFOCUS"},
    {WM_KILLFOCUS, "KILLFOCUS"}, {WM_ENABLE, "ENABLE"},       {WM_SETTEXT, "SETTEXT"},
    {WM_CLOSE, "CLOSE"},         {WM_SHOWWINDOW, "SHOW"},     {WM_KEYDOWN, "KEYDOWN"},
    {WM_KEYUP, "KEYUP"},         {WM_CHAR, "CHAR"},           {WM_COMMAND, "COMMAND"},
    {WM_NOTIFY, "NOTIFY"},       {WM_TIMER, "TIMER"},         {WM_LBUTTONDOWN, "LDOWN"},
    {WM_LBUTTONUP, "LUP"},       {WM_LBUTTONDBLCLK, "LDBL"},  {WM_RBUTTONDOWN, "RDOWN"},
    {WM_RBUTTONUP, "RUP"},       {WM_USER, "USER"},
};

std::vector<unsigned> g_filter;

// Procedure of the "Rec" class: records "<text>:<name>" for each message except the two text
// queries, then hands the message to DefaultProc.
LResult RecProc(Hwnd h, unsigned msg, WParam w, LParam l) {
    if (msg != WM_GETTEXT && msg != WM_GETTEXTLENGTH)
        Log().push_back(WindowText(h) + ":" + MsgName(msg));
    return DefaultProc(h, msg, w, l);
}

}  // namespace

// A function-local static, so the log exists on first use; every Rec window appends to it and
// SetUp empties it.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

std::string MsgName(unsigned msg) {
    for (const Name& n : kNames)
        if (n.msg == msg) return n.name;
    return std::to_string(msg);
}

// Puts the cells back to 12 x 24 after the resets, so a test that changes cell or screen size
// cannot leak into the next one.
void WinTest::SetUp() {
    SetBackend(nullptr);
    Headless().Reset();
    WinReset();
    SetCellMetrics(CellSize{12, 24});
    SetMessageBoxEcho(false);
    ResetMessageBoxes();
    Log().clear();
}

void WinTest::TearDown() {
    WinReset();
    EXPECT_EQ(WindowCount(), 0u) << "windows left after the test";
    Headless().Reset();
}

Hwnd MakeTop(const char* name, std::uint32_t style, Hwnd owner, Rect r) {
    if (!WindowClassExists("Rec")) (void)RegisterWindowClass("Rec", RecProc);
    return WindowCreate(0, "Rec", name, style, r.left, r.top, r.width(), r.height(), owner, 0);
}

Hwnd MakeChild(Hwnd parent, const char* name, int id, Rect r, std::uint32_t style) {
    if (!WindowClassExists("Rec")) (void)RegisterWindowClass("Rec", RecProc);
    return WindowCreate(0, "Rec", name, style, r.left, r.top, r.width(), r.height(), parent,
                        static_cast<std::uintptr_t>(id));
}

// The guard stops after 10000 messages so a procedure that keeps posting cannot hang a test;
// WM_QUIT is skipped rather than ending the loop.
void Pump() {
    Msg m;
    for (int guard = 0; guard < 10000 && PeekMsg(m); ++guard) {
        if (m.message == WM_QUIT) continue;
        TranslateMsg(m);
        DispatchMsg(m);
    }
}

// Matches by suffix including the colon, so ":DESTROY" keeps "A1:DESTROY" but not "A1:NCDESTROY";
// log order is kept.
std::vector<std::string> Only(const std::vector<unsigned>& msgs) {
    std::vector<std::string> out;
    for (const std::string& e : Log()) {
        for (const unsigned m : msgs) {
            const std::string suffix = ":" + MsgName(m);
            if (e.size() >= suffix.size() && e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0) {
                out.push_back(e);
                break;
            }
        }
    }
    return out;
}

}  // namespace mq::platform::test
