// End-to-end figures of the receive paths over a pseudo-terminal, through the public interface of
// libpondus.so as an application uses it:
//   - notification latency: from the write of a weight frame on the board's side to the driver's
//     WM_SCALE_WEIGHT post, for the receive thread (Zantor frames) and the Orvel link, next to the
//     original design's reader (one byte per read, 20 ms sleep when nothing arrived) and to a
//     minimal poll() reader, which shows what the line and the scheduler cost by themselves;
//   - idle cost: context switches per second of each receive thread while the line is silent;
//   - throughput: frames written as fast as the line takes them, every reading checked, with the
//     driver thread's CPU time, reads and system calls per frame.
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
int64_t nanosSinceEpoch(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

struct Options {
    int repeat = 3;
    size_t frames = 10'000;         // per driver path, for the latency
    size_t baselineFrames = 1'000;  // each costs the baseline's 20 ms period on average
    double idleSeconds = 5;
    size_t throughputFrames = 300'000;
    double pacedRate = 100'000;  // frames per second offered in the paced run
    bool quick = false;          // a short smoke run: correctness only, no targets
    // A diagnosis, not a default: the receiving threads (driver and reference) run at the lowest
    // real-time priority during the latency series, to show what the scheduler's share is.
    bool realtime = false;
};

// Readings as they arrive, by the running number in their weight text. The driver's post (or
// the baseline reader) calls onReading on its own thread.
class Recorder {
  public:
    enum class Mode { Off, Latency, CountEach, Highest };

    // Latency: waits for the reading of one frame.
    void expect(uint32_t number) {
        std::lock_guard<std::mutex> lock(mutex_);
        awaited_ = number;
        arrived_ = false;
        mode_ = Mode::Latency;
    }
    bool waitArrival(Clock::duration timeout, Clock::time_point *at) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!arrivedChanged_.wait_for(lock, timeout, [this] { return arrived_; })) return false;
        *at = arrivedAt_;
        return true;
    }

    // Throughput. CountEach: every reading must carry the next number (one post per frame).
    // Highest: the numbers may only grow (the Orvel link posts once per batch of bytes, so it
    // may show several frames' worth of progress at once).
    void startCounting(Mode mode, uint32_t first) {
        next_ = first;
        highest_ = first - 1;
        received_ = 0;
        wrong_ = 0;
        lastAtNs_ = 0;
        mode_ = mode;
    }
    uint64_t received() const { return received_.load(std::memory_order_acquire); }
    uint64_t wrong() const { return wrong_.load(); }
    uint32_t highest() const { return highest_.load(std::memory_order_acquire); }
    int64_t lastAtNs() const { return lastAtNs_.load(); }
    void stop() { mode_ = Mode::Off; }

    void onReading(uint32_t number, Clock::time_point at) {
        switch (mode_.load(std::memory_order_acquire)) {
            case Mode::Off:
                break;
            case Mode::Latency: {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!arrived_ && number == awaited_) {
                    arrivedAt_ = at;
                    arrived_ = true;
                    arrivedChanged_.notify_one();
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
                lastAtNs_ = nanosSinceEpoch(at);
                break;
            case Mode::Highest:
                if (number < highest_.load()) {
                    wrong_.fetch_add(1);
                } else if (number > highest_.load()) {
                    highest_.store(number, std::memory_order_release);
                    lastAtNs_ = nanosSinceEpoch(at);
                }
                break;
        }
    }

  private:
    std::atomic<Mode> mode_{Mode::Off};
    std::mutex mutex_;
    std::condition_variable arrivedChanged_;
    uint32_t awaited_ = 0;
    bool arrived_ = false;
    Clock::time_point arrivedAt_{};
    uint32_t next_ = 0;  // the driver's thread only
    std::atomic<uint32_t> highest_{0};
    std::atomic<uint64_t> received_{0};
    std::atomic<uint64_t> wrong_{0};
    std::atomic<int64_t> lastAtNs_{0};
};

void postToRecorder(void *context, unsigned int message, uintptr_t wParam, intptr_t) {
    if (message != WM_SCALE_WEIGHT) return;
    const Clock::time_point at = Clock::now();
    const auto *reading = reinterpret_cast<const ScaleData *>(wParam);
    static_cast<Recorder *>(context)->onReading(
        readingNumber(reading->weight, sizeof reading->weight), at);
}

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
};

