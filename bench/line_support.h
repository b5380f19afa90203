// What the end-to-end measurements need around the driver: a pseudo-terminal standing in for the
// RS-232 line, the settings file that points the driver at it, weight frames with a running
// number, and the kernel's per-thread counters (CPU time, context switches, reads, system calls).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace pondus::bench {

// A pseudo-terminal. The benchmark writes the board's side on the master; the driver (or a
// reference reader) opens the slave. A second descriptor on the slave, in raw mode, keeps the line
// up and raw whoever opens and closes it.
class Line {
  public:
    Line();
    ~Line();
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;

    // The reader's side: the slave device.
    const std::string &slavePath() const { return slavePath_; }
    // Writes every byte, blocking while the line's buffers are full.
    void write(const uint8_t *bytes, size_t size) const;
    // Drops what the driver sent to the board (XON, XOFF), so the master never fills up.
    void drain() const;
    // The board's side, for a writer in another process.
    int masterFd() const { return master_; }

  private:
    int master_ = -1;
    int keeper_ = -1;
    std::string slavePath_;
};

// A child process that writes a prepared stream to a line's master once released, so that the
// writer's CPU time, its own and the kernel's on its behalf, is never part of this process's
// figures. The child only waits, writes and exits: it may be forked from a process whose other
// threads hold locks.
class WriterProcess {
  public:
    struct Write {
        size_t end = 0;     // the stream offset this write() ends at
        int64_t dueNs = 0;  // not before this long after the release
    };
    WriterProcess(const Line &line, const std::vector<uint8_t> &stream,
                  const std::vector<Write> &writes);
    ~WriterProcess();
    WriterProcess(const WriterProcess &) = delete;
    WriterProcess &operator=(const WriterProcess &) = delete;
    // Lets the child start writing.
    void release();
    // Waits for the child to end; true when it wrote every byte.
    bool finish();

  private:
    pid_t pid_ = -1;
    int go_ = -1;
};

// A temporary directory that is the current directory while the object lives: openScale reads
// "./pondus.ini".
class WorkDirectory {
  public:
    WorkDirectory();
    ~WorkDirectory();
    WorkDirectory(const WorkDirectory &) = delete;
    WorkDirectory &operator=(const WorkDirectory &) = delete;
    // Writes ./pondus.ini naming the port, with the line settings of a shipped installation.
    void writeSettings(const std::string &port) const;

  private:
    std::string path_;
    std::string previous_;
};

// Weight frames whose weight text is a running number of seven digits, so that every reading
// says which frame it came from.
enum class Family { Zantor, Orvel };
constexpr uint32_t kLargestNumber = 9'999'999;

// Zantor: 02 '0' nnnnnnn CR ' ' "0000.00" CR ' ' "100" 03 BCC (XOR after the start byte).
// Orvel:  02 'x' nnnnnnn CR '4' "0.0" CR LF "0D02" 03 BCC (XOR start byte through end byte).
std::vector<uint8_t> weightFrame(Family family, uint32_t number);
// The running number of a reading's weight text ("12345" or "0012345"), 0 when there is none.
uint32_t readingNumber(const char *weightText, size_t size);
// The running number of a raw Zantor frame (start byte through end byte), 0 when there is none.
uint32_t frameNumber(const uint8_t *frame, size_t length);

// The threads of this process, by kernel thread id.
std::set<pid_t> processThreads();
// The one thread in `after` that is not in `before`; -1 when there is not exactly one.
pid_t newThread(const std::set<pid_t> &before, const std::set<pid_t> &after);
pid_t currentThreadId();

// The monotonic clock in nanoseconds, for times taken on several threads.
int64_t nowNs();

// Per-thread counters of the kernel. Fields the kernel does not offer stay at -1.
struct ThreadSample {
    int64_t cpuNs = -1;            // user + system time
    int64_t contextSwitches = -1;  // voluntary + involuntary
    int64_t reads = -1;            // read system calls (syscr)
};
ThreadSample sampleThread(pid_t tid);

// Nanoseconds the thread has spent runnable but waiting for a CPU (schedstat run_delay), or -1.
int64_t runQueueWaitNs(pid_t tid);

// Counts every system call a thread enters (the raw_syscalls:sys_enter tracepoint through
// perf_event_open). Not every kernel or user may count them: then available() is false.
class SyscallCounter {
  public:
    explicit SyscallCounter(pid_t tid);
    ~SyscallCounter();
    SyscallCounter(const SyscallCounter &) = delete;
    SyscallCounter &operator=(const SyscallCounter &) = delete;
    bool available() const { return fd_ >= 0; }
    int64_t count() const;  // -1 when not available

  private:
    int fd_ = -1;
};

// Moves a thread of this process to the lowest real-time priority (SCHED_FIFO 1) or back to the
// normal policy. False when the system refuses (no CAP_SYS_NICE, no RLIMIT_RTPRIO).
bool setRealtime(pid_t tid, bool realtime);

// Process CPU time (all threads), from getrusage.
int64_t processCpuNs();

// Percentiles of a sample, in the sample's unit.
struct Percentiles {
    double p50 = 0;
    double p99 = 0;
    double max = 0;
    size_t count = 0;
};
Percentiles percentiles(std::vector<double> values);

// The machine, for the report: CPU model, cores, kernel, load average.
std::string machineDescription();
// The load average over the last minute.
double loadAverage();

}  // namespace pondus::bench
