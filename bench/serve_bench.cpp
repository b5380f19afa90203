// pondus-serve's three figures side by side in one run, in this process on the real driver and
// a pseudo-terminal, with cpp-httplib clients on the loopback:
//   1. a weight change reaches a stream client within 2 ms (p99) of the driver's notification;
//   2. 200 stream clients at once, no reading lost or reordered;
//   3. GET /v1/weight at 5,000 requests/s or more while the board streams.
// Every frame carries a running number as its weight, so each event says which frame it is.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "driver_session.h"
#include "http_service.h"
#include "line_support.h"
#include "scale_hub.h"

namespace {

using namespace pondus;
using Clock = std::chrono::steady_clock;

using bench::nowNs;

// Sizes of the three phases; --quick shrinks four of them, and the two rates and getThreads have
// no switch. With the defaults, latency uses frames 1 to 2000, the fan-out 2001 to 3000, and the
// GET phase about 500 more (5 s at 100 frames/s).
struct Options {
    int latencyFrames = 2000;
    int clients = 200;
    int fanoutFrames = 1000;
    int fanoutRate = 100;  // frames per second during the fan-out
    double getSeconds = 5;
    int getThreads = 4;
    int streamRate = 100;  // frames per second while GET runs
};

// Bound on the frame numbers, since a frame's number is its index into PostTimes::at. The defaults
// use about 3,500; a much longer run must stay below it, because the measuring loops index the
// array with received numbers unchecked.
constexpr uint32_t kMaxFrames = 200000;

// When the driver posted each frame's reading: the window that wraps the hub's.
struct PostTimes {
    // Sized once up front: atomics can be neither copied nor moved, so the vector could not grow
    // later, and post() has nothing to allocate on the driver's path.
    std::vector<std::atomic<int64_t>> at = std::vector<std::atomic<int64_t>>(kMaxFrames);
    serve::ScaleHub *hub = nullptr;
    // Stands between the driver and the hub: it stamps the reading first and forwards the message
    // afterwards, so the hub's own work counts as part of the latency. Messages of other kinds are
    // passed on unstamped. `hub` is used without a check and must be set before the driver starts.
    static void post(void *context, unsigned message, uintptr_t wParam, intptr_t lParam) {
        auto *self = static_cast<PostTimes *>(context);
        if (message == WM_SCALE_WEIGHT && lParam == 0) {
            const auto *reading = reinterpret_cast<const ScaleData *>(wParam);
            const uint32_t n = bench::readingNumber(reading->weight, sizeof reading->weight);
            if (n < kMaxFrames) self->at[n].store(nowNs(), std::memory_order_relaxed);
        }
        self->hub->receive(message, reinterpret_cast<const void *>(wParam), lParam);
    }
};

// One stream client on its own thread: the frame numbers it received, in order, with times.
class Listener {
  public:
    // The thread starts in the constructor's body, when the members it uses exist already. It
    // stays inside one long GET; the callback collects the bytes in buffer_, which no other thread
    // touches, so it needs no lock.
    explicit Listener(int port) : client_("127.0.0.1", port) {
        client_.set_read_timeout(std::chrono::seconds(60));
        thread_ = std::thread([this] {
            client_.Get("/v1/stream", [this](const char *data, size_t size) {
                buffer_.append(data, size);
                size_t end;
                // Network chunks don't follow event borders: one may hold half an event or
                // several. An event ends at a blank line, so whole ones are taken off the front
                // and the rest waits for the next chunk.
                while ((end = buffer_.find("\n\n")) != std::string::npos) {
                    take(buffer_.substr(0, end));
                    buffer_.erase(0, end + 2);
                }
                // Returning false makes httplib end the request, which lets the thread finish.
                return !stopping_.load();
            });
        });
    }
    ~Listener() {
        // The flag goes first, so a callback already running sees it; stop() then breaks a read
        // that is waiting for data. Without it the join could last until the next event or the 60
        // s read timeout.
        stopping_ = true;
        client_.stop();
        thread_.join();
    }
    // True once a whole event of any kind has arrived, not merely when the socket is connected, so
    // frames written afterwards meet a stream that is already delivering. False after 60 s.
    bool waitConnected() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return connected_; });
    }
    // Compares with the highest number seen, so a gap doesn't block it: waiting for 7 also
    // succeeds when 8 arrives and 7 was lost. Callers that care about losses have to count what
    // received() returns.
    bool waitFor(uint32_t number, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return last_ >= number; });
    }
    // (number, receipt time) of the readings from `first` on.
    std::vector<std::pair<uint32_t, int64_t>> received(uint32_t first) {
        // Copies under the lock, because the thread may still be appending. The filter drops
        // readings of earlier phases, which would otherwise give indexes below zero once `first`
        // is subtracted.
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::pair<uint32_t, int64_t>> from;
        for (const auto &entry : received_) {
            if (entry.first >= first) from.push_back(entry);
        }
        return from;
    }

  private:
    void take(const std::string &event) {
        // The time is taken before the lock and the JSON parse, so neither adds to the latency.
        const int64_t at = nowNs();
        std::lock_guard<std::mutex> lock(mutex_);
        // Events other than readings count as a sign of life too, but leave no number behind.
        connected_ = true;
        const size_t data = event.find("data: ");
        if (event.find("event: reading") != std::string::npos && data != std::string::npos) {
            const auto json = nlohmann::json::parse(event.substr(data + 6));
            const std::string text = json["weightText"];
            // The size includes the terminating NUL, so readingNumber gets the text as a C buffer,
            // just as post() hands it the record's whole weight field.
            const uint32_t n = bench::readingNumber(text.c_str(), text.size() + 1);
            received_.emplace_back(n, at);
            last_ = std::max(last_, n);
        }
        changed_.notify_all();
    }

    httplib::Client client_;
    std::string buffer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool connected_ = false;
    uint32_t last_ = 0;
    std::vector<std::pair<uint32_t, int64_t>> received_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

