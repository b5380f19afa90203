/*
 * Drives a benchmark over a pseudo-terminal: a forked child plays timed bytes into the master side
 * while code in this process samples its own threads. A Line must exist before a WriterProcess,
 * whose child inherits the master descriptor and waits on a pipe until release(), after which
 * finish() reaps it. Frames carry a number in a fixed position, so that a frame or its weight text
 * can be matched to what was sent. Setup failures throw with errno text, while most per-thread
 * probes report -1 or false so that a run can continue without them.
 */
#include "line_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/perf_event.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace pondus::bench {
namespace {

// Reads errno itself, so call it before anything else can overwrite the value.
[[noreturn]] void fail(const std::string &what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// One "name: value" line of a /proc file, or -1.
int64_t procField(const std::string &path, const std::string &name) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // The colon must follow directly, so a name that is only the prefix of a longer field does
        // not match. An unreadable file yields no lines and ends in -1 too.
        if (line.compare(0, name.size(), name) == 0 && line.size() > name.size() &&
            line[name.size()] == ':') {
            return std::strtoll(line.c_str() + name.size() + 1, nullptr, 10);
        }
    }
    return -1;
}

}  // namespace

// The slave side stays open in keeper_ for the life of the object, so the terminal settings
// persist and the master sees no hangup when another user of slavePath_ closes it.
Line::Line() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) fail("posix_openpt");
    slavePath_ = ptsname(master_);
    keeper_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keeper_ < 0) fail("open " + slavePath_);
    termios tio{};
    if (tcgetattr(keeper_, &tio) != 0) fail("tcgetattr");
    // Raw mode matters because frames contain 0x03 and carriage returns: a cooked terminal would
    // treat the first as an interrupt, could translate the second, and would echo input back to
    // the master.
    cfmakeraw(&tio);
    if (tcsetattr(keeper_, TCSANOW, &tio) != 0) fail("tcsetattr");
}

Line::~Line() {
    if (keeper_ >= 0) close(keeper_);
    if (master_ >= 0) close(master_);
}

// Blocks while the terminal buffer is full, and returns only once every byte is accepted. Short
// and interrupted writes continue from done.
void Line::write(const uint8_t *bytes, size_t size) const {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(master_, bytes + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            fail("write to the line");
        }
    }
}

// Discards what the slave side has sent. The zero timeout makes poll a pure check, so the read
// never waits for data.
void Line::drain() const {
    for (;;) {
        pollfd ready{master_, POLLIN, 0};
        if (poll(&ready, 1, 0) <= 0 || !(ready.revents & POLLIN)) return;
        uint8_t buffer[256];
        if (::read(master_, buffer, sizeof buffer) <= 0) return;
    }
}

