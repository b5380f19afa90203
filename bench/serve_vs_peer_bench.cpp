// pondus-serve next to what a user would write instead (serve_peer.py: asyncio and pyserial, a
// smaller JSON and no checks) and next to the floor (serve_floor.cpp: one epoll loop, one
// preformatted event, one send() per client), in one run on the same machine: the programs as
// they are run, each on its own pseudo-terminal fed the same Zantor frames, the clients in this
// process on raw sockets (the same for all).
//   CPU:      the server's CPU time while 50 stream clients receive every reading, at 100 and
//             at 1000 readings per second;
//   latency:  from the frame's write to the event's arrival, with 1 and with 51 stream clients
//             (100 readings per second);
//   requests: GET /v1/weight per second on keep-alive connections, 1, 16 and 64 at once.
// Goals: pondus-serve's CPU at most 1.2 times the floor's and below the peer's; its latency
// p99 at most the peer's; its requests per second at least 1.5 times the peer's, with no
// time-out.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "line_support.h"

namespace {

using namespace pondus;
using Clock = std::chrono::steady_clock;

using bench::nowNs;

// Size of the writtenAt arrays (8 MB per server), and the value that means "no bound yet" in
// StreamClients.
constexpr uint32_t kMaxFrames = 1'000'000;
// Readings per second: 100 unless a CPU figure asks for 1000.
std::atomic<int> rate{100};
// In the order of Figures::cpuPercent.
constexpr int kRates[2] = {100, 1000};

// Binding to port 0 makes the system pick a port, getsockname tells which, and closing releases it
// for the server about to start.
int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Gives a blocking socket that the caller must close, or -1 with nothing left open.
int connectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// A send may take part of the text, so it repeats from where the last one stopped. MSG_NOSIGNAL
// turns a closed connection into a false result instead of a signal.
bool sendAll(int fd, const std::string &text) {
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// One server under test: a child process on its own line.
struct Server {
    std::string name;
    bench::Line line;
    pid_t pid = -1;
    int port = -1;
    // When each frame went to this server, by number; 0 means not written. Atomic because the
    // feeder stores while the stream clients' thread loads.
    std::unique_ptr<std::atomic<int64_t>[]> writtenAt{new std::atomic<int64_t>[kMaxFrames]{}};

    ~Server() {
        // The guard matters: kill with -1, the value before a start and after a failed fork, would
        // signal every process this user may signal. waitpid then collects the child so that no
        // zombie stays.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    // Call it before this process has other threads: the child allocates memory between fork and
    // exec, which could hang if another thread held the allocator's lock at the fork. A program
    // that can't be run isn't reported here; it shows as answers() staying false.
    void start(std::vector<std::string> argv, const char *directory) {
        pid = fork();
        if (pid == 0) {
            if (directory && chdir(directory) != 0) _exit(127);
            const int null = open("/dev/null", O_WRONLY);
            // The servers' own output would otherwise mix with the table of results.
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            std::vector<char *> args;
            // The pointers lead into this function's own copy of argv, which lives until exec
            // replaces the process. execvp needs the null at the end.
            for (std::string &word : argv) args.push_back(word.data());
            args.push_back(nullptr);
            execvp(args[0], args.data());
            // _exit and not exit: the child must not flush the parent's buffered output or run its
            // exit handlers.
            _exit(127);
        }
    }
    // User plus system time of the whole process, threads included, in clock ticks since its
    // start; -1 when the process's entry can't be read.
    int64_t cpuTicks() const {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        // The program's name stands in parentheses and may itself contain spaces or ')', so
        // counting fields is reliable only after the last ')'.
        const size_t close = text.rfind(')');
        if (close == std::string::npos) return -1;
        std::vector<std::string> fields;
        // Past ") ", so fields[0] is field 3, and fields 14 and 15 are at indexes 11 and 12.
        size_t at = close + 2;
        while (at < text.size()) {
            const size_t space = std::min(text.find(' ', at), text.size());
            fields.push_back(text.substr(at, space - at));
            at = space + 1;
        }
        // After the name: state is field 3; utime and stime are fields 14 and 15.
        return fields.size() > 12 ? std::stoll(fields[11]) + std::stoll(fields[12]) : -1;
    }
    // True when a GET gets status 200. The 1 s limit keeps a program that accepts but doesn't
    // answer from holding up the start.
    bool answers() const {
        const int fd = connectTo(port);
        if (fd < 0) return false;
        timeval limit{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sendAll(fd, "GET /v1/weight HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        char buffer[64] = {};
        const ssize_t got = recv(fd, buffer, sizeof buffer - 1, 0);
        close(fd);
        // "HTTP/1.1 " is nine characters, so the status is at 9 to 11.
        return got > 12 && std::strncmp(buffer + 9, "200", 3) == 0;
    }
};

// The numbers of the readings in a stream's bytes: after every "weightText", seven digits.
class NumberScanner {
  public:
    // Calls `found` once per reading, however the bytes were split between calls. If one call ends
    // in "weightText":"00000 and the next begins with 12", the first reports nothing and keeps the
    // text from the marker on, and the second reports 12.
    template <class F>
    void feed(const char *data, size_t size, F &&found) {
        pending_.append(data, size);
        static constexpr std::string_view kMarker = "\"weightText\":";
        size_t at = 0;
        size_t keepFrom = std::string::npos;
        for (;;) {
            const size_t marker = pending_.find(kMarker, at);
            if (marker == std::string::npos) break;
            size_t digits = marker + kMarker.size();
            // Accepts JSON written with or without a space after the colon.
            while (digits < pending_.size() && (pending_[digits] == ' ' || pending_[digits] == '"'))
                ++digits;
            size_t end = digits;
            while (end < pending_.size() && pending_[end] >= '0' && pending_[end] <= '9') ++end;
            // Digits that run to the end of the data may go on in the next read, so the number
            // counts as complete only when another character follows it.
            if (end == pending_.size()) {
                keepFrom = marker;  // its digits are still to come
                break;
            }
            found(bench::readingNumber(pending_.data() + digits, end - digits));
            at = end;
        }
        if (keepFrom == std::string::npos) {
            // A marker may begin in the last bytes.
            const size_t tail = kMarker.size() - 1;
            // The marker has 13 characters, so at most 12 of an unfinished one can be at the end.
            // Keeping just those stops pending_ from growing with the stream, and the max with
            // `at` keeps a reading already reported from being scanned again.
            keepFrom = std::max(at, pending_.size() > tail ? pending_.size() - tail : 0);
        }
        pending_.erase(0, keepFrom);
    }

  private:
    std::string pending_;
};

// Stream clients of one server, all served by one epoll thread; latencies of the readings that
// arrive while measuring.
class StreamClients {
  public:
    // Connects and sends the requests before the thread starts; fds_ and scanners_ don't change
    // after that, so the loop reads them without a lock.
    StreamClients(Server &server, int count) : server_(server) {
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        for (int i = 0; i < count; ++i) {
            const int fd = connectTo(server.port);
            // A failed connection is left out, which connected() shows.
            if (fd < 0) continue;
            sendAll(fd, "GET /v1/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n");
            fds_.push_back(fd);
            scanners_.emplace_back();
            epoll_event event{};
            event.events = EPOLLIN;
            // The event carries the index shared by fds_ and scanners_. It is taken from the size
            // and not from `i`, which runs ahead once a connection has failed.
            event.data.u32 = static_cast<uint32_t>(fds_.size() - 1);
            epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
        }
        thread_ = std::thread([this] { loop(); });
    }
    ~StreamClients() {
        // The loop sees the flag within its 50 ms epoll timeout. The sockets are closed after the
        // join because the loop still uses them.
        stopping_ = true;
        thread_.join();
        for (int fd : fds_) close(fd);
        close(epoll_);
    }
    int connected() const { return static_cast<int>(fds_.size()); }
    // The window takes in `from` and leaves out `until`. Between the two calls it is open at the
    // top.
    void measureFrom(uint32_t number) { from_ = number; }
    void measureUntil(uint32_t number) { until_ = number; }
    std::vector<double> latenciesMs() {
        std::lock_guard<std::mutex> lock(mutex_);
        return latencies_;
    }
    int64_t received() const { return received_; }

  private:
    void loop() {
        epoll_event events[64];
        char buffer[65536];
        while (!stopping_) {
            const int n = epoll_wait(epoll_, events, 64, 50);
            // Taken once per wake-up, before any recv, so the time spent scanning one client's
            // bytes is not charged to the next.
            const int64_t arrived = nowNs();
            for (int i = 0; i < n; ++i) {
                const uint32_t index = events[i].data.u32;
                const ssize_t got = recv(fds_[index], buffer, sizeof buffer, MSG_DONTWAIT);
                if (got <= 0) {
                    // A closed socket stays readable, so without this epoll would report it over
                    // and over. The descriptor stays in fds_, which keeps the indexes valid, and
                    // is closed by the destructor.
                    epoll_ctl(epoll_, EPOLL_CTL_DEL, fds_[index], nullptr);
                    continue;
                }
                scanners_[index].feed(buffer, static_cast<size_t>(got), [&](uint32_t number) {
                    ++received_;
                    // Also keeps the number inside writtenAt before it is used as an index.
                    if (number < from_ || number >= until_ || number >= kMaxFrames) return;
                    const int64_t written = server_.writtenAt[number].load();
                    if (written <= 0) return;
                    std::lock_guard<std::mutex> lock(mutex_);
                    // Nanoseconds to milliseconds: a difference of 1,250,000 is 1.25 ms.
                    latencies_.push_back(static_cast<double>(arrived - written) / 1e6);
                });
            }
        }
    }

    Server &server_;
    int epoll_ = -1;
    std::vector<int> fds_;
    std::vector<NumberScanner> scanners_;
    // With both bounds at kMaxFrames no reading is measured: a smaller number is below from_, a
    // larger one not below until_.
    std::atomic<uint32_t> from_{kMaxFrames};
    std::atomic<uint32_t> until_{kMaxFrames};
    std::atomic<int64_t> received_{0};
    std::mutex mutex_;
    std::vector<double> latencies_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// GET /v1/weight on keep-alive connections from `clients` threads for `seconds`.
struct RequestFigures {
    double perSecond = 0;
    int64_t timeouts = 0;
};

// Each thread sends its next request after the answer to the last, so `clients` is also the
// greatest number of requests under way at once.
RequestFigures requestRate(const Server &server, int clients, double seconds) {
    std::atomic<int64_t> done{0};
    std::atomic<int64_t> timeouts{0};
    std::atomic<bool> running{true};
    const std::string request = "GET /v1/weight HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            int fd = -1;
            std::string pending;
            char buffer[8192];
            while (running) {
                if (fd < 0) {
                    fd = connectTo(server.port);
                    timeval limit{2, 0};
                    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
                    // What is left from the old connection would be read as the start of the first
                    // answer on the new one.
                    pending.clear();
                }
                if (!sendAll(fd, request)) {
                    close(fd);
                    fd = -1;
                    continue;
                }
                // One answer: the head, then Content-Length bytes.
                bool ok = false;
                // Looks at what is already there before it receives more. With the blank line at
                // 60 and Content-Length 300, the answer is complete at 364 bytes, and anything
                // beyond stays in `pending`.
                for (;;) {
                    const size_t head = pending.find("\r\n\r\n");
                    if (head != std::string::npos) {
                        const size_t lengthAt = pending.find("Content-Length: ");
                        // A length found after the head would belong to the body, and a missing
                        // one gives npos; both fail the comparison and count as 0.
                        const size_t length =
                            lengthAt < head ? std::stoul(pending.substr(lengthAt + 16)) : 0;
                        if (pending.size() >= head + 4 + length) {
                            pending.erase(0, head + 4 + length);
                            ok = true;
                            break;
                        }
                    }
                    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
                    if (got <= 0) {
                        // The 2 s receive limit reports itself as EAGAIN. A connection closed by
                        // the server ends the attempt too, but is not a time-out.
                        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ++timeouts;
                        break;
                    }
                    pending.append(buffer, static_cast<size_t>(got));
                }
                if (ok) {
                    ++done;
                } else {
                    // A new connection is needed even after a mere time-out: the late answer would
                    // otherwise be taken for the answer to the next request.
                    close(fd);
                    fd = -1;
                }
            }
            if (fd >= 0) close(fd);
        });
    }
    const auto began = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // Read as soon as the time is up, before the threads are told to stop, so answers that arrive
    // during the joins don't raise the rate. The time-outs are read after the joins and include
    // the last ones.
    const int64_t count = done.load();
    const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
    running = false;
    for (std::thread &thread : threads) thread.join();
    return {static_cast<double>(count) / elapsed, timeouts.load()};
}

// One server's results. For the floor, and for the others with --cpu, only cpuPercent is filled
// in.
struct Figures {
    double cpuPercent[2] = {0, 0};  // at kRates
    bench::Percentiles latency1;
    bench::Percentiles latency51;
    RequestFigures requests[3];
};

// In the order of Figures::requests.
constexpr int kRequestClients[3] = {1, 16, 64};

// The number the feeder hands out next, so the numbers below it are already taken. One count
// serves the three lines, which lets streamRun set its window without knowing the server.
std::atomic<uint32_t> nextFrame{1};

// Streams to `count` clients for `seconds`; the latencies of the readings written meanwhile, and
// the server's CPU over that time in percent of one core.
bench::Percentiles streamRun(Server &server, int count, double seconds, double *cpuPercent) {
    StreamClients clients(server, count);
    // Every client has its first events before measuring.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Taken after the pause, so accepting the clients is not part of the CPU figure.
    const int64_t ticksBefore = server.cpuTicks();
    const auto began = Clock::now();
    // Starts one later than the next number, which the feeder may be taking at this moment. With
    // 500 here and 1000 at the end, 5 s later at 100 a second, frames 501 to 999 are measured.
    clients.measureFrom(nextFrame.load() + 1);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    clients.measureUntil(nextFrame.load());
    const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
    const int64_t ticks = server.cpuTicks() - ticksBefore;
    // The last readings' events are on their way.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Ticks over ticks per second give CPU seconds: 25 ticks at 100 per second are 0.25 s, which
    // over 5 s is 5 % of a core.
    if (cpuPercent) {
        *cpuPercent = 100.0 * static_cast<double>(ticks) /
                      static_cast<double>(sysconf(_SC_CLK_TCK)) / elapsed;
    }
    return bench::percentiles(clients.latenciesMs());
}

std::string ratioText(double ours, double theirs) {
    char text[32];
    // Prints 0.00x when there is nothing to divide by.
    std::snprintf(text, sizeof text, "%.2fx", theirs > 0 ? ours / theirs : 0.0);
    return text;
}

}  // namespace

int main(int argc, char **argv) {
    double seconds = 5;
    bool cpuOnly = false;  // the CPU figures alone, for trying a change
    std::string program = PONDUS_SERVE_PROGRAM;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick") {
            seconds = 1;
        } else if (arg == "--serve" && i + 1 < argc) {
            program = argv[++i];  // another build of pondus-serve, to compare
        } else if (arg == "--cpu") {
            cpuOnly = true;
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: pondus_bench_serve_vs_peer [--quick] [--cpu] [--seconds s] [--serve PROGRAM]\n");
            return 2;
        }
    }
    // exec keeps ignored signals ignored, so the three servers start with SIGPIPE ignored as well.
    signal(SIGPIPE, SIG_IGN);

