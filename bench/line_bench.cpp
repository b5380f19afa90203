// End-to-end figures of the receive paths over a pseudo-terminal, through the public interface of
// libpondus.so as an application uses it, each next to a bare poll()/read() reader measured in
// the same run:
//   - notification latency: from the return of the write() that puts a weight frame's last byte
//     on the board's side to the driver's WM_SCALE_WEIGHT post, for the receive thread (Zantor
//     frames) and the Orvel link; frame by frame with them the bare reader (also on a line set
//     as the driver sets its port) and a pyserial-style reader; then the original design's
//     reader (one byte per read, 20 ms sleep when nothing arrived);
//   - idle cost: context switches per second of each receive thread while the line is silent;
//   - throughput: frames written as fast as the line takes them by a child process, every reading
//     checked, the driver and the bare reader in alternating phases, each phase with the whole
//     process's CPU time (user and kernel) per frame;
//   - a noisy line: frames with random bytes between them, the frames each reader lost.
// Each run repeats the whole set; the summary gives the median of the runs next to the targets.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "baseline_reader.h"
#include "line_support.h"
#include "pondus.h"

namespace pondus::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// The median of the values that are numbers; NaN when none is.
double median(std::vector<double> values) {
    values.erase(
        std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
        values.end());
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n == 0) return std::nan("");
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

enum class Only { All, Latency, Throughput, Noise };

struct Options {
    int repeat = 3;
    size_t frames = 10'000;         // per reader, for the latency
    size_t baselineFrames = 1'000;  // each costs the baseline's 20 ms period on average
    double idleSeconds = 5;
    // Per reader, in eight phases. A phase of 375 000 frames lasts about a tenth of a second, long
    // enough to measure the steady stream; phases of a tenth of that were a quarter slower for
    // every reader (the start of each writer weighs in) and their ratios scattered twice as far.
    size_t throughputFrames = 3'000'000;
    size_t pyserialFrames = 30'000;     // it reads a byte per call: fewer frames, same figure
    // Zantor frames with random bytes between them, a tenth of the stream, per reader.
    size_t noiseFrames = 400'000;
    double pacedRate = 100'000;         // frames per second offered in the paced run
    bool quick = false;                 // a short smoke run: correctness only, no targets
    // A diagnosis, not a default: the receiving threads (driver and reference) run at the lowest
    // real-time priority during the latency series, to show what the scheduler's share is.
    bool realtime = false;
    // Only one part, for a profiler run.
    Only only = Only::All;
};

// Readings as they arrive, by the running number in their weight text. The driver's post (or a
// reference reader) calls onReading on its own thread.
class Recorder {
  public:
    enum class Mode { Off, Latency, CountEach, Highest, CountDistinct };

    // Latency: waits for the reading of one frame.
    void expect(uint32_t number) {
        std::lock_guard<std::mutex> lock(mutex_);
        awaited_ = number;
        arrived_ = false;
        mode_ = Mode::Latency;
    }
    bool waitArrival(Clock::duration timeout, Clock::time_point *at) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, timeout, [this] { return arrived_; })) return false;
        *at = arrivedAt_;
        return true;
    }

    // Throughput, frames first..last. CountEach: every reading must carry the next number (one
    // post per frame). Highest: the numbers may only grow (the Orvel link posts once per batch
    // of bytes, so it may show several frames' worth of progress at once). CountDistinct: each
    // frame's reading counts once, and readings of no frame sent are only counted (a bare reader
    // takes line noise between a start and an end byte for a frame).
    void startCounting(Mode mode, uint32_t first, uint32_t last) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lastArrived_ = false;
        }
        seen_.assign(mode == Mode::CountDistinct ? last - first + 1 : 0, 0);
        counting_ = mode;
        first_ = first;
        last_ = last;
        next_ = first;
        highest_ = first - 1;
        received_ = 0;
        wrong_ = 0;
        mode_.store(mode, std::memory_order_release);
    }
    // Frames through so far.
    uint64_t through() const {
        if (counting_ == Mode::CountEach || counting_ == Mode::CountDistinct)
            return received_.load(std::memory_order_acquire);
        const uint32_t highest = highest_.load(std::memory_order_acquire);
        return highest >= first_ ? highest - first_ + 1 : 0;
    }
    // Waits for the reading of the last frame; false when the readings stop coming for `stall`
    // before it.
    bool waitLast(Clock::duration stall) {
        std::unique_lock<std::mutex> lock(mutex_);
        uint64_t seen = through();
        Clock::time_point progress = Clock::now();
        while (!changed_.wait_for(lock, 100ms, [this] { return lastArrived_; })) {
            const uint64_t now = through();
            if (now != seen) {
                seen = now;
                progress = Clock::now();
            } else if (Clock::now() - progress > stall) {
                return false;
            }
        }
        return true;
    }
    Clock::time_point lastAt() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastAt_;
    }
    uint64_t wrong() const { return wrong_.load(); }
    void stop() { mode_ = Mode::Off; }

    // The clock is read only where a time is needed: each frame of the latency series, and the
    // last frame of a throughput run.
    void onReading(uint32_t number) {
        switch (mode_.load(std::memory_order_acquire)) {
            case Mode::Off:
                break;
            case Mode::Latency: {
                const Clock::time_point at = Clock::now();
                std::lock_guard<std::mutex> lock(mutex_);
                if (!arrived_ && number == awaited_) {
                    arrivedAt_ = at;
                    arrived_ = true;
                    changed_.notify_one();
                }
                break;
            }
            case Mode::CountEach:
                if (number == next_) {
                    ++next_;
                    received_.fetch_add(1, std::memory_order_release);
                } else {
                    wrong_.fetch_add(1);
                    next_ = number + 1;
                }
                if (number == last_) lastArrives();
                break;
            case Mode::CountDistinct:
                if (number >= first_ && number <= last_ && !seen_[number - first_]) {
                    seen_[number - first_] = 1;
                    received_.fetch_add(1, std::memory_order_release);
                } else {
                    wrong_.fetch_add(1);
                }
                if (number == last_) lastArrives();
                break;
            case Mode::Highest:
                if (number < highest_.load()) {
                    wrong_.fetch_add(1);
                } else if (number > highest_.load()) {
                    highest_.store(number, std::memory_order_release);
                    if (number == last_) lastArrives();
                }
                break;
        }
    }

  private:
    void lastArrives() {
        const Clock::time_point at = Clock::now();
        std::lock_guard<std::mutex> lock(mutex_);
        lastAt_ = at;
        lastArrived_ = true;
        changed_.notify_one();
    }

    std::atomic<Mode> mode_{Mode::Off};
    std::mutex mutex_;
    std::condition_variable changed_;
    uint32_t awaited_ = 0;
    bool arrived_ = false;
    Clock::time_point arrivedAt_{};
    bool lastArrived_ = false;
    Clock::time_point lastAt_{};
    Mode counting_ = Mode::Off;  // the mode of the last count, kept after stop()
    uint32_t first_ = 0;
    uint32_t last_ = 0;
    uint32_t next_ = 0;  // the reading thread's only
    std::vector<uint8_t> seen_;  // the reading thread's only while counting
    std::atomic<uint32_t> highest_{0};
    std::atomic<uint64_t> received_{0};
    std::atomic<uint64_t> wrong_{0};
};

