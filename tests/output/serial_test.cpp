// Serial ports against pseudo-terminal pairs made by socat: specifications,
// the four slots, line settings, writing as a report device, and a scanner
// whose scan reaches _SCAN$ through the window's poll and event 23.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/status.h"
#include "core/lists.h"
#include "core/strarea.h"
#include "lang/variables.h"
#include "output/devices.h"
#include "output/serial.h"
#include "platform/sys/serial.h"
#include "platform/win/consts.h"
#include "platform/win/queue.h"
#include "tests/output/output_fixture.h"
#include "tests/support/services.h"
#include "ui/keymap.h"
#include "ui/pump.h"
#include "ui/windows.h"
#include "ui/winprocs.h"

namespace mq::output::test {
namespace {

using mq::test::D;
using mq::test::S;

// A pair of connected pseudo-terminals: what is written to one end arrives
// at the other. Made by socat, which is ended with the pair.
class PtyPair {
public:
    // Forks a child that runs socat with two raw, non-echoing pty ends linked at <folder>/<name>a
    // and <folder>/<name>b; the parent keeps the child's pid so that the destructor can end it.
    explicit PtyPair(const std::filesystem::path& folder, const std::string& name)
        : a_((folder / (name + "a")).string()), b_((folder / (name + "b")).string()) {
        pid_ = fork();
        if (pid_ == 0) {
            // The child's stdout and stderr go to /dev/null so that socat's messages stay out of
            // the test output.
            const int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            const std::string left = "pty,raw,echo=0,link=" + a_;
            const std::string right = "pty,raw,echo=0,link=" + b_;
            execlp("socat", "socat", left.c_str(), right.c_str(), static_cast<char*>(nullptr));
            // Reached only when execlp fails, for example when socat is not installed; the parent
            // then sees the child exit in its wait loop.
            _exit(127);
        }
        // socat makes the links once both ends exist.
        while (!(std::filesystem::exists(a_) && std::filesystem::exists(b_))) {
            int status = 0;
            // A non-blocking wait: if socat exited before making both links, pid_ becomes -1, so
            // ok() reports false and the destructor signals nothing.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            usleep(1000);
        }
    }
    // Terminates socat and reaps it so that no zombie outlives the test; skipped when the child
    // already exited in the constructor.
    ~PtyPair() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    [[nodiscard]] bool ok() const { return pid_ > 0; }
    [[nodiscard]] const std::string& a() const { return a_; }
    [[nodiscard]] const std::string& b() const { return b_; }

private:
    std::string a_;
    std::string b_;
    pid_t pid_ = -1;
};

// The other end, opened raw.
int OpenRaw(const std::string& path) {
    // O_NOCTTY keeps the pty from becoming the test process's controlling terminal, and raw mode
    // stops the line discipline from echoing or rewriting bytes such as \r\n, so comparisons see
    // exactly what the port sent.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// Reads from fd until `n` bytes came.
std::string ReadBytes(int fd, std::size_t n) {
    std::string out;
    char buf[256];
    while (out.size() < n) {
        // Asks for no more than the bytes still missing, so a read never takes data beyond n; a
        // read of zero or an error ends the loop and the shorter string is returned.
        const ssize_t r = read(fd, buf, std::min(sizeof buf, n - out.size()));
        if (r <= 0) break;
        out.append(buf, static_cast<std::size_t>(r));
    }
    return out;
}

class SerialTest : public OutputTest {};

TEST_F(SerialTest, SpecificationsAreRead) {
    struct Case {
        const char* spec;
        const char* port;
        unsigned speed;
        int data;
        char parity;
        int stop;
    };
    // Port and parity letters are taken in any case and stored in upper case, and parity and data
    // bits may come in either order. A bare port gives 9600,8,N,1, and a stop count of 3 comes
    // back as 1.
    const Case cases[] = {
        {"COM1:9600,8,O,1", "COM1:", 9600, 8, 'O', 1},
        {"com2:4800,7,e,2", "COM2:", 4800, 7, 'E', 2},
        {"COM1:9600,N,8,1", "COM1:", 9600, 8, 'N', 1},  // the device selection's order
        {"COM3:1200,O,7,2", "COM3:", 1200, 7, 'O', 2},
        {"COM1:", "COM1:", 9600, 8, 'N', 1},
        {"COM4:2400,8,S,3", "COM4:", 2400, 8, 'S', 1},
    };
    for (const Case& c : cases) {
        PortSpec ps;
        ASSERT_EQ(PortSpecParse(core::StrFromZ(c.spec), ps), 0) << c.spec;
        EXPECT_EQ(ps.port, c.port) << c.spec;
        EXPECT_EQ(ps.speed, c.speed) << c.spec;
        EXPECT_EQ(ps.data_bits, c.data) << c.spec;
        EXPECT_EQ(ps.parity, c.parity) << c.spec;
        EXPECT_EQ(ps.stop_bits, c.stop) << c.spec;
    }
    // Rejected in turn: an unknown parity letter, a speed that is not a number, a port that is not
    // COM, a two-letter parity, and COM without a number.
    for (const char* bad : {"COM1:9600,8,X,1", "COM1:fast,8,N,1", "LPT1:9600", "COM1:9600,8,NO,1", "COM:9600"}) {
        PortSpec ps;
        core::ClearLastError();
        EXPECT_EQ(PortSpecParse(core::StrFromZ(bad), ps), core::st::BADINPUTDATA) << bad;
    }
    // COMn maps to /dev/ttyS(n-1), with or without the colon, unless the variable COMn$ names
    // another device.
    EXPECT_EQ(PortDevice("COM1:"), "/dev/ttyS0");
    EXPECT_EQ(PortDevice("COM3"), "/dev/ttyS2");
    SetString("COM3$", "/dev/ttyUSB0");
    EXPECT_EQ(PortDevice("COM3:"), "/dev/ttyUSB0");
}

TEST_F(SerialTest, OpensWithTheLineSettingsAndFourSlotsAtMost) {
    std::vector<std::unique_ptr<PtyPair>> pairs;
    // Five pairs, one for each COMn$, so that the fifth open finds every slot taken.
    for (int i = 1; i <= 5; ++i) {
        pairs.push_back(std::make_unique<PtyPair>(dir_.path(), "p" + std::to_string(i)));
        ASSERT_TRUE(pairs.back()->ok()) << "socat";
        SetString("COM" + std::to_string(i) + "$", pairs.back()->a());
    }
    // Slots are numbered from 0 and handed out in order: COM1 gets 0, and COM2 to COM4 get 1 to 3.
    std::uint16_t first = SerialOpen(D("COM1:9600,8,O,1"));
    ASSERT_EQ(first, 0);
    for (int i = 2; i <= 4; ++i) EXPECT_EQ(SerialOpen(D("COM" + std::to_string(i) + ":9600,8,N,1")), i - 1);
    EXPECT_EQ(SerialOpen(D("COM5:9600,8,N,1")), kPortFail);
    SerialClose(first);
    // Closing slot 0 frees it and the next open takes it again, so the lowest free slot is reused.
    EXPECT_EQ(SerialOpen(D("COM5:9600,8,N,1")), 0);
    // A parity letter outside EMNOS fails before the device is touched.
    SerialClose(1);
    EXPECT_EQ(SerialOpen(D("COM2:9600,8,X,1")), kPortFail);
    // A device that does not exist records 171 with the port.
    SetString("COM2$", (dir_.path() / "nothing").string());
    core::ClearLastError();
    EXPECT_EQ(SerialOpen(D("COM2:9600,8,N,1")), kPortFail);
    // Only the low 16 bits of the last status hold the code, hence the mask.
    EXPECT_EQ(core::LastStatus() & 0xFFFF, core::st::DEVICETIMEOUT);
}

TEST_F(SerialTest, LineSettingsBecomeTermios) {
    struct Case {
        const char* spec;
        speed_t speed;
        tcflag_t size;
        tcflag_t parity;  // PARENB | PARODD | CMSPAR as set
        bool two_stop;
    };
    const Case cases[] = {
        {"COM1:9600,8,O,1", B9600, CS8, PARENB | PARODD, false},
        {"COM1:4800,7,E,2", B4800, CS7, PARENB, true},
        {"COM1:2400,8,N,1", B2400, CS8, 0, false},
        {"COM1:1200,7,M,1", B1200, CS7, PARENB | PARODD | CMSPAR, false},
        {"COM1:19200,8,S,2", B19200, CS8, PARENB | CMSPAR, true},
    };
    for (const Case& c : cases) {
        PortSpec ps;
        ASSERT_EQ(PortSpecParse(core::StrFromZ(c.spec), ps), 0);
        termios t{};
        // The flow-control bits are set beforehand to show that SerialMakeTermios clears hardware
        // and software flow control instead of keeping what was there.
        t.c_cflag = CRTSCTS;
        t.c_iflag = IXON | IXOFF;
        ASSERT_TRUE(platform::SerialMakeTermios({ps.speed, ps.data_bits, ps.parity, ps.stop_bits}, t)) << c.spec;
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.spec;
        EXPECT_EQ(cfgetispeed(&t), c.speed) << c.spec;
        EXPECT_EQ(t.c_cflag & CSIZE, c.size) << c.spec;
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity) << c.spec;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop) << c.spec;
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u) << c.spec;
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u) << c.spec;
        // Input parity checking is on exactly when some parity is enabled; CLOCAL is set in every
        // case, so modem control lines are ignored.
        EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity != 0) << c.spec;
        EXPECT_TRUE(t.c_cflag & CLOCAL) << c.spec;
    }
    termios t{};
    EXPECT_FALSE(platform::SerialMakeTermios({1234, 8, 'N', 1}, t));  // no such speed
    // More than 8 data bits has no CSIZE value, so this fails as well.
    EXPECT_FALSE(platform::SerialMakeTermios({9600, 9, 'N', 1}, t));
}

