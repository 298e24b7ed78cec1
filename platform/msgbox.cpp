// Message boxes: handler dispatch and the headless stand-in.
#include "platform/msgbox.h"

#include <cstdio>
#include <deque>

#include "platform/text.h"

namespace mq::platform {
namespace {

std::deque<int> g_script;
std::vector<ShownBox> g_shown;
bool g_echo = true;

// A scripted answer is taken silently. Otherwise the box takes its first button and, when echo is
// on, is printed in UTF-8 with a null text or caption shown as empty. Every box is recorded with
// its answer in either case.
int headless_box(const char* text, const char* caption, unsigned style) {
    int answer;
    if (!g_script.empty()) {
        answer = g_script.front();
        g_script.pop_front();
    } else {
        answer = FirstButton(style);
        if (g_echo) {
            std::fprintf(stderr, "[%s] %s\n", Cp1252ToUtf8(caption ? caption : "").c_str(),
                         Cp1252ToUtf8(text ? text : "").c_str());
        }
    }
    g_shown.push_back(ShownBox{text ? text : "", caption ? caption : "", style, answer});
    return answer;
}

// The headless box is the starting handler, so boxes never wait until a real one is installed.
MessageBoxFn g_handler = headless_box;

// Scripted answers first (tests of a terminal run), then the real box.
int modal_box(const char* text, const char* caption, unsigned style) {
    // The script is checked on every call, so scripted boxes are recorded just as headless ones
    // are.
    if (!g_script.empty()) return headless_box(text, caption, style);
    return ModalMessageBox(text, caption, style);
}

}  // namespace

int FirstButton(unsigned style) {
    // Only the button bits count: MB_YESNOCANCEL|MB_ICONQUESTION (0x23) masks to 0x3 and gives
    // IDYES. MB_OKCANCEL falls to IDOK.
    switch (style & MB_TYPEMASK) {
        case MB_ABORTRETRYIGNORE: return IDABORT;
        case MB_YESNO:
        case MB_YESNOCANCEL: return IDYES;
        case MB_RETRYCANCEL: return IDRETRY;
        default: return IDOK;
    }
}

int ShowMessageBox(const char* text, const char* caption, unsigned style) {
    return g_handler(text, caption, style);
}

void SetMessageBoxHandler(MessageBoxFn fn) { g_handler = fn ? fn : headless_box; }

void InstallModalMessageBoxes() { g_handler = modal_box; }

void ScriptMessageBoxAnswer(int answer) { g_script.push_back(answer); }

const std::vector<ShownBox>& ShownMessageBoxes() { return g_shown; }

// Clears the script and the record, but keeps the handler and the echo setting.
void ResetMessageBoxes() {
    g_script.clear();
    g_shown.clear();
}

void SetMessageBoxEcho(bool echo) { g_echo = echo; }

}  // namespace mq::platform
