// The about box, help file lookup and help topics.
#include "shell/help.h"

#include <gtest/gtest.h>

#include "core/messages.h"
#include "core/status.h"
#include "core/strstore.h"
#include "lang/variables.h"
#include "platform/msgbox.h"
#include "tests/support/lang_fixture.h"

namespace mq::test {
namespace {

using namespace mq::shell;
namespace fs = std::filesystem;

// The core and variables with application XX, whose default folder is a
// fresh temporary folder and whose help folder is its Help subfolder; the
// run happens in a second, empty folder.
class HelpTest : public LangTest {
protected:
    // The run folder is kept apart from the default folder so that files written for the default
    // folder are not found through the current folder. The language ES is what the localized help
    // names are built from.
    void SetUp() override {
        LangTest::SetUp();
        old_ = fs::current_path();
        fs::current_path(run_.path());
        ASSERT_EQ(core::SetEnvValue(core::env::AppName, core::Lit("XX:Demo")), 0);
        ASSERT_EQ(core::SetEnvValue(core::env::Language, core::Lit("ES")), 0);
        ASSERT_EQ(core::SetEnvValue(core::env::DefaultFolder, D(app_.path().string())), 0);
        ASSERT_EQ(core::SetEnvValue(core::env::HelpFolder, D((app_.path() / "Help").string())), 0);
    }
    void TearDown() override {
        fs::current_path(old_);
        LangTest::TearDown();
    }
    TempDir app_;
    TempDir run_;
    fs::path old_;
};

// The text must contain the description, a version line with the language ES and the precision 3
// set just above, and the default folder. No "%s" placeholder may be left unfilled.
TEST_F(HelpTest, AboutBoxFormatsMessage76) {
    ASSERT_EQ(core::SetEnvValue(core::env::AppDescrip, core::Lit("Demo Shop")), 0);
    ASSERT_EQ(lang::SysSet(lang::sys::PRECIS, 3), 0);
    ShowAbout(AboutPrecisionText());
    const auto& boxes = platform::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "About Box");
    const std::string& t = boxes[0].text;
    for (const char* part : {"2017 Demo Shop", "Version 2.20 (linux/ES/3/1700)", app_.path().c_str()}) {
        EXPECT_NE(t.find(part), std::string::npos) << part << " in " << t;
    }
    EXPECT_EQ(t.find("%s"), std::string::npos) << t;
}

// Lookup order: the own name in the default folder, then in the Help folder, and only then the
// name with a lower-case language suffix (HELP_es.HLP). Names match without regard to case, and an
// empty name means the application's XXHELP.HLP.
TEST_F(HelpTest, PathLooksInDefaultThenHelpFolderThenLanguageName) {
    const struct {
        std::vector<const char*> files;  // relative to the default folder
        const char* name;
        const char* found;               // relative to the default folder; "" none
    } cases[] = {
        {{"HELP.HLP"}, "HELP.HLP", "HELP.HLP"},
        {{"Help/HELP.HLP"}, "HELP.HLP", "Help/HELP.HLP"},
        {{"HELP.HLP", "Help/HELP.HLP"}, "HELP.HLP", "HELP.HLP"},
        {{"HELP_es.HLP"}, "HELP.HLP", "HELP_es.HLP"},
        {{"Help/HELP_es.HLP"}, "HELP.HLP", "Help/HELP_es.HLP"},
        {{"HELP_es.HLP", "Help/HELP.HLP"}, "HELP.HLP", "Help/HELP.HLP"},  // own name first
        {{"help.hlp"}, "HELP.HLP", "help.hlp"},                           // names without case
        {{"XXHELP.HLP"}, "", "XXHELP.HLP"},                               // the default file
        {{"OTHER.HLP"}, "HELP.HLP", ""},
        {{}, "HELP.HLP", ""},
    };
    for (const auto& c : cases) {
        // Each case gets its own fresh folder so files written for one case cannot be found in
        // another.
        TempDir app;
        ASSERT_EQ(core::SetEnvValue(core::env::DefaultFolder, D(app.path().string())), 0);
        ASSERT_EQ(core::SetEnvValue(core::env::HelpFolder, D((app.path() / "Help").string())), 0);
        for (const char* f : c.files) app.Write(f, "01 Title\r\n");
        // An empty "found" entry means no file may be found, so the expected path is the empty
        // text.
        const std::string expected = *c.found ? (app.path() / c.found).string() : "";
        EXPECT_EQ(S(HelpPath(core::StrFromZ(c.name))), expected) << c.name << " -> " << c.found;
    }
}

// With an empty default folder the current folder is searched, and the result is still an absolute
// path.
TEST_F(HelpTest, RelativeFolderGivesAnAbsolutePath) {
    ASSERT_EQ(core::SetEnvValue(core::env::DefaultFolder, core::Lit("")), 0);
    run_.Write("HELP.HLP", "01 T\r\n");
    EXPECT_EQ(S(HelpPath(core::Lit("HELP.HLP"))), (run_.path() / "HELP.HLP").string());
}

// Each line starts with a two-digit class. A topic's first line is its title and its later lines
// are joined by CR LF. The empty "01 " line keeps a blank line in the text, class 12 has only a
// title, and a line without a class is ignored.
TEST_F(HelpTest, TopicIsTheLinesOfItsClass) {
    app_.Write("HELP.HLP",
               "01 Customers\r\n"
               "02 Invoices\r\n"
               "01 Enter the customer code.\r\n"
               "02 Lines of the invoice.\r\n"
               "01 \r\n"
               "01 Press F2 to search.\r\n"
               "12 Twelve\r\n"
               "not a classed line\r\n");
    const struct {
        int topic;
        core::Status status;
        const char* title;
        const char* text;
    } cases[] = {
        {1, 0, "Customers", "Enter the customer code.\r\n\r\nPress F2 to search."},
        {2, 0, "Invoices", "Lines of the invoice."},
        {12, 0, "Twelve", ""},
        {3, 164, "", ""},
        {-1, 164, "", ""},
    };
    // A missing class such as 3, or a negative topic, returns 164 with the help file's name in the
    // detail.
    for (const auto& c : cases) {
        core::ClearLastError();
        core::StrDesc title{};
        core::StrDesc text{};
        EXPECT_EQ(HelpTopicText(core::Lit("HELP.HLP"), c.topic, &title, &text), c.status) << c.topic;
        if (c.status == 0) {
            EXPECT_EQ(S(title), c.title) << c.topic;
            EXPECT_EQ(S(text), c.text) << c.topic;
        } else {
            EXPECT_NE(S(core::ErrorDetail()).find("HELP.HLP"), std::string::npos) << c.topic;
        }
    }
}

// Only the Spanish file in the Help folder exists. The box caption is the title line and the text
// is the remaining lines of class 5.
TEST_F(HelpTest, TopicShowsABoxOr164) {
    app_.Write("Help/HELP_es.HLP", "05 Ayuda\r\n05 Texto uno\r\n05 Texto dos\r\n");
    ASSERT_EQ(HelpTopic(core::Lit("HELP.HLP"), 5), 0);
    const auto& boxes = platform::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Ayuda");
    EXPECT_EQ(boxes[0].text, "Texto uno\r\nTexto dos");
    EXPECT_EQ(HelpTopic(core::Lit("NOHELP.HLP"), 5), core::st::FILE_NOT_FOUND);
    // A missing file returns 164 without showing any box.
    EXPECT_EQ(boxes.size(), 1u) << "a missing topic shows nothing: the caller does";
}

}  // namespace
}  // namespace mq::test
