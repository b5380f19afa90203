/*
 * Tests how serial ports are found, ordered and handed to a caller as text. Discovery takes the
 * roots of its device and sysfs trees as an argument, so the tests point it at small trees built
 * in a temporary directory. Nodes, sysfs entries and links have to be in place before
 * discoverSerialPorts is called, which returns the list in its final order. The text built from
 * such a list is then copied into a caller's buffer under a size limit. The tests of ordering and
 * copying need no trees at all.
 */
#include "platform/posix/port_discovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace pondus {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A machine in miniature: a /dev tree and a /sys/class/tty tree under one directory.
class FakeMachine {
  public:
    FakeMachine() : dev_(dir_.path() + "/dev"), sys_(dir_.path() + "/sys/class/tty") {
        fs::create_directories(dev_ + "/serial/by-id");
        fs::create_directories(dev_ + "/pts");
        fs::create_directories(sys_);
    }
    PortRoots roots() const { return PortRoots{dev_, sys_}; }
    const std::string &dev() const { return dev_; }

    // Makes an empty regular file, so discovery can go only by the name and the sysfs entry and
    // not by the kind of file. A name may contain a directory, as in pts/3, if that directory
    // exists.
    void node(const std::string &name) const { std::ofstream(dev_ + "/" + name) << ""; }
    // A ttyS port as the 8250 driver shows it in sysfs: type only, driver link only, or both.
    void uart(const std::string &name, const char *type, const char *driver) const {
        const std::string entry = sys_ + "/" + name;
        fs::create_directories(entry + "/device");
        // A null type or driver leaves that part out, which is how the rows make entries with only
        // one of the two.
        if (type) std::ofstream(entry + "/type") << type << "\n";
        if (driver)
            fs::create_symlink(std::string("../../../bus/drivers/") + driver,
                               entry + "/device/driver");
    }
    // The target is relative to serial/by-id, so ../../ttyUSB2 leads to ttyUSB2 in the fake /dev.
    // It need not exist, which allows a link left by an unplugged adapter.
    void byId(const std::string &name, const std::string &target) const {
        fs::create_symlink(target, dev_ + "/serial/by-id/" + name);
    }

  private:
    // Has to stay the first member: the other two are built from its path, and members are set up
    // in order of declaration.
    TempDir dir_;
    std::string dev_;
    std::string sys_;
};

TEST(PortDiscovery, StableNamesFirstThenUartsUsbAndAcmInNaturalOrder) {
    FakeMachine machine;
    // Mixed with the real ports are names that only look like them, such as ttyS without a number,
    // ttySx1 and ttyprintk; none of these may be listed.
    for (const char *name : {"ttyS0", "ttyS1", "ttyS2", "ttyS3", "ttyS10", "ttyS31", "ttyUSB10",
                             "ttyUSB2", "ttyUSB0", "ttyACM1", "ttyACM0", "tty", "tty0", "tty12",
                             "ttyS", "ttySx1", "ptmx", "console", "ttyprintk"}) {
        machine.node(name);
    }
    machine.node("pts/3");
    struct Uart {
        const char *name, *type, *driver;
    };
    // Only ttyS0 and ttyS10 may remain. A type of 0 rules a port out whatever its driver, and
    // without a type file serial8250 rules it out while another driver keeps it. ttyS7 has a good
    // entry but no node to open.
    const Uart uarts[] = {
        {"ttyS0", "4", "port"},        // a 16550A
        {"ttyS1", "0", "port"},        // placeholder on a kernel that binds every port
        {"ttyS2", "0", "serial8250"},  // placeholder on an older kernel
        {"ttyS3", nullptr, "serial8250"},
        {"ttyS10", nullptr, "exar_serial"},  // no type file: the driver decides
        {"ttyS31", "0", nullptr},
        {"ttyS7", "4", "port"},  // in sysfs, but no device node
    };
    for (const Uart &u : uarts) machine.uart(u.name, u.type, u.driver);
    machine.byId("usb-Prolific_Technology_USB-Serial-if00-port0", "../../ttyUSB10");
    machine.byId("usb-FTDI_FT232R_USB_UART_A10K-if00-port0", "../../ttyUSB2");
    machine.byId("usb-FTDI_FT232R_USB_UART_A9K-if00-port0", "../../ttyUSB0");
    machine.byId("usb-Gone_Adapter-if00-port0", "../../ttyUSB5");  // unplugged, link left over
    // This link leads to a node that exists, yet it must not be listed because its target is not a
    // serial port name.
    machine.byId("pty-bridge", "../../pts/3");

    const std::string d = machine.dev();
    // A linked adapter appears twice, first under its stable name and later under its ttyUSB name.
    // Links are sorted by their own names and not by their targets, with A9K before A10K because 9
    // is less than 10.
    const std::vector<std::string> expected = {
        d + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A9K-if00-port0 -> " + d + "/ttyUSB0",
        d + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0 -> " + d + "/ttyUSB2",
        d + "/serial/by-id/usb-Prolific_Technology_USB-Serial-if00-port0 -> " + d + "/ttyUSB10",
        d + "/ttyS0",
        d + "/ttyS10",
        d + "/ttyUSB0",
        d + "/ttyUSB2",
        d + "/ttyUSB10",
        d + "/ttyACM0",
        d + "/ttyACM1",
    };
    EXPECT_EQ(discoverSerialPorts(machine.roots()), expected);
}