WriterProcess::WriterProcess(const Line &line, const std::vector<uint8_t> &stream,
                             const std::vector<Write> &writes) {
    int go[2];
    if (pipe2(go, O_CLOEXEC) != 0) fail("pipe2");
    // The child works on its own copy of stream and writes, so the parent may change or free them
    // afterwards.
    pid_ = fork();
    if (pid_ < 0) {
        close(go[0]);
        close(go[1]);
        fail("fork");
    }
    if (pid_ == 0) {
        // The child: nothing here allocates or takes a lock.
        close(go[1]);
        char byte = 0;
        ssize_t got;
        do {
            got = ::read(go[0], &byte, 1);
        } while (got < 0 && errno == EINTR);
        if (got != 1) _exit(3);  // never released
        // The clock starts after release, so due times do not include the time spent forking or
        // waiting.
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        const int master = line.masterFd();
        size_t done = 0;
        for (const Write &write : writes) {
            if (write.dueNs > 0) {
                // Carries whole seconds out of the nanoseconds: a start of 900,000,000 ns plus
                // 250,000,000 due gives one extra second and 150,000,000 ns. An absolute deadline
                // keeps delays from adding up and lets an interrupted sleep restart unchanged.
                const int64_t at = start.tv_nsec + write.dueNs;
                timespec due{start.tv_sec + static_cast<time_t>(at / 1'000'000'000),
                             static_cast<long>(at % 1'000'000'000)};
                while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
                }
            }
            // The end field is an offset in the whole stream, not a length: ends of 8 and 20 send
            // bytes 0 to 7, then 8 to 19. It must not exceed the stream size.
            while (done < write.end) {
                const ssize_t n = ::write(master, stream.data() + done, write.end - done);
                if (n > 0) {
                    done += static_cast<size_t>(n);
                } else if (n < 0 && errno != EINTR) {
                    _exit(1);
                }
            }
        }
        // _exit skips destructors and stdio flushing, which would otherwise act on state copied
        // from the parent.
        _exit(0);
    }
    close(go[0]);
    go_ = go[1];
}

WriterProcess::~WriterProcess() {
    if (pid_ > 0) {
        // Killing first keeps finish() from waiting forever on a child that was never released.
        kill(pid_, SIGKILL);
        finish();
    }
    if (go_ >= 0) close(go_);
}

// Works once per object, since the descriptor is gone afterwards.
void WriterProcess::release() {
    const char byte = 'g';
    if (::write(go_, &byte, 1) != 1) fail("release the writer");
    close(go_);
    go_ = -1;
}

// Blocks until the child ends, so call release() first: the parent's open pipe end keeps an
// unreleased child waiting. The child is reaped here, so a second call returns false.
bool WriterProcess::finish() {
    if (pid_ <= 0) return false;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Changes the current directory for the whole process, so relative paths in every thread resolve
// here until destruction.
WorkDirectory::WorkDirectory() {
    char pattern[] = "/tmp/pondus-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) fail("mkdtemp");
    path_ = pattern;
    char current[4096];
    if (getcwd(current, sizeof current) == nullptr) fail("getcwd");
    previous_ = current;
    if (chdir(path_.c_str()) != 0) fail("chdir");
}

WorkDirectory::~WorkDirectory() {
    // rmdir removes only an empty directory, so the settings file goes first; any other file left
    // inside keeps the directory in place.
    unlink((path_ + "/pondus.ini").c_str());
    [[maybe_unused]] int ignored = chdir(previous_.c_str());
    rmdir(path_.c_str());
}

void WorkDirectory::writeSettings(const std::string &port) const {
    std::ofstream out(path_ + "/pondus.ini", std::ios::trunc);
    out << "[config]\ncom_port=" << port
        << "\nBaudRate=38400\nDataBits=8\nParity=E\nStopBits=1\nLogWrite=0\n";
    if (!out) fail("write pondus.ini");
}

std::vector<uint8_t> weightFrame(Family family, uint32_t number) {
    char digits[16];
    // Wraps to seven digits, so 42 becomes 0000042 and 12,345,678 becomes 2345678. Both families
    // place these digits at offset 2, where frameNumber() looks.
    std::snprintf(digits, sizeof digits, "%07u", static_cast<unsigned>(number % 10'000'000));
    std::string body;
    if (family == Family::Zantor) {
        // The start byte is a separate literal because a hex escape would swallow the following 0
        // as another digit.
        body = std::string("\x02") + "0" + digits + "\r" + " " + "0000.00" + "\r" + " " + "100" +
               "\x03";
    } else {
        body =
            std::string("\x02") + "x" + digits + "\r" + "4" + "0.0" + "\r" + "\n" + "0D02" + "\x03";
    }
    std::vector<uint8_t> frame(body.begin(), body.end());
    uint8_t check = 0;
    // The check byte is the XOR of the body, with the start byte left out for Zantor. A Zantor
    // frame for number 0 gets 0x1C, since repeated bytes cancel and 0x2E, 0x31 and 0x03 remain.
    for (size_t i = family == Family::Zantor ? 1 : 0; i < frame.size(); ++i) check ^= frame[i];
    frame.push_back(check);
    return frame;
}

// Stops at the first non-digit, so text without a leading digit gives 0. More than nine digits can
// wrap.
uint32_t readingNumber(const char *weightText, size_t size) {
    uint32_t number = 0;
    for (size_t i = 0; i < size && weightText[i] >= '0' && weightText[i] <= '9'; ++i) {
        number = number * 10 + static_cast<uint32_t>(weightText[i] - '0');
    }
    return number;
}

uint32_t frameNumber(const uint8_t *frame, size_t length) {
    // The weight text starts after the start byte and the class byte.
    if (length < 9) return 0;
    return readingNumber(reinterpret_cast<const char *>(frame + 2), 7);
}

std::set<pid_t> processThreads() {
    std::set<pid_t> threads;
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) fail("opendir /proc/self/task");
    while (const dirent *entry = readdir(dir)) {
        // Thread entries are numeric; this skips the dot entries.
        if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') {
            threads.insert(static_cast<pid_t>(std::atoi(entry->d_name)));
        }
    }
    closedir(dir);
    return threads;
}

// Gives an answer only when exactly one thread appeared: {10, 11} to {10, 11, 15} yields 15, but a
// further 16 yields -1.
pid_t newThread(const std::set<pid_t> &before, const std::set<pid_t> &after) {
    pid_t found = -1;
    for (pid_t tid : after) {
        if (before.count(tid) != 0) continue;
        if (found != -1) return -1;
        found = tid;
    }
    return found;
}

pid_t currentThreadId() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

ThreadSample sampleThread(pid_t tid) {
    ThreadSample sample;
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    // The thread's CPU-time clock (the kernel's MAKE_THREAD_CPUCLOCK for CPUCLOCK_SCHED):
    // nanoseconds, where /proc's utime and stime count whole clock ticks.
    const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6);
    timespec now{};
    if (clock_gettime(clock, &now) == 0) {
        sample.cpuNs = int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
    }
    const int64_t voluntary = procField(task + "/status", "voluntary_ctxt_switches");
    const int64_t involuntary = procField(task + "/status", "nonvoluntary_ctxt_switches");
    // Both counts are required, because a -1 from either would distort the sum.
    if (voluntary >= 0 && involuntary >= 0) sample.contextSwitches = voluntary + involuntary;
    sample.reads = procField(task + "/io", "syscr");
    return sample;
}