    Server ours;
    ours.name = "pondus-serve";
    Server peer;
    peer.name = "python peer";
    Server floor;
    floor.name = "floor";
    bench::WorkDirectory directory;
    directory.writeSettings(ours.line.slavePath());
    ours.port = freePort();
    {
        // Appends to the settings that writeSettings has just written, so that call has to come
        // first. The block closes the file, which puts its text on disk before the server starts.
        std::ofstream ini("pondus.ini", std::ios::app);
        ini << "[serve]\nport=" << ours.port << "\ntoken_file=token\nmax_streams=256\n";
        std::ofstream("token") << "bench-token-0123456789abcdefghijklmnopqrstu\n";
        // Readable and writable by the owner alone.
        chmod("token", 0600);
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 1;
    ours.start({program, "-C", cwd}, nullptr);
    peer.port = freePort();
    // Debian's Python, which has python3-serial (a python3 of its own on PATH may not).
    peer.start({"/usr/bin/python3", PONDUS_SERVE_PEER, peer.line.slavePath(), std::to_string(peer.port)},
               nullptr);
    floor.port = freePort();
    floor.start({PONDUS_SERVE_FLOOR, floor.line.slavePath(), std::to_string(floor.port)}, nullptr);

    // The board's side of the lines: the same frame to each, 100 a second; what the servers
    // send (XON) is drained.
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        auto due = Clock::now();
        while (feeding) {
            const uint32_t n = nextFrame.fetch_add(1);
            const std::vector<uint8_t> frame = bench::weightFrame(bench::Family::Zantor, n);
            for (Server *server : {&ours, &peer, &floor}) {
                // Stamped right before this server's own write, so the time spent writing to the
                // servers ahead of it in the list is not counted against it.
                if (n < kMaxFrames) server->writtenAt[n].store(nowNs());
                server->line.write(frame.data(), frame.size());
            }
            // Every 0.2 s at 100 frames a second, every 20 ms at 1000.
            if (n % 20 == 0) {
                for (Server *server : {&ours, &peer, &floor}) server->line.drain();
            }
            // `rate` is read anew for each frame, so a change takes hold with the next one: 10,000
            // us apart at 100, 1,000 us at 1000. Adding to `due` instead of to the present time
            // lets the feeder catch up after a delay.
            due += std::chrono::microseconds(1'000'000 / rate.load());
            std::this_thread::sleep_until(due);
        }
    });

    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline && !(ours.answers() && peer.answers() && floor.answers())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Asked again because the loop may have ended at its deadline.
    if (!ours.answers() || !peer.answers() || !floor.answers()) {
        std::fprintf(stderr, "pondus_bench_serve_vs_peer: %s did not start serving readings%s\n",
                     !ours.answers() ? "pondus-serve" : !peer.answers() ? "the peer" : "the floor",
                     ours.answers() && !peer.answers() ? " (is python3-serial installed?)" : "");
        // The feeder must be joined before the return: destroying a running std::thread ends the
        // program, and the feeder uses the servers, which are destroyed on the way out.
        feeding = false;
        feeder.join();
        return 1;
    }

    std::printf("machine: %s\n", bench::machineDescription().c_str());
    std::printf("100 readings/s on each line (1000 for the second CPU figure), %.1f s per figure\n\n",
                seconds);
    Figures figures[3];
    Server *servers[3] = {&ours, &peer, &floor};
    // One server is measured at a time while the three lines keep being fed. figures[s] belongs to
    // servers[s].
    for (int s = 0; s < 3; ++s) {
        Server &server = *servers[s];
        Figures &f = figures[s];
        for (int r = 0; r < 2; ++r) {
            // Set before the clients connect, so the half second at the start of streamRun also
            // covers the change of rate.
            rate = kRates[r];
            streamRun(server, 50, seconds, &f.cpuPercent[r]);
        }
        // The latency and request figures are taken at 100 readings a second, and the last CPU run
        // has left 1000 behind.
        rate = 100;
        if (&server == &floor || cpuOnly) continue;  // the floor's CPU only
        f.latency1 = streamRun(server, 1, seconds, nullptr);
        f.latency51 = streamRun(server, 51, seconds, nullptr);
        for (int c = 0; c < 3; ++c) f.requests[c] = requestRate(server, kRequestClients[c], seconds);
    }
    feeding = false;
    feeder.join();

    const Figures &a = figures[0];
    const Figures &b = figures[1];
    const Figures &f = figures[2];
    bool met = true;
    // Prints one line of the table and adds its result to `met`. `good` comes from the caller
    // because a low latency is better, but a high request rate.
    auto row = [&](const char *what, double ours, double theirs, bool good, const char *goal) {
        met = met && good;
        std::printf("%-34s %12.2f %12.2f %8s   %-22s %s\n", what, ours, theirs,
                    ratioText(ours, theirs).c_str(), goal, good ? "met" : "MISSED");
    };
    std::printf("%-34s %12s %12s %8s %8s %11s %11s   %s\n", "CPU, 50 streams (% of a core)",
                "pondus-serve", "python peer", "floor", "", "serve/floor", "serve/peer",
                "goal: <= 1.2x floor, < 1x peer");
    for (int r = 0; r < 2; ++r) {
        // Both conditions must hold: with the floor at 5.00 % the limit is 6.00 %, so 5.90 %
        // passes if the peer uses more than that.
        const bool good = a.cpuPercent[r] <= 1.2 * f.cpuPercent[r] && a.cpuPercent[r] < b.cpuPercent[r];
        met = met && good;
        char what[40];
        std::snprintf(what, sizeof what, "  at %d readings/s", kRates[r]);
        std::printf("%-34s %12.2f %12.2f %8.2f %8s %11s %11s   %s\n", what, a.cpuPercent[r],
                    b.cpuPercent[r], f.cpuPercent[r], "",
                    ratioText(a.cpuPercent[r], f.cpuPercent[r]).c_str(),
                    ratioText(a.cpuPercent[r], b.cpuPercent[r]).c_str(), good ? "met" : "MISSED");
    }
    std::printf("\n%-34s %12s %12s %8s   %-22s\n", "figure", "pondus-serve", "python peer", "ratio",
                "goal");
    row("SSE latency p50, 1 client (ms)", a.latency1.p50, b.latency1.p50,
        a.latency1.p50 <= b.latency1.p50, "<= 1x");
    row("SSE latency p99, 1 client (ms)", a.latency1.p99, b.latency1.p99,
        a.latency1.p99 <= b.latency1.p99, "<= 1x");
    row("SSE latency p50, 51 clients (ms)", a.latency51.p50, b.latency51.p50,
        a.latency51.p50 <= b.latency51.p50, "<= 1x");
    row("SSE latency p99, 51 clients (ms)", a.latency51.p99, b.latency51.p99,
        a.latency51.p99 <= b.latency51.p99, "<= 1x");
    for (int c = 0; c < 3; ++c) {
        char what[64];
        std::snprintf(what, sizeof what, "GET /v1/weight per s, %d client%s", kRequestClients[c],
                      kRequestClients[c] == 1 ? "" : "s");
        // With the peer at 4,000 requests/s the goal is 6,000. One time-out misses it at any rate.
        row(what, a.requests[c].perSecond, b.requests[c].perSecond,
            a.requests[c].perSecond >= 1.5 * b.requests[c].perSecond &&
                a.requests[c].timeouts == 0,
            ">= 1.5x, no time-out");
    }
    // Added up over the three client counts, for pondus-serve and the peer; the floor gets no
    // request runs.
    int64_t timeouts[2] = {0, 0};
    for (int s = 0; s < 2; ++s)
        for (const RequestFigures &r : figures[s].requests) timeouts[s] += r.timeouts;
    std::printf("%-34s %12lld %12lld\n", "request time-outs", static_cast<long long>(timeouts[0]),
                static_cast<long long>(timeouts[1]));
    // A p99 from a few samples is little more than their maximum, so the counts are shown beside
    // the figures.
    std::printf("latency samples: %zu/%zu (1 client), %zu/%zu (51 clients)\n", a.latency1.count,
                b.latency1.count, a.latency51.count, b.latency51.count);
    std::printf("\nevery goal %s; load average after the run: %.2f\n", met ? "met" : "NOT met",
                bench::loadAverage());
    // A missed goal changes the text and not the exit status, which is nonzero for wrong arguments
    // or a failed start.
    return 0;
}