void postToRecorder(void *context, unsigned int message, uintptr_t wParam, intptr_t lParam) {
    // A notice that the reading stopped being current carries the last reading again.
    if (message != WM_SCALE_WEIGHT || lParam == PONDUS_READING_STALE) return;
    const auto *reading = reinterpret_cast<const ScaleData *>(wParam);
    static_cast<Recorder *>(context)->onReading(
        readingNumber(reading->weight, sizeof reading->weight));
}

// A reference reader on a line of its own, handing its readings to its own recorder.
template <class Reader>
struct OwnLine {
    Recorder recorder;
    Line line;
    Reader reader{line.slavePath(), [this](const uint8_t *frame, size_t length) {
                      recorder.onReading(frameNumber(frame, length));
                  }};
    pid_t threadId() const { return reader.threadId(); }
};

// ---- Latency ---------------------------------------------------------------------------------

struct LatencyResult {
    Percentiles us;
    double syscallsPerFrame = std::nan("");
    double cpuUsPerFrame = std::nan("");
    // Of each frame's latency, the time the receiving thread spent runnable but waiting for a
    // CPU, and what is left when that is taken away: the reader's own work and the line's
    // delivery (for a pseudo-terminal, a kernel worker that may itself wait for a CPU).
    Percentiles waitUs;
    Percentiles ownUs;
    size_t lost = 0;
    double earlyShare = 0;  // % of the readings posted before the write() had returned
    Percentiles writeUs;    // the write() itself
    bool writerRealtime = false;
};

// One reader of a line under measurement: where its frames go, who posts their readings.
struct LatencyPath {
    const Line *line;
    Recorder *recorder;
    Family family;
    pid_t receiver;  // the thread that posts the readings
    uint32_t nextNumber = 1;
    std::vector<double> latencies{};
    std::vector<double> waits{};
    std::vector<double> own{};
    size_t lost = 0;
    double syscallsPerFrame = std::nan("");  // of the receiving thread, over the whole series
    double cpuUsPerFrame = std::nan("");     // likewise
    size_t early = 0;                        // readings posted before the write() had returned
    std::vector<double> writes{};            // how long each write() itself took
    bool writerRealtime = false;             // the writer ran at SCHED_FIFO 1
};

// Sends one frame after a random gap, whole (its end byte included) in one write(), and times it
// from the return of that write() to its reading's arrival: what the reader and the line's
// delivery take, not the writer's own system call.
void timeOneFrame(LatencyPath &path, std::chrono::microseconds pause) {
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
    const uint32_t number = path.nextNumber++;
    const std::vector<uint8_t> frame = weightFrame(path.family, number);
    path.recorder->expect(number);
    const int64_t waitBefore = runQueueWaitNs(path.receiver);
    const Clock::time_point writing = Clock::now();
    path.line->write(frame.data(), frame.size());
    const Clock::time_point written = Clock::now();
    path.writes.push_back(micros(written - writing));
    Clock::time_point arrived;
    if (!path.recorder->waitArrival(2s, &arrived)) {
        ++path.lost;
        return;
    }
    const double latency = micros(arrived - written);
    path.latencies.push_back(latency);
    // Where the writer could not have its real-time priority, the kernel worker woken by the
    // write() may preempt it inside the write(), and the reading be posted before the write()
    // returns. Such a frame counts as it was measured, at or below zero, and is counted here.
    if (latency <= 0) ++path.early;
    const int64_t waitAfter = runQueueWaitNs(path.receiver);
    if (waitBefore >= 0 && waitAfter >= 0) {
        const double waited = (waitAfter - waitBefore) / 1e3;
        path.waits.push_back(waited);
        path.own.push_back(std::max(0.0, latency - waited));
    }
}

// `frames` frames per path, the paths taking turns frame by frame, so that a burst of load on the
// shared machine falls on all of them alike.
void measureLatency(std::vector<LatencyPath *> paths, size_t frames,
                    std::chrono::microseconds gapMin, std::chrono::microseconds gapMax,
                    bool realtime = false) {
    if (realtime) {
        for (LatencyPath *path : paths) {
            if (!setRealtime(path->receiver, true)) {
                throw std::runtime_error("--realtime: SCHED_FIFO refused (needs CAP_SYS_NICE)");
            }
        }
    }
    // The writer at the lowest real-time priority, so that the write() returns before the kernel
    // worker it wakes can run on its CPU: the time is taken from there. At normal priority the
    // worker preempts the writer inside the write() on a quiet machine, and the reading is often
    // posted before the write() has returned. Restored before anything forks (a child inherits
    // the policy).
    const pid_t writer = currentThreadId();
    const bool writerRealtime = setRealtime(writer, true);
    std::mt19937 random(0x5ca1e);
    std::uniform_int_distribution<int64_t> gap(gapMin.count(), gapMax.count());
    std::vector<std::unique_ptr<SyscallCounter>> counters;
    std::vector<int64_t> before;
    std::vector<ThreadSample> samples;
    for (LatencyPath *path : paths) {
        counters.push_back(std::make_unique<SyscallCounter>(path->receiver));
        before.push_back(counters.back()->count());
        samples.push_back(sampleThread(path->receiver));
    }
    // The order turns by one each round, so that no reader always follows the same one (the one
    // before may still be settling into its wait).
    for (size_t i = 0; i < frames; ++i) {
        for (size_t j = 0; j < paths.size(); ++j) {
            timeOneFrame(*paths[(i + j) % paths.size()], std::chrono::microseconds(gap(random)));
        }
    }
    if (writerRealtime) setRealtime(writer, false);
    for (size_t i = 0; i < paths.size(); ++i) {
        paths[i]->writerRealtime = writerRealtime;
        if (realtime) setRealtime(paths[i]->receiver, false);
        paths[i]->recorder->stop();
        const int64_t after = counters[i]->count();
        if (before[i] >= 0 && after >= 0 && frames > 0) {
            paths[i]->syscallsPerFrame = static_cast<double>(after - before[i]) / frames;
        }
        const ThreadSample sample = sampleThread(paths[i]->receiver);
        if (samples[i].cpuNs >= 0 && sample.cpuNs >= 0 && frames > 0) {
            paths[i]->cpuUsPerFrame = (sample.cpuNs - samples[i].cpuNs) / 1e3 / frames;
        }
    }
}

