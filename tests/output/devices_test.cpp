// Device names, specifications, the printer table and device output to
// files: classification, switches, redirection, unixprn.txt, printer
// geometry and control sequences, translation, wrapping, paging, the
// protection of definition files and the files that are appended to.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "lang/variables.h"
#include "output/devices.h"
#include "output/devselect.h"
#include "output/devspec.h"
#include "output/printers.h"
#include "output/serial.h"
#include "platform/msgbox.h"
#include "tests/output/output_fixture.h"

namespace mq::output::test {
namespace {

using mq::test::D;
using mq::test::S;

// Runs on the OutputTest fixture, whose set-up makes the temporary folder the working directory,
// so the relative device names below create and read files there.
class DeviceTest : public OutputTest {
protected:
    // Opens, writes each text, closes; the open's and the close's status.
    Status Print(const std::string& spec, std::initializer_list<std::string> texts) {
        DeviceOutput dev;
        // When the open fails, its status is returned at once and nothing is written or closed.
        if (const Status c = DeviceOpen(D(spec), dev)) return c;
        // Write statuses are dropped, so a failed write can only show in the status the close
        // returns, as AWriteThatFailsIsReported expects.
        for (const std::string& t : texts) (void)DeviceWrite(dev, D(t));
        return DeviceClose(dev);
    }
};

// Classification depends on two settings as well as the name: the printers bit turns WINPRN from
// 0x81 into 0x80, and PRNTOFILE 2 turns COM1: from 0xC8 into 0xC1 while LPT1 stays 0xC5. Names
// match in either case, a trailing switch does not change CON's kind, and COM: or LPTX without a
// number get the same kind as a plain text file.
TEST_F(DeviceTest, NamesAreClassified) {
    struct Case {
        const char* name;
        bool printers;  // _SYSCOMPAT bit 128
        int print_to_file;
        std::uint16_t kind;
    };
    const Case cases[] = {
        {"", false, 0, 0x82},          {"CON", false, 0, 0x82},        {"con /WD:40", false, 0, 0x82},
        {"LPT1", false, 0, 0xC5},      {"lpt3", false, 0, 0xC5},       {"lp0", false, 0, 0xC5},
        {"usb2", false, 0, 0xC5},      {"COM1:", false, 0, 0xC8},      {"COM2:9600,8,N,1", false, 0, 0xC8},
        {"COM1:", false, 2, 0xC1},     {"LPT1", false, 2, 0xC5},       {"out.PDF", false, 0, 0xA0},
        {"out.pdf", false, 0, 0xA0},   {"list.TXT", false, 0, 0x81},   {"WINPRN", false, 0, 0x81},
        {"WINPRN", true, 0, 0x80},     {"COM:", false, 0, 0x81},       {"LPTX", false, 0, 0x81},
    };
    // Both settings are written for every case, because the table mixes them and a value left over
    // from the previous case would change the result.
    for (const Case& c : cases) {
        (void)lang::SysSetBits(lang::sys::SYSCOMPAT, kCompatPrinters, c.printers);
        SetInteger("PRNTOFILE", c.print_to_file);
        core::AreaGuard guard;
        EXPECT_EQ(DeviceClassify(core::StrFromZ(c.name)), c.kind) << c.name;
    }
}

// A value of -1 means the switch was absent. Switches take ':' or '=', values may be quoted, /VW
// reads Y or N in either case, and /LANDSCAPE stands alone. The name keeps its case and path, and
// a blank spec gives an empty name.
TEST_F(DeviceTest, SpecificationsAreRead) {
    struct Case {
        const char* spec;
        const char* name;
        int lines, width, step;
        bool view, landscape;
    };
    const Case cases[] = {
        {"LPT1 /LP:66 /WD:132", "LPT1", 66, 132, -1, false, false},
        {"LPT1 /WD=132", "LPT1", -1, 132, -1, false, false},
        {"LPT1", "LPT1", -1, -1, -1, false, false},
        {"out.txt /VW:Y /ST:2", "out.txt", -1, -1, 2, true, false},
        {"out.txt /VW:n", "out.txt", -1, -1, -1, false, false},
        {"/home/STEVE/out.txt /LP:10", "/home/STEVE/out.txt", 10, -1, -1, false, false},
        {"WINPRN /LANDSCAPE /LP:30", "WINPRN", 30, -1, -1, false, true},
        {"COM1:9600,8,N,1 /WD:'40'", "COM1:9600,8,N,1", -1, 40, -1, false, false},
        {"  ", "", -1, -1, -1, false, false},
    };
    for (const Case& c : cases) {
        DeviceSpec ds;
        ASSERT_EQ(DeviceSpecParse(core::StrFromZ(c.spec), ds), 0) << c.spec;
        EXPECT_EQ(ds.name, c.name) << c.spec;
        EXPECT_EQ(ds.lines, c.lines) << c.spec;
        EXPECT_EQ(ds.width, c.width) << c.spec;
        EXPECT_EQ(ds.step, c.step) << c.spec;
        EXPECT_EQ(ds.view, c.view) << c.spec;
        EXPECT_EQ(ds.landscape, c.landscape) << c.spec;
    }
    // A non-digit, a negative number and an oversized number each make the parse fail with
    // BADINPUTDATA.
    for (const char* bad : {"LPT1 /LP:6x", "LPT1 /WD:-5", "LPT1 /LP:123456"}) {
        DeviceSpec ds;
        core::ClearLastError();
        EXPECT_EQ(DeviceSpecParse(core::StrFromZ(bad), ds), core::st::BADINPUTDATA) << bad;
    }
}

// An LPTn$ variable redirects its port to a file, and usb and lp names go to unixprn.txt. An
// unredirected LPT5 keeps its own name until PRNTOFILE is 2, and even then a redirection still
// wins.
TEST_F(DeviceTest, PortsGoToTheirRedirectionOrTheUnixPrinterFile) {
    SetString("LPT2$", "lpt2.prn");
    EXPECT_EQ(PortTarget("LPT2"), "lpt2.prn");
    EXPECT_EQ(PortTarget("usb2"), "unixprn.txt");
    EXPECT_EQ(PortTarget("lp0"), "unixprn.txt");
    EXPECT_EQ(PortTarget("LPT5"), "LPT5");
    SetInteger("PRNTOFILE", 2);
    EXPECT_EQ(PortTarget("LPT5"), "unixprn.txt");
    EXPECT_EQ(PortTarget("LPT2"), "lpt2.prn");

    // PRNTOFILE is put back to 0 before printing, so usb2 is routed by the rule shown above and
    // not by the setting.
    SetInteger("PRNTOFILE", 0);
    ASSERT_EQ(Print("usb2", {"hello\r\n"}), 0);
    // A port printer without a printer file: no control sequences.
    EXPECT_EQ(Read("unixprn.txt"), "hello\r\n");
}

// PrinterFileBytes makes one record, which is read as printer 1. Printer 2, absent from the file,
// gets 80 columns, 72 lines and empty sequences. Printer 0 gets 80 columns.
TEST_F(DeviceTest, PrinterTableGivesGeometryAndSequences) {
    // LPT1 has codes, width 132 and 66 lines; LPT2 is missing from the file.
    Write("KWPRNP00.DAT", PrinterFileBytes({{{"\x1B\x0F", "\x12", "", "", "", "", "", "", "", ""}, 132, 66}}));
    EXPECT_EQ(PrinterDefaults(1).width, 132);
    EXPECT_EQ(PrinterDefaults(1).lines, 66);
    EXPECT_EQ(PrinterDefaults(2).width, 80);
    EXPECT_EQ(PrinterDefaults(2).lines, 72);
    EXPECT_EQ(PrinterDefaults(0).width, 80);
    EXPECT_EQ(S(PrinterSequence(1, 0)), "\x1B\x0F");
    EXPECT_EQ(S(PrinterSequence(1, 1)), "\x12");
    EXPECT_EQ(S(PrinterSequence(2, 0)), "");

    // Both ports are redirected to files so that what is sent to the printer can be read back.
    SetString("LPT1$", "lpt1.prn");
    SetString("LPT2$", "lpt2.prn");
    DeviceOutput dev;
    ASSERT_EQ(DeviceOpen(D("LPT1"), dev), 0);
    EXPECT_EQ(dev.width, 132);
    EXPECT_EQ(dev.lines, 66);
    EXPECT_EQ(dev.printer, 1);
    // Opening publishes the device geometry in the DEVWID and DEVHIG system values.
    EXPECT_EQ(lang::SysGet(lang::sys::DEVWID), 132);
    EXPECT_EQ(lang::SysGet(lang::sys::DEVHIG), 66);
    ASSERT_EQ(DeviceWrite(dev, D("\x0Fsmall\x12\r\n")), 0);
    ASSERT_EQ(DeviceClose(dev), 0);
    // Resets (entries 1, 3, 5, 7, 9) at open, the sequences in the text,
    // entry 1 again at close.
    EXPECT_EQ(Read("lpt1.prn"), "\x12\x1B\x0Fsmall\x12\r\n\x12");

    // LPT2 opens with the fall-back geometry because its record is missing.
    ASSERT_EQ(DeviceOpen(D("LPT2"), dev), 0);
    EXPECT_EQ(dev.width, 80);
    EXPECT_EQ(dev.lines, 72);
    ASSERT_EQ(DeviceClose(dev), 0);

    // Switches in the spec override the table's 132 columns by 66 lines.
    ASSERT_EQ(DeviceOpen(D("LPT1 /LP:10 /WD:40"), dev), 0);
    EXPECT_EQ(dev.width, 40);
    EXPECT_EQ(dev.lines, 10);
    ASSERT_EQ(DeviceClose(dev), 0);
}

// Labels come from the header's comma list, index 0 being Cond and index 11 Lines. Edits go to the
// in-memory copy: a byte value of 256 and a record the file lacks are refused with DATAOUTBOUND.
// PrinterDefaults keeps reporting the stored width until PrinterFileSave writes the change.
TEST_F(DeviceTest, PrinterFileEditsAreCheckedAndSaved) {
    Write("KWPRNP00.DAT", PrinterFileBytes({{{"\x1B", "", "", "", "", "", "", "", "", ""}, 80, 72}}));
    PrinterFile file;
    ASSERT_EQ(PrinterFileRead(file), 0);
    EXPECT_EQ(PrinterLabel(file, 0), "Cond");
    EXPECT_EQ(PrinterLabel(file, 11), "Lines");
    EXPECT_EQ(PrinterByteSet(file, 1, pentry::Width, 0, 136), 0);
    core::ClearLastError();
    EXPECT_EQ(PrinterByteSet(file, 1, 0, 1, 256), core::st::DATAOUTBOUND);
    core::ClearLastError();
    EXPECT_EQ(PrinterByteSet(file, 2, 0, 0, 1), core::st::DATAOUTBOUND);  // no record 2
    unsigned v = 0;
    // Entry 0 holds only one byte, so its second byte reads back as the zero padding.
    ASSERT_EQ(PrinterByteGet(file, 1, 0, 1, v), 0);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(PrinterDefaults(1).width, 80);  // loaded before the save
    ASSERT_EQ(PrinterFileSave(file), 0);
    EXPECT_EQ(PrinterDefaults(1).width, 136);
}

TEST_F(DeviceTest, PrinterLettersAreTranslated) {
    SetString("LPT1$", "lpt1.prn");
    // Each of these high bytes is replaced by another one for the printer, and the 0x0E before '!'
    // leaves nothing in the output.
    ASSERT_EQ(Print("LPT1", {"\xF1\xD1\xBA\xE1\xE9\xED\xF3\xFA\x0E!"}), 0);
    EXPECT_EQ(Read("lpt1.prn"), "\xA4\xA5\xA7\xA0\x82\xA1\xA2\xA3!");
    // A text file keeps the letters; the pitch controls become blanks and
    // the others vanish.
    ASSERT_EQ(Print("plain.txt", {"\xF1\x0E\x0F\x12|\x1C\x10x"}), 0);
    EXPECT_EQ(Read("plain.txt"), "\xF1   |x");
}

TEST_F(DeviceTest, LongLinesWrapAtTheWidth) {
    // With no /WD a text file is 80 columns wide. The 90 characters become 80, a line end added by
    // the device, then the last 10 followed by the text's own line end.
    const std::string ninety = std::string(80, 'a') + std::string(10, 'b');
    ASSERT_EQ(Print("wrap.txt", {ninety + "\r\n", "next"}), 0);
    EXPECT_EQ(Read("wrap.txt"), std::string(80, 'a') + "\r\n" + std::string(10, 'b') + "\r\nnext");
    // A line of exactly the width followed by its line end is one line.
    ASSERT_EQ(Print("exact.txt /WD:5", {"12345\r\n", "6"}), 0);
    EXPECT_EQ(Read("exact.txt"), "12345\r\n6");
    // Control characters take no column.
    SetString("LPT1$", "lpt1.prn");
    // No printer file exists here, so 0x0F writes nothing and takes no column: 'abc' fills the 3
    // columns and 'd' starts a new line.
    ASSERT_EQ(Print("LPT1 /WD:3", {"\x0F" "abcd"}), 0);
    EXPECT_EQ(Read("lpt1.prn"), "abc\r\nd");
}

TEST_F(DeviceTest, PositionMovesThroughLinesAndPages) {
    DeviceOutput dev;
    // Pages are 3 lines by 20 columns, and positions count from 1.
    ASSERT_EQ(DeviceOpen(D("pages.txt /LP:3 /WD:20"), dev), 0);
    ASSERT_EQ(DevicePosition(dev, 2, 4), 0);
    ASSERT_EQ(DeviceWrite(dev, D("x")), 0);
    EXPECT_EQ(lang::SysGet(lang::sys::DEVLIN), 2);
    EXPECT_EQ(lang::SysGet(lang::sys::DEVPOS), 5);
    // Line 1 lies before us: it is on the next page.
    ASSERT_EQ(DevicePosition(dev, 1, 2), 0);
    ASSERT_EQ(DeviceWrite(dev, D("y")), 0);
    EXPECT_EQ(dev.page, 2);
    EXPECT_EQ(lang::SysGet(lang::sys::DEVPAG), 2);
    core::ClearLastError();
    EXPECT_EQ(DevicePosition(dev, 4, 1), core::st::DATAOUTBOUND);
    ASSERT_EQ(DeviceClose(dev), 0);
    EXPECT_EQ(Read("pages.txt"), "\r\n   x\r\n\r\n y");
}

// Printing to an existing .TXT file replaces it, while .LOG and .out files are extended after
// their old contents.
TEST_F(DeviceTest, TextFilesAreEmptiedLogsAreAppended) {
    Write("out.TXT", "old contents");
    Write("run.LOG", "first\r\n");
    Write("run.out", "one\r\n");
    ASSERT_EQ(Print("out.TXT", {"new"}), 0);
    ASSERT_EQ(Print("run.LOG", {"second"}), 0);
    ASSERT_EQ(Print("run.out", {"two"}), 0);
    EXPECT_EQ(Read("out.TXT"), "new");
    EXPECT_EQ(Read("run.LOG"), "first\r\nsecond");
    EXPECT_EQ(Read("run.out"), "one\r\ntwo");
}

// A scripted No answers the overwrite question. The print is cancelled, the file keeps its text,
// and exactly one box, carrying 'OverWrite?', was shown.
TEST_F(DeviceTest, ExistingFilesAreReplacedOnlyWhenTheUserAgrees) {
    Write("keep.txt", "precious");
    platform::ScriptMessageBoxAnswer(platform::IDNO);
    EXPECT_EQ(Print("keep.txt", {"new"}), core::st::USER_CANCELED);
    EXPECT_EQ(Read("keep.txt"), "precious");
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    EXPECT_NE(platform::ShownMessageBoxes()[0].text.find("OverWrite?"), std::string::npos);
    // No temporary file is left beside it.
    int files = 0;
    // Every regular file in the folder is counted, and keep.txt should be the only one.
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

// Each of these extensions, in upper or lower case, is refused with PERMISSION_DENIED. The
// existing CLI.PPN keeps its text and DICC.DAT is not created.
TEST_F(DeviceTest, DefinitionFilesAreNeverWritten) {
    Write("CLI.PPN", "screen");
    for (const char* name : {"CLI.PPN", "DICC.DAT", "INVOICE.PDC", "MENU.PMT", "run.PRX", "x.pan"}) {
        core::ClearLastError();
        EXPECT_EQ(Print(name, {"report"}), core::st::PERMISSION_DENIED) << name;
    }
    EXPECT_EQ(Read("CLI.PPN"), "screen");
    EXPECT_FALSE(std::filesystem::exists(Path("DICC.DAT")));
    // Redirected ports are guarded too.
    SetString("LPT1$", "DICC.DAT");
    core::ClearLastError();
    EXPECT_EQ(Print("LPT1", {"x"}), core::st::PERMISSION_DENIED);
}

TEST_F(DeviceTest, AWriteThatFailsIsReported) {
    // /dev/full accepts the open but fails each write for lack of space, and that failure must
    // come out of DeviceClose.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    SetString("LPT1$", "/dev/full");
    DeviceOutput dev;
    ASSERT_EQ(DeviceOpen(D("LPT1"), dev), 0);
    (void)DeviceWrite(dev, D("lost"));
    EXPECT_EQ(DeviceClose(dev), core::st::FILE_IO);
}

TEST_F(DeviceTest, WritingAClosedDeviceFails) {
    // A default-constructed output was never opened, so the write is refused with FILENOTINIT.
    DeviceOutput dev;
    core::ClearLastError();
    EXPECT_EQ(DeviceWrite(dev, D("x")), core::st::FILENOTINIT);
}

TEST_F(DeviceTest, SpoolerPrintersGetRawJobs) {
    // A stand-in spooler: the status command knows "office" (the default)
    // and the printing command keeps a copy of each job with its options.
    const std::string log = Path("jobs.log");
    // The status script prints office as the default for -d and lists office and lab for -e.
    Write("lpstat.sh", "#!/bin/sh\ncase \"$1\" in -d) echo 'system default destination: office';; "
                       "-e) echo office; echo lab;; esac\n");
    // The print script appends its arguments to jobs.log. Because the loop leaves the last
    // argument in last, it then appends that file's contents to data.out.
    Write("lp.sh", "#!/bin/sh\necho \"$@\" >> " + log + "\nfor last; do :; done\ncat \"$last\" >> " + Path("data.out") + "\n");
    std::filesystem::permissions(Path("lpstat.sh"), std::filesystem::perms::owner_all);
    std::filesystem::permissions(Path("lp.sh"), std::filesystem::perms::owner_all);
    // The commands run for printer status and for printing are taken from these environment
    // variables.
    setenv(kPrinterStatusVar, Path("lpstat.sh").c_str(), 1);
    setenv(kPrintCommandVar, Path("lp.sh").c_str(), 1);
    // The application description set here becomes the job title passed with -t.
    ASSERT_EQ(core::SetEnvValue(core::env::AppDescrip, D("Demo")), 0);

    // Without the selection's bit a printer name is a file name.
    ASSERT_EQ(Print("lab", {"to a file"}), 0);
    EXPECT_EQ(Read("lab"), "to a file");

    (void)lang::SysSetBits(lang::sys::SYSCOMPAT, kCompatPrinters, true);
    ASSERT_EQ(Print("lab", {"raw job\r\n"}), 0);
    EXPECT_EQ(Read("data.out"), "raw job\r\n");
    EXPECT_NE(Read("jobs.log").find("-d lab -o raw -t Demo"), std::string::npos) << Read("jobs.log");

    // A port redirected to a printer prints through it, with its codes.
    SetString("LPT1$", "office");
    // The redirected port still translates, so the high byte arrives replaced, after the first
    // job's bytes.
    ASSERT_EQ(Print("LPT1", {"\xF1"}), 0);
    EXPECT_EQ(Read("data.out"), "raw job\r\n\xA4");
    // The variables are removed so that later tests do not run these scripts.
    unsetenv(kPrinterStatusVar);
    unsetenv(kPrintCommandVar);
}

TEST_F(DeviceTest, ASpoolerThatFailsIsReported) {
    // Only -e gets an answer, so no default printer is reported, and the print script always exits
    // with 1.
    Write("lpstat.sh", "#!/bin/sh\n[ \"$1\" = -e ] && echo office\nexit 0\n");
    Write("lp.sh", "#!/bin/sh\nexit 1\n");
    std::filesystem::permissions(Path("lpstat.sh"), std::filesystem::perms::owner_all);
    std::filesystem::permissions(Path("lp.sh"), std::filesystem::perms::owner_all);
    setenv(kPrinterStatusVar, Path("lpstat.sh").c_str(), 1);
    setenv(kPrintCommandVar, Path("lp.sh").c_str(), 1);
    (void)lang::SysSetBits(lang::sys::SYSCOMPAT, kCompatPrinters, true);
    // A print command that exits with a failure gives DEVICEIOERROR.
    EXPECT_EQ(Print("office", {"x"}), core::st::DEVICEIOERROR);
    // No default printer: the drawn printer cannot start.
    core::ClearLastError();
    EXPECT_EQ(Print("WINPRN", {"x"}), core::st::INTERNALERROR);
    unsetenv(kPrinterStatusVar);
    unsetenv(kPrintCommandVar);
}

// Each row is a Selection of device, speed, serial settings, file name, lines, width, step and
// view, with the spec and mask it yields. Serial fields follow the colon, joined by commas, and a
// file name replaces PDF or TXT. In these rows /VW appears only for PDF, and WINPRN and the
// unknown DEV come out bare.
TEST_F(DeviceTest, TheSelectionBuildsASpecification) {
    struct Case {
        Selection choice;
        const char* spec;
        std::uint16_t mask;
    };
    const Case cases[] = {
        {{"COM1:", "9600", "N,8,1", "", "66", "80", "1", "Y"}, "COM1:9600,N,8,1 /LP:66 /WD:80 /ST:1", 0x1F},
        {{"LPT1", "", "", "", "66", "132", "", "Y"}, "LPT1 /LP:66 /WD:132", 0x1C},
        {{"PDF", "", "", "out.pdf", "", "", "", "Y"}, "out.pdf /VW:Y", 0x3C},
        {{"TXT", "", "", "list.txt", "60", "", "2", ""}, "list.txt /LP:60 /ST:2", 0x3C},
        {{"WINPRN", "", "", "", "66", "80", "", ""}, "WINPRN", 0},
        {{"DEV", "", "", "", "", "", "", ""}, "DEV", 0},
    };
    for (const Case& c : cases) {
        std::string spec;
        ASSERT_EQ(SelectionBuild(c.choice, spec), 0) << c.spec;
        EXPECT_EQ(spec, c.spec);
        // The built spec is also stored in the Messages list under kSelectionItem.
        EXPECT_EQ(S(core::StoreGet(core::lists::Messages, kSelectionItem)), c.spec);
        EXPECT_EQ(SelectionMask(c.choice.device), c.mask) << c.spec;
        // What the selection writes, the device reads back.
        DeviceSpec ds;
        EXPECT_EQ(DeviceSpecParse(D(spec), ds), 0) << spec;
    }
    std::string spec;
    core::ClearLastError();
    // An empty selection gives BADINPUTDATA.
    EXPECT_EQ(SelectionBuild(Selection{}, spec), core::st::BADINPUTDATA);
    // The selection's serial order is read as speed, parity, data, stop.
    PortSpec ps;
    ASSERT_EQ(PortSpecParse(D("COM1:9600,O,7,2"), ps), 0);
    EXPECT_EQ(ps.parity, 'O');
    EXPECT_EQ(ps.data_bits, 7);
}

}  // namespace
}  // namespace mq::output::test