TEST_F(SerialTest, ASerialPrinterReceivesTheReport) {
    PtyPair pair(dir_.path(), "r");
    ASSERT_TRUE(pair.ok());
    SetString("COM1$", pair.a());
    const int other = OpenRaw(pair.b());
    ASSERT_GE(other, 0);
    DeviceOutput dev;
    // /WD:10 gives a width of 10 characters, which makes the device break the line in the bytes
    // read below.
    ASSERT_EQ(DeviceOpen(D("COM1:9600,8,N,1 /WD:10"), dev), 0);
    EXPECT_EQ(dev.kind, kind::Classified | kind::Codes | kind::Serial);
    ASSERT_EQ(DeviceWrite(dev, D("ma\xF1" "ana 0123456789\r\n")), 0);
    ASSERT_EQ(DeviceClose(dev), 0);
    // 21 bytes: "ma", the byte 0xF1 re-coded as 0xA4, then "ana 012", which makes 10 characters.
    // Next comes the \r\n inserted at the width, then "3456789", then the \r\n that was written.
    EXPECT_EQ(ReadBytes(other, 21), "ma\xA4" "ana 012\r\n3456789\r\n");
    close(other);
    // A port that cannot be opened fails the device with its code.
    SetString("COM2$", (dir_.path() / "nothing").string());
    core::ClearLastError();
    // DeviceOpen passes on the port's own failure code, the same one SerialOpen records for a
    // missing device.
    EXPECT_EQ(DeviceOpen(D("COM2:9600,8,N,1"), dev), core::st::DEVICETIMEOUT);
}

