// The message catalog, language files, message boxes and localized names.
#include <gtest/gtest.h>

#include <string>

#include "core/messages.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "platform/msgbox.h"
#include "tests/support/core_fixture.h"

namespace mq::core {
namespace {

using test::D;
using test::S;

class MessagesTest : public test::CoreTest {
protected:
    void SetUp() override {
        test::CoreTest::SetUp();
        // An empty folder: no language file unless a test writes one.
        ASSERT_EQ(SetEnvValue(env::DefaultFolder, D(dir.path().string())), 0);
    }
    // A fixture member, so each test gets its own folder to write language files into.
    test::TempDir dir;
};

TEST_F(MessagesTest, BuiltInCatalog) {
    struct M {
        const char* number;
        const char* expected;
    };
    // Msg takes the four-digit number as text. Numbers absent from the catalog, as well as 0000
    // and 9999, give empty text rather than an error.
    const M cases[] = {
        {"0001", "Unable to initialize String area"},
        {"0039", "Continue?"},
        {"0040", "View Log?"},
        {"0089", "Relative,Secuential,Delimited,List"},
        {"0090", "Database access"},
        {"0130", "Exit,Print,Save"},
        {"0019", ".,'0123456789.-D',' NY','  ,NO,YES'"},
        {"0020", "Cancel"},  // "0020" never matches inside 0019's quoted digits
        {"0033", "Remember your Safety Copies\n\r\xBF" "Do you want to Close Program? (%i Screens, %i Windows)"},
        {"0110", "'Reports','\tCreate New,[$]','\tReports,[$]%APNAME%report.ppn'"},
        {"0120", "'Help','\tHelp,Help','\tAbout,Help About'"},
        {"0069", ""},  // absent
        {"0078", ""},
        {"0000", ""},
        {"9999", ""},
    };
    for (const M& m : cases) EXPECT_EQ(S(Msg(Lit(m.number))), m.expected) << m.number;
    // Msg also takes the number as an integer; message 27 is checked only by its first 14
    // characters.
    EXPECT_EQ(S(Msg(27)).substr(0, 14), "Header Capture");
}

TEST_F(MessagesTest, MenuTextKeepsQuotedTabs) {
    // Message 111 is one long menu text whose 28 tabs sit inside quotes and must survive the
    // lookup.
    const std::string t = S(Msg(111));
    EXPECT_EQ(t.front(), '\'');
    EXPECT_EQ(t.substr(t.size() - 19), "\tPredefinined,[$]0'");
    EXPECT_EQ(std::count(t.begin(), t.end(), '\t'), 28);
}

TEST_F(MessagesTest, FullEntryGivesItsOwnTextWithoutLanguageFile) {
    // Without a language file, a full entry gives the text after its number and blank, but the
    // number 0000 gives nothing.
    EXPECT_EQ(S(Msg(Lit("0113 My own text"))), "My own text");
    EXPECT_EQ(S(Msg(Lit("0000 not a number"))), "");
}

TEST_F(MessagesTest, LanguageFileReplacesCatalog) {
    (void)dir.Write("kw_lang_es.msj",
                    "header line ignored\r\n"
                    "0005 Proceso completado\r\n"
                    "0006 Cancelado\\npor el usuario\n"
                    "0009 Error \r"
                    "0004 out of order, ignored\n");
    // Each line starts with four digits and a blank, so the header line is skipped. A literal \n
    // in a text becomes CR LF, a line ends at CR, LF or CR LF, and a trailing blank is kept.
    // Numbers must rise: 0004 after 0009 is ignored. The file therefore covers 5 to 9, and 4 and
    // 90 give empty text.
    ASSERT_EQ(SetEnvValue(env::Language, Lit("ES")), 0);
    EXPECT_EQ(S(Msg(5)), "Proceso completado");
    EXPECT_EQ(LanguageFileState(), LanguageState::Loaded);
    EXPECT_EQ(S(Msg(6)), "Cancelado\r\npor el usuario");
    EXPECT_EQ(S(Msg(7)), "") << "a skipped number has an empty text";
    EXPECT_EQ(S(Msg(9)), "Error ");
    EXPECT_EQ(S(Msg(4)), "") << "outside the file's range";
    EXPECT_EQ(S(Msg(90)), "");
    EXPECT_EQ(S(Msg(Lit("0113 fallback"))), "") << "a loaded file wins over a full entry";
}

// Translators write UTF-8 too: the texts arrive as 1252; a file holding a
// character 1252 lacks is not loaded (the catalog stays).
TEST_F(MessagesTest, LanguageFileInUtf8) {
    (void)dir.Write("KW_LANG_ES.MSJ", "0020 Cancelaci\xC3\xB3n\r\n0039 \xC2\xBF" "Continuar? \xE2\x82\xAC\r\n");
    ASSERT_EQ(SetEnvValue(env::Language, Lit("ES")), 0);
    EXPECT_EQ(S(Msg(20)), "Cancelaci\xF3n");
    EXPECT_EQ(S(Msg(39)), "\xBF" "Continuar? \x80");
    // LanguageReset drops the loaded state, so the next lookup reads the rewritten file again.
    LanguageReset();
    (void)dir.Write("KW_LANG_ES.MSJ", "0020 Cancelaci\xC3\xB3n \xC5\x82\r\n");
    // The rewritten file holds a character with no 1252 form, so the whole file is dropped and the
    // built-in English text comes back.
    EXPECT_EQ(S(Msg(20)), "Cancel");
    EXPECT_EQ(LanguageFileState(), LanguageState::NotFound);
    EXPECT_EQ(LastStatus(), 0u) << "a lookup records nothing";
}

// A byte-order mark before the first line does not hide its number.
TEST_F(MessagesTest, LanguageFileWithAByteOrderMark) {
    (void)dir.Write("kw_lang_es.msj", "\xEF\xBB\xBF" "0005 Hecho\r\n0006 Cancelado\r\n");
    ASSERT_EQ(SetEnvValue(env::Language, Lit("ES")), 0);
    EXPECT_EQ(S(Msg(5)), "Hecho");
    EXPECT_EQ(S(Msg(6)), "Cancelado");
}

TEST_F(MessagesTest, EmptyLanguageMatchesAnyFile) {
    (void)dir.Write("KW_LANG_FR.MSJ", "0012 Message d'information\n");
    // An empty language code takes any language file in the folder, here the French one.
    ASSERT_EQ(SetEnvValue(env::Language, Lit("")), 0);
    EXPECT_EQ(S(Msg(12)), "Message d'information");
}

TEST_F(MessagesTest, LanguageFileFoundInAnyCase) {
    // The file and the folder are named in other cases than the lookup uses.
    (void)dir.Write("Lang/kw_lang_fr.msj", "0012 Message d'information\r\n0013 Erreur fatale\r\n");
    // The folder is given with a backslash and as upper-case LANG, while the disk holds Lang and a
    // lower-case file name; both are still found.
    ASSERT_EQ(SetEnvValue(env::DefaultFolder, D(dir.path().string() + "\\LANG")), 0);
    ASSERT_EQ(SetEnvValue(env::Language, Lit("FR")), 0);
    EXPECT_EQ(S(Msg(13)), "Erreur fatale");
    EXPECT_EQ(LanguageFileState(), LanguageState::Loaded);
}

TEST_F(MessagesTest, MissingLanguageFileKeepsCatalog) {
    ASSERT_EQ(SetEnvValue(env::Language, Lit("DE")), 0);
    EXPECT_EQ(S(Msg(20)), "Cancel");
    EXPECT_EQ(LanguageFileState(), LanguageState::NotFound);
    EXPECT_EQ(LastStatus(), 0u) << "a lookup records nothing";
    EXPECT_EQ(LastStatus(), 0u) << "a missing language is no error";
    // The state never changes after the first lookup.
    (void)dir.Write("KW_LANG_DE.MSJ", "0020 Abbrechen\n");
    EXPECT_EQ(S(Msg(20)), "Cancel");
}

TEST_F(MessagesTest, LanguageIndexHoldsAt256Numbers) {
    std::string text;
    // Builds 300 lines, "0001 m1" to "0300 m300". The index keeps only 256 numbers, so message 256
    // is found and 257 gives empty text.
    for (int n = 1; n <= 300; ++n) text += (n < 10 ? "000" : n < 100 ? "00" : "0") + std::to_string(n) + " m" + std::to_string(n) + "\n";
    (void)dir.Write("KW_LANG_EN.MSJ", text);
    ASSERT_EQ(SetEnvValue(env::Language, Lit("EN")), 0);
    EXPECT_EQ(S(Msg(256)), "m256");
    EXPECT_EQ(S(Msg(257)), "");
}

TEST_F(MessagesTest, MessageBoxKindsAndAnswers) {
    using namespace platform;
    struct B {
        int kind;
        int answer;
        unsigned style;
        const char* caption;
        char expected;
    };
    // Each kind maps to a button set, an icon and a default caption, and an unknown kind such as 9
    // shows a plain OK box. OK, Retry and Yes return 'Y', No returns 'N', Cancel returns 3, and an
    // answer of 0 returns 0.
    const B cases[] = {
        {box::Info, IDOK, MB_OK | MB_ICONINFORMATION, "Information Request", 'Y'},
        {box::Warning, IDOK, MB_OK | MB_ICONEXCLAMATION, "Information Message", 'Y'},
        {box::OkCancel, IDCANCEL, MB_OKCANCEL | MB_ICONINFORMATION, "Information Request", 3},
        {box::Stop, IDOK, MB_OK | MB_ICONSTOP, "Fatal Error Ocurred", 'Y'},
        {box::RetryCancel, IDRETRY, MB_RETRYCANCEL | MB_ICONSTOP, "Information Message", 'Y'},
        {box::YesNo, IDNO, MB_YESNO | MB_ICONINFORMATION, "Information Request", 'N'},
        {box::YesNoCancel, IDCANCEL, MB_YESNOCANCEL | MB_ICONINFORMATION, "Information Request", 3},
        {9, IDOK, MB_OK, "Information Request", 'Y'},
        {box::Info, 0, MB_OK | MB_ICONINFORMATION, "Information Request", 0},
    };
    for (const B& b : cases) {
        // Clears the record of shown boxes and sets the answer the next box gives, so each case
        // sees exactly one box.
        ResetMessageBoxes();
        ScriptMessageBoxAnswer(b.answer);
        EXPECT_EQ(ShowMessage(Lit("text"), Lit(""), b.kind), b.expected) << "kind " << b.kind;
        ASSERT_EQ(ShownMessageBoxes().size(), 1u);
        EXPECT_EQ(ShownMessageBoxes()[0].style, b.style) << "kind " << b.kind;
        EXPECT_EQ(ShownMessageBoxes()[0].caption, b.caption) << "kind " << b.kind;
    }
    ResetMessageBoxes();
    ScriptMessageBoxAnswer(IDOK);
    (void)ShowMessage(Lit("t"), Lit("My caption"), box::Info);
    EXPECT_EQ(ShownMessageBoxes()[0].caption, "My caption");
}

TEST_F(MessagesTest, UnansweredHeadlessBoxTakesFirstButton) {
    // With no scripted answer, the box takes its first button, so Confirm is true; a scripted No
    // makes it false.
    EXPECT_TRUE(Confirm(Lit("Continue?")));
    platform::ScriptMessageBoxAnswer(platform::IDNO);
    EXPECT_FALSE(Confirm(Lit("Continue?")));
}

TEST_F(MessagesTest, AnswersFollowTranslatedYesNo) {
    (void)dir.Write("KW_LANG_ES.MSJ", "0011 Ss,Nn\n");
    ASSERT_EQ(SetEnvValue(env::Language, Lit("ES")), 0);
    platform::ScriptMessageBoxAnswer(platform::IDYES);
    EXPECT_EQ(ShowMessage(Lit("x"), Lit("c"), box::YesNo), 'S');
    platform::ScriptMessageBoxAnswer(platform::IDYES);
    EXPECT_TRUE(Confirm(Lit("x")));
}

TEST_F(MessagesTest, LocalizedNames) {
    struct L {
        const char* name;
        const char* lang;
        const char* expected;
    };
    // Inserts an underscore and the lower-cased language before the first dot of the file name,
    // never a dot in the folder part, and at the end when the name has no dot; PT leaves the name
    // unchanged.
    const L cases[] = {
        {"HELP.HLP", "ES", "HELP_es.HLP"},
        {"HELP.HLP", "EN", "HELP_en.HLP"},
        {"HELP.HLP", "PT", "HELP.HLP"},
        {"A.B.C", "DE", "A_de.B.C"},
        {"NOEXT", "IT", "NOEXT_it"},
        {"docs/v1.2/HELP.HLP", "FR", "docs/v1.2/HELP_fr.HLP"},
    };
    for (const L& l : cases) EXPECT_EQ(S(LocalizedName(Lit(l.name), Lit(l.lang))), l.expected) << l.name;
}

}  // namespace
}  // namespace mq::core
