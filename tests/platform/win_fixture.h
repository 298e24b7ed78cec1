// Fixture for window-system tests: a clean window system on the headless
// backend (80 x 24 cells, 12 x 24 pixel cells) and a recording procedure.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/win/queue.h"
#include "platform/win/window.h"

namespace mq::platform::test {

class WinTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Messages seen by windows of the class "Rec", as "<name>:<message>" where
// name is the window's text and message the WM_ name (or the number).
std::vector<std::string>& Log();
[[nodiscard]] std::string MsgName(unsigned msg);
// Registers "Rec" (once) and creates one of it.
Hwnd MakeTop(const char* name, std::uint32_t style = WS_POPUP | WS_VISIBLE, Hwnd owner = 0,
             Rect r = Rect{0, 0, 240, 240});
Hwnd MakeChild(Hwnd parent, const char* name, int id, Rect r = Rect{0, 0, 60, 24},
               std::uint32_t style = WS_CHILD | WS_VISIBLE);
// Retrieves, translates and dispatches until the queue is idle.
void Pump();
// Log entries filtered to the given messages.
std::vector<std::string> Only(const std::vector<unsigned>& msgs);

}  // namespace mq::platform::test