// Sends one frame after a random gap and times it from just before the write() that carries it
// whole (its end byte included) to its reading's arrival.
void timeOneFrame(LatencyPath &path, std::chrono::microseconds pause) {
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
    const uint32_t number = path.nextNumber++;
    const std::vector<uint8_t> frame = weightFrame(path.family, number);
    path.recorder->expect(number);
    const int64_t waitBefore = runQueueWaitNs(path.receiver);
    const Clock::time_point start = Clock::now();
    path.line->write(frame.data(), frame.size());
    Clock::time_point arrived;
    if (!path.recorder->waitArrival(2s, &arrived)) {
        ++path.lost;
        return;
    }
    const double latency = micros(arrived - start);
    path.latencies.push_back(latency);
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
    for (size_t i = 0; i < frames; ++i) {
        for (LatencyPath *path : paths) timeOneFrame(*path, std::chrono::microseconds(gap(random)));
    }
    for (size_t i = 0; i < paths.size(); ++i) {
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
    result.us = percentiles(std::move(path.latencies));
    result.waitUs = percentiles(std::move(path.waits));
    result.ownUs = percentiles(std::move(path.own));
    result.lost = path.lost;
    result.syscallsPerFrame = path.syscallsPerFrame;
    result.cpuUsPerFrame = path.cpuUsPerFrame;
    return result;
}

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

struct ThroughputResult {
    double offered = 0;          // frames per second offered, 0: as fast as the line takes them
    double framesPerSecond = 0;  // frames through, per second of the run
    uint64_t frames = 0;
    uint64_t missing = 0;      // frames whose reading never came
    uint64_t wrong = 0;        // readings out of sequence
    double driverCpuUs = -1;   // per frame, the driver's thread
    double processCpuUs = -1;  // per frame, the whole process (writer included)
    double reads = -1;         // read() calls of the driver's thread per frame
    double syscalls = -1;      // system calls of the driver's thread per frame
};

// Writes `frames` frames, numbered from *nextNumber, as fast as the line takes them (rate 0) or
// paced at `rate` frames per second, and checks every reading.
ThroughputResult measureThroughput(const Line &line, Recorder &recorder, pid_t driverTid,
                                   Family family, size_t frames, double rate,
                                   uint32_t *nextNumber) {
    const uint32_t first = *nextNumber;
    if (first + frames > kLargestNumber) throw std::runtime_error("frame numbers run out");
    *nextNumber += static_cast<uint32_t>(frames);
    std::vector<uint8_t> stream;
    std::vector<size_t> ends;  // where each frame ends in the stream
    for (size_t i = 0; i < frames; ++i) {
        const std::vector<uint8_t> frame = weightFrame(family, first + static_cast<uint32_t>(i));
        stream.insert(stream.end(), frame.begin(), frame.end());
        ends.push_back(stream.size());
    }
    const bool eachPosted = family == Family::Zantor;
    recorder.startCounting(eachPosted ? Recorder::Mode::CountEach : Recorder::Mode::Highest, first);
    auto through = [&]() -> uint64_t {
        if (eachPosted) return recorder.received();
        const uint32_t highest = recorder.highest();
        return highest >= first ? highest - first + 1 : 0;
    };

    SyscallCounter syscalls(driverTid);
    const ThreadSample before = sampleThread(driverTid);
    const int64_t processBefore = processCpuNs();
    const int64_t syscallsBefore = syscalls.count();
    const Clock::time_point start = Clock::now();

    constexpr size_t kBatchFrames = 64;  // one write() carries this many frames at full load
    size_t sent = 0;
    while (sent < frames) {
        size_t upTo = std::min(frames, sent + kBatchFrames);
        if (rate > 0) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            const size_t due = std::min(frames, static_cast<size_t>(elapsed * rate) + 1);
            if (due <= sent) {
                std::this_thread::sleep_for(20us);
                continue;
            }
            upTo = std::min(due, sent + 4 * kBatchFrames);
        }
        const size_t from = sent == 0 ? 0 : ends[sent - 1];
        line.write(stream.data() + from, ends[upTo - 1] - from);
        sent = upTo;
    }
    // Wait for the last reading, or until the readings stop coming.
    uint64_t seen = through();
    Clock::time_point progress = Clock::now();
    while (seen < frames && Clock::now() - progress < 2s) {
        std::this_thread::sleep_for(1ms);
        const uint64_t now = through();
        if (now != seen) progress = Clock::now();
        seen = now;
    }
    const ThreadSample after = sampleThread(driverTid);
    const int64_t processAfter = processCpuNs();
    const int64_t syscallsAfter = syscalls.count();
    recorder.stop();

    ThroughputResult result;
    result.offered = rate;
    result.frames = frames;
    result.missing = frames - std::min<uint64_t>(frames, seen);
    result.wrong = recorder.wrong();
    const double seconds = (recorder.lastAtNs() - nanosSinceEpoch(start)) / 1e9;
    result.framesPerSecond = seconds > 0 ? std::min<uint64_t>(seen, frames) / seconds : 0;
    const double n = static_cast<double>(frames);
    if (before.cpuNs >= 0) result.driverCpuUs = (after.cpuNs - before.cpuNs) / 1e3 / n;
    result.processCpuUs = (processAfter - processBefore) / 1e3 / n;
    if (before.reads >= 0) result.reads = (after.reads - before.reads) / n;
    if (syscallsBefore >= 0 && syscallsAfter >= 0) {
        result.syscalls = (syscallsAfter - syscallsBefore) / n;
    }
    return result;
}

