/*
 * Tests the serial bridge on Linux. Listing runs against a sysfs tree built in a temporary
 * directory, and port calls run against a pseudo-terminal, reached directly or through a symlink.
 * A handle comes from OpenBySerialNumber with PortSerial and then serves reset, timeouts, the
 * latency timer, write, wait, read, byte count and purge. The tests also check each call after the
 * terminal hangs up or is replaced under the same path, and that a reply arriving in pieces is
 * waited for whole.
 */
#include "device/serial_bridge.h"
#include "pseudo_terminal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A throw-away directory, removed with everything in it.
struct TempDir {
    fs::path Path;
    // mkdtemp fills in the six X's in place; if it fails, Path stays empty and the destructor
    // removes nothing.
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "tolvane-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            Path = pattern;
    }
    ~TempDir()
    {
        // The error_code overload keeps remove_all from throwing out of the destructor.
        std::error_code ec;
        if (!Path.empty())
            fs::remove_all(Path, ec);
    }
};

void Put(const fs::path& file, const std::string& line)
{
    fs::create_directories(file.parent_path());
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the next step reads it.
    std::ofstream(file) << line << '\n';
}

// One USB device with `ports` serial ports, laid out as the kernel's
// sysfs has it: class/tty/ttyUSBn/device -> .../<usb device>/<interface>/ttyUSBn.
void AddUsbSerial(const fs::path& sys, const std::string& usb, const std::string& vendor, const std::string& serial,
                  const std::vector<std::string>& ttys)
{
    const fs::path device = sys / "devices/pci0000:00/usb1" / usb;
    Put(device / "idVendor", vendor);
    if (!serial.empty())
        Put(device / "serial", serial);
    Put(device / "bNumInterfaces", " " + std::to_string(ttys.size()));
    for (std::size_t i = 0; i < ttys.size(); ++i) {
        const fs::path interface = device / (usb + ":1." + std::to_string(i));
        Put(interface / "bInterfaceNumber", "0" + std::to_string(i));
        Put(interface / ttys[i] / "latency_timer", "16");
        fs::create_directories(sys / "class/tty" / ttys[i]);
        // Each tty's device link points at its directory under the interface, so going up from the
        // link's target reaches the interface and then the USB device with its idVendor and
        // serial.
        fs::create_directory_symlink(interface / ttys[i], sys / "class/tty" / ttys[i] / "device");
    }
}

UsbBridge::Handle OpenPort(SerialBridge& bridge)
{
    // EXPECT rather than ASSERT lets this helper return a value; on failure the handle stays 0,
    // which callers check.
    UsbBridge::Handle h = 0;
    EXPECT_EQ(BridgeOk, bridge.OpenBySerialNumber(SerialBridge::PortSerial, h));
    return h;
}

}  // namespace

TEST(SerialBridge, ListsTheFtdiTtysOfTheKernelDriverBySerialNumber)
{
    TempDir dir;
    const fs::path sys = dir.Path / "sys";
    AddUsbSerial(sys, "1-1", "0403", "FT5XK2QP", {"ttyUSB10"});
    AddUsbSerial(sys, "1-2", "0403", "FT77ABCD", {"ttyUSB2", "ttyUSB3"});  // two ports
    AddUsbSerial(sys, "1-3", "10c4", "0001", {"ttyUSB4"});                 // another maker's chip
    AddUsbSerial(sys, "1-4", "0403", "", {"ttyUSB5"});                     // no serial number
    fs::create_directories(sys / "class/tty/ttyS0");

    SerialBridge bridge(sys.string(), "/dev");
    const std::vector<SerialBridge::Listed> found = bridge.Find();
    // Only the 0403 devices with a serial number count, and ttyS0 has no device link, which leaves
    // three. The two-port device's entries get A and B appended to its serial. Order follows the
    // tty's number, not its name as text, so ttyUSB10 comes last.
    ASSERT_EQ(3u, found.size());
    EXPECT_EQ("FT77ABCDA", found[0].Serial);
    EXPECT_EQ("/dev/ttyUSB2", found[0].Path);
    EXPECT_EQ("FT77ABCDB", found[1].Serial);
    EXPECT_EQ("FT5XK2QP", found[2].Serial) << "ttyUSB10 comes after ttyUSB3";
    EXPECT_EQ("/dev/ttyUSB10", found[2].Path);

    int count = 0;
    EXPECT_EQ(BridgeOk, bridge.CountDevices(count));
    EXPECT_EQ(3, count);
    // One slot while three devices exist: the call fills just that slot and reports 1.
    std::vector<std::string> one(1);
    int listed = 0;
    EXPECT_EQ(BridgeOk, bridge.ListBySerialNumber(one, listed));
    EXPECT_EQ(1, listed) << "never more than there is room for";
}

