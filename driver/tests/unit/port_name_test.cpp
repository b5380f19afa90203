/*
 * Checks the parts of the POSIX serial port that can be tested without a device: turning a port
 * name into a device path, the accepted stop-bit codes, the input flags chosen for a line, and the
 * undoing of the marks that PARMRK puts into the input. The last two belong together: the settings
 * ask the terminal driver to mark damaged bytes, and the decoder takes those marks out of the
 * stream again. A decoder keeps state from one read to the next, so its two checks run on the same
 * object in order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/posix/parity_marks.h"
#include "platform/serial_port.h"
#include "platform/posix/termios_settings.h"

namespace pondus {
namespace {

TEST(PortName, ComNamesMapToTtyS) {
    struct Row {
        const char *name;
        const char *device;
    };
    // COM numbers start at 1 and ttyS numbers at 0, so COM12 becomes ttyS11 and COM0 has no
    // device. An empty path means the name was refused.
    const Row rows[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM12", "/dev/ttyS11"},  // not cut to COM1
        {"com3", "/dev/ttyS2"},
        {"COM0", ""},
        {"COMx", ""},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"},
    };
    for (const Row &row : rows) EXPECT_EQ(devicePathFor(row.name), row.device) << row.name;
}

TEST(PortName, StopBitCodes) {
    EXPECT_TRUE(validStopBitCode(0));
    EXPECT_TRUE(validStopBitCode(2));
    EXPECT_FALSE(validStopBitCode(3));
    EXPECT_FALSE(validStopBitCode(-1));
}

TEST(LineSettings, DamagedBytesAreMarkedOnEveryLineButAPseudoTerminal) {
    for (const char parity : {'N', 'E'}) {
        for (const bool pseudoTerminal : {false, true}) {
            termios tio{};
            applyLineSettings(tio, LineSettings{38400, 8, parity, 1, false}, B38400, pseudoTerminal);
            const tcflag_t marks = pseudoTerminal ? 0 : INPCK | PARMRK;
            // IGNPAR and ISTRIP are in the mask because they must stay off: the first would
            // discard damaged bytes unseen, the second would cut the eighth bit.
            EXPECT_EQ(tio.c_iflag & (INPCK | PARMRK | IGNPAR | ISTRIP), marks)
                << "parity " << parity << ", pseudo-terminal " << pseudoTerminal;
            EXPECT_EQ((tio.c_cflag & PARENB) != 0, parity == 'E');
        }
    }
}

TEST(ParityMarks, DamagedBytesAreFlaggedAndEscapesUndone) {
    ParityMarkDecoder decoder;
    // 0xFF 0x00 'x' is a damaged 'x' and 0xFF 0xFF a genuine 0xFF, so seven raw bytes give four.
    const std::vector<uint8_t> raw{0x02, 0xFF, 0x00, 'x', 0xFF, 0xFF, 0x03};
    std::vector<uint8_t> out(raw.size() + 1);
    std::vector<uint8_t> damaged(raw.size() + 1);
    bool anyDamaged = false;
    const size_t n = decoder.decode(raw.data(), raw.size(), out.data(), damaged.data(), &anyDamaged);
    ASSERT_EQ(n, 4u);
    EXPECT_TRUE(anyDamaged);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4),
              (std::vector<uint8_t>{0x02, 'x', 0xFF, 0x03}));
    EXPECT_EQ(std::vector<uint8_t>(damaged.begin(), damaged.begin() + 4),
              (std::vector<uint8_t>{0, 1, 0, 0}));

    // A mark split over two reads.
    const uint8_t first[] = {'a', 0xFF};
    const uint8_t second[] = {0x00, 'b', 'c'};
    EXPECT_EQ(decoder.decode(first, 2, out.data(), damaged.data(), &anyDamaged), 1u);
    // The flag was true after the first decode, so each call has to set it afresh.
    EXPECT_FALSE(anyDamaged);
    EXPECT_FALSE(decoder.betweenMarks()) << "the 0xFF waits for the next read";
    ASSERT_EQ(decoder.decode(second, 3, out.data(), damaged.data(), &anyDamaged), 2u);
    EXPECT_TRUE(anyDamaged);
    EXPECT_EQ(out[0], 'b');
    EXPECT_EQ(damaged[0], 1);
    EXPECT_EQ(damaged[1], 0);
}

}  // namespace
}  // namespace pondus
