// Message boxes: the platform service behind the runtime's message boxes.
//
// The window system installs the real modal box with SetMessageBoxHandler.
// Until then, and in headless runs, boxes are answered from a scripted queue
// (tests push answers and read back what was shown); with no scripted answer
// left a box writes its caption and text to standard error and takes its
// first button, so batch runs never wait for input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mq::platform {

// Button sets and icons (style bits).
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_ICONMASK = 0xF0;
inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_DEFMASK = 0xF00;

// Answers; 0 means the box could not be shown.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Text and caption are Windows-1252, NUL-terminated.
using MessageBoxFn = int (*)(const char* text, const char* caption, unsigned style);

// Shows a box through the installed handler (the headless one by default).
int ShowMessageBox(const char* text, const char* caption, unsigned style);
// Installs a handler; null restores the headless one.
void SetMessageBoxHandler(MessageBoxFn fn);

// Message boxes as modal windows of the window system from now on (the
// terminal start-up installs them). Scripted answers still come first.
void InstallModalMessageBoxes();
// Shows one modal box on the window system now, whatever the handler: a
// window centred on the screen with the text, the style's icon and
// buttons, the owner (the active window) disabled meanwhile. Enter chooses
// the focused button (the default one, MB_DEFBUTTON2/3, at first), Tab and
// the arrows move between buttons, a button's letter chooses it, Esc
// answers Cancel, else No, else OK (a box of Abort, Retry and Ignore waits
// for a choice). When no input can come any more the box takes its first
// button. 0 when the box cannot be shown (modal loops nested too deep).
int ModalMessageBox(const char* text, const char* caption, unsigned style);

// The first button of a style's button set (what a box takes unanswered).
[[nodiscard]] int FirstButton(unsigned style);

// Headless boxes: scripted answers and a record of what was shown.
struct ShownBox {
    std::string text;
    std::string caption;
    unsigned style;
    int answer;
};
void ScriptMessageBoxAnswer(int answer);
[[nodiscard]] const std::vector<ShownBox>& ShownMessageBoxes();
void ResetMessageBoxes();
// Headless boxes are silent on standard error while this is false (tests).
void SetMessageBoxEcho(bool echo);

}  // namespace mq::platform