TEST(SerialBridge, APortListsOnlyWhileItsPathExistsAndOpensRaw)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    TempDir dir;
    const fs::path link = dir.Path / "analyser";
    auto bridge = SerialBridge::ForPort(link.string());

    // Starting at −1 means a 0 can only come from the call.
    int count = -1;
    EXPECT_EQ(BridgeOk, bridge->CountDevices(count));
    EXPECT_EQ(0, count) << "no terminal behind the link yet";
    UsbBridge::Handle h = 0;
    EXPECT_EQ(BridgeDeviceNotFound, bridge->OpenBySerialNumber(SerialBridge::PortSerial, h));

    fs::create_symlink(pty.Path, link);
    EXPECT_EQ(BridgeOk, bridge->CountDevices(count));
    EXPECT_EQ(1, count);
    h = OpenPort(*bridge);
    ASSERT_NE(0u, h);
    EXPECT_EQ(BridgeOk, bridge->Reset(h));
    EXPECT_EQ(BridgeOk, bridge->SetLatencyTimer(h, 6)) << "a terminal without a latency timer still works";
    EXPECT_EQ(BridgeOk, bridge->SetTimeouts(h, 3000, 3000));

    // Raw: a line end, a ^C and a ^D pass unchanged both ways and nothing
    // is echoed back.
    const std::string bytes = std::string("$R1;\r\n\x03\x04", 8);
    std::size_t written = 0;
    ASSERT_EQ(BridgeOk, bridge->Write(h, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                                      written));
    EXPECT_EQ(bytes.size(), written);
    // Gives the written bytes time to cross the terminal before the other side reads them.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(bytes, pty.Received());
    pty.Send(bytes);
    std::size_t waiting = 0;
    // The wait covers all eight bytes. A four-byte buffer then takes four and leaves four counted
    // as waiting until the purge.
    ASSERT_EQ(BridgeOk, bridge->WaitForBytes(h, bytes.size(), 2000ms, waiting));
    std::uint8_t reply[4] = {};
    std::size_t got = 0;
    ASSERT_EQ(BridgeOk, bridge->Read(h, reply, got));
    EXPECT_EQ(4u, got) << "never more than the buffer";
    EXPECT_EQ(BridgeOk, bridge->BytesWaiting(h, waiting));
    EXPECT_EQ(bytes.size() - 4, waiting);
    EXPECT_EQ(BridgeOk, bridge->Purge(h, PurgeReceive | PurgeTransmit));
    EXPECT_EQ(BridgeOk, bridge->BytesWaiting(h, waiting));
    EXPECT_EQ(0u, waiting);
    EXPECT_TRUE(pty.Received().empty()) << "nothing echoed";
}

TEST(SerialBridge, AWaitEndsAtItsLimitOrWhenTheTerminalHangsUp)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    auto bridge = SerialBridge::ForPort(pty.Path);
    const UsbBridge::Handle h = OpenPort(*bridge);

    pty.Send("!");
    std::size_t waiting = 0;
    const auto start = std::chrono::steady_clock::now();
    // Only one of the 512 bytes arrives, so the wait runs its full 150 ms and returns
    // BridgeTimedOut with that byte still counted.
    EXPECT_EQ(BridgeTimedOut, bridge->WaitForBytes(h, 512, 150ms, waiting));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 150ms);
    EXPECT_LT(waited, 1500ms) << "the wait ends at its limit";
    EXPECT_EQ(1u, waiting) << "what did arrive is still there";

    // After the hang-up, a wait with a 5000 ms limit must fail within 4 s of the test's start, so
    // it ends on the hang-up and not at its limit.
    pty.HangUp();
    EXPECT_NE(BridgeOk, bridge->WaitForBytes(h, 512, 5000ms, waiting)) << "a hang-up ends the wait";
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4000ms);
    std::size_t written = 0;
    const std::uint8_t cmd[] = {'$', 'S', ';'};
    EXPECT_NE(BridgeOk, bridge->Write(h, cmd, written)) << "the handle stays dead";
    EXPECT_NE(BridgeOk, bridge->BytesWaiting(h, waiting));
}