LatencyResult resultOf(LatencyPath &path) {
    LatencyResult result;
    if (!path.latencies.empty()) result.earlyShare = 100.0 * path.early / path.latencies.size();
    result.us = percentiles(std::move(path.latencies));
    result.waitUs = percentiles(std::move(path.waits));
    result.ownUs = percentiles(std::move(path.own));
    result.writeUs = percentiles(std::move(path.writes));
    result.writerRealtime = path.writerRealtime;
    result.lost = path.lost;
    result.syscallsPerFrame = path.syscallsPerFrame;
    result.cpuUsPerFrame = path.cpuUsPerFrame;
    return result;
}

// ---- Idle ------------------------------------------------------------------------------------

struct IdleResult {
    double driverPerSecond = std::nan("");
    double baselinePerSecond = std::nan("");
};

// Context switches per second of a thread over `seconds`; NaN when the kernel does not count them.
double switchesPerSecond(const ThreadSample &before, const ThreadSample &after, double seconds) {
    if (before.contextSwitches < 0 || after.contextSwitches < 0) return std::nan("");
    return (after.contextSwitches - before.contextSwitches) / seconds;
}

IdleResult measureIdle(pid_t driverTid, pid_t baselineTid, double seconds) {
    // Let the threads settle into their waits first.
    std::this_thread::sleep_for(300ms);
    const ThreadSample driverBefore = sampleThread(driverTid);
    const ThreadSample baselineBefore =
        baselineTid > 0 ? sampleThread(baselineTid) : ThreadSample{};
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    IdleResult result;
    result.driverPerSecond = switchesPerSecond(driverBefore, sampleThread(driverTid), elapsed);
    if (baselineTid > 0) {
        result.baselinePerSecond =
            switchesPerSecond(baselineBefore, sampleThread(baselineTid), elapsed);
    }
    return result;
}

// ---- Throughput ------------------------------------------------------------------------------

// One or more phases of one reader. Counters the kernel does not offer stay at -1.
struct ThroughputResult {
    uint64_t frames = 0;
    uint64_t bad = 0;          // frames whose reading never came, and readings out of sequence
    uint64_t lost = 0;         // frames whose reading never came
    uint64_t stray = 0;        // readings out of sequence, or (noise) of no frame sent
    double seconds = 0;        // from the writer's release to the last frame's reading
    bool complete = true;      // every phase saw its last frame's reading
    int64_t processCpuNs = 0;  // the whole process, user and kernel time (getrusage)
    int64_t readerCpuNs = 0;   // the reading thread's own CPU clock
    int64_t reads = 0;         // read() calls of the reading thread
    int64_t syscalls = 0;      // all system calls of the reading thread

    void add(const ThroughputResult &phase) {
        auto sum = [](int64_t a, int64_t b) { return a < 0 || b < 0 ? -1 : a + b; };
        frames += phase.frames;
        bad += phase.bad;
        lost += phase.lost;
        stray += phase.stray;
        seconds += phase.seconds;
        complete = complete && phase.complete;
        processCpuNs = sum(processCpuNs, phase.processCpuNs);
        readerCpuNs = sum(readerCpuNs, phase.readerCpuNs);
        reads = sum(reads, phase.reads);
        syscalls = sum(syscalls, phase.syscalls);
    }
    // Frames per second; NaN when a frame was lost or a reading was wrong: the figure counts only
    // a run that took every frame right.
    double framesPerSecond() const {
        return complete && bad == 0 && seconds > 0 ? frames / seconds : std::nan("");
    }
};

// One phase: a child process writes `frames` frames, numbered from *nextNumber, as fast as the
// line takes them (rate 0: 64 frames per write(), the pseudo-terminal blocking the writer while
// the reader is behind, so nothing is dropped before the reader) or paced at `rate` frames per
// second (8 frames per write()); every reading is checked. The CPU figures are taken while only
// this reader works: the process's other readers sleep in their waits, and the writer is not in
// the process. noiseShare: that share of the stream is random bytes between frames, at random
// places (none before the last frame, whose reading ends the phase); the same bytes in the same
// places in every run.
ThroughputResult runPhase(const Line &line, Recorder &recorder, pid_t readerTid, Family family,
                          Recorder::Mode mode, size_t frames, double rate, uint32_t *nextNumber,
                          double noiseShare = 0) {
    ThroughputResult result;
    if (frames == 0) return result;
    const uint32_t first = *nextNumber;
    if (first + frames > kLargestNumber) throw std::runtime_error("frame numbers run out");
    *nextNumber += static_cast<uint32_t>(frames);
    const size_t perWrite = rate > 0 ? 8 : 64;
    std::vector<uint32_t> noiseBefore(frames, 0);
    std::mt19937 random(20260401);
    if (noiseShare > 0 && frames > 2) {
        const size_t frameBytes = weightFrame(family, first).size();
        const auto noiseBytes =
            static_cast<size_t>(frames * frameBytes * noiseShare / (1 - noiseShare));
        std::uniform_int_distribution<size_t> gap(1, frames - 2);
        for (size_t k = 0; k < noiseBytes; ++k) ++noiseBefore[gap(random)];
    }
    std::vector<uint8_t> stream;
    stream.reserve(frames * 26);
    std::vector<WriterProcess::Write> writes;
    for (size_t from = 0; from < frames; from += perWrite) {
        const size_t upTo = std::min(frames, from + perWrite);
        for (size_t i = from; i < upTo; ++i) {
            for (uint32_t k = 0; k < noiseBefore[i]; ++k)
                stream.push_back(static_cast<uint8_t>(random()));
            const std::vector<uint8_t> frame =
                weightFrame(family, first + static_cast<uint32_t>(i));
            stream.insert(stream.end(), frame.begin(), frame.end());
        }
        writes.push_back({stream.size(), rate > 0 ? static_cast<int64_t>(from / rate * 1e9) : 0});
    }
    WriterProcess writer(line, stream, writes);
    recorder.startCounting(mode, first, first + static_cast<uint32_t>(frames) - 1);

    SyscallCounter syscalls(readerTid);
    const ThreadSample before = sampleThread(readerTid);
    const int64_t syscallsBefore = syscalls.count();
    const int64_t processBefore = processCpuNs();
    const Clock::time_point start = Clock::now();
    writer.release();
    const bool lastArrived = recorder.waitLast(2s);
    const int64_t processAfter = processCpuNs();
    const int64_t syscallsAfter = syscalls.count();
    const ThreadSample after = sampleThread(readerTid);
    recorder.stop();
    // The writer is done once the last frame was read; a reader that stalled leaves it blocked,
    // and the destructor ends it.
    const bool written = lastArrived && writer.finish();

    const uint64_t through = std::min<uint64_t>(recorder.through(), frames);
    result.frames = frames;
    result.bad = (frames - through) + recorder.wrong();
    result.lost = frames - through;
    result.stray = recorder.wrong();
    result.complete = lastArrived && written;
    result.seconds = std::chrono::duration<double>(recorder.lastAt() - start).count();
    result.processCpuNs = processAfter - processBefore;
    result.readerCpuNs = before.cpuNs >= 0 && after.cpuNs >= 0 ? after.cpuNs - before.cpuNs : -1;
    result.reads = before.reads >= 0 && after.reads >= 0 ? after.reads - before.reads : -1;
    result.syscalls =
        syscallsBefore >= 0 && syscallsAfter >= 0 ? syscallsAfter - syscallsBefore : -1;
    return result;
}

