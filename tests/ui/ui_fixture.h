// Fixture for the window layer's tests: the runtime core and the system
// variables, a clean window system on the headless backend (80 x 24 cells of
// 12 x 24 pixels) and the window layer's own state cleared.
#pragma once

#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/win/queue.h"
#include "platform/win/window.h"
#include "tests/support/lang_fixture.h"
#include "ui/keymap.h"

namespace mq::ui::test {

class UiTest : public mq::test::LangTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Events raised through the registered field-event entry, as (target, event).
struct Raised {
    platform::Hwnd target;
    ScreenEvent event;
    bool operator==(const Raised&) const = default;
};
std::vector<Raised>& RaisedEvents();
// The result the recording entry answers with, by event class (default 1).
void AnswerEvent(std::uint8_t cls, core::Status result);
// Installs the recording entry.
void RecordEvents();

// Retrieves, translates and dispatches until the queue is idle.
void PumpIdle();

}  // namespace mq::ui::test
