// Actions: parsing, composing and dispatching verbs.
#include "shell/actions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/messages.h"
#include "core/status.h"
#include "core/strstore.h"
#include "lang/evaluator.h"
#include "lang/variables.h"
#include "tests/support/lang_fixture.h"

namespace mq::test {
namespace {

using namespace mq::shell;
using core::Lit;

class ActionsTest : public LangTest {};

TEST_F(ActionsTest, ParseSplitsVerbAndArgument) {
    ASSERT_EQ(lang::Execute(Lit("V$='ExpEval'")), 0);
    const struct {
        const char* text;
        int verb;
        const char* argument;
    } cases[] = {
        {"MantAuto 3,1", verb::MantAuto, "3,1"},
        {"Reorg", verb::Reorg, ""},
        {"Report,X", verb::Report, "X"},
        {"Report X,Y", verb::Report, "X,Y"},
        {"PRCEXEC DEMO.PRX", verb::PrcExec, "DEMO.PRX"},   // an unquoted option value arrives upper-cased
        {"  Help   About ", verb::Help, "About"},
        {"[V$] A=1", verb::ExpEval, "A=1"},                 // macros first
        {"Nonsense x", 0, ""},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        const Action a = ActionParse(core::StrFromZ(c.text));
        EXPECT_EQ(a.verb, c.verb) << c.text;
        if (c.verb) {
            EXPECT_EQ(a.status, 0) << c.text;
            EXPECT_EQ(S(a.argument), c.argument) << c.text;
        } else {
            EXPECT_EQ(a.status, core::st::BADINPUTDATA) << c.text;
        }
    }
    // The detail names the word and says that no verb has it.
    core::ClearLastError();
    (void)ActionParse(Lit("Nonsense x"));
    EXPECT_EQ(S(core::ErrorDetail()), "Nonsense: " + S(core::Msg(31)));
}

TEST_F(ActionsTest, ComposeAddsTheVerbOnlyWhenMissing) {
    EXPECT_EQ(S(ActionCompose(Lit("DEMO.PRX"), verb::PrcExec)), "PrcExec DEMO.PRX");
    EXPECT_EQ(S(ActionCompose(Lit("Help About"), verb::PrcExec)), "Help About");
    EXPECT_EQ(S(ActionCompose(Lit("3,1"), verb::MantAuto)), "MantAuto 3,1");
    EXPECT_EQ(S(ActionCompose(Lit("x"), 99)), "x");
}

TEST_F(ActionsTest, RunDispatchesToTheVerbsHandler) {
    ASSERT_EQ(ActionRun(Lit("ExpEval B=6*7")), 0);
    EXPECT_EQ(S(lang::EvaluateText(Lit("B"))), "42");
    // Verbs nobody performs (yet): 163 with "Process not defined".
    for (const char* action : {"MantAux X", "Copy 1", "Reorg", "Menu", "Perform x", "WizzSelect"}) {
        core::ClearLastError();
        EXPECT_EQ(ActionRun(core::StrFromZ(action)), core::st::BADINPUTDATA) << action;
        EXPECT_EQ(S(core::ErrorDetail()), S(core::Msg(31))) << action;
    }
    // MantAuto generates a screen for a file of the dictionary: 161 for one
    // that is not there.
    core::ClearLastError();
    EXPECT_EQ(ActionRun(Lit("MantAuto 3,1")), core::st::FILEOUTBOUND);
    // MantMain shows a screen window: without the screen file, 164 naming it.
    core::ClearLastError();
    EXPECT_EQ(ActionRun(Lit("MantMain CLI")), core::st::FILE_NOT_FOUND);
    EXPECT_NE(S(core::ErrorDetail()).find("CLI.PAN"), std::string::npos);
    // A failing expression keeps its own status.
    EXPECT_GE(ActionRun(Lit("ExpEval B=NOPE(")), 128);
}

TEST_F(ActionsTest, MenuCommandsAreRecordedAndRunHereWithOutput) {
    TempDir dir;
    const std::string out = (dir.path() / "actions.out").string();
    const std::string line = "marlinq /OUTPUT:'" + out + "'";
    ASSERT_EQ(core::SetEnvValue(core::env::CommandLine, D(line)), 0);
    ASSERT_EQ(MenuCommand(Lit("ExpEval C=5")), 0);
    ASSERT_EQ(MenuCommand(Lit("ExpEval C=C+1")), 0);
    EXPECT_EQ(S(lang::EvaluateText(Lit("C"))), "6");
    std::ifstream in(out, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "ExpEval C=5\r\nExpEval C=C+1\r\n");
}

}  // namespace
}  // namespace mq::test
