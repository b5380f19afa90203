// The readers the driver is measured against, each on a line of its own and each cutting frames
// between the start byte 0x02 and the end byte 0x03:
//   - BaselineReader: the receive loop of the original design, one read() of one byte at a time
//     on a non-blocking descriptor and a 20 ms sleep whenever nothing has arrived;
//   - PollReader: the least any reader of the line can do, the bare reader the driver must keep
//     up with;
//   - PyserialStyleReader: the loop a Python program with pyserial usually runs.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace pondus::bench {

// onFrame(frame, length) runs on the reader's thread for every frame, end byte included.
using FrameHandler = std::function<void(const uint8_t *frame, size_t length)>;

// Collects bytes into frames, start byte through end byte; nothing else.
class FrameSplitter {
  public:
    void take(uint8_t byte, const FrameHandler &onFrame) {
        if (byte == 0x02) {
            inFrame_ = true;
            length_ = 0;
        }
        if (!inFrame_) return;
        frame_[length_++] = byte;
        if (byte == 0x03) {
            onFrame(frame_, length_);
            inFrame_ = false;
        } else if (length_ == sizeof frame_) {
            inFrame_ = false;  // overlong: drop it and hunt for the next start byte
        }
    }

  private:
    uint8_t frame_[128];
    size_t length_ = 0;
    bool inFrame_ = false;
};

class BaselineReader {
  public:
    BaselineReader(const std::string &device, FrameHandler onFrame);
    ~BaselineReader();
    BaselineReader(const BaselineReader &) = delete;
    BaselineReader &operator=(const BaselineReader &) = delete;

    // The reader thread's kernel id, for its counters.
    pid_t threadId() const { return tid_.load(); }

  private:
    void run();

    int fd_ = -1;
    FrameHandler onFrame_;
    std::atomic<bool> stop_{false};
    std::atomic<pid_t> tid_{-1};
    std::thread thread_;
};

// Sleeps in poll() until bytes arrive, reads whatever has arrived in one read() into a buffer of
// kReadSize bytes, cuts frames and hands each over. Measured next to the driver, it shows what
// the pseudo-terminal and the scheduler cost by themselves, so that the driver's own share can be
// told apart. Like the driver's thread it also polls a wake-up descriptor, its way to be stopped.
class PollReader {
  public:
    static constexpr size_t kReadSize = 4096;

    // markedLine: the line as the driver sets its port, parity and framing errors marked in the
    // data (INPCK, PARMRK) and even parity, instead of cfmakeraw's plain raw mode. The line
    // discipline then looks at every byte (it must double a 0xFF) where in plain raw mode it
    // copies a block: a cost of the kernel's, not of the reader's, that this variant shows.
    PollReader(const std::string &device, FrameHandler onFrame, bool markedLine = false);
    ~PollReader();
    PollReader(const PollReader &) = delete;
    PollReader &operator=(const PollReader &) = delete;

    pid_t threadId() const { return tid_.load(); }

  private:
    void run();

    int fd_ = -1;
    int wakeFd_ = -1;
    FrameHandler onFrame_;
    std::atomic<bool> stop_{false};
    std::atomic<pid_t> tid_{-1};
    std::thread thread_;
};

// The bare reader on a line set as the driver sets its port.
class MarkedLinePollReader : public PollReader {
  public:
    MarkedLinePollReader(const std::string &device, FrameHandler onFrame)
        : PollReader(device, std::move(onFrame), true) {}
};

// The loop of a Python program that reads the scale with pyserial, `ser.read_until(b'\x03')` on
// a port opened with timeout=1: every byte is one read() of one byte, each preceded by a select()
// on the port and an abort pipe with the time left, on a non-blocking descriptor in raw mode
// (VMIN 1, VTIME 0). Written in C++ with the same system calls, so it is that pattern's floor:
// the interpreter's own time per byte comes on top in a real program.
class PyserialStyleReader {
  public:
    PyserialStyleReader(const std::string &device, FrameHandler onFrame);
    ~PyserialStyleReader();
    PyserialStyleReader(const PyserialStyleReader &) = delete;
    PyserialStyleReader &operator=(const PyserialStyleReader &) = delete;

    pid_t threadId() const { return tid_.load(); }

  private:
    void run();

    int fd_ = -1;
    int abortRead_ = -1;
    int abortWrite_ = -1;
    FrameHandler onFrame_;
    std::atomic<bool> stop_{false};
    std::atomic<pid_t> tid_{-1};
    std::thread thread_;
};

}  // namespace pondus::bench