TEST(PortDiscovery, MissingTreesGiveNoPorts) {
    const PortRoots nowhere{"/nonexistent/dev", "/nonexistent/sys"};
    EXPECT_TRUE(discoverSerialPorts(nowhere).empty());
    EXPECT_EQ(portListText({}), "");
}

// Runs of digits compare as numbers and the rest as characters, so S2 comes before S10 and 01
// counts as 1. When one name is the beginning of the other, the shorter comes first, and equal
// names are not less, as sorting requires.
TEST(PortDiscovery, NaturalOrder) {
    struct Row {
        const char *a, *b;
        bool less;
    };
    const Row rows[] = {
        {"ttyS2", "ttyS10", true},     {"ttyS10", "ttyS2", false},
        {"ttyS9", "ttyS9", false},     {"ttyACM0", "ttyS0", true},
        {"usb-A9K", "usb-A10K", true}, {"ttyS1", "ttyS1a", true},
        {"ttyS01", "ttyS2", true},     {"a", "", false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(naturalLess(row.a, row.b), row.less) << row.a << " " << row.b;
}

TEST(PortDiscovery, BufferGetsAtMostSizeMinusOneCharactersAndAZero) {
    const std::string text = portListText({"/dev/ttyS0", "/dev/ttyUSB0"});
    ASSERT_EQ(text, "/dev/ttyS0\n/dev/ttyUSB0\n");
    // The two lines take 11 and 13 characters with their line ends, so 25 bytes are needed with
    // the zero.
    const int needed = static_cast<int>(text.size()) + 1;
    struct Row {
        bool withBuffer;
        int size;
        std::optional<std::string> contents;  // up to the zero; none: the buffer is untouched
    };
    // A size of 5 leaves room for the four characters of "/dev" and the zero. One byte less than
    // needed costs only the last line end.
    const Row rows[] = {
        {false, 100, std::nullopt},  // no buffer: only the size
        {true, 0, std::nullopt},
        {true, -5, std::nullopt},
        {true, 1, ""},  // room for the zero only
        {true, 5, "/dev"},
        {true, needed - 1, text.substr(0, text.size() - 1)},
        {true, needed, text},
        {true, needed + 10, text},
    };
    for (const Row &row : rows) {
        // Larger than the biggest size passed, 35, so a write beyond the limit still lands inside
        // the vector and shows up as a missing 'x'.
        std::vector<char> buffer(64, 'x');
        // The result is the full size needed in every row, whether or not the text was cut, so a
        // caller can ask first and allocate afterwards.
        EXPECT_EQ(copyPortListText(text, row.withBuffer ? buffer.data() : nullptr, row.size),
                  needed)
            << row.size;
        if (!row.contents) {
            EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 'x'), 64) << row.size;
            continue;
        }
        const size_t length = row.contents->size();
        EXPECT_EQ(std::string(buffer.data(), length), *row.contents) << row.size;
        EXPECT_EQ(buffer[length], '\0') << row.size;
        // Also shows that the rest of a larger buffer is not padded with zeros.
        EXPECT_EQ(buffer[length + 1], 'x') << "written past the zero, size " << row.size;
    }
}

}  // namespace
}  // namespace pondus
