// Test fixture for the script language.
#include "tests/support/lang_fixture.h"

#include "lang/variables.h"

namespace mq::test {

void LangTest::SetUp() {
    CoreTest::SetUp();
    ASSERT_EQ(lang::VarsInit(), 0);
}

void LangTest::TearDown() {
    lang::VarsShutdown();
    CoreTest::TearDown();
}

}  // namespace mq::test