// ---- One run ---------------------------------------------------------------------------------

using Figures = std::map<std::string, double>;

// Each reader's latencies over all runs. The p99 of one run rests on its slowest hundred frames,
// which a burst on the host can move by a quarter for any reader (two bare readers of the same
// code differ that much between runs); the pooled sample of every run is the steadier figure.
using PooledLatencies = std::map<std::string, std::vector<double>>;

// The driver's session on a fresh line: settings file, family, open, start with a window.
class DriverSession {
  public:
    DriverSession(int adType, Recorder &recorder) {
        directory_.writeSettings(line_.slavePath());
        setADtype(adType);
        if (openScale() != 0)
            throw std::runtime_error(std::string("openScale: ") + getLastOpenError());
        window_ = PondusWindow{postToRecorder, &recorder};
        const std::set<pid_t> before = processThreads();
        if (startScaleWnd(&window_) != 0) throw std::runtime_error("startScaleWnd failed");
        tid_ = newThread(before, processThreads());
        if (tid_ < 0) throw std::runtime_error("cannot tell the driver's receive thread");
    }
    ~DriverSession() {
        stopScale();
        exitScale();
        line_.drain();
    }
    const Line &line() const { return line_; }
    pid_t threadId() const { return tid_; }

  private:
    WorkDirectory directory_;
    Line line_;
    PondusWindow window_{};
    pid_t tid_ = -1;
};

// Keeps the path's latencies in the pool under the figure's name.
LatencyPath &pooledAs(PooledLatencies &pool, const std::string &name, LatencyPath &path) {
    std::vector<double> &all = pool[name];
    all.insert(all.end(), path.latencies.begin(), path.latencies.end());
    return path;
}

void putLatency(Figures &figures, const std::string &name, const LatencyResult &latency) {
    figures[name + ".p50"] = latency.us.p50;
    figures[name + ".p99"] = latency.us.p99;
    figures[name + ".max"] = latency.us.max;
    figures[name + ".lost"] = static_cast<double>(latency.lost);
    figures[name + ".sys"] = latency.syscallsPerFrame;
    figures[name + ".cpu"] = latency.cpuUsPerFrame;
    figures[name + ".early"] = latency.earlyShare;
    figures[name + ".write.p50"] = latency.writeUs.p50;
    figures[name + ".fifo"] = latency.writerRealtime ? 1 : 0;
    if (latency.waitUs.count > 0) {
        figures[name + ".wait.p99"] = latency.waitUs.p99;
        figures[name + ".own.p50"] = latency.ownUs.p50;
        figures[name + ".own.p99"] = latency.ownUs.p99;
    }
}

void putThroughput(Figures &figures, const std::string &name, const ThroughputResult &t) {
    auto perFrameUs = [&t](int64_t ns) { return ns < 0 ? std::nan("") : ns / 1e3 / t.frames; };
    auto perFrame = [&t](int64_t count) {
        return count < 0 ? std::nan("") : static_cast<double>(count) / t.frames;
    };
    figures[name + ".fps"] = t.framesPerSecond();
    figures[name + ".bad"] = static_cast<double>(t.bad + (t.complete ? 0 : 1));
    figures[name + ".pcpu"] = perFrameUs(t.processCpuNs);
    figures[name + ".cpu"] = perFrameUs(t.readerCpuNs);
    figures[name + ".reads"] = perFrame(t.reads);
    figures[name + ".sys"] = perFrame(t.syscalls);
}

// A reader in a throughput comparison.
struct Contender {
    std::string name;  // of its figures
    const Line *line;
    Recorder *recorder;
    pid_t tid;
    Recorder::Mode mode;
    uint32_t *nextNumber;
};

