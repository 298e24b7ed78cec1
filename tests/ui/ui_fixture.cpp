// The window layer's test fixture.
#include "tests/support/services.h"
#include "tests/ui/ui_fixture.h"

#include <map>

#include "platform/msgbox.h"
#include "ui/pump.h"

namespace mq::ui::test {
namespace {

// A function-local static outlives each test, so SetUp clears it.
std::map<std::uint8_t, core::Status>& Answers() {
    static std::map<std::uint8_t, core::Status> answers;
    return answers;
}

// Every raised event is logged first. Then the answer set for the event's class is returned, or 1
// if none is set.
core::Status Recorder(platform::Hwnd target, ScreenEvent event) {
    RaisedEvents().push_back(Raised{target, event});
    const auto it = Answers().find(EventClass(event));
    return it == Answers().end() ? 1 : it->second;
}

}  // namespace

// The order matters: the headless backend and the window system are reset before the cell size is
// fixed at 12 × 24 and the layer state is cleared. Events and answers are emptied so no test sees
// another's.
void UiTest::SetUp() {
    LangTest::SetUp();
    platform::SetBackend(nullptr);
    platform::Headless().Reset();
    platform::WinReset();
    platform::SetCellMetrics(platform::CellSize{12, 24});
    UiReset();
    RaisedEvents().clear();
    Answers().clear();
}

void UiTest::TearDown() {
    platform::WinReset();
    UiReset();
    // Every window must be gone once the window system is reset.
    EXPECT_EQ(platform::WindowCount(), 0u);
    platform::Headless().Reset();
    LangTest::TearDown();
}

std::vector<Raised>& RaisedEvents() {
    static std::vector<Raised> events;
    return events;
}

void AnswerEvent(std::uint8_t cls, core::Status result) { Answers()[cls] = result; }

void RecordEvents() { mq::test::ChangeServices<ui::Services>([&](ui::Services& s) { s.field_event = Recorder; }); }

// The loop stops when the queue is empty or after 10000 messages, so a message storm cannot hang a
// test.
void PumpIdle() {
    platform::Msg m;
    for (int guard = 0; guard < 10000 && platform::PeekMsg(m); ++guard) {
        // A quit is dropped rather than ending the pump, so later messages are still handled.
        if (m.message == platform::WM_QUIT) continue;
        platform::TranslateMsg(m);
        platform::DispatchMsg(m);
    }
}

}  // namespace mq::ui::test