void writeFrame(const bench::Line &line, uint32_t n) {
    const std::vector<uint8_t> frame = bench::weightFrame(bench::Family::Zantor, n);
    line.write(frame.data(), frame.size());
}

std::string verdict(bool met) {
    return met ? "met" : "MISSED";
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    // Arguments apply from left to right: "--quick --clients 20" runs 20 clients, while "--clients
    // 20 --quick" runs 50. A switch whose value is missing falls through to the usage text and
    // exit status 2.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick") {
            options.latencyFrames = 200;
            options.clients = 50;
            options.fanoutFrames = 100;
            options.getSeconds = 1;
        } else if (arg == "--clients" && i + 1 < argc) {
            options.clients = std::atoi(argv[++i]);
        } else if (arg == "--frames" && i + 1 < argc) {
            options.latencyFrames = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: pondus_bench_serve [--quick] [--clients n] [--frames n]\n");
            return 2;
        }
    }

    bench::WorkDirectory directory;
    bench::Line line;
    // The settings name the pseudo-terminal's slave end and have to be on disk before the driver
    // starts.
    directory.writeSettings(line.slavePath());
    serve::HubSettings settings;
    settings.unit = "kg";
    auto hub = std::make_unique<serve::ScaleHub>(settings);
    auto times = std::make_unique<PostTimes>();
    // Set before driver.start(), since post() may be called from then on. The driver is declared
    // after the window, the times and the hub, so on the early return it is destroyed before them.
    times->hub = hub.get();
    PondusWindow window{&PostTimes::post, times.get()};
    serve::DriverSession driver(AD_TYPE_ZANTOR);
    std::string error;
    if (!driver.start(&window, &error)) {
        std::fprintf(stderr, "pondus_bench_serve: %s\n", error.c_str());
        return 1;
    }
    // fromText gives a variant; the std::get below throws if it holds anything but a token.
    auto token = serve::BearerToken::fromText("bench-token-0123456789", "bench");
    serve::HttpService service(*hub, driver,
                               serve::ServiceOptions{serve::AccessPolicy("127.0.0.1", {}, {}),
                                                     std::get<serve::BearerToken>(token), 256,
                                                     std::chrono::milliseconds(2000), false});
    // Port 0 lets the system choose a free port, so runs don't collide; the clients use the number
    // bind returns.
    const int port = service.bind("127.0.0.1", 0);
    std::thread server([&] { service.run(); });
    // The driver's XON and anything else it sends go nowhere.
    std::atomic<bool> draining{true};
    std::thread drainer([&] {
        // The flag is looked at about every 50 ms, which bounds the wait for this thread at the
        // end.
        while (draining) {
            line.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    std::printf("machine: %s\n", bench::machineDescription().c_str());
    std::printf("pondus-serve on 127.0.0.1:%d, Zantor frames on %s\n\n", port,
                line.slavePath().c_str());
    // Carried from phase to phase, so a reading's number tells which phase it belongs to. It
    // starts at 1 because a Listener's last_ starts at 0: waiting for frame 0 would succeed before
    // anything arrived.
    uint32_t next = 1;
    // Decides the exit status. A missed speed target is printed but does not change it.
    bool lossless = true;
    // A fixed seed gives the same sequence of gaps on each run.
    std::mt19937 random(1);

    // 1. Latency: one client, one frame at a time after a random gap.
    double latencyP99 = 0;
    {
        Listener listener(port);
        listener.waitConnected();
        const uint32_t first = next;
        std::uniform_int_distribution<int> gapUs(500, 3000);
        for (int i = 0; i < options.latencyFrames; ++i, ++next) {
            writeFrame(line, next);
            // The next frame is held back until this one has arrived, so the figure contains no
            // queueing behind earlier frames.
            if (!listener.waitFor(next, std::chrono::seconds(10))) {
                std::printf("latency: frame %u never arrived\n", next);
                lossless = false;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(gapUs(random)));
        }
        std::vector<double> us;
        for (const auto &[n, at] : listener.received(first)) {
            // Nanoseconds to microseconds: a stamp at 1,000,000 and a receipt at 1,350,000 give
            // 350 us.
            us.push_back((at - times->at[n].load()) / 1000.0);
        }
        const bench::Percentiles p = bench::percentiles(us);
        latencyP99 = p.p99 / 1000.0;
        std::printf(
            "1. notification -> stream client, 1 client, %zu frames: p50 %.0f us, p99 "
            "%.0f us, max %.0f us   target p99 <= 2 ms: %s\n",
            p.count, p.p50, p.p99, p.max, verdict(latencyP99 <= 2.0).c_str());
    }

    // 2. Fan-out: many clients, frames at a steady rate; each must see every number in order.
    {
        // Held by pointer because a Listener can't move: its thread has captured `this`, and it
        // owns a mutex.
        std::vector<std::unique_ptr<Listener>> listeners;
        for (int i = 0; i < options.clients; ++i) {
            listeners.push_back(std::make_unique<Listener>(port));
        }
        int connected = 0;
        // The clients were all started before the first wait, so they connect side by side.
        for (auto &listener : listeners) connected += listener->waitConnected() ? 1 : 0;
        const uint32_t first = next;
        const auto period = std::chrono::microseconds(1000000 / options.fanoutRate);
        auto due = Clock::now();
        for (int i = 0; i < options.fanoutFrames; ++i, ++next) {
            // Due times are absolute. At 100 frames/s they lie 10,000 us apart, and a frame
            // written 3 ms late leaves the next one due on time, so the mean rate holds.
            std::this_thread::sleep_until(due);
            writeFrame(line, next);
            due += period;
        }
        const uint32_t last = next - 1;
        size_t lost = 0;
        size_t disordered = 0;
        std::vector<double> us;
        std::vector<double> lastClientUs(options.fanoutFrames, 0);
        for (auto &listener : listeners) {
            listener->waitFor(last, std::chrono::seconds(30));
            const auto got = listener->received(first);
            uint32_t expected = first;
            // `expected` restarts from the number just seen, so one gap counts once: 5, 6, 8, 9
            // gives one disordered, and a swap such as 5, 7, 6, 8 gives three. A frame missing in
            // the middle therefore shows in both counts.
            for (const auto &[n, at] : got) {
                if (n != expected) ++disordered;
                expected = n + 1;
                const double latency = (at - times->at[n].load()) / 1000.0;
                us.push_back(latency);
                // Slot n - first collects the slowest client's latency for that frame, that is,
                // when the last of them had it.
                double &slowest = lastClientUs[n - first];
                slowest = std::max(slowest, latency);
            }
            // The min keeps the unsigned subtraction from wrapping when duplicates make `got`
            // longer than the phase: 997 received of 1000 is 3 lost, 1003 is 0.
            lost += options.fanoutFrames - std::min<size_t>(got.size(), options.fanoutFrames);
        }
        const bench::Percentiles all = bench::percentiles(us);
        const bench::Percentiles slowest = bench::percentiles(lastClientUs);
        const bool met = lost == 0 && disordered == 0 && connected == options.clients;
        lossless = lossless && lost == 0 && disordered == 0;
        std::printf(
            "2. %d stream clients (%d connected), %d frames at %d/s: lost %zu, out of "
            "order %zu   target none: %s\n",
            options.clients, connected, options.fanoutFrames, options.fanoutRate, lost, disordered,
            verdict(met).c_str());
        std::printf(
            "   notification -> each client: p50 %.0f us, p99 %.0f us; -> the last of "
            "the %d: p50 %.0f us, p99 %.0f us\n",
            all.p50, all.p99, options.clients, slowest.p50, slowest.p99);
    }

    // 3. GET /v1/weight on keep-alive connections while the board streams and a page listens.
    {
        Listener page(port);
        page.waitConnected();
        std::atomic<bool> running{true};
        // This thread alone touches `next` until it is joined; it is a plain integer, so using it
        // elsewhere in between would be a race. The bound keeps numbers inside PostTimes.
        std::thread board([&] {
            const auto period = std::chrono::microseconds(1000000 / options.streamRate);
            auto due = Clock::now();
            while (running && next < kMaxFrames) {
                std::this_thread::sleep_until(due);
                writeFrame(line, next++);
                due += period;
            }
        });
        std::atomic<long> answered{0};
        std::atomic<long> failed{0};
        std::vector<std::thread> getters;
        const auto end = Clock::now() + std::chrono::duration<double>(options.getSeconds);
        for (int t = 0; t < options.getThreads; ++t) {
            getters.emplace_back([&] {
                // One client per thread, kept alive, so the figure measures requests and not
                // connection set-up.
                httplib::Client client("127.0.0.1", port);
                client.set_keep_alive(true);
                while (Clock::now() < end) {
                    auto result = client.Get("/v1/weight");
                    // `result` is tested first because httplib returns an empty one on a
                    // connection error, and it may not be dereferenced then.
                    if (result && result->status == 200 && !result->body.empty()) {
                        ++answered;
                    } else {
                        ++failed;
                    }
                }
            });
        }
        // The getters finish before the board is told to stop, so frames keep streaming for the
        // whole measurement.
        for (auto &getter : getters) getter.join();
        running = false;
        board.join();
        // 30,000 answers in 5 s are 6,000 requests/s. One failed request misses the target
        // whatever the rate.
        const double rate = answered / options.getSeconds;
        std::printf(
            "3. GET /v1/weight, %d keep-alive clients, %.0f s, board at %d frames/s: "
            "%.0f requests/s, %ld failed   target >= 5000/s: %s\n",
            options.getThreads, options.getSeconds, options.streamRate, rate, failed.load(),
            verdict(rate >= 5000 && failed == 0).c_str());
    }

    // Stopping the service makes run() return, so the server thread can be joined before the
    // driver it refers to stops. The drainer goes last and keeps emptying the line while the
    // driver shuts down.
    service.stop();
    server.join();
    driver.stop();
    draining = false;
    drainer.join();
    std::printf("\nload average after the run: %.2f\n", bench::loadAverage());
    return lossless ? 0 : 1;
}