// Each reader `frames` frames in eight phases, in mirrored order (A B C C B A A B C ...), so
// that a drift of the machine's load falls on all alike. A reader's frames per second is the
// median of its phases' rates (a burst of load from another program spoils a phase, not the
// figure), and the ratio of the first reader to each other one is the median of the ratios of
// the phases that ran one after the other.
void compareThroughput(Figures &figures, const std::vector<Contender> &contenders, Family family,
                       size_t frames) {
    constexpr size_t kPhases = 8;
    std::vector<ThroughputResult> results(contenders.size());
    std::vector<std::vector<double>> rates(contenders.size());
    for (size_t k = 0; k < kPhases; ++k) {
        for (size_t j = 0; j < contenders.size(); ++j) {
            const size_t i = k % 2 == 0 ? j : contenders.size() - 1 - j;
            const Contender &c = contenders[i];
            const size_t n = frames * (k + 1) / kPhases - frames * k / kPhases;
            const ThroughputResult phase =
                runPhase(*c.line, *c.recorder, c.tid, family, c.mode, n, 0, c.nextNumber);
            results[i].add(phase);
            rates[i].push_back(phase.framesPerSecond());
        }
    }
    for (size_t i = 0; i < contenders.size(); ++i) {
        putThroughput(figures, contenders[i].name, results[i]);
        const bool allRight = results[i].complete && results[i].bad == 0;
        figures[contenders[i].name + ".fps"] = allRight ? median(rates[i]) : std::nan("");
        if (i == 0) continue;
        std::vector<double> ratios;
        for (size_t k = 0; k < kPhases; ++k) ratios.push_back(rates[0][k] / rates[i][k]);
        const bool bothRight = allRight && results[0].complete && results[0].bad == 0;
        figures[contenders[i].name + ".ratio"] = bothRight ? median(ratios) : std::nan("");
    }
}

// Frames lost on a noisy line: Zantor frames with random bytes between them (a tenth of the
// stream, start bytes among them), the same stream for the driver, the bare reader and the
// pyserial-style reader (fewer frames: a byte per call), each on a line of its own, one after
// the other. A reader that cuts frames between start and end byte loses none of them.
void measureNoise(Figures &figures, const Options &options, int run) {
    constexpr double kNoiseShare = 0.1;
    std::printf("run %d: noisy stream, receive thread, bare and pyserial-style readers...\n", run);
    std::fflush(stdout);
    auto put = [&figures](const std::string &name, const ThroughputResult &t) {
        figures[name + ".frames"] = static_cast<double>(t.frames);
        // Not ".lost": the driver drops a frame after noise that looks like a frame's beginning
        // on purpose (see the README), so these figures have a target but end no run.
        figures[name + ".unread"] = static_cast<double>(t.lost + (t.complete ? 0 : 1));
        figures[name + ".stray"] = static_cast<double>(t.stray);
    };
    Recorder recorder;
    OwnLine<PollReader> bare;
    DriverSession session(AD_TYPE_ZANTOR, recorder);
    uint32_t number = 1;
    put("noise.receive", runPhase(session.line(), recorder, session.threadId(), Family::Zantor,
                                  Recorder::Mode::CountDistinct, options.noiseFrames, 0, &number,
                                  kNoiseShare));
    number = 1;
    put("noise.bare", runPhase(bare.line, bare.recorder, bare.threadId(), Family::Zantor,
                               Recorder::Mode::CountDistinct, options.noiseFrames, 0, &number,
                               kNoiseShare));
    OwnLine<PyserialStyleReader> pyserial;
    number = 1;
    put("noise.pyserial", runPhase(pyserial.line, pyserial.recorder, pyserial.threadId(),
                                   Family::Zantor, Recorder::Mode::CountDistinct,
                                   options.pyserialFrames, 0, &number, kNoiseShare));
    PondusLineStatistics statistics{};
    getLineStatistics(&statistics);
    figures["noise.receive.cut"] = static_cast<double>(statistics.droppedMalformed);
}

