// Fixture for the screen tests: the window layer's fixture with the screen
// layer installed, an empty dictionary, a folder for screen files and
// helpers that open screens from field lists.
#pragma once

#include <string>

#include "platform/win/window.h"
#include "tests/ui/ui_fixture.h"

namespace mq::ui::test {

class ScreenTest : public UiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Reads a field list, registers it, raises its use count and opens an
    // instance, as a dialog does; the first failing status.
    core::Status Open(const std::string& list, std::uint16_t flags = 0);
    // Files 1 CLIENTS (CODE N6, NAME A20, CITY A15) and 2 OTHER (X A5);
    // file 1 is current.
    void DefineClients();
    // Writes NAME.PPN and NAME.PAN into the folder; the base path.
    std::string WriteScreen(const std::string& name, const std::string& ppn, const std::string& pan);
    // A maintenance-kind window on top of the stack.
    platform::Hwnd OpenWindow();

    mq::test::TempDir dir_;
};

}  // namespace mq::ui::test