TEST(SerialBridge, ReopeningTheSamePathKeepsAWorkingHandleAndReplacesADeadOne)
{
    TempDir dir;
    const fs::path link = dir.Path / "analyser";
    auto first = std::make_unique<PseudoTerminal>();
    ASSERT_TRUE(first->Ok());
    fs::create_symlink(first->Path, link);
    auto bridge = SerialBridge::ForPort(link.string());
    const UsbBridge::Handle h = OpenPort(*bridge);
    // A second open of a path whose handle still works returns the same handle.
    EXPECT_EQ(h, OpenPort(*bridge)) << "the open tty is not opened twice";

    // The terminal goes and a new one comes under the same name.
    first->HangUp();
    std::size_t waiting = 0;
    // The dead handle fails here but is still known. Only the reopen below closes it, after which
    // the same call gives BridgeInvalidHandle.
    EXPECT_NE(BridgeOk, bridge->BytesWaiting(h, waiting));
    PseudoTerminal second;
    ASSERT_TRUE(second.Ok());
    fs::remove(link);
    fs::create_symlink(second.Path, link);
    const UsbBridge::Handle h2 = OpenPort(*bridge);
    EXPECT_NE(h, h2);
    second.Send("!");
    EXPECT_EQ(BridgeOk, bridge->WaitForBytes(h2, 1, 2000ms, waiting));
    EXPECT_EQ(BridgeInvalidHandle, bridge->BytesWaiting(h, waiting)) << "the dead handle was closed";
}

TEST(SerialBridge, TheLatencyTimerIsWrittenInSysfsAndOneThatCannotBeIsKeptAndSaid)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    TempDir dir;
    const fs::path sys = dir.Path / "sys";
    // The tty's entry in sysfs, under the name the terminal has (for
    // /dev/ttyUSB0 it is ttyUSB0; for /dev/pts/3, 3).
    const fs::path device = sys / "class/tty" / fs::path(pty.Path).filename() / "device";
    // Starting at 16 makes the write of 2 visible when the file is read back.
    Put(device / "latency_timer", "16");
    auto bridge = SerialBridge::ForPort(pty.Path, sys.string());
    const UsbBridge::Handle h = OpenPort(*bridge);

    EXPECT_EQ(BridgeOk, bridge->SetLatencyTimer(h, 2));
    std::ifstream written(device / "latency_timer");
    int value = 0;
    written >> value;
    EXPECT_EQ(2, value);
    // 0 and 256 are refused, so accepted values run from 1 to 255.
    EXPECT_EQ(BridgeInvalidArgument, bridge->SetLatencyTimer(h, 0));
    EXPECT_EQ(BridgeInvalidArgument, bridge->SetLatencyTimer(h, 256));

    // A setting the driver does not let this user write (here: no file
    // that can be written) leaves the driver's value; the link works.
    fs::remove(device / "latency_timer");
    // A directory in the file's place cannot be written as a file, so the call returns
    // BridgeSettingKept while the handle stays usable.
    fs::create_directories(device / "latency_timer");
    EXPECT_EQ(BridgeSettingKept, bridge->SetLatencyTimer(h, 6));
    std::size_t waiting = 0;
    EXPECT_EQ(BridgeOk, bridge->BytesWaiting(h, waiting));
}

TEST(SerialBridge, AReplyInManyPiecesIsWaitedForWholeAndWhatCameBeyondStays)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    auto bridge = SerialBridge::ForPort(pty.Path);
    const UsbBridge::Handle h = OpenPort(*bridge);

    // Three replies of 512 bytes, each in nine pieces as the USB bridge
    // passes them on, the first one while nobody waits: the waits learn
    // how long a reply takes and sleep through most of it.
    for (int round = 0; round < 3; ++round) {
        // Eight pieces of 62 bytes come 200 µs apart, then the last 16 come after 5 ms: 8 × 62 +
        // 16 = 512. The last round sends one '+' beyond its reply.
        std::thread analyser([&] {
            for (int piece = 0; piece < 8; ++piece) {
                pty.Send(std::string(62, char('a' + round)));
                std::this_thread::sleep_for(200us);
            }
            std::this_thread::sleep_for(5ms);
            pty.Send(std::string(16, char('a' + round)) + (round == 2 ? "+" : ""));
        });
        std::size_t waiting = 0;
        // The wait must not end after the first 496 bytes; it returns only once all 512 are there.
        ASSERT_EQ(BridgeOk, bridge->WaitForBytes(h, 512, 2000ms, waiting)) << round;
        analyser.join();
        EXPECT_GE(waiting, 512u);
        std::uint8_t reply[512] = {};
        std::size_t got = 0;
        // A 512-byte buffer takes exactly one round's reply, so nothing is left over except the
        // last round's extra byte.
        ASSERT_EQ(BridgeOk, bridge->Read(h, reply, got));
        EXPECT_EQ(512u, got);
        EXPECT_EQ(std::string(512, char('a' + round)), std::string(reinterpret_cast<char*>(reply), got));
    }
    std::size_t waiting = 0;
    EXPECT_EQ(BridgeOk, bridge->BytesWaiting(h, waiting));
    EXPECT_EQ(1u, waiting) << "the byte beyond the reply is still there";
}