Figures runOnce(const Options &options, int run, PooledLatencies &pool) {
    Figures figures;
    figures["load.start"] = loadAverage();
    const bool latency = options.only == Only::All || options.only == Only::Latency;
    const bool throughput = options.only == Only::All || options.only == Only::Throughput;
    const bool noise = options.only == Only::All || options.only == Only::Noise;
    // Long enough for every reader to be back asleep in its wait before the next frame.
    const auto gapMin = 100us;
    const auto gapMax = 1000us;
    if (noise) measureNoise(figures, options, run);
    if (!latency && !throughput) {
        figures["load.end"] = loadAverage();
        return figures;
    }
    std::printf("run %d: receive thread (Zantor frames)...\n", run);
    std::fflush(stdout);
    {
        Recorder recorder;
        // The other readers start first, so the one new thread after startScaleWnd is the
        // driver's.
        OwnLine<PollReader> bare;
        OwnLine<MarkedLinePollReader> marked;
        auto pyserial = std::make_unique<OwnLine<PyserialStyleReader>>();
        auto baseline = std::make_unique<OwnLine<BaselineReader>>();
        DriverSession session(AD_TYPE_ZANTOR, recorder);

        LatencyPath driverPath{&session.line(), &recorder, Family::Zantor, session.threadId()};
        LatencyPath barePath{&bare.line, &bare.recorder, Family::Zantor, bare.threadId()};
        LatencyPath markedPath{&marked.line, &marked.recorder, Family::Zantor, marked.threadId()};
        if (latency) {
            const IdleResult idle =
                measureIdle(session.threadId(), baseline->threadId(), options.idleSeconds);
            figures["idle.receive"] = idle.driverPerSecond;
            figures["idle.baseline"] = idle.baselinePerSecond;

            LatencyPath pyserialPath{&pyserial->line, &pyserial->recorder, Family::Zantor,
                                     pyserial->threadId()};
            measureLatency({&driverPath, &barePath, &markedPath, &pyserialPath}, options.frames,
                           gapMin, gapMax, options.realtime);
            putLatency(figures, "latency.receive", resultOf(pooledAs(pool, "latency.receive", driverPath)));
            putLatency(figures, "latency.bare", resultOf(pooledAs(pool, "latency.bare", barePath)));
            putLatency(figures, "latency.marked", resultOf(pooledAs(pool, "latency.marked", markedPath)));
            putLatency(figures, "latency.pyserial", resultOf(pyserialPath));

            std::printf("run %d: baseline reader...\n", run);
            std::fflush(stdout);
            // A gap spread over the baseline's whole 20 ms period: a board streams at its own
            // pace, so a frame finds the baseline anywhere in its sleep.
            LatencyPath baselinePath{&baseline->line, &baseline->recorder, Family::Zantor,
                                     baseline->threadId()};
            measureLatency({&baselinePath}, options.baselineFrames, 0us, 20000us);
            putLatency(figures, "latency.baseline", resultOf(baselinePath));
        }
        // Neither may wake during the throughput phases of the others.
        baseline.reset();
        pyserial.reset();

        if (throughput) {
            std::printf("run %d: receive thread and bare reader throughput...\n", run);
            std::fflush(stdout);
            compareThroughput(figures,
                              {{"full.receive", &session.line(), &recorder, session.threadId(),
                                Recorder::Mode::CountEach, &driverPath.nextNumber},
                               {"full.bare", &bare.line, &bare.recorder, bare.threadId(),
                                Recorder::Mode::CountEach, &barePath.nextNumber},
                               {"full.marked", &marked.line, &marked.recorder, marked.threadId(),
                                Recorder::Mode::CountEach, &markedPath.nextNumber}},
                              Family::Zantor, options.throughputFrames);
            putThroughput(
                figures, "paced.receive",
                runPhase(session.line(), recorder, session.threadId(), Family::Zantor,
                         Recorder::Mode::CountEach,
                         static_cast<size_t>(options.pacedRate * (options.quick ? 0.2 : 1.0)),
                         options.pacedRate, &driverPath.nextNumber));
            std::printf("run %d: pyserial-style reader throughput...\n", run);
            std::fflush(stdout);
            OwnLine<PyserialStyleReader> reader;
            uint32_t number = 1;
            putThroughput(figures, "full.pyserial",
                          runPhase(reader.line, reader.recorder, reader.threadId(), Family::Zantor,
                                   Recorder::Mode::CountEach, options.pyserialFrames, 0, &number));
        }
    }
    std::printf("run %d: Orvel link...\n", run);
    std::fflush(stdout);
    {
        Recorder recorder;
        OwnLine<PollReader> bare;
        DriverSession session(AD_TYPE_ORVEL, recorder);
        LatencyPath driverPath{&session.line(), &recorder, Family::Orvel, session.threadId()};
        LatencyPath barePath{&bare.line, &bare.recorder, Family::Orvel, bare.threadId()};
        if (latency) {
            const IdleResult idle = measureIdle(session.threadId(), -1, options.idleSeconds);
            figures["idle.orvel"] = idle.driverPerSecond;
            measureLatency({&driverPath, &barePath}, options.frames, gapMin, gapMax,
                           options.realtime);
            putLatency(figures, "latency.orvel", resultOf(pooledAs(pool, "latency.orvel", driverPath)));
            putLatency(figures, "latency.bare.orvel", resultOf(pooledAs(pool, "latency.bare.orvel", barePath)));
        }
        if (throughput) {
            compareThroughput(figures,
                              {{"full.orvel", &session.line(), &recorder, session.threadId(),
                                Recorder::Mode::Highest, &driverPath.nextNumber},
                               {"full.bare.orvel", &bare.line, &bare.recorder, bare.threadId(),
                                Recorder::Mode::CountEach, &barePath.nextNumber}},
                              Family::Orvel, options.throughputFrames);
        }
    }
    figures["load.end"] = loadAverage();

    // What the driver adds to what a bare reader of the line pays, in the same run.
    auto ratio = [&figures](const std::string &over, const std::string &under) {
        const auto a = figures.find(over);
        const auto b = figures.find(under);
        if (a == figures.end() || b == figures.end() || !(b->second > 0)) return std::nan("");
        return a->second / b->second;
    };
    if (latency) {
        figures["over.receive.p50"] = figures["latency.receive.p50"] - figures["latency.bare.p50"];
        figures["over.orvel.p50"] =
            figures["latency.orvel.p50"] - figures["latency.bare.orvel.p50"];
        figures["bare.receive.p50"] = ratio("latency.receive.p50", "latency.bare.p50");
        figures["bare.receive.p99"] = ratio("latency.receive.p99", "latency.bare.p99");
        figures["marked.receive.p50"] = ratio("latency.receive.p50", "latency.marked.p50");
        figures["bare.orvel.p50"] = ratio("latency.orvel.p50", "latency.bare.orvel.p50");
        figures["bare.orvel.p99"] = ratio("latency.orvel.p99", "latency.bare.orvel.p99");
        figures["baseline.receive.p50"] = ratio("latency.baseline.p50", "latency.receive.p50");
        figures["baseline.receive.p99"] = ratio("latency.baseline.p99", "latency.receive.p99");
        figures["baseline.orvel.p50"] = ratio("latency.baseline.p50", "latency.orvel.p50");
        figures["baseline.orvel.p99"] = ratio("latency.baseline.p99", "latency.orvel.p99");
    }
    if (throughput) {
        figures["bare.receive.fps"] = figures["full.bare.ratio"];
        figures["marked.receive.fps"] = figures["full.marked.ratio"];
        figures["bare.orvel.fps"] = figures["full.bare.orvel.ratio"];
        figures["pyserial.receive.fps"] = ratio("full.pyserial.fps", "full.receive.fps");
    }
    return figures;
}

// ---- Report ----------------------------------------------------------------------------------

struct Row {
    const char *key;  // empty: a heading
    const char *label;
    const char *target = "";  // empty: no target, shown for information
    std::function<bool(double)> met = {};
};

std::string format(double value) {
    char text[32];
    if (std::isnan(value)) return "n/a";
    if (std::fabs(value) >= 10000) {
        std::snprintf(text, sizeof text, "%.0f", value);
    } else if (std::fabs(value) >= 100) {
        std::snprintf(text, sizeof text, "%.1f", value);
    } else {
        std::snprintf(text, sizeof text, "%.3g", value);
    }
    return text;
}

// The latency ratios of the pooled sample: p50 and p99 of every run's frames together.
void reportPooled(const PooledLatencies &pool, const Options &options) {
    auto percentilesOf = [&pool](const std::string &name) {
        const auto found = pool.find(name);
        return found == pool.end() ? Percentiles{} : percentiles(found->second);
    };
    struct Pair {
        const char *label;
        bool p99;  // else p50
        const char *over;
        const char *under;
        const char *target;  // empty: shown for information
    };
    const Pair pairs[] = {
        {"p50 receive thread / bare reader", false, "latency.receive", "latency.bare", "<= 1.1"},
        {"p99 receive thread / bare reader", true, "latency.receive", "latency.bare", "<= 1.1"},
        {"  p99 marked-line reader / bare reader", true, "latency.marked", "latency.bare", ""},
        {"p50 Orvel link / bare reader", false, "latency.orvel", "latency.bare.orvel", "<= 1.1"},
        {"p99 Orvel link / bare reader", true, "latency.orvel", "latency.bare.orvel", "<= 1.1"},
    };
    const auto reference = pool.find("latency.bare");
    if (reference == pool.end() || reference->second.empty()) return;
    std::printf("-- latency, every run's frames pooled (%zu per reader)\n",
                reference->second.size());
    for (const Pair &pair : pairs) {
        const Percentiles over = percentilesOf(pair.over);
        const Percentiles under = percentilesOf(pair.under);
        if (over.count == 0 || under.count == 0) continue;
        const double a = pair.p99 ? over.p99 : over.p50;
        const double b = pair.p99 ? under.p99 : under.p50;
        const double ratio = b > 0 ? a / b : std::nan("");
        std::string verdict;
        if (pair.target[0] != '\0' && !options.quick && !std::isnan(ratio)) {
            verdict = ratio <= 1.1 ? "met" : "MISSED";
        }
        const std::string each = format(a) + " / " + format(b) + " us";
        std::printf("%-46s %10s  %-30s %-10s %s\n", pair.label, format(ratio).c_str(),
                    each.c_str(), pair.target, verdict.c_str());
    }
}