// ---- One run ---------------------------------------------------------------------------------

using Figures = std::map<std::string, double>;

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

void putLatency(Figures &figures, const std::string &name, const LatencyResult &latency) {
    figures[name + ".p50"] = latency.us.p50;
    figures[name + ".p99"] = latency.us.p99;
    figures[name + ".max"] = latency.us.max;
    figures[name + ".lost"] = static_cast<double>(latency.lost);
    figures[name + ".sys"] = latency.syscallsPerFrame;
    figures[name + ".cpu"] = latency.cpuUsPerFrame;
    if (latency.waitUs.count > 0) {
        figures[name + ".wait.p99"] = latency.waitUs.p99;
        figures[name + ".own.p50"] = latency.ownUs.p50;
        figures[name + ".own.p99"] = latency.ownUs.p99;
    }
}

void putThroughput(Figures &figures, const std::string &name, const ThroughputResult &t) {
    // Counters the kernel did not offer are -1: shown as n/a.
    auto known = [](double v) { return v < 0 ? std::nan("") : v; };
    figures[name + ".fps"] = t.framesPerSecond;
    figures[name + ".bad"] = static_cast<double>(t.missing + t.wrong);
    figures[name + ".cpu"] = known(t.driverCpuUs);
    figures[name + ".pcpu"] = known(t.processCpuUs);
    figures[name + ".reads"] = known(t.reads);
    figures[name + ".sys"] = known(t.syscalls);
}

// The poll() reference reader on a line of its own, posting to its own recorder.
struct Reference {
    explicit Reference(Line::Kind kind = Line::Kind::PseudoTerminal) : line(kind) {}
    Recorder recorder;
    Line line;
    PollReader reader{line.slavePath(), [this](const uint8_t *frame, size_t length) {
                          recorder.onReading(frameNumber(frame, length), Clock::now());
                      }};
};