TEST_F(SerialTest, AScanReachesScanThroughThePoll) {
    PtyPair pair(dir_.path(), "scan");
    ASSERT_TRUE(pair.ok());
    SetString("COM1$", pair.a());
    const platform::Hwnd window =
        ui::CreateAppWindow("ScanTest", "scan", platform::WS_POPUP | platform::WS_CAPTION, 0, 0, 400, 200, 0,
                            ui::ScreenWindowProc);
    ASSERT_NE(window, 0u);
    // The screen runtime's part: event 23 takes the scan from its slot.
    static std::uint16_t taken_from = 0xFFFF;
    mq::test::ChangeServices<ui::Services>([&](ui::Services& s) {
        s.field_event = [](platform::Hwnd, ui::ScreenEvent e) -> Status {
            if (ui::EventClass(e) == ui::ev::SerialData) {
                // The bits above the low byte of a serial-data event carry the slot number;
                // ScanTakePort then reads the scan from that slot, which is how the text reaches
                // scan_input and _SCAN$.
                taken_from = static_cast<std::uint16_t>(e >> 8);
                return ScanTakePort(taken_from);
            }
            return 1;
        };
    });
    static std::string handed;
    mq::test::ChangeServices<output::Services>([&](output::Services& s) {
        // Replaces the output service that receives a finished scan, so that it records the text.
        s.scan_input = [](StrDesc text) -> Status {
            handed = std::string(text.view());
            return 0;
        };
    });
    ASSERT_EQ(ScanStart(window, D("COM1:9600,8,N,1")), 0);
    // The SERIAL system value holds kScannerBit plus the slot the scanner occupies, here 0.
    EXPECT_EQ(static_cast<std::uint16_t>(lang::SysGet(lang::sys::SERIAL)), kScannerBit + 0);

    const int scanner = OpenRaw(pair.b());
    ASSERT_GE(scanner, 0);
    // Serves the loop until the poll reports at least n bytes waiting; ticks
    // that saw fewer are let go (the bytes stay queued for the next tick).
    const auto until_waiting = [](long n) {
        // Loops until one serial tick with enough bytes has been dispatched, waiting on the queue
        // between passes.
        for (;;) {
            platform::Msg m;
            while (platform::PeekMsg(m)) {
                // A tick whose lparam counts fewer bytes than expected is dropped without
                // dispatch; the data stays in the port, so a later tick reports the larger count.
                if (m.message == platform::MSG_SERIAL_DATA && m.lparam < n) continue;
                (void)platform::TranslateMsg(m);
                (void)platform::DispatchMsg(m);
                // Returns after the first dispatched serial tick, by which time the scan has gone
                // through event 23 and the handler.
                if (m.message == platform::MSG_SERIAL_DATA) return;
            }
            (void)platform::WaitMsg(10);
        }
    };
    // 13 digits, a length the scanner accepts.
    ASSERT_EQ(write(scanner, "8412345678905", 13), 13);
    until_waiting(13);
    EXPECT_EQ(taken_from, 0);
    EXPECT_EQ(handed, "8412345678905");
    {
        // VarRead's result is read and compared inside the guard's scope.
        core::AreaGuard guard;
        EXPECT_EQ(S(lang::VarRead(D("_SCAN$"))), "8412345678905");
    }
    // A scan of 21 characters is dropped: _SCAN$ and the handler see nothing.
    handed.clear();
    ASSERT_EQ(write(scanner, "123456789012345678901", 21), 21);
    until_waiting(21);
    EXPECT_EQ(handed, "");
    {
        core::AreaGuard guard;
        EXPECT_EQ(S(lang::VarRead(D("_SCAN$"))), "8412345678905");
    }
    // Stopping the scanner clears the SERIAL value and closes its slot 0.
    ScanStop();
    EXPECT_EQ(lang::SysGet(lang::sys::SERIAL), 0);
    EXPECT_FALSE(SerialIsOpen(0));
    close(scanner);
}

