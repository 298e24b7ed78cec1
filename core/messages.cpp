// The message catalog, language files and message boxes.
//
// The built-in catalog is kept as the three blocks of tab-separated entries
// it has always been stored as; a lookup searches the right block for the
// number with the quote-aware find, so digits and tabs inside quoted text
// (menu lines in 0110, 0111, 0120) never confuse it.
#include "core/messages.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/lists.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "platform/msgbox.h"

namespace mq::core {
namespace {

// Entries 0001 to 0039, each as four digits, a space and the text, with a tab before the next
// entry. The last entry has no tab, so its text runs to the end of the block. The literal is split
// after \xBF because a hex escape would otherwise swallow the following D.
constexpr char kBlock1[] =
    "0001 " "Unable to initialize String area" "\t"
    "0002 " "Unable to Complete Initialization" "\t"
    "0003 " "Memory Leaks Detected" "\t"
    "0004 " "File not found:%s" "\t"
    "0005 " "Process Completed Succesfully" "\t"
    "0006 " "Cancelled by user" "\t"
    "0007 " "No data Found" "\t"
    "0008 " "Warning " "\t"
    "0009 " "Error " "\t"
    "0010 " "Not defined" "\t"
    "0011 " "Yy,Nn" "\t"
    "0012 " "Information Message" "\t"
    "0013 " "Fatal Error Ocurred" "\t"
    "0014 " "Information Request" "\t"
    "0015 " "Permision Denied" "\t"
    "0016 " "Process in progress....." "\t"
    "0017 " "Bad params for screen field %s\r\n (%s)" "\t"
    "0018 " "Posible loss of data. Please Confirm" "\t"
    "0019 " ".,'0123456789.-D',' NY','  ,NO,YES'" "\t"
    "0020 " "Cancel" "\t"
    "0021 " "SQL Connection Fail" "\t"
    "0022 " "File Maintenance,Data Capture" "\t"
    "0023 " "Key not Found,End of file,,,Bad Key,Repeated Key,Concurrent Change. Update canceled,Data Change. Please confirm,Passwords do not match" "\t"
    "0024 " "Key Updated Canceled" "\t"
    "0025 " "Delete Record(s)?" "\t"
    "0026 " "View,Insert,Delete,Seek" "\t"
    "0027 " "Header Capture,Type of Document,Index search [PgDn/PgUp],Editing [PgDn/PgUp],Line editing,Summary editing,Data saved,New,Modify,Insert Mode,Maintenance Mode,Print Disabled,Print Enabled,Read Only" "\t"
    "0028 " "New,Top,Prev.,Next,Bottom,Search,Save,Delete" "\t"
    "0029 " "Cancel,Find,Save,Insert,Del.Line,Import,Del.Doc.,Print mode" "\t"
    "0030 " "Cancel,PgUp.,PgDn.,Save,Insert,Delete,Import,Mode" "\t"
    "0031 " "Process not defined" "\t"
    "0032 " "There are windows open (%i Screens, %i Windows)" "\t"
    "0033 " "Remember your Safety Copies\n\r\xBF" "Do you want to Close Program? (%i Screens, %i Windows)" "\t"
    "0034 " "Application Selector" "\t"
    "0035 " "You must stablish configuration settings in the default folder.\r\nPlease read the documentation" "\t"
    "0036 " "%s (Unknown Application)" "\t"
    "0037 " "Only available at Index area" "\t"
    "0038 " "Only available in Maintenance Mode,For appending data is recommended to use Insertion Mode" "\t"
    "0039 " "Continue?" "";
// Entries 0040 to 0089. Numbers with no entry here, such as 0069 or 0078, are not found, and the
// lookup returns empty text.
constexpr char kBlock2[] =
    "0040 " "View Log?" "\t"
    "0041 " "HtmlPage not defined" "\t"
    "0042 " "Html Parser/Nav Error" "\t"
    "0043 " "Html environ initialization Error" "\t"
    "0044 " "DefParms File Load Error" "\t"
    "0045 " "Parsing page Error" "\t"
    "0046 " "Control Command Error" "\t"
    "0047 " "Form Log failure" "\t"
    "0048 " "Query Params Error" "\t"
    "0049 " "Choose Selection" "\t"
    "0050 " "OverWrite?" "\t"
    "0051 " "Transaction Confirmation" "\t"
    "0052 " "No Transaction mode defined" "\t"
    "0053 " "No Transaction table defined" "\t"
    "0054 " "Extern SQL table not defined" "\t"
    "0055 " "Transaction Data Needed" "\t"
    "0056 " "'File Name:':'A40'" "\t"
    "0057 " "Transaction Bounds" "\t"
    "0058 " "Import Window" "\t"
    "0059 " "Deleting %s in %s,Updating %s in %s" "\t"
    "0060 " "All Files (%s),%s" "\t"
    "0061 " "FileStruct Files (%s),%s" "\t"
    "0062 " "Screen Files (%s),%s" "\t"
    "0063 " "Print Document Files (%s),%s" "\t"
    "0064 " "Script Files (%s),%s" "\t"
    "0065 " "AppSelect Files (%s),%s" "\t"
    "0066 " "Menu Files (%s),%s" "\t"
    "0067 " "PDF Files (%s),%s" "\t"
    "0068 " "Text Files (%s),%s" "\t"
    "0070 " "Help" "\t"
    "0071 " "Help Pages" "\t"
    "0072 " "Help Page not defined" "\t"
    "0073 " "Untitled Window #%s" "\t"
    "0074 " "Variables and Functions" "\t"
    "0075 " "About Box" "\t"
    "0076 " "(c) %s %s\r\nVersion %s (%s/%s/%s/%s)\r\nProgram: %s\r\nDefault folder: %s\r\nData folder: %s" "\t"
    "0077 " "PgUp/PgDn Avail." "\t"
    "0080 " "(Bigger than),(Smaller than),(Equal to),(From),(To)  ,(No Equal to)" "\t"
    "0081 " "Report Limits Capture" "\t"
    "0082 " "Device Selection" "\t"
    "0083 " "Speed:,Parity:,Lines:,Width:,Step:,View:" "\t"
    "0084 " "No Selection done" "\t"
    "0085 " "Table Selection" "\t"
    "0086 " "Limit Fields Selection" "\t"
    "0087 " "Relational Update" "\t"
    "0088 " "Target File" "\t"
    "0089 " "Relative,Secuential,Delimited,List" "";
// All numbers above 89 are searched here, so 0131 to 9999 are looked up in this block and come
// back empty.
constexpr char kBlock3[] =
    "0090 " "Database access" "\t"
    "0091 " "'Host:':'A30'::%s,'Database:':'A30'::%s,'User:':'A30'::%s,'Password:':'P30'::%s,'Remember (Y/N):':'L1'" "\t"
    "0092 " "'Host:':'A30'::%s,'Database:':'A30','User:':'A30'::'postgres','Password:':'P30'" "\t"
    "0093 " "'Host:':'A30'::%s,'User:':'A30'::'postgres','Password:':'P30'" "\t"
    "0094 " "'Relational Update Type:':'N1'" "\t"
    "0095 " "'Target File:':'A255'::'%s','Append mode:':'L1'::'1'" "\t"
    "0096 " "Fields Selection" "\t"
    "0097 " "Save this Configuration?" "\t"
    "0098 " "Transaction selector" "\t"
    "0099 " "Update Expresion" "\t"
    "0100 " "'Update Expresion:':'A256'" "\t"
    "0101 " "Counted %s rows in %s" "\t"
    "0110 " "'Reports','\tCreate New,[$]','\tReports,[$]%APNAME%report.ppn'" "\t"
    "0111 " "'Transactions','\tExport','\t\tRelative,[$]4','\t\tSecuential,[$]20','\t\tDelimited,[$]52','\t\tList,[$]16404','\tImport','\t\tRelative,[$]5','\t\tSecuential,[$]21','\t\tDelimited,[$]53','\tIntern','\t\tCounter,[$]128','\t\tSelf Update,[$]1','\t\tRelational Update,[$]3','\t\tRelational Unupdate,[$]11','\t\tDeletion,[$]8','\tPredefinined,[$]0'" "\t"
    "0112 " "Extern Program has terminated with error code %s" "\t"
    "0113 " "'Document Title:':'A40','Multiline:':'L1','Avoid in Menu:':'L1'" "\t"
    "0114 " "Report Selection" "\t"
    "0115 " "Last session uncorrectly closed. Recovering data" "\t"
    "0116 " "'New Database:':'A20'" "\t"
    "0117 " "'January,February,March,April,May,June,July,August,September,October,November,December','[M] [D],[Y]'" "\t"
    "0118 " "'Server Backup Folder:':'A50'::'%s','Lan Backup Folder:':'A50'::'%s'" "\t"
    "0119 " "'Reorganization,Reorg'" "\t"
    "0120 " "'Help','\tHelp,Help','\tAbout,Help About'" "\t"
    "0121 " "Only Server Side Copy was done" "\t"
    "0130 " "Exit,Print,Save" "";

// `sizeof - 1` drops each literal's terminating NUL, so the length counts only the entries.
// Positions in a block are uint16_t, so each block must stay below kNone bytes.
constexpr std::array<StrDesc, 3> kBlocks = {
    StrDesc{kBlock1, sizeof kBlock1 - 1}, StrDesc{kBlock2, sizeof kBlock2 - 1},
    StrDesc{kBlock3, sizeof kBlock3 - 1}};

// The loaded language file: numbers first..last, and for each the end of its
// text within list 9 item 2. At most 256 numbers are indexed.
constexpr int kLangIndexMax = 256;
struct Language {
    // NotTried makes the first Msg call attempt a load. After that attempt, the state stays
    // NotFound or Loaded until LanguageReset.
    LanguageState state = LanguageState::NotTried;
    int first = 0;
    int last = 0;
    // ends[k] is the byte offset in the loaded text where the text of number first+k ends. Its
    // start is ends[k-1], or 0 for k == 0.
    std::array<std::uint16_t, kLangIndexMax> ends{};
};
// The single language state read and written by Msg, LanguageLoadText, LanguageReset and
// LanguageFileState.
Language g_lang;

// Builds the zero-padded key and searches the chosen block for it. A hit counts only where an
// entry begins; any other hit is skipped by searching again one byte further on. The text is then
// taken after the key and its space, up to the next tab.
StrDesc catalog_lookup(int number) {
    // Msg(int) maps out-of-range numbers to 0, which lands here and gives empty text.
    if (number <= 0 || number > 9999) return Lit("");
    // The cut-offs follow the block contents: 1 to 39, 40 to 89, and everything above 89.
    const StrDesc block = kBlocks[number <= 39 ? 0 : number <= 89 ? 1 : 2];
    char digits[5];
    // The range check above keeps the result at four digits, so the five-byte buffer never
    // truncates. For example, 7 becomes "0007".
    std::snprintf(digits, sizeof digits, "%04d", number);
    const StrDesc key{digits, 4};
    std::uint16_t at = 0;
    for (;;) {
        at = StrFind(block, key, false, at);
        if (at == kNone) return Lit("");
        // An entry starts the block or follows its separating tab.
        if (at == 0 || block.data[at - 1] == '\t') break;
        ++at;
    }
    // Skips the four digits and the space. The clamp keeps an entry that sits at the very end of a
    // block with no text from reading past the block.
    const std::uint16_t text_at = static_cast<std::uint16_t>(std::min<int>(at + 5, block.length));
    const StrDesc rest = StrSub(block, text_at);
    const std::uint16_t tab = StrFindChar(rest, 0, '\t', false);
    // Returns the text up to the next tab, or to the block end for the last entry. For example, 5
    // gives "Process Completed Succesfully".
    return StrSub(rest, 0, tab == kNone ? rest.length : tab);
}

// Splits text into lines at CR LF, LF or CR.
template <typename Fn>
void for_each_line(std::string_view text, Fn fn) {
    // Passes an empty line in the middle as an empty view. A terminator at the very end yields no
    // extra empty line: "a\n\nb\n" gives "a", "" and "b".
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
        fn(text.substr(i, j - i));
        // Treats CR LF as a single terminator by also stepping over the LF.
        if (j < text.size() && text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ++j;
        i = j + 1;
    }
}

// Only the first four characters are converted, so "0113 text" gives 113. Lines shorter than four
// characters give 0, which LanguageLoadText skips.
int leading_number(std::string_view line) {
    if (line.size() < 4) return 0;
    return StrToInt(StrMake(line.data(), 4));
}

// The state is set to NotFound before any step. Every early return therefore leaves NotFound, and
// later Msg calls do not retry until LanguageReset.
void load_language() {
    g_lang = Language{};
    g_lang.state = LanguageState::NotFound;
    AreaGuard guard;
    const StrDesc code = EnvValue(env::Language);
    // An empty language code puts `*` in the name, so any language file can match.
    const StrDesc name = StrFormat(255, Lit("KW_LANG_%s.MSJ"), {code.empty() ? Lit("*") : code});
    if (StrCheck(name)) return;
    // The first matching file in the default folder, its name compared
    // without case; the read is silent, as a missing language is no error.
    const StrDesc folder = EnvValue(env::DefaultFolder);
    const StrDesc found = FileFind(PathJoin(folder, name));
    if (StrCheck(found)) return;
    // FileFind returns NUL-separated names; the first one is joined back onto the folder.
    const StrDesc path = PathJoin(folder, ListItem(found, '\0', 1));
    const StrDesc text = FileRead(path, 0, kLine, true);
    if (StrCheck(text)) return;
    // Written by translators: UTF-8 is read as 1252 like every definition file.
    std::string decoded(text.view());
    // A decoding failure leaves the state NotFound.
    if (DecodeDefinitionText(path, decoded, true) != st::OK) return;
    (void)LanguageLoadText(decoded);
}

StrDesc language_lookup(int number) {
    // A number outside the file's range returns empty text. Msg does not fall back to the catalog
    // for it while a file is loaded.
    if (number < g_lang.first || number > g_lang.last) return Lit("");
    const StrDesc all = StoreGet(lists::Messages, msgitem::Loaded);
    const std::size_t k = static_cast<std::size_t>(number - g_lang.first);
    const std::uint16_t begin = k == 0 ? 0 : g_lang.ends[k - 1];
    // A number inside the range but missing from the file has begin equal to end, so its text is
    // empty. With entries 1 "Yes" and 3 "Go", ends is {3, 3, 5}: 2 gives length 0, and 3 gives
    // offset 3, length 2, "Go".
    return StrSub(all, begin, static_cast<std::uint16_t>(g_lang.ends[k] - begin));
}

// First character of item `n` (1 or 2) of message 0011 ("Yy,Nn").
char answer_char(int n) {
    // Goes through Msg, so a loaded language's 0011 decides the answer characters.
    const StrDesc yn = Msg(11);
    const std::uint16_t comma = StrFindChar(yn, 0, ',');
    const StrDesc item = n == 1 ? StrSub(yn, 0, comma) : (comma == kNone ? Lit("") : StrSub(yn, comma + 1));
    // An empty item falls back to 'Y' or 'N', for example when a loaded file has no 0011 and
    // Msg(11) is empty.
    return item.length ? item.data[0] : static_cast<char>(n == 1 ? 'Y' : 'N');
}

}  // namespace

// Resets first, so a failed load keeps nothing from an earlier one. Keeps lines whose leading
// numbers ascend, turns each literal backslash-n into CR LF, and indexes the texts by offset. It
// stores the joined text in the Messages list only when at least one entry was kept.
bool LanguageLoadText(std::string_view text) {
    g_lang = Language{};
    g_lang.state = LanguageState::NotFound;
    std::string loaded;
    int count = 0;
    for_each_line(text, [&](std::string_view line) {
        const int number = leading_number(line);
        if (number <= 0) return;
        // A repeated or lower number is dropped; for example, 12 after 15 is ignored.
        if (count > 0 && number <= g_lang.last) return;  // numbers must ascend
        // The first kept number fixes the index base for every later line.
        if (count == 0) g_lang.first = number;
        // With first = 1, number 257 is dropped, because 257 − 1 = 256 exceeds the index.
        if (number - g_lang.first >= kLangIndexMax) return;  // beyond the index
        // The text starts after the four digits and one separator character. A line of just "0012"
        // keeps an empty text.
        std::string entry(line.size() > 5 ? line.substr(5) : std::string_view());
        // Stepping by 2 moves past the inserted CR LF, so it is never rescanned. "a\\nb" becomes
        // "a\r\nb".
        for (std::size_t p = 0; (p = entry.find("\\n", p)) != std::string::npos; p += 2)
            entry.replace(p, 2, "\r\n");
        // Only this entry is dropped; later shorter entries can still fit under kNone.
        if (loaded.size() + entry.size() > kNone) return;
        // Skipped numbers keep empty texts: their end is the previous end.
        for (int k = count ? g_lang.last + 1 : number; k < number; ++k)
            g_lang.ends[static_cast<std::size_t>(k - g_lang.first)] = static_cast<std::uint16_t>(loaded.size());
        loaded += entry;
        g_lang.ends[static_cast<std::size_t>(number - g_lang.first)] = static_cast<std::uint16_t>(loaded.size());
        g_lang.last = number;
        ++count;
    });
    // No entry kept: returns false with the state left NotFound.
    if (count == 0) return false;
    if (StoreSet(lists::Messages, msgitem::Loaded,
                 StrMake(loaded.data(), static_cast<std::uint16_t>(loaded.size()))) != st::OK)
        return false;
    // Set last, so lookups see Loaded only after the store holds the text.
    g_lang.state = LanguageState::Loaded;
    return true;
}

// The number is read from the first four characters, or from the whole text when it is shorter;
// "12" gives 12, "Information Message". A loaded language wins for any nonzero number, even where
// its text is empty. Without one, a full entry such as "0113 Title" returns "Title", from position
// 5 on. Otherwise the catalog is used, and 0 gives empty text.
StrDesc Msg(StrDesc number) {
    if (StrCheck(number)) return Lit("");
    const int n = number.length >= 4 ? StrToInt(StrMake(number.data, 4)) : StrToInt(number);
    // The language file is loaded lazily, on the first lookup after start or reset.
    if (g_lang.state == LanguageState::NotTried) load_language();
    if (n != 0 && g_lang.state == LanguageState::Loaded) return language_lookup(n);
    if (n != 0 && number.length > 4) return StrSub(number, 5);
    return catalog_lookup(n);
}

StrDesc Msg(int number) {
    char digits[8];
    // Out-of-range numbers become "0000", which gives empty text.
    const int len = std::snprintf(digits, sizeof digits, "%04d", number < 0 || number > 9999 ? 0 : number);
    // The view returned never points into `digits`: four characters are a bare number.
    return Msg(StrMake(digits, static_cast<std::uint16_t>(len)));
}

LanguageState LanguageFileState() { return g_lang.state; }

// Back to NotTried, so the next Msg call searches for a language file again.
void LanguageReset() { g_lang = Language{}; }

// Blocks are numbered from 1; any other value gives empty text.
StrDesc CatalogBlock(int block) { return block >= 1 && block <= 3 ? kBlocks[static_cast<std::size_t>(block - 1)] : Lit(""); }

// Maps kind to buttons, icon and a default caption number: 12, 13 or 14, read through Msg like any
// message. Then it turns the pressed button into a character.
char ShowMessage(StrDesc text, StrDesc caption, int kind) {
    AreaGuard guard;
    using namespace mq::platform;
    unsigned style;
    int default_caption;
    switch (kind) {
        case box::Info: style = MB_OK | MB_ICONINFORMATION; default_caption = 14; break;
        case box::Warning: style = MB_OK | MB_ICONEXCLAMATION; default_caption = 12; break;
        case box::OkCancel: style = MB_OKCANCEL | MB_ICONINFORMATION; default_caption = 14; break;
        case box::Stop: style = MB_OK | MB_ICONSTOP; default_caption = 13; break;
        case box::RetryCancel: style = MB_RETRYCANCEL | MB_ICONSTOP; default_caption = 12; break;
        case box::YesNo: style = MB_YESNO | MB_ICONINFORMATION; default_caption = 14; break;
        case box::YesNoCancel: style = MB_YESNOCANCEL | MB_ICONINFORMATION; default_caption = 14; break;
        // An unknown kind gets a plain OK box with no icon.
        default: style = MB_OK; default_caption = 14; break;
    }
    // A caption in an error state is treated like an empty one.
    const StrDesc cap = (caption.ok() && caption.length) ? caption : Msg(default_caption);
    const int answer = ShowMessageBox(StrToZ(text), StrToZ(cap), style);
    switch (answer) {
        case IDOK:
        case IDRETRY:
        // With the built-in catalog, OK, Retry and Yes give 'Y', and No gives 'N'.
        case IDYES: return answer_char(1);
        case IDNO: return answer_char(2);
        case IDCANCEL:
        case IDABORT:
        case IDIGNORE: return kAnswerCancel;
        // Any other return value from the box, including a failure, gives 0.
        default: return 0;
    }
}

// Both sides call answer_char(1), so the comparison holds whichever language supplies 0011.
bool Confirm(StrDesc text) { return ShowMessage(text, Lit(""), box::YesNo) == answer_char(1); }

// Only the exact codes EN, ES, FR, DE and IT (upper case) change the name; anything else returns
// it unchanged. For example, "data/rep.v2.ppn" with "ES" gives "data/rep_es.v2.ppn", and "readme"
// gives "readme_es".
StrDesc LocalizedName(StrDesc file_name, StrDesc language) {
    if (StrCheck(file_name)) return file_name;
    static constexpr std::array<std::string_view, 5> kCodes = {"EN", "ES", "FR", "DE", "IT"};
    static constexpr std::array<std::string_view, 5> kSuffixes = {"_en", "_es", "_fr", "_de", "_it"};
    std::size_t index = kCodes.size();
    for (std::size_t i = 0; i < kCodes.size(); ++i)
        if (language.ok() && language.view() == kCodes[i]) index = i;
    if (index == kCodes.size()) return file_name;
    AreaGuard guard;
    const StrDesc suffix = Lit(kSuffixes[index]);
    // The first full stop of the name part (a folder may hold dots too).
    const std::uint16_t slash = StrFindLastAny(file_name, Lit("\\/"));
    const std::uint16_t name_at = slash == kNone ? 0 : static_cast<std::uint16_t>(slash + 1);
    const std::uint16_t dot = StrFindChar(file_name, name_at, '.');
    if (dot == kNone) return guard.Keep(StrConcat(file_name, suffix));
    const StrDesc base = StrConcat(StrSub(file_name, 0, dot), suffix);
    return guard.Keep(StrConcat(base, StrSub(file_name, dot)));
}

}  // namespace mq::core
