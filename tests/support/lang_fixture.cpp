// Test fixture for the script language.
#include "tests/support/lang_fixture.h"

#include "core/strarea.h"
#include "core/strdesc.h"
#include "lang/evaluator.h"
#include "lang/variables.h"

namespace mq::test {

void LangTest::SetUp() {
    CoreTest::SetUp();
    // An assertion in SetUp ends the test before its body runs when the system variables cannot be
    // created.
    ASSERT_EQ(lang::VarsInit(), 0);
}

void LangTest::TearDown() {
    // The variables are freed before the core, the reverse of the order SetUp made them in.
    lang::VarsShutdown();
    CoreTest::TearDown();
}

std::string ValuesText(std::initializer_list<const char*> names) {
    core::AreaGuard guard;
    std::string out;
    for (const char* name : names) {
        // Commas go only between values, so two names give "first,second" with no trailing comma.
        if (!out.empty()) out += ',';
        out += S(lang::EvaluateText(core::StrFromZ(name)));
    }
    return out;
}

}  // namespace mq::test
