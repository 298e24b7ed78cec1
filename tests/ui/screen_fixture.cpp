// The screen tests' fixture.
#include "tests/ui/screen_fixture.h"

#include "core/hooks.h"
#include "data/dictionary.h"
#include "ui/fieldvalues.h"
#include "ui/fields.h"
#include "ui/geometry.h"
#include "ui/screenrt.h"
#include "ui/screens.h"
#include "ui/services.h"
#include "ui/windows.h"
#include "ui/winprocs.h"

namespace mq::ui::test {

// The base fixture sets up first, so the window layer's services exist before this setup copies
// them and swaps in the screen entries.
void ScreenTest::SetUp() {
    UiTest::SetUp();
    // Every screen test starts without dictionary files; DefineClients and single tests add what
    // they need.
    data::DictReset();
    // What the wiring installs for the screens.
    Services services = InstalledServices();
    // Only the three screen entries are replaced; every other service the window layer installed
    // is kept as it was.
    services.select_screen = &ScreenSelect;
    services.screen_window = &ScreenWindowOf;
    services.field_event = &FieldEvent;
    InstallServices(services);
    core::hook::ScreenField.Set(&ScreenFieldHook);
    // The layout tests that pass no size of their own expect this 80 by 24 default.
    SetDefaultLayout(80, 24);
}

void ScreenTest::TearDown() {
    // Runs in the reverse order of SetUp: instances and definitions go first, then the dictionary,
    // then the window layer.
    ScreensReset();
    data::DictReset();
    UiTest::TearDown();
}

core::Status ScreenTest::Open(const std::string& list, std::uint16_t flags) {
    ScreenSource src;
    // Each step returns its first nonzero status at once, so a failed read registers nothing and
    // opens no instance.
    if (const core::Status s = ReadFieldList(mq::test::D(list), flags, src)) return s;
    if (const core::Status s = RegisterScreen(src)) return s;
    // Raises the use count of the definition that is current after registration, so a later
    // ReleaseScreen frees it with its only instance.
    ++CurrentScreenDef()->use_count;
    return OpenScreenRun();
}

void ScreenTest::DefineClients() {
    using mq::test::D;
    // Files are numbered in the order they are defined (CLIENTS 1, OTHER 2), and CODE, NAME and
    // CITY become fields 1 to 3, the numbers that FILEDEF$ and db::FieldSet use.
    ASSERT_EQ(data::DictDefineFile(0, D("CLIENTS"), D("")), 0);
    ASSERT_EQ(data::DictAddField(D("CODE"), 6, 'N'), 0);
    ASSERT_EQ(data::DictAddField(D("NAME"), 20, 'A'), 0);
    ASSERT_EQ(data::DictAddField(D("CITY"), 15, 'A'), 0);
    ASSERT_EQ(data::DictDefineFile(0, D("OTHER"), D("")), 0);
    ASSERT_EQ(data::DictAddField(D("X"), 5, 'A'), 0);
    ASSERT_TRUE(data::DictSetCurrentFile(1));
}

std::string ScreenTest::WriteScreen(const std::string& name, const std::string& ppn, const std::string& pan) {
    dir_.Write(name + ".PPN", ppn);
    dir_.Write(name + ".PAN", pan);
    // Returns the path without extension, the form LoadScreen takes.
    return (dir_.path() / name).string();
}

platform::Hwnd ScreenTest::OpenWindow() {
    return CreateScreenWindow(kKindMant, 0, "Window", 0, kAll, kAll, ScreenWindowProc);
}

}  // namespace mq::ui::test
