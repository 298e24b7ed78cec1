// Cached lexing: every expression gives the same status, value, recorded
// error and variable effects whether its tokens come from the cache (filled
// on the first evaluation, reused on the second) or are lexed as read; the
// cache is keyed by content, keeps the chains that walks are using, and a
// changed precision or wildcard bit between evaluations is honoured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "lang/evaluator.h"
#include "lang/lexer.h"
#include "lang/numbers.h"
#include "lang/token_cache.h"
#include "lang/variables.h"
#include "tests/support/lang_fixture.h"

namespace mq::lang {
namespace {

using core::Lit;
using test::D;
using test::S;

class TokenCacheTest : public test::LangTest {
protected:
    void TearDown() override {
        TokenCacheEnable(true);
        LangTest::TearDown();
    }
};

// The variables the expressions read and write, reset before each run so
// that assignments give the same outcome every time.
void Reset(int precision, int auxstat) {
    core::AreaGuard guard;
    ASSERT_EQ(VarAssign(Lit("_PRECIS"), VarConvert(vt::Integer, D(std::to_string(precision)))), 0);
    ASSERT_EQ(VarAssign(Lit("_AUXSTAT"), VarConvert(vt::Integer, D(std::to_string(auxstat)))), 0);
    ASSERT_EQ(Execute(Lit("QTY=12;PRICE#=3.75;DISC#=5;A=9;B=4;I=7;N#=0;NAME$='Smith';C$=''")), 0);
}

// Everything an evaluation shows: status, value, recorded error and detail,
// and the variables assignments may have changed.
std::string Outcome(const std::string& text) {
    core::ClearLastError();
    core::AreaGuard guard;
    const Status c = Evaluate(D(text));
    std::string out = "status " + std::to_string(c) + " value ";
    if (c == ev::String) {
        out += S(core::AreaTop());
    } else if (c == ev::Number) {
        Num n = 0;
        (void)NumFromDesc(core::AreaTop(), &n);
        out += std::to_string(n);
    }
    out += " error " + std::to_string(core::LastStatus()) + " detail " + S(core::ErrorDetail());
    return out + " vars " + test::ValuesText({"A", "B", "N#", "C$"});
}

struct Case {
    const char* text;
    int precision = 2;
    int auxstat = 0;
};

const std::vector<Case> kCases = {
    {"5*-3"}, {"10-4-3"}, {"12/2/3"}, {"2+3*4"}, {"2*4|1"}, {"5|1"}, {"5@@2"}, {"5@1"},
    {"1.005!2", 3}, {"1.005!2", 2}, {"7/3", 3}, {"7/3", 2}, {"-0.05*0.1"}, {"200\xF7" "10"},
    {"150%10"}, {"1+2>2"}, {"1>0&0"}, {".5+.25"}, {"1D3"}, {".noprint+.iscgi"}, {".nosuch"},
    {"'JOHNSON'=='jo*'"}, {"'JOHNSON'=='jo*'", 2, 128}, {"'JOHNSON'=='*hns*'"},
    {"'abc'+'def'"}, {"\"it's\"+'x'"}, {"'a;b'+'c,d'"}, {"'(x'+')'"}, {"'abc'-'a'"},
    {"A=1;B=2"}, {"A=B=5"}, {"N#=N#+1;N#<100"}, {"C$='x'+NAME$"}, {"A$=5"}, {"N#='5'"},
    {"'lit'=1"}, {"(X)=1"}, {"3=1"}, {"I=70000"}, {"A=B=C$"},
    {"QTY*PRICE#-QTY*PRICE#%DISC#"}, {"(A+B)*(A-B)/7"}, {"((1+1))*((2))"}, {" 1 + 2 "},
    {"FN$MIDS(NAME$;2;3)+FN$TRIM('  x  ')"}, {"fn$trim(' a ')"}, {"FN#SLEN(NAME$)*2"},
    {"", 2}, {"   "}, {"1;2;3"}, {"1,2"}, {"1;"}, {"-5"}, {"1+"}, {"1+;2"}, {"'a'+"},
    {"1*"}, {"+"}, {"'abc"}, {"1+'abc"}, {"(1+2"}, {"1+2)"}, {"f(1)x"}, {"1:2"}, {"1=<2"},
    {"1&|2"}, {"()"}, {"1+'a'-2"}, {"2*(3+'x')"}, {"5+1+"}, {"99999999999999999*99999999999999999"},
    {"92233720368547758.07+1"}, {"99999999999999999999999"}, {"NOARRAY(1)"}, {"PRICE{ART}"},
    {"A=(B=3)*2"}, {"2+(3"}, {"=1"}, {"A="}, {"A==="},
};

TEST_F(TokenCacheTest, SameOutcomeWithAndWithoutTheCache) {
    for (const Case& c : kCases) {
        TokenCacheEnable(false);
        Reset(c.precision, c.auxstat);
        const std::string lexed = Outcome(c.text);
        TokenCacheEnable(true);
        Reset(c.precision, c.auxstat);
        EXPECT_EQ(Outcome(c.text), lexed) << "first cached evaluation of: " << c.text;
        Reset(c.precision, c.auxstat);
        EXPECT_EQ(Outcome(c.text), lexed) << "reused tokens of: " << c.text;
    }
}

// A cached chain is the chain the lexer gives from position 0 on.
TEST_F(TokenCacheTest, CachedTokensAreTheLexersTokens) {
    for (const Case& c : kCases) {
        const std::string text = c.text;
        for (int pass = 0; pass < 2; ++pass) {
            const TokenWalk walk(D(text));
            std::uint16_t position = 0;
            for (std::uint32_t i = 0;; ++i) {
                const Token want = NextToken(D(text), position);
                const Token got = walk.at(i, position);
                ASSERT_EQ(std::string(got.text.view()), text) << text;
                EXPECT_EQ(S(got.operand()), S(want.operand())) << text << " token " << i;
                EXPECT_EQ(S(got.arguments()), S(want.arguments())) << text << " token " << i;
                EXPECT_EQ(got.op, want.op) << text << " token " << i;
                EXPECT_EQ(got.kinds, want.kinds) << text << " token " << i;
                EXPECT_EQ(got.priority, want.priority) << text << " token " << i;
                EXPECT_EQ(got.next, want.next) << text << " token " << i;
                EXPECT_EQ(got.function, want.function) << text << " token " << i;
                EXPECT_EQ(got.status, want.status) << text << " token " << i;
                if (want.op == op::None && want.next >= text.size()) break;
                position = want.next;
            }
        }
    }
}

// The key is the content: one buffer holding different texts in turn gives
// each text's value, and equal texts at different addresses share tokens.
TEST_F(TokenCacheTest, KeyIsTheContentNotTheAddress) {
    Reset(2, 0);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A+B*2", "1700"}, {"A-B*2", "100"}, {"A*B+2", "3800"}, {"A+B*2", "1700"},
        {"(A+B)", "1300"}, {"'x'+'y'", "S:xy"}, {"'x'-'y'", "E:147"},
    };
    std::string buffer;
    for (const auto& [text, expected] : cases) {
        buffer.assign(text);  // same storage each time (short texts stay in place)
        core::ClearLastError();
        core::AreaGuard guard;
        const Status c = Evaluate(D(buffer));
        std::string got = c == ev::String ? "S:" + S(core::AreaTop()) : "E:" + std::to_string(c);
        if (c == ev::Number) {
            Num n = 0;
            (void)NumFromDesc(core::AreaTop(), &n);
            got = std::to_string(n);
        }
        EXPECT_EQ(got, expected) << text;
    }
}

// A walk keeps its chain while thousands of other texts pass through the
// cache, and evicted texts are lexed again with the same values.
TEST_F(TokenCacheTest, EntriesInUseSurviveAndEvictedTextsComeBack) {
    Reset(2, 0);
    const std::string kept = "A*2+B";
    const TokenWalk walk(D(kept));
    for (int i = 0; i < 5000; ++i) {
        const std::string other = std::to_string(i) + "+1";
        core::AreaGuard guard;
        ASSERT_EQ(Evaluate(D(other)), ev::Number) << other;
        Num n = 0;
        (void)NumFromDesc(core::AreaTop(), &n);
        ASSERT_EQ(n, (i + 1) * 100) << other;
    }
    const Token first = walk.at(0, 0);
    EXPECT_EQ(S(first.operand()), "A");
    EXPECT_EQ(first.op, op::Mul);
    const Token last = walk.at(2, first.next + 2);
    EXPECT_EQ(S(last.operand()), "B");
    EXPECT_EQ(last.op, op::None);
    core::AreaGuard guard;
    EXPECT_EQ(S(EvaluateText(Lit("17+1"))), "18");
    EXPECT_EQ(S(EvaluateText(D(kept))), "22");
}

// A number read once is read again when the precision changes between two
// evaluations of the same text.
TEST_F(TokenCacheTest, NumbersFollowThePrecisionOfEachEvaluation) {
    struct C {
        const char* text;
        int precision;
        const char* expected;
    };
    const std::vector<C> cases = {
        {"0.125", 2, "0.13"}, {"0.125", 3, "0.125"}, {"0.125", 2, "0.13"},
        {"2.345!1", 2, "2.4"}, {"2.345!1", 3, "2.3"}, {"2.345!1", 3, "2.3"}, {"2.345!1", 2, "2.4"},
        {"1D3+.datey", 2, "11000"}, {"1D3+.datey", 0, "11000"},
    };
    for (const C& c : cases) {
        Reset(c.precision, 0);
        core::AreaGuard guard;
        EXPECT_EQ(S(EvaluateText(D(c.text))), c.expected) << c.text << " at precision " << c.precision;
    }
}

// Clearing while a walk is in progress leaves that walk's chain intact.
TEST_F(TokenCacheTest, ClearingKeepsChainsInUse) {
    const std::string text = "1+2";
    const TokenWalk walk(D(text));
    TokenCacheClear();
    EXPECT_EQ(S(walk.at(1, 2).operand()), "2");
    core::AreaGuard guard;
    EXPECT_EQ(S(EvaluateText(D(text))), "3");
}

}  // namespace
}  // namespace mq::lang
