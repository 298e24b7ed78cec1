// The data dictionary: definition, the default-key rule, lookups, checks,
// field references, the state stack, the loader's line kinds and errors,
// and the catalog build through a fake query source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "data/dictionary.h"
#include "data/dictload.h"
#include "lang/numbers.h"
#include "lang/variables.h"
#include "tests/support/lang_fixture.h"

namespace mq::data {
namespace {

using core::Lit;
using test::D;
using test::S;
namespace st = core::st;

// A field line: NN, columns 2-8 free, width in 9-11, type in 13, name from 14.
std::string Field(int nn, int width, char type, const char* name) {
    char buf[128];
    // For example, Field(1, 10, 'A', "CODE") gives "01       010 ACODE". snprintf cuts off
    // anything past 127 characters.
    std::snprintf(buf, sizeof buf, "%02d       %03d %c%s", nn, width, type, name);
    return buf;
}

std::string Lines(std::initializer_list<std::string> lines) {
    std::string s;
    // Every line, the last one included, ends in CR LF.
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

// DictReset runs in both SetUp and TearDown, so no dictionary carries over from one test to the
// next.
class DictionaryTest : public test::LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        DictReset();
    }
    void TearDown() override {
        DictReset();
        LangTest::TearDown();
    }
    static Status Load(const std::string& text) {
        // TEST is the source name that error details quote as "TEST, line N". /default becomes the
        // folder of any file whose header names none, as DictFolder(2) and DictFolder(3) show.
        return DictLoadText(D(text), Lit("TEST"), Lit("/nowhere"), Lit("/default"));
    }
    static KeyPart Part(std::uint16_t file, std::uint16_t key, int i) {
        // The array is zero-initialised, so parts that DictKeyParts does not fill read as {0, 0}.
        // The part count it returns is ignored.
        KeyPart parts[kMaxKeyParts]{};
        (void)DictKeyParts(file, key, parts);
        return parts[i];
    }
    // Three files: CLIENTS (CODE 10, N_LINE 3, DATE 8 D), ITEMS (REF 6),
    // ORDERS (NUM 4, OTHER 2, NUL 1).
    static std::string ThreeFiles() {
        return Lines({"01*/data*01clients", Field(1, 10, 'A', "CODE"), Field(1, 3, 'N', "N_LINE"),
                      Field(1, 8, 'D', "DATE"), "02**02Items", Field(2, 6, 'A', "REF"),
                      "03*  *00ORDERS", Field(3, 4, 'N', "NUM"), Field(3, 2, 'A', "OTHER"),
                      Field(3, 1, 'A', "NUL")});
    }
};

TEST_F(DictionaryTest, FilesWithoutKeyLinesGetDefaultKeys) {
    ASSERT_EQ(Load(ThreeFiles()), 0) << S(core::ErrorDetail());
    ASSERT_EQ(DictFileCount(), 3);
    EXPECT_EQ(S(DictFileName(1)), "CLIENTS");
    EXPECT_EQ(S(DictFileName(2)), "ITEMS");
    EXPECT_EQ(S(DictFolder(1)), "/data");
    EXPECT_EQ(S(DictFolder(2)), "/default");
    EXPECT_EQ(S(DictFolder(3)), "/default");
    EXPECT_EQ(DictAttribute(1), 1);
    // Record length: 10 + 3 + 8 = 21.
    EXPECT_EQ(DictRecordLength(1), 21);
    // 3 + 1 + 3 fields across the three files.
    EXPECT_EQ(DictTotalFields(), 7);
    // To the end of N_LINE (offset 10, width 3), else to the end of field 1.
    struct Case {
        std::uint16_t file;
        KeyPart key;
    };
    for (const Case c : {Case{1, {0, 13}}, Case{2, {0, 6}}, Case{3, {0, 4}}}) {
        EXPECT_EQ(DictKeyCount(c.file), 1) << c.file;
        EXPECT_EQ(Part(c.file, 1, 0).offset, c.key.offset) << c.file;
        EXPECT_EQ(Part(c.file, 1, 0).length, c.key.length) << c.file;
    }
    const FieldEntry date = DictField(1, 3);
    EXPECT_EQ(date.offset, 13);
    EXPECT_EQ(date.width, 8);
    EXPECT_EQ(date.type, 'D');
    EXPECT_EQ(DictStoredFieldCount(3), 1);  // OTHER and NUL are fillers
    EXPECT_EQ(DictStoredFieldCount(1), 3);
}

TEST_F(DictionaryTest, KeyLinesCompleteEarlierFilesFirst) {
    std::string text = ThreeFiles();
    text += Lines({"33 key   <00010050011002001400300200050006001000700100080010009001>",
                   "33 second<0011003>"});
    ASSERT_EQ(Load(text), 0) << S(core::ErrorDetail());
    // Files 1 and 2 keep their default keys, while file 3 has only its two listed keys, making 1 +
    // 1 + 2 = 4.
    EXPECT_EQ(DictKeyCount(1), 1);
    EXPECT_EQ(DictKeyCount(2), 1);
    ASSERT_EQ(DictKeyCount(3), 2);
    EXPECT_EQ(DictTotalKeys(), 4);
    // Eight groups: the first five are kept.
    KeyPart parts[kMaxKeyParts];
    ASSERT_EQ(DictKeyParts(3, 1, parts), 5);
    EXPECT_EQ(parts[0].offset, 0);
    EXPECT_EQ(parts[0].length, 5);
    EXPECT_EQ(parts[1].offset, 10);
    EXPECT_EQ(parts[1].length, 2);
    // Length of the first 2 parts of key 1: 5 + 2 = 7.
    EXPECT_EQ(DictKeyLength(3, 1, 2), 7);
    EXPECT_EQ(Part(3, 2, 0).offset, 10);
    EXPECT_EQ(Part(2, 1, 0).length, 6);  // file 2's default key, stored before
}

TEST_F(DictionaryTest, LastLineAKeyLineLeavesLaterFilesWithoutKeys) {
    // ThreeFiles alone ends on a field line and gives every file a default key. Ending instead on
    // file 1's key line leaves files 2 and 3 with none.
    ASSERT_EQ(Load(ThreeFiles() + Lines({"31<0001004>"})), 0);
    EXPECT_EQ(DictKeyCount(1), 1);
    EXPECT_EQ(DictKeyCount(2), 0);
    EXPECT_EQ(DictKeyCount(3), 0);
}

TEST_F(DictionaryTest, MalformedLinesStopWithStatusAndPlace) {
    struct Case {
        std::string line;
        Status code;
    };
    const Case cases[] = {
        {"xx not a class", st::BADINPUTDATA},
        {"01*folder*XXNAME", st::BADINPUTDATA},
        {"01*folder*01", st::BADINPUTDATA},
        {"01       abc ANAME", st::BADINPUTDATA},
        {"01       01", st::BADINPUTDATA},
        {"31 no groups", st::BADINPUTDATA},
        {"31<00010x5>", st::BADINPUTDATA},
        {"31<0000005>", st::BADINPUTDATA},
        {"31<000100>", st::BADINPUTDATA},
        {"35<0001005>", st::BADINPUTDATA},  // file 5 is not defined
        {"65:1R1K1=X", st::BADFILENUMBER},
        {"01" + std::string(600, ' ') + "x", st::STRINGTOOLONG},
    };
    for (const Case& c : cases) {
        DictReset();
        core::ClearLastError();
        // The NEVER header after the bad line must not be reached.
        const std::string text = Lines({"01**01FIRST", Field(1, 4, 'A', "A"), c.line, "02**01NEVER"});
        EXPECT_EQ(Load(text), c.code) << c.line;
        EXPECT_EQ(DictFileCount(), 1) << c.line;  // loading stopped
        const std::string detail = S(core::ErrorDetail());
        // substr(0, 40) also works for shorter lines, since it stops at the end of the string.
        EXPECT_NE(detail.find("TEST, line 3: " + c.line.substr(0, 40)), std::string::npos)
            << c.line << " -> " << detail;
    }
}

TEST_F(DictionaryTest, FieldBeforeAnyHeaderIsFileOutOfBound) {
    // A field line with no header before it has no file to join.
    EXPECT_EQ(Load(Lines({Field(1, 4, 'A', "A")})), st::FILEOUTBOUND);
    EXPECT_EQ(DictTotalFields(), 0);
    EXPECT_NE(S(core::ErrorDetail()).find("TEST, line 1"), std::string::npos);
}

TEST_F(DictionaryTest, ThirtyFilesAtMost) {
    for (int i = 1; i <= kMaxFiles; ++i) {
        ASSERT_EQ(DictDefineFile(0, D("F" + std::to_string(i)), Lit("")), 0) << i;
    }
    EXPECT_EQ(DictAddField(Lit("X"), 3, 'A'), 0);  // file 30 takes fields
    // The 31st definition is refused and leaves the count at kMaxFiles.
    EXPECT_EQ(DictDefineFile(0, Lit("F31"), Lit("")), st::FILEOUTBOUND);
    EXPECT_EQ(DictFileCount(), kMaxFiles);
    EXPECT_EQ(S(DictFileName(30)), "F30");
}

TEST_F(DictionaryTest, NamesUpperCasedUnlessAuxstat8) {
    ASSERT_EQ(DictDefineFile(0, Lit("clients"), Lit("")), 0);
    (void)lang::SysSetBits(lang::sys::AUXSTAT, 8, true);
    // With AUXSTAT bit 8 set, a name is stored and matched exactly as typed, so ORDERS does not
    // find orders. Once the bit is cleared, clients finds CLIENTS again.
    ASSERT_EQ(DictDefineFile(0, Lit("orders"), Lit("")), 0);
    EXPECT_EQ(S(DictFileName(1)), "CLIENTS");
    EXPECT_EQ(S(DictFileName(2)), "orders");
    EXPECT_EQ(DictFileByName(Lit("orders")), 2);
    EXPECT_EQ(DictFileByName(Lit("ORDERS")), 0);
    (void)lang::SysSetBits(lang::sys::AUXSTAT, 8, false);
    EXPECT_EQ(DictFileByName(Lit("clients")), 1);
}

TEST_F(DictionaryTest, Lookups) {
    ASSERT_EQ(Load(ThreeFiles()), 0);
    EXPECT_EQ(DictFieldByName(1, Lit("DATE")), 3);
    EXPECT_EQ(DictFieldByName(1, Lit("date")), kNoField);  // case-sensitive
    EXPECT_EQ(DictFieldByName(9, Lit("DATE")), kNoField);
    EXPECT_EQ(S(DictFieldName(3, 1)), "NUM");
    // An out-of-range field comes back as an entry whose status carries the error.
    EXPECT_EQ(DictField(3, 9).status, st::DATAOUTBOUND);

    (void)lang::SysSet(lang::sys::CURFIL, 2);
    // DictFileByName trims blanks, ignores case, accepts a file number written as text, and
    // answers CURFIL (2 here) for an empty name. An unknown name and -4 both give 0.
    const std::pair<const char*, std::uint16_t> by_name[] = {
        {"ITEMS", 2}, {"items", 2}, {" orders ", 3}, {"3", 3}, {"", 2}, {"NOPE", 0}, {"-4", 0}};
    for (const auto& [name, file] : by_name) EXPECT_EQ(DictFileByName(Lit(name)), file) << name;

    EXPECT_EQ(DictEffectiveFile(3), 3);
    // An undefined file number falls back to CURFIL, so 7 gives 2.
    EXPECT_EQ(DictEffectiveFile(7), 2);
    // File 4 is not defined, so the call is refused; a successful call writes CURFIL.
    EXPECT_FALSE(DictSetCurrentFile(4));
    EXPECT_TRUE(DictSetCurrentFile(1));
    EXPECT_EQ(lang::SysGet(lang::sys::CURFIL), 1);

    // Keys: by first field, first date key, key fields.
    const KeyPart by_date[] = {{13, 8}};
    // DictAddKey takes the file, the part count and the parts. File 1 now has its default key 1,
    // key 2 = {13, 8} over DATE, and key 3 with parts at offset 2 in CODE and offset 11 in N_LINE.
    ASSERT_EQ(DictAddKey(1, 1, by_date), 0);
    const KeyPart two[] = {{2, 3}, {11, 4}};
    ASSERT_EQ(DictAddKey(1, 2, two), 0);
    // Key 2 starts at DATE and key 1 at CODE, while no key of file 1 is found for N_LINE, so that
    // lookup gives 0.
    EXPECT_EQ(DictKeyByFirstField(1, 3), 2);
    EXPECT_EQ(DictKeyByFirstField(1, 1), 1);
    EXPECT_EQ(DictKeyByFirstField(1, 2), 0);
    EXPECT_EQ(DictFirstDateKey(1), 2);
    // -1 marks a file with no key over a D field; file 2 has only REF.
    EXPECT_EQ(DictFirstDateKey(2), -1);
    std::uint16_t fields[kMaxKeyParts];
    std::uint16_t n = 0;
    // Key 3's parts fall in CODE at offset 2 and in N_LINE at offset 11, which gives fields 1 and
    // 2.
    ASSERT_EQ(DictKeyFields(1, 3, fields, &n), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(fields[0], 1);
    EXPECT_EQ(fields[1], 2);
    // Offset 21 equals file 1's record length and lies past every field, so mapping this key 4 to
    // fields fails.
    const KeyPart beyond[] = {{21, 1}};
    ASSERT_EQ(DictAddKey(1, 1, beyond), 0);
    EXPECT_EQ(DictKeyFields(1, 4, fields, &n), st::INTERNALERROR);
    // A key with zero parts on file 2 maps to field 1 alone.
    const KeyPart none[1] = {};
    ASSERT_EQ(DictAddKey(2, 0, none), 0);
    ASSERT_EQ(DictKeyFields(2, 2, fields, &n), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(fields[0], 1);
    // File 4 is not defined.
    EXPECT_EQ(DictAddKey(4, 1, by_date), st::BADINPUTDATA);
}

TEST_F(DictionaryTest, Checks) {
    ASSERT_EQ(Load(ThreeFiles()), 0);
    struct Case {
        int file;
        int field;
        Status code;
        const char* detail;
    };
    // Field -1 checks the file only. A failure writes the file and field into the error detail,
    // and a success leaves it empty after ClearLastError.
    const Case cases[] = {
        {1, -1, 0, ""},  {1, 3, 0, ""}, {2, 2, st::DATAOUTBOUND, "(File:2, Field:2)"},
        {0, -1, st::DATAOUTBOUND, "(File:0, Field:-1)"}, {4, 1, st::DATAOUTBOUND, "(File:4, Field:1)"},
        {1, 0, st::DATAOUTBOUND, "(File:1, Field:0)"},
    };
    for (const Case& c : cases) {
        core::ClearLastError();
        EXPECT_EQ(DictCheckField(c.file, c.field), c.code) << c.file << "," << c.field;
        EXPECT_EQ(S(core::ErrorDetail()), c.detail) << c.file << "," << c.field;
    }
    EXPECT_EQ(DictCheckKey(1, 1), 0);
    // File 1 has only its default key, so key 2 is out of range.
    EXPECT_EQ(DictCheckKey(1, 2), st::DATAOUTBOUND);
    EXPECT_EQ(DictCheckKey(9, 1), st::DATAOUTBOUND);
}

TEST_F(DictionaryTest, FieldReferences) {
    ASSERT_EQ(Load(ThreeFiles()), 0);
    (void)lang::SysSet(lang::sys::CURFIL, 1);
    struct Case {
        const char* ref;
        Status status;
        std::uint8_t file;
        std::uint16_t field;
    };
    // A reference is field{file}. An empty brace means CURFIL (1 here), and a bare {2} is field 0,
    // the whole record. Either side may be a number or a name in any case, and blanks are allowed.
    // A field number past the file's fields gives DATAOUTBOUND, while an unknown field name, field
    // 0 before a brace, or broken braces give SINTAXERROR.
    const Case cases[] = {
        {"DATE{}", 0, 1, 3},       {"{2}", 0, 2, 0},          {"3{CLIENTS}", 0, 1, 3},
        {"NUM{3}", 0, 3, 1},       {"REF{items}", 0, 2, 1},   {" 2 { 1 }", 0, 1, 2},
        {"NUM{9}", st::FILEOUTBOUND, 0, 0}, {"NUM{NOPE}", st::FILEOUTBOUND, 0, 0},
        {"NUM{1", st::SINTAXERROR, 0, 0},   {"NUM", st::SINTAXERROR, 0, 0},
        {"}NUM{1", st::SINTAXERROR, 0, 0},  {"NOPE{1}", st::SINTAXERROR, 0, 0},
        {"0{1}", st::SINTAXERROR, 0, 0},    {"4{1}", st::DATAOUTBOUND, 0, 0},
    };
    for (const Case& c : cases) {
        core::ClearLastError();
        const FieldEntry f = DictFieldRef(Lit(c.ref));
        EXPECT_EQ(f.status, c.status) << c.ref;
        if (c.status) continue;
        EXPECT_EQ(f.file, c.file) << c.ref;
        EXPECT_EQ(f.number, c.field) << c.ref;
    }
    EXPECT_EQ(DictFieldRef(Lit("{2}")).width, 6);  // the whole record
    core::ClearLastError();
    (void)DictFieldRef(Lit("NOPE{1}"));
    // An unknown field name is quoted in the detail after "Field:".
    EXPECT_EQ(S(core::ErrorDetail()), "Field:NOPE{1}");
}

TEST_F(DictionaryTest, Relations) {
    // The two 61 lines are joined with ':' into file 1's text, each without its leading label; the
    // 62 line leaves file 2 with none.
    ASSERT_EQ(Load(ThreeFiles() + Lines({"61 rel:12R1K4=X:2R1K3=CODE{1}", "61 more:3R2K1='A B'", "62 nothing"})), 0)
        << S(core::ErrorDetail());
    EXPECT_EQ(S(DictRelationText(1)), "12R1K4=X:2R1K3=CODE{1}:3R2K1='A B'");
    EXPECT_EQ(S(DictRelationText(2)), "");
    // A segment reads as file, R, number, K, key, =, expression. Here 2R1K3=CODE{1} gives key 3
    // for file 2, number 1.
    EXPECT_EQ(DictRelationKey(1, 2, 1), 3);  // not the 2R1K inside 12R1K4
    EXPECT_EQ(S(DictRelationExpr(1, 2, 1)), "CODE{1}");
    EXPECT_EQ(DictRelationKey(1, 12, 1), 4);
    EXPECT_EQ(DictRelationKey(1, 3, 2), 1);
    // The quotes around an expression are removed.
    EXPECT_EQ(S(DictRelationExpr(1, 3, 2)), "A B");
    // There is no 3R1 segment, so the key is 0 and the expression is empty.
    EXPECT_EQ(DictRelationKey(1, 3, 1), 0);
    EXPECT_EQ(S(DictRelationExpr(1, 3, 1)), "");
    // File 4 is not defined.
    EXPECT_EQ(DictAddRelation(4, Lit("x")), st::BADFILENUMBER);
}

TEST_F(DictionaryTest, FilePaths) {
    ASSERT_EQ(DictDefineFile(0, Lit("CUSTOMERS"), Lit("/data")), 0);
    ASSERT_EQ(DictDefineFile(0, Lit("X"), Lit("/data/")), 0);
    struct Case {
        std::uint16_t file;
        int kind;
        std::uint16_t compat;
        const char* path;
    };
    // Kind 1 is the bare name, 2 adds .FD, 3 adds .DIR (.NDX under COMPAT 2), 4 .NDX, 5 .TMP and 6
    // .TXT. COMPAT 8 cuts CUSTOMERS to eight characters, a trailing slash on the folder is not
    // doubled, and an unknown kind or file gives the error text.
    const Case cases[] = {
        {1, 1, 0, "CUSTOMERS"},          {1, 2, 0, "/data/CUSTOMERS.FD"}, {1, 3, 0, "/data/CUSTOMERS.DIR"},
        {1, 3, 2, "/data/CUSTOMERS.NDX"}, {1, 6, 0, "/data/CUSTOMERS.TXT"}, {1, 5, 8, "/data/CUSTOMER.TMP"},
        {1, 1, 8, "CUSTOMER"},            {2, 4, 0, "/data/X.NDX"},        {1, 7, 0, "<error 168>"},
        {3, 1, 0, "<error 168>"},
    };
    for (const Case& c : cases) {
        core::AreaGuard guard;
        (void)lang::SysSet(lang::sys::COMPAT, c.compat);
        EXPECT_EQ(S(DictFilePath(c.file, c.kind)), c.path) << c.file << " kind " << c.kind << " compat " << c.compat;
    }
}

TEST_F(DictionaryTest, StateStack) {
    ASSERT_EQ(Load(ThreeFiles()), 0);
    (void)lang::SysSet(lang::sys::CURFIL, 2);
    // Everything added after this save (file 4 and its field, key and relation, plus the CURFIL
    // change) must be undone by DictRestore.
    ASSERT_EQ(DictSave(), 0);
    const std::uint16_t fields = DictTotalFields();
    const std::uint16_t keys = DictTotalKeys();
    ASSERT_EQ(DictDefineFile(0, Lit("TEMP"), Lit("")), 0);
    ASSERT_EQ(DictAddField(Lit("T1"), 5, 'A'), 0);
    const KeyPart part[] = {{0, 5}};
    ASSERT_EQ(DictAddKey(4, 1, part), 0);
    ASSERT_EQ(DictAddRelation(4, Lit("1R1K1=T1")), 0);
    (void)lang::SysSet(lang::sys::CURFIL, 4);
    DictRestore();
    EXPECT_EQ(DictFileCount(), 3);
    EXPECT_EQ(DictTotalFields(), fields);
    EXPECT_EQ(DictTotalKeys(), keys);
    EXPECT_EQ(lang::SysGet(lang::sys::CURFIL), 2);
    // The name and relation stores shrink too, not only the counts: three file names and one
    // relation entry per file.
    EXPECT_EQ(core::StoreCount(dlist::FileNames), 3);
    EXPECT_EQ(core::StoreCount(dlist::FieldNames), fields);
    EXPECT_EQ(core::StoreCount(dlist::Relations), 3);
    // A new file takes the freed number cleanly.
    ASSERT_EQ(DictDefineFile(0, Lit("AGAIN"), Lit("")), 0);
    EXPECT_EQ(DictFieldCount(4), 0);
    EXPECT_EQ(DictKeyCount(4), 0);
    EXPECT_EQ(S(DictRelationText(4)), "");

    // kDictStackDepth saves fill the stack, and one more is refused with PRCSTCKERROR.
    for (int i = 0; i < kDictStackDepth; ++i) ASSERT_EQ(DictSave(), 0) << i;
    EXPECT_EQ(DictSave(), st::PRCSTCKERROR);
    DictRestoreTo(4);  // already there: nothing is popped
    EXPECT_EQ(DictSavedLevels(), kDictStackDepth);
    // With nothing saved, a restore empties the dictionary.
    while (DictSavedLevels() > 0) DictRestore();
    DictRestore();
    EXPECT_EQ(DictFileCount(), 0);
    EXPECT_EQ(DictTotalFields(), 0);
    EXPECT_EQ(DictTotalKeys(), 0);
}

TEST_F(DictionaryTest, LoadsFilesWithIncludesAndVariables) {
    test::TempDir dir;
    // The $ folder in 01*$*00YYSHARED includes dictionary YY from the same folder, whose two files
    // become files 2 and 3. XXREL.DAT supplies the relation lines.
    dir.Write("XXDICC.DAT", Lines({"01**01CLIENTS", Field(1, 6, 'A', "CODE"), "01*$*00YYSHARED", "31<0001002>"}));
    dir.Write("XXREL.DAT", Lines({"62 r:1R1K1=CODE"}));
    dir.Write("YYDICC.DAT", Lines({"01*/shared*00COUNTRIES", Field(1, 2, 'A', "ISO"), "02**00REGIONS",
                                   Field(2, 3, 'A', "REG")}));
    const std::string folder = dir.path().string();
    ASSERT_EQ(DictLoad(D(folder), Lit("XX"), Lit("/default")), 0) << S(core::ErrorDetail());
    ASSERT_EQ(DictFileCount(), 3);
    EXPECT_EQ(S(DictFileName(2)), "COUNTRIES");
    EXPECT_EQ(S(DictFolder(2)), "/shared");
    // The included dictionary ends in a field line: every file got its
    // default key. After the include the offset is the file count - 1, so
    // key line 31 is file 3's second key.
    EXPECT_EQ(DictKeyCount(1), 1);
    // File 3's default key covers REG, length 3, and the 31 line's group 0001002 adds key 2 with
    // length 2.
    ASSERT_EQ(DictKeyCount(3), 2);
    EXPECT_EQ(Part(3, 1, 0).length, 3);
    EXPECT_EQ(Part(3, 2, 0).length, 2);
    EXPECT_EQ(S(DictRelationText(2)), "1R1K1=CODE");
    core::AreaGuard guard;
    lang::Num v = 0;
    // Loading defines a variable for each file name that holds its number: regions reads 3, scaled
    // by 10 to the current precision.
    ASSERT_EQ(lang::NumFromDesc(lang::VarRead(Lit("regions")), &v), 0);
    EXPECT_EQ(v, 3 * lang::Pow10(lang::Precision()));
}

TEST_F(DictionaryTest, MissingDictionaryFileNamesThePath) {
    test::TempDir dir;
    const std::string folder = dir.path().string();
    EXPECT_EQ(DictLoad(D(folder), Lit("ZZ"), Lit("")), st::FILE_NOT_FOUND);
    // The detail is the full path of the missing dictionary, and the module in the high 16 bits of
    // LastStatus is DataFile.
    EXPECT_EQ(S(core::ErrorDetail()), folder + "/ZZDICC.DAT");
    EXPECT_EQ(core::LastStatus() >> 16, core::mod::DataFile);
    // A missing relations file is not an error.
    dir.Write("ZZDICC.DAT", Lines({"01**00ONE", Field(1, 1, 'A', "A")}));
    // Only ZZDICC.DAT exists now; the load still succeeds.
    core::ClearLastError();
    EXPECT_EQ(DictLoad(D(folder), Lit("ZZ"), Lit("")), 0);
}

TEST_F(DictionaryTest, IncludeLoopsStop) {
    test::TempDir dir;
    dir.Write("AADICC.DAT", Lines({"01*$*00AAAGAIN"}));
    // AA includes AA itself, and the loader stops with LOOP_FAILURE.
    EXPECT_EQ(DictLoad(D(dir.path().string()), Lit("AA"), Lit("")), st::LOOP_FAILURE);
}

// A fake catalog: statements are answered from a map of rows.
struct FakeCatalog {
    using Row = std::map<std::string, std::string>;
    // answers maps each exact statement text to its rows, and asked logs every statement in order.
    // current points at the rows of the latest answer and stays valid after Query returns, since
    // it points into answers or at a static empty list.
    std::map<std::string, std::vector<Row>> answers;
    std::vector<std::string> asked;
    const std::vector<Row>* current = nullptr;

    static StrDesc Value(const void* source, int row, StrDesc column) {
        // Reads one column of one row; a column the row lacks, such as character_maximum_length
        // for text, reads as an empty string.
        const auto* rows = static_cast<const std::vector<Row>*>(source);
        const Row& r = (*rows)[static_cast<std::size_t>(row)];
        const auto it = r.find(std::string(column.view()));
        return it == r.end() ? Lit("") : D(it->second);
    }
    static Status Query(void* context, StrDesc sql, CatalogResult* result) {
        // Logs the statement and answers with its rows, or with no rows for a statement not in the
        // map; the status is always 0.
        auto* self = static_cast<FakeCatalog*>(context);
        self->asked.emplace_back(sql.view());
        static const std::vector<Row> none;
        const auto it = self->answers.find(self->asked.back());
        self->current = it == self->answers.end() ? &none : &it->second;
        *result = CatalogResult{static_cast<int>(self->current->size()), self->current, &FakeCatalog::Value};
        return 0;
    }
};

// The notice lambda below captures nothing, so it records into this global.
std::vector<std::string> g_notices;

TEST_F(DictionaryTest, CatalogBuild) {
    FakeCatalog cat;
    // The table name o'x checks quoting, and empty has no column rows.
    cat.answers[std::string(kCatalogTablesSql)] = {
        {{"table_name", "clients"}}, {{"table_name", "empty"}}, {{"table_name", "o'x"}}, {{"table_name", "wide"}}};
    // Traced widths: numeric(12,2) gives 12 + sign + point = 14, numeric(5,0) gives 6 with no
    // point, and numeric(3,3) gives 3 + sign + point + leading 0 = 7, which the expected 6 shows
    // is not the rule taken. Integer takes its numeric_precision, 32, as the width.
    cat.answers[S(CatalogStatement(kCatalogColumnsSql, Lit("clients")))] = {
        {{"column_name", "code"}, {"data_type", "character varying"}, {"character_maximum_length", "10"}},
        {{"column_name", "FEC"}, {"data_type", "character varying"}, {"character_maximum_length", "8"}},
        {{"column_name", "qty"}, {"data_type", "integer"}, {"numeric_precision", "32"}, {"numeric_scale", "0"}},
        {{"column_name", "amount"}, {"data_type", "numeric"}, {"numeric_precision", "12"}, {"numeric_scale", "2"}},
        {{"column_name", "day"}, {"data_type", "date"}},
        {{"column_name", "fec"}, {"data_type", "character"}, {"character_maximum_length", "4"}},
        {{"column_name", "note"}, {"data_type", "text"}},
        {{"column_name", "total"}, {"data_type", "numeric"}},
        {{"column_name", "whole"}, {"data_type", "numeric"}, {"numeric_precision", "5"}, {"numeric_scale", "0"}},
        {{"column_name", "rate"}, {"data_type", "numeric"}, {"numeric_precision", "3"}, {"numeric_scale", "3"}},
    };
    cat.answers[S(CatalogStatement(kCatalogColumnsSql, Lit("o'x")))] = {
        {{"column_name", "k"}, {"data_type", "character varying"}, {"character_maximum_length", "3"}}};
    // A column longer than a record can hold, beside another.
    cat.answers[S(CatalogStatement(kCatalogColumnsSql, Lit("wide")))] = {
        {{"column_name", "id"}, {"data_type", "integer"}, {"numeric_precision", "32"}, {"numeric_scale", "0"}},
        {{"column_name", "body"}, {"data_type", "character varying"}, {"character_maximum_length", "100000"}}};
    // indkey "1 4" is an index on columns 1 and 4, code and amount, while "0" is the expression
    // index that adds no key.
    cat.answers[S(CatalogStatement(kCatalogIndexesSql, Lit("clients")))] = {{{"indkey", "1 4"}}, {{"indkey", "0"}}};
    g_notices.clear();
    // false asks for the columns too. CatalogNamesOnlyAndTableLimit passes true, and only the
    // table list is queried there.
    ASSERT_EQ(DictBuildFromCatalog(&FakeCatalog::Query, &cat, false,
                                   [](StrDesc line) { g_notices.push_back(S(line)); }),
              0)
        << S(core::ErrorDetail());
    // Names as the catalog gives them; the table without columns and the
    // one wider than a record are left out, with a notice each.
    ASSERT_EQ(DictFileCount(), 2);
    // Names keep the catalog's case, yet the lookup below still finds "CLIENTS".
    EXPECT_EQ(S(DictFileName(1)), "clients");
    EXPECT_EQ(S(DictFileName(2)), "o'x");
    EXPECT_EQ(DictFileByName(Lit("CLIENTS")), 1);
    EXPECT_EQ(g_notices, (std::vector<std::string>{"Catalog: table without columns left out: empty",
                                                   "Catalog: table wider than a record left out: wide"}));
    struct Case {
        std::uint16_t field;
        char type;
        std::uint16_t width;
    };
    // numeric(p, s) counts the sign and the point (and the 0 before it when
    // every digit is a decimal); types without a bound get the documented widths.
    for (const Case c : {Case{1, 'A', 10}, Case{2, 'D', 8}, Case{3, 'N', 32}, Case{4, '2', 14}, Case{5, 'D', 8},
                         Case{6, 'A', 4}, Case{7, 'A', kCatalogTextWidth}, Case{8, 'N', kCatalogNumberWidth},
                         Case{9, 'N', 6}, Case{10, '3', 6}}) {
        EXPECT_EQ(DictField(1, c.field).type, c.type) << c.field;
        EXPECT_EQ(DictField(1, c.field).width, c.width) << c.field;
    }
    ASSERT_EQ(DictKeyCount(1), 1);  // the expression index has no columns
    KeyPart parts[kMaxKeyParts];
    // Part 2 is amount: offset 10 + 8 + 32 = 50, width 14.
    ASSERT_EQ(DictKeyParts(1, 1, parts), 2);
    EXPECT_EQ(parts[1].offset, 50);
    EXPECT_EQ(parts[1].length, 14);
    EXPECT_EQ(DictKeyCount(2), 1);  // default key
    // The column statement for o'x carries the quote doubled inside the SQL literal.
    EXPECT_NE(std::find(cat.asked.begin(), cat.asked.end(),
                        "SELECT * FROM information_schema.columns WHERE table_schema='public' AND TABLE_NAME='o''x' "
                        "ORDER BY ordinal_position;"),
              cat.asked.end());
    core::AreaGuard guard;
    lang::Num v = 0;
    ASSERT_EQ(lang::NumFromDesc(lang::VarRead(Lit("clients")), &v), 0);
    // clients is file 1, scaled like every variable read here.
    EXPECT_EQ(v, 1 * lang::Pow10(lang::Precision()));
}

TEST_F(DictionaryTest, CatalogNamesOnlyAndTableLimit) {
    FakeCatalog cat;
    std::vector<FakeCatalog::Row> tables;
    for (int i = 0; i < 35; ++i) tables.push_back({{"table_name", "t" + std::to_string(i)}});
    cat.answers[std::string(kCatalogTablesSql)] = tables;
    ASSERT_EQ(DictBuildFromCatalog(&FakeCatalog::Query, &cat, true), 0);
    // 35 tables are offered, but only kCatalogMaxTables become files. Names-only mode sends just
    // the table query and defines no fields.
    EXPECT_EQ(DictFileCount(), kCatalogMaxTables);
    EXPECT_EQ(cat.asked.size(), 1u);
    EXPECT_EQ(DictTotalFields(), 0);
}

}  // namespace
}  // namespace mq::data