bool report(const std::vector<Figures> &runs, const PooledLatencies &pool,
            const Options &options) {
    auto below = [](double limit) { return [limit](double v) { return v < limit; }; };
    auto atMost = [](double limit) { return [limit](double v) { return v <= limit; }; };
    auto atLeast = [](double limit) { return [limit](double v) { return v >= limit; }; };
    const std::vector<Row> rows = {
        {"load.start", "load average (1 min) at the run's start"},
        {"load.end", "load average (1 min) at the run's end"},
        {"", "latency, return of write() to the post [us]"},
        {"latency.receive.fifo", "writer at SCHED_FIFO 1 (1: yes, 0: refused)"},
        {"latency.receive.write.p50", "the write() itself, p50"},
        {"latency.receive.p50", "receive thread p50", "< 30", below(30)},
        {"latency.receive.p99", "receive thread p99", "< 150", below(150)},
        {"latency.receive.max", "receive thread max"},
        {"latency.bare.p50", "bare poll() reader, Zantor, p50"},
        {"latency.bare.p99", "bare poll() reader, Zantor, p99"},
        {"bare.receive.p50", "p50 receive thread / bare reader", "<= 1.1", atMost(1.1)},
        {"bare.receive.p99", "p99 receive thread / bare reader", "<= 1.1", atMost(1.1)},
        {"over.receive.p50", "  p50 receive thread - bare reader [us]"},
        {"latency.receive.early", "  posted before write() returned, driver [%]"},
        {"latency.bare.early", "  posted before write() returned, bare [%]"},
        {"latency.marked.p50", "  bare reader, marked line (PARMRK), p50"},
        {"latency.marked.p99", "  bare reader, marked line (PARMRK), p99"},
        {"marked.receive.p50", "  p50 receive thread / that reader"},
        {"latency.receive.wait.p99", "  receive thread: p99 of its wait for a CPU"},
        {"latency.receive.own.p99", "  receive thread: p99 less that wait"},
        {"latency.bare.wait.p99", "  bare reader: p99 of its wait for a CPU"},
        {"latency.receive.cpu", "  receive thread: its CPU us per frame"},
        {"latency.bare.cpu", "  bare reader: its CPU us per frame"},
        {"latency.receive.sys", "  receive thread: system calls per frame"},
        {"latency.bare.sys", "  bare reader: system calls per frame"},
        {"latency.orvel.p50", "Orvel link p50", "< 30", below(30)},
        {"latency.orvel.p99", "Orvel link p99", "< 150", below(150)},
        {"latency.orvel.max", "Orvel link max"},
        {"latency.bare.orvel.p50", "bare poll() reader, Orvel, p50"},
        {"latency.bare.orvel.p99", "bare poll() reader, Orvel, p99"},
        {"bare.orvel.p50", "p50 Orvel link / bare reader", "<= 1.1", atMost(1.1)},
        {"bare.orvel.p99", "p99 Orvel link / bare reader", "<= 1.1", atMost(1.1)},
        {"over.orvel.p50", "  p50 Orvel link - bare reader [us]"},
        {"latency.orvel.early", "  posted before write() returned, Orvel [%]"},
        {"latency.orvel.cpu", "  Orvel link: its CPU us per frame"},
        {"latency.bare.orvel.cpu", "  bare reader: its CPU us per frame"},
        {"latency.pyserial.p50", "pyserial-style reader p50"},
        {"latency.pyserial.p99", "pyserial-style reader p99"},
        {"latency.pyserial.cpu", "  its CPU us per frame"},
        {"latency.baseline.p50", "20 ms baseline reader p50"},
        {"latency.baseline.p99", "20 ms baseline reader p99"},
        {"baseline.receive.p99", "p99 baseline / receive thread", ">= 20", atLeast(20)},
        {"baseline.orvel.p99", "p99 baseline / Orvel link", ">= 20", atLeast(20)},
        {"", "idle wake-ups per second"},
        {"idle.receive", "receive thread", "0", atMost(0)},
        {"idle.orvel", "Orvel link (its 3 s wait)"},
        {"idle.baseline", "20 ms baseline reader"},
        {"", "full load, frames written as fast as the line takes them"},
        {"full.receive.fps", "receive thread frames/s", ">= 100000", atLeast(100000)},
        {"full.bare.fps", "bare poll() reader frames/s, Zantor"},
        {"bare.receive.fps", "receive thread / bare reader, frames/s", ">= 0.8", atLeast(0.8)},
        {"full.marked.fps", "  bare reader, marked line (PARMRK), frames/s"},
        {"marked.receive.fps", "  receive thread / that reader, frames/s"},
        {"full.pyserial.fps", "pyserial-style reader frames/s"},
        {"full.receive.bad", "receive thread: frames lost or wrong", "0", atMost(0)},
        {"full.bare.bad", "bare reader: frames lost or wrong", "0", atMost(0)},
        {"full.pyserial.bad", "pyserial-style: frames lost or wrong", "0", atMost(0)},
        {"full.receive.pcpu", "process CPU us/frame, driver", "<= 2", atMost(2)},
        {"full.bare.pcpu", "process CPU us/frame, bare reader"},
        {"full.marked.pcpu", "process CPU us/frame, bare reader, marked line"},
        {"full.pyserial.pcpu", "process CPU us/frame, pyserial-style"},
        {"full.receive.cpu", "  the driver's thread alone, us/frame"},
        {"full.bare.cpu", "  the bare reader's thread alone, us/frame"},
        {"full.receive.reads", "  driver read() calls per frame"},
        {"full.bare.reads", "  bare reader read() calls per frame"},
        {"full.receive.sys", "  driver system calls per frame", "<= 0.5", atMost(0.5)},
        {"full.orvel.fps", "Orvel link frames/s"},
        {"full.bare.orvel.fps", "bare poll() reader frames/s, Orvel"},
        {"bare.orvel.fps", "Orvel link / bare reader, frames/s", ">= 0.8", atLeast(0.8)},
        {"full.orvel.bad", "Orvel link: readings out of order", "0", atMost(0)},
        {"full.bare.orvel.bad", "bare reader, Orvel: frames lost or wrong", "0", atMost(0)},
        {"full.orvel.pcpu", "process CPU us/frame, Orvel link"},
        {"full.bare.orvel.pcpu", "process CPU us/frame, bare reader, Orvel"},
        {"", "noisy stream: random bytes between Zantor frames, 10 % of the stream"},
        {"noise.receive.frames", "frames sent to the receive thread"},
        {"noise.receive.unread", "receive thread: frames lost", "0", atMost(0)},
        {"noise.receive.stray", "receive thread: readings of no frame sent", "0", atMost(0)},
        {"noise.receive.cut", "  receive thread: cut short or malformed (noise)"},
        {"noise.bare.unread", "bare poll() reader: frames lost", "0", atMost(0)},
        {"noise.bare.stray", "  bare poll() reader: noise taken for a frame"},
        {"noise.pyserial.frames", "frames sent to the pyserial-style reader"},
        {"noise.pyserial.unread", "pyserial-style reader: frames lost", "0", atMost(0)},
        {"", "100 000 frames/s offered, receive thread"},
        // Paced, the rate can only match what is offered: within 1 % counts as keeping up.
        {"paced.receive.fps", "frames/s", "~ offered", atLeast(99000)},
        {"paced.receive.bad", "frames lost or wrong", "0", atMost(0)},
        {"paced.receive.pcpu", "process CPU us/frame"},
        {"paced.receive.sys", "driver system calls per frame"},
    };
    std::printf("\nmachine: %s\n", machineDescription().c_str());
    std::printf(
        "median of %zu run(s); latency over %zu frames per reader and run (baseline %zu); "
        "throughput %zu frames per reader and run (pyserial-style %zu)%s\n",
        runs.size(), options.frames, options.baselineFrames, options.throughputFrames,
        options.pyserialFrames,
        options.realtime ? "; receiving threads at SCHED_FIFO 1 for the latency" : "");
    std::printf("%-46s %10s  %-30s %-10s %s\n", "figure", "median", "runs", "target", "");
    bool correct = true;
    for (const Row &row : rows) {
        if (row.key[0] == '\0') {
            std::printf("-- %s\n", row.label);
            continue;
        }
        std::vector<double> values;
        std::string each;
        bool any = false;
        for (const Figures &figures : runs) {
            const auto found = figures.find(row.key);
            any = any || found != figures.end();
            const double value = found == figures.end() ? std::nan("") : found->second;
            values.push_back(value);
            each += format(value) + " ";
        }
        if (!any) continue;  // a part this run left out
        const double middle = median(values);
        std::string verdict;
        // A figure this machine does not give (a counter it does not offer) has no verdict; a
        // ratio or rate without a figure because a frame was lost fails through its .bad row.
        if (row.met && !options.quick && !std::isnan(middle)) {
            verdict = row.met(middle) ? "met" : "MISSED";
        }
        std::printf("%-46s %10s  %-30s %-10s %s\n", row.label, format(middle).c_str(), each.c_str(),
                    row.target, verdict.c_str());
    }
    reportPooled(pool, options);
    // Every frame must come through right in every run, whatever the targets.
    for (const Figures &figures : runs) {
        for (const auto &[key, value] : figures) {
            // A reading of no frame sent is wrong, on a noisy line too.
            const bool counts = key.ends_with(".bad") || key.ends_with(".lost") ||
                                key == "noise.receive.stray";
            if (counts && value != 0) {
                std::printf("frames lost or wrong: %s = %.0f\n", key.c_str(), value);
                correct = false;
            }
        }
    }
    return correct;
}