int64_t runQueueWaitNs(pid_t tid) {
    // "exec_runtime run_delay timeslices": a short file read with one system call.
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/schedstat";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return -1;
    text[n] = '\0';
    long long runtime = 0;
    long long delay = 0;
    if (std::sscanf(text, "%lld %lld", &runtime, &delay) != 2) return -1;
    return delay;
}

SyscallCounter::SyscallCounter(pid_t tid) {
    long id = -1;
    for (const char *path : {"/sys/kernel/tracing/events/raw_syscalls/sys_enter/id",
                             "/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id"}) {
        std::ifstream in(path);
        if (in >> id) break;
        // A failed extraction can store 0, which would pass for a valid id.
        id = -1;
    }
    if (id < 0) return;
    perf_event_attr attr{};
    attr.type = PERF_TYPE_TRACEPOINT;
    attr.size = sizeof attr;
    attr.config = static_cast<uint64_t>(id);
    attr.disabled = 0;
    // Follows one thread on any CPU and counts from this moment. If the open fails, fd_ is
    // negative and count() reports -1.
    fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, tid, -1, -1, PERF_FLAG_FD_CLOEXEC));
}

SyscallCounter::~SyscallCounter() {
    if (fd_ >= 0) close(fd_);
}

// A running total since construction, so measure an interval by subtracting two calls.
int64_t SyscallCounter::count() const {
    if (fd_ < 0) return -1;
    uint64_t value = 0;
    if (::read(fd_, &value, sizeof value) != sizeof value) return -1;
    return static_cast<int64_t>(value);
}

bool setRealtime(pid_t tid, bool realtime) {
    sched_param param{};
    // SCHED_FIFO needs a priority of at least 1, while SCHED_OTHER accepts only 0.
    param.sched_priority = realtime ? 1 : 0;
    return sched_setscheduler(tid, realtime ? SCHED_FIFO : SCHED_OTHER, &param) == 0;
}

// Sums user and system time over all threads of this process; a running writer child is not
// included.
int64_t processCpuNs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ns = [](const timeval &t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_usec * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

Percentiles percentiles(std::vector<double> values) {
    Percentiles result;
    result.count = values.size();
    if (values.empty()) return result;
    std::sort(values.begin(), values.end());
    auto rank = [&](double fraction) {
        // Nearest rank: the smallest value with at least `fraction` of the sample at or below it.
        size_t index = static_cast<size_t>(std::ceil(fraction * values.size()));
        return values[std::min(values.size(), std::max<size_t>(index, 1)) - 1];
    };
    result.p50 = rank(0.50);
    result.p99 = rank(0.99);
    result.max = values.back();
    return result;
}

std::string machineDescription() {
    std::string model = "unknown CPU";
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            // Skips the colon and the space after it; the first processor's entry stands for all.
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    utsname name{};
    uname(&name);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::ostringstream out;
    out << model << ", " << std::thread::hardware_concurrency() << " cores, Linux " << name.release
        << " " << name.machine << ", load average " << load[0] << " " << load[1] << " " << load[2];
    return out.str();
}

double loadAverage() {
    // Stays NaN if the load cannot be read, which keeps failure distinct from an idle machine.
    double load[1] = {std::nan("")};
    getloadavg(load, 1);
    return load[0];
}

// Monotonic with an arbitrary origin, so only differences are meaningful.
int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace pondus::bench
