// Test fixture for the script language: the core plus the system variables.
//
// LangTest creates the runtime core and the system variables before each
// test, as start-up does, and frees the arrays and the core after it,
// failing the test when a block was left allocated.
#pragma once

#include <initializer_list>
#include <string>

#include "tests/support/core_fixture.h"

namespace mq::test {

class LangTest : public CoreTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The values of the named variables as text (EvaluateText), joined by commas:
// what a run left behind, to compare with another run.
std::string ValuesText(std::initializer_list<const char*> names);

}  // namespace mq::test