Figures runOnce(const Options &options, int run) {
    Figures figures;
    // Long enough for every reader to be back asleep in its wait before the next frame.
    const auto gapMin = 100us;
    const auto gapMax = 1000us;
    std::printf("run %d: receive thread (Zantor frames)...\n", run);
    std::fflush(stdout);
    {
        Recorder recorder;
        Recorder baselineRecorder;
        // The other readers start first, so the one new thread after startScaleWnd is the
        // driver's.
        Reference reference;
        Reference pipeReference(Line::Kind::Pipe);
        Line baselineLine;
        auto baseline = std::make_unique<BaselineReader>(
            baselineLine.slavePath(), [&baselineRecorder](const uint8_t *frame, size_t length) {
                baselineRecorder.onReading(frameNumber(frame, length), Clock::now());
            });
        DriverSession session(AD_TYPE_ZANTOR, recorder);

        const IdleResult idle =
            measureIdle(session.threadId(), baseline->threadId(), options.idleSeconds);
        figures["idle.receive"] = idle.driverPerSecond;
        figures["idle.baseline"] = idle.baselinePerSecond;

        LatencyPath driverPath{&session.line(), &recorder, Family::Zantor, session.threadId()};
        LatencyPath referencePath{&reference.line, &reference.recorder, Family::Zantor,
                                  reference.reader.threadId()};
        LatencyPath pipePath{&pipeReference.line, &pipeReference.recorder, Family::Zantor,
                             pipeReference.reader.threadId()};
        measureLatency({&driverPath, &referencePath, &pipePath}, options.frames, gapMin, gapMax,
                       options.realtime);
        putLatency(figures, "latency.receive", resultOf(driverPath));
        putLatency(figures, "latency.reference", resultOf(referencePath));
        putLatency(figures, "latency.pipe", resultOf(pipePath));

        std::printf("run %d: baseline reader...\n", run);
        std::fflush(stdout);
        // A gap spread over the baseline's whole 20 ms period: a board streams at its own pace,
        // so a frame finds the baseline anywhere in its sleep.
        LatencyPath baselinePath{&baselineLine, &baselineRecorder, Family::Zantor,
                                 baseline->threadId()};
        measureLatency({&baselinePath}, options.baselineFrames, 0us, 20000us);
        putLatency(figures, "latency.baseline", resultOf(baselinePath));
        baseline.reset();

        std::printf("run %d: receive thread throughput...\n", run);
        std::fflush(stdout);
        uint32_t number = driverPath.nextNumber;
        putThroughput(figures, "full.receive",
                      measureThroughput(session.line(), recorder, session.threadId(),
                                        Family::Zantor, options.throughputFrames, 0, &number));
        putThroughput(
            figures, "paced.receive",
            measureThroughput(session.line(), recorder, session.threadId(), Family::Zantor,
                              static_cast<size_t>(options.pacedRate * (options.quick ? 0.2 : 1.0)),
                              options.pacedRate, &number));
    }
    std::printf("run %d: Orvel link...\n", run);
    std::fflush(stdout);
    {
        Recorder recorder;
        Reference reference;
        DriverSession session(AD_TYPE_ORVEL, recorder);
        const IdleResult idle = measureIdle(session.threadId(), -1, options.idleSeconds);
        figures["idle.orvel"] = idle.driverPerSecond;
        LatencyPath driverPath{&session.line(), &recorder, Family::Orvel, session.threadId()};
        LatencyPath referencePath{&reference.line, &reference.recorder, Family::Orvel,
                                  reference.reader.threadId()};
        measureLatency({&driverPath, &referencePath}, options.frames, gapMin, gapMax,
                       options.realtime);
        putLatency(figures, "latency.orvel", resultOf(driverPath));
        putLatency(figures, "latency.reference.orvel", resultOf(referencePath));
        uint32_t number = driverPath.nextNumber;
        putThroughput(figures, "full.orvel",
                      measureThroughput(session.line(), recorder, session.threadId(), Family::Orvel,
                                        options.throughputFrames, 0, &number));
    }
    // What the driver adds to what any reader of the line pays, frame for frame in the same run.
    figures["over.receive.p50"] = figures["latency.receive.p50"] - figures["latency.reference.p50"];
    figures["over.receive.p99"] = figures["latency.receive.p99"] - figures["latency.reference.p99"];
    figures["over.orvel.p50"] =
        figures["latency.orvel.p50"] - figures["latency.reference.orvel.p50"];
    figures["over.orvel.p99"] =
        figures["latency.orvel.p99"] - figures["latency.reference.orvel.p99"];
    figures["ratio.receive.p50"] = figures["latency.baseline.p50"] / figures["latency.receive.p50"];
    figures["ratio.receive.p99"] = figures["latency.baseline.p99"] / figures["latency.receive.p99"];
    figures["ratio.orvel.p50"] = figures["latency.baseline.p50"] / figures["latency.orvel.p50"];
    figures["ratio.orvel.p99"] = figures["latency.baseline.p99"] / figures["latency.orvel.p99"];
    return figures;
}