Options parseOptions(int argc, char **argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto text = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error("missing value after " + arg);
            return argv[++i];
        };
        auto value = [&]() -> double { return std::atof(text().c_str()); };
        if (arg == "--repeat") {
            options.repeat = std::max(1, static_cast<int>(value()));
        } else if (arg == "--frames") {
            options.frames = static_cast<size_t>(value());
        } else if (arg == "--baseline-frames") {
            options.baselineFrames = static_cast<size_t>(value());
        } else if (arg == "--idle-seconds") {
            options.idleSeconds = value();
        } else if (arg == "--throughput-frames") {
            options.throughputFrames = static_cast<size_t>(value());
        } else if (arg == "--pyserial-frames") {
            options.pyserialFrames = static_cast<size_t>(value());
        } else if (arg == "--noise-frames") {
            options.noiseFrames = static_cast<size_t>(value());
        } else if (arg == "--realtime") {
            options.realtime = true;
        } else if (arg == "--only") {
            const std::string part = text();
            if (part == "latency") {
                options.only = Only::Latency;
            } else if (part == "throughput") {
                options.only = Only::Throughput;
            } else if (part == "noise") {
                options.only = Only::Noise;
            } else {
                throw std::runtime_error("--only takes latency, throughput or noise");
            }
        } else if (arg == "--quick") {
            options.quick = true;
            options.repeat = 1;
            options.frames = 300;
            options.baselineFrames = 20;
            options.idleSeconds = 0.5;
            options.throughputFrames = 20'000;
            options.pyserialFrames = 2'000;
            options.noiseFrames = 20'000;
        } else {
            throw std::runtime_error(
                "usage: pondus_bench_line [--repeat n] [--frames n] [--baseline-frames n] "
                "[--idle-seconds s] [--throughput-frames n] [--pyserial-frames n] "
                "[--noise-frames n] [--only latency|throughput|noise] [--quick] [--realtime]");
        }
    }
    return options;
}

}  // namespace
}  // namespace pondus::bench

int main(int argc, char **argv) {
    using namespace pondus::bench;
    try {
        const Options options = parseOptions(argc, argv);
        std::vector<Figures> runs;
        PooledLatencies pool;
        for (int run = 1; run <= options.repeat; ++run) {
            runs.push_back(runOnce(options, run, pool));
        }
        return report(runs, pool, options) ? 0 : 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "pondus_bench_line: %s\n", error.what());
        return 2;
    }
}
