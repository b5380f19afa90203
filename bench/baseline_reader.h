// The receive loop of the original design, kept here only to measure against: one read() of one
// byte at a time on a non-blocking descriptor, a 20 ms sleep whenever nothing has arrived, and
// frames cut between the start byte 0x02 and the end byte 0x03.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace pondus::bench {

class BaselineReader {
  public:
    // onFrame(frame, length) runs on the reader's thread for every frame, end byte included.
    using FrameHandler = std::function<void(const uint8_t *frame, size_t length)>;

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

// The least any reader of the line can do: sleep in poll() until bytes arrive, read what has
// arrived in one call, cut frames. Measured next to the driver, it shows what the pseudo-terminal
// and the scheduler cost by themselves, so that the driver's own share can be told apart.
class PollReader {
  public:
    using FrameHandler = BaselineReader::FrameHandler;

    PollReader(const std::string &device, FrameHandler onFrame);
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

}  // namespace pondus::bench