TEST_F(SerialTest, AScannerThatCannotOpenReports172) {
    const platform::Hwnd window =
        ui::CreateAppWindow("ScanTest", "scan", platform::WS_POPUP, 0, 0, 100, 100, 0, ui::ScreenWindowProc);
    SetString("COM1$", (dir_.path() / "nothing").string());
    core::ClearLastError();
    // A scanner that cannot open reports DEVICEIOERROR, unlike the plain port open, which records
    // DEVICETIMEOUT.
    EXPECT_EQ(ScanStart(window, D("COM1:9600,8,N,1")), core::st::DEVICEIOERROR);
    EXPECT_EQ(core::LastStatus() & 0xFFFF, core::st::DEVICEIOERROR);
    // The first '\r'-separated item of the error detail is the specification that failed.
    EXPECT_EQ(S(core::ListItem(core::ErrorDetail(), '\r', 1)), "COM1:9600,8,N,1");
    EXPECT_EQ(lang::SysGet(lang::sys::SERIAL), 0);
    // ScanWanted follows CHKSCAN for a real specification; a blank one is not wanted even while
    // CHKSCAN is set.
    SetInteger("CHKSCAN", 0);
    EXPECT_FALSE(ScanWanted(D("COM1:9600,8,N,1")));
    SetInteger("CHKSCAN", 1);
    EXPECT_TRUE(ScanWanted(D("COM1:9600,8,N,1")));
    EXPECT_FALSE(ScanWanted(D("  ")));
}

}  // namespace
}  // namespace mq::output::test