// ---- Report ----------------------------------------------------------------------------------

// The median of the runs that have the figure; NaN when none has it.
double median(std::vector<double> values) {
    values.erase(
        std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
        values.end());
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n == 0) return std::nan("");
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Row {
    const char *key;
    const char *label;
    const char *target;  // empty: no target, shown for information
    std::function<bool(double)> met;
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

bool report(const std::vector<Figures> &runs, const Options &options) {
    // A figure the machine could not give (NaN) meets no target.
    auto below = [](double limit) { return [limit](double v) { return v < limit; }; };
    auto atMost = [](double limit) { return [limit](double v) { return v <= limit; }; };
    auto atLeast = [](double limit) { return [limit](double v) { return v >= limit; }; };
    const std::function<bool(double)> none;
    const std::vector<Row> rows = {
        {"latency.receive.p50", "receive thread latency p50 [us]", "< 30", below(30)},
        {"latency.receive.p99", "receive thread latency p99 [us]", "< 150", below(150)},
        {"latency.receive.max", "receive thread latency max [us]", "", none},
        {"latency.receive.wait.p99", "  p99 of its wait for a CPU [us]", "", none},
        {"latency.receive.own.p50", "  p50 less that wait [us]", "", none},
        {"latency.receive.own.p99", "  p99 less that wait [us]", "", none},
        {"over.receive.p50", "  p50 over the poll() reference [us]", "", none},
        {"over.receive.p99", "  p99 over the poll() reference [us]", "", none},
        {"latency.receive.sys", "  its system calls per frame", "", none},
        {"latency.receive.cpu", "  its CPU time per frame [us]", "", none},
        {"latency.orvel.p50", "Orvel link latency p50 [us]", "< 30", below(30)},
        {"latency.orvel.p99", "Orvel link latency p99 [us]", "< 150", below(150)},
        {"latency.orvel.max", "Orvel link latency max [us]", "", none},
        {"latency.orvel.wait.p99", "  p99 of its wait for a CPU [us]", "", none},
        {"latency.orvel.own.p50", "  p50 less that wait [us]", "", none},
        {"latency.orvel.own.p99", "  p99 less that wait [us]", "", none},
        {"over.orvel.p50", "  p50 over the poll() reference [us]", "", none},
        {"over.orvel.p99", "  p99 over the poll() reference [us]", "", none},
        {"latency.orvel.sys", "  its system calls per frame", "", none},
        {"latency.orvel.cpu", "  its CPU time per frame [us]", "", none},
        {"latency.reference.p50", "poll() reference, Zantor, p50 [us]", "", none},
        {"latency.reference.p99", "poll() reference, Zantor, p99 [us]", "", none},
        {"latency.reference.wait.p99", "  p99 of its wait for a CPU [us]", "", none},
        {"latency.reference.sys", "  its system calls per frame", "", none},
        {"latency.reference.cpu", "  its CPU time per frame [us]", "", none},
        {"latency.pipe.p50", "poll() reference on a pipe, p50 [us]", "", none},
        {"latency.pipe.p99", "poll() reference on a pipe, p99 [us]", "", none},
        {"latency.reference.orvel.p50", "poll() reference, Orvel, p50 [us]", "", none},
        {"latency.reference.orvel.p99", "poll() reference, Orvel, p99 [us]", "", none},
        {"latency.baseline.p50", "baseline reader latency p50 [us]", "", none},
        {"latency.baseline.p99", "baseline reader latency p99 [us]", "", none},
        {"latency.baseline.max", "baseline reader latency max [us]", "", none},
        {"latency.baseline.sys", "  its system calls per frame", "", none},
        {"ratio.receive.p99", "p99 baseline / receive thread", ">= 20", atLeast(20)},
        {"ratio.receive.p50", "p50 baseline / receive thread", "", none},
        {"ratio.orvel.p99", "p99 baseline / Orvel link", ">= 20", atLeast(20)},
        {"ratio.orvel.p50", "p50 baseline / Orvel link", "", none},
        {"idle.receive", "idle wake-ups/s, receive thread", "0", atMost(0)},
        {"idle.orvel", "idle wake-ups/s, Orvel link (3 s wait)", "", none},
        {"idle.baseline", "idle wake-ups/s, baseline reader", "", none},
        {"full.receive.fps", "full load: frames/s, receive thread", ">= 100000", atLeast(100000)},
        {"full.receive.bad", "full load: frames lost or wrong", "0", atMost(0)},
        {"full.receive.cpu", "full load: driver CPU us/frame", "<= 2", atMost(2)},
        {"full.receive.pcpu", "full load: process CPU us/frame", "", none},
        {"full.receive.reads", "full load: driver reads/frame", "", none},
        {"full.receive.sys", "full load: driver syscalls/frame", "<= 0.5", atMost(0.5)},
        // Paced, the rate can only match what is offered: within 1 % counts as keeping up.
        {"paced.receive.fps", "100k/s offered: frames/s", "~ offered", atLeast(99000)},
        {"paced.receive.bad", "100k/s offered: frames lost or wrong", "0", atMost(0)},
        {"paced.receive.cpu", "100k/s offered: driver CPU us/frame", "", none},
        {"paced.receive.sys", "100k/s offered: driver syscalls/frame", "", none},
        {"full.orvel.fps", "full load: frames/s, Orvel link", "", none},
        {"full.orvel.bad", "full load: Orvel readings out of order", "0", atMost(0)},
        {"full.orvel.cpu", "full load: Orvel CPU us/frame", "", none},
        {"full.orvel.sys", "full load: Orvel syscalls/frame", "", none},
    };
    std::printf("\nmachine: %s\n", machineDescription().c_str());
    std::printf(
        "median of %zu run(s); latency over %zu frames per path and run (baseline %zu)%s\n\n",
        runs.size(), options.frames, options.baselineFrames,
        options.realtime ? "; receiving threads at SCHED_FIFO 1 for the latency" : "");
    std::printf("%-42s %10s  %-28s %-10s %s\n", "figure", "median", "runs", "target", "");
    bool correct = true;
    for (const Row &row : rows) {
        std::vector<double> values;
        std::string each;
        for (const Figures &figures : runs) {
            const auto found = figures.find(row.key);
            const double value = found == figures.end() ? std::nan("") : found->second;
            values.push_back(value);
            each += format(value) + " ";
        }
        const double middle = median(values);
        std::string verdict;
        if (row.met && !options.quick) verdict = row.met(middle) ? "met" : "MISSED";
        std::printf("%-42s %10s  %-28s %-10s %s\n", row.label, format(middle).c_str(), each.c_str(),
                    row.target, verdict.c_str());
        const std::string key = row.key;
        const bool counts = key.find(".bad") != std::string::npos;
        if (counts && middle != 0) correct = false;
    }
    for (const Figures &figures : runs) {
        for (const char *key :
             {"latency.receive.lost", "latency.orvel.lost", "latency.baseline.lost",
              "latency.reference.lost", "latency.reference.orvel.lost", "latency.pipe.lost",
              "full.receive.bad", "paced.receive.bad", "full.orvel.bad"}) {
            const auto found = figures.find(key);
            if (found != figures.end() && found->second != 0) {
                std::printf("frames lost or wrong: %s = %.0f\n", key, found->second);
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
        auto value = [&]() -> double {
            if (i + 1 >= argc) throw std::runtime_error("missing value after " + arg);
            return std::atof(argv[++i]);
        };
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
        } else if (arg == "--realtime") {
            options.realtime = true;
        } else if (arg == "--quick") {
            options.quick = true;
            options.repeat = 1;
            options.frames = 300;
            options.baselineFrames = 20;
            options.idleSeconds = 0.5;
            options.throughputFrames = 20'000;
        } else {
            throw std::runtime_error(
                "usage: pondus_bench_line [--repeat n] [--frames n] [--baseline-frames n] "
                "[--idle-seconds s] [--throughput-frames n] [--quick] [--realtime]");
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
        for (int run = 1; run <= options.repeat; ++run) runs.push_back(runOnce(options, run));
        return report(runs, options) ? 0 : 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "pondus_bench_line: %s\n", error.what());
        return 2;
    }
}
