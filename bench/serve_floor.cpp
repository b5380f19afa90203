// The floor of pondus-serve's stream cost: what no service can do with less. One epoll loop
// reads the board's Zantor frames from the pseudo-terminal, formats each reading once as a
// chunked event of pondus-serve's size, and gives it to every stream client with one send();
// GET /v1/weight gets the last reading. No checks, no buffering (a client whose socket is full
// is dropped), no timers.
//   pondus_bench_serve_floor PTY PORT
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// `request` keeps the bytes of a request head that hasn't fully arrived. Once `stream` is set the
// client gets events, and what it sends is read and discarded.
struct Client {
    std::string request;
    bool stream = false;
};

// The reading as pondus-serve's JSON, the weight text being the frame's.
std::string readingJson(const std::string &weight) {
    // atol reads decimal whatever the leading zeros, so "0000012" stays as it is in weightText and
    // becomes 12 in weight.
    return "{\"weightText\":\"" + weight +
           "\",\"tareText\":\"0000.00\",\"weight\":" + std::to_string(std::atol(weight.c_str())) +
           ",\"tare\":0.0,\"unit\":null,\"stable\":true,\"zero\":false,\"net\":false,"
           "\"digitalTare\":false,\"presetTare\":false,\"span\":false,\"overflow\":false,"
           "\"underflow\":false,\"innerCount\":0,\"adCount\":0,\"sellable\":true,\"fresh\":true,"
           "\"link\":\"online\",\"ageMs\":0,\"family\":\"Zantor\"}";
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pondus_bench_serve_floor PTY PORT\n");
        return 2;
    }
    // A client that closes must show up as a failed send, not end the process with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    const int line = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line < 0) return 1;
    termios raw{};
    tcgetattr(line, &raw);
    // Raw mode hands the bytes over untouched and at once. In the usual line mode the terminal
    // would turn CR into LF, hold input back until a line ends, and take 03, the frame's end byte,
    // as its interrupt character.
    cfmakeraw(&raw);
    tcsetattr(line, TCSANOW, &raw);
    const unsigned char xon = 0x11;
    if (write(line, &xon, 1) != 1) return 1;

    // Non-blocking, so that the accept loop below ends when no connection is waiting.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    // Lets a new run bind the port while connections of the last one are still in TIME_WAIT.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[2])));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, SOMAXCONN) != 0) {
        return 1;
    }
    const int poller = epoll_create1(EPOLL_CLOEXEC);
    // Level-triggered: bytes left after one read are reported again by the next epoll_wait, so a
    // single read per event is enough.
    auto watch = [&](int fd) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
    };
    watch(line);
    watch(listener);

    // Keyed by descriptor. `streams` repeats the descriptors of the stream clients in a flat list
    // for the fan-out; drop() keeps the two in step.
    std::unordered_map<int, Client> clients;
    std::vector<int> streams;
    std::string pending;
    // Gives GET something to answer before the first frame.
    std::string last = readingJson("0");
    uint64_t id = 0;
    // The last entry fills the hole, so removal moves one element and the order of `streams` is
    // not kept. The entries go together with the descriptor, whose number the system may hand to
    // the next connection. Closing it also takes it out of epoll.
    auto drop = [&](int fd) {
        for (size_t i = 0; i < streams.size(); ++i) {
            if (streams[i] == fd) {
                streams[i] = streams.back();
                streams.pop_back();
                break;
            }
        }
        clients.erase(fd);
        close(fd);
    };
    epoll_event events[64];
    char buffer[65536];
    for (;;) {
        const int n = epoll_wait(poller, events, 64, -1);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == listener) {
                for (;;) {
                    const int client =
                        accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (client < 0) break;
                    // Small writes go out at once instead of waiting for earlier ones to be
                    // acknowledged.
                    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    clients[client] = Client{};
                    watch(client);
                }
            } else if (fd == line) {
                const ssize_t got = read(line, buffer, sizeof buffer);
                if (got <= 0) continue;
                pending.append(buffer, static_cast<size_t>(got));
                // 02 '0' nnnnnnn CR ... 03 BCC
                for (;;) {
                    const size_t start = pending.find('\x02');
                    const size_t end =
                        start == std::string::npos ? start : pending.find('\x03', start);
                    // Waits until the check byte after 03 is there too. Cutting without it would
                    // leave it at the front of `pending`, where a check byte of value 02 would
                    // pass for the start of a frame.
                    if (end == std::string::npos || end + 1 >= pending.size()) break;
                    // Skips 02 and '0': in 02 '0' 0000012 CR the seven characters from start + 2
                    // are "0000012".
                    const std::string weight = pending.substr(start + 2, 7);
                    pending.erase(0, end + 2);
                    last = readingJson(weight);
                    const std::string text = "id: floor-" + std::to_string(++id) +
                                             "\nevent: reading\ndata: " + last + "\n\n";
                    char size[24];
                    // A chunk starts with its length in hexadecimal: 300 bytes give "12c". The
                    // length covers the text alone, not the CR LF that closes the chunk.
                    std::snprintf(size, sizeof size, "%zx\r\n", text.size());
                    const std::string chunk = size + text + "\r\n";
                    // `s` moves on only after a successful send. Dropping 4 from {4, 7, 9} gives
                    // {9, 7}, so the same index now holds 9, which would be skipped otherwise.
                    for (size_t s = 0; s < streams.size();) {
                        const int to = streams[s];
                        // A partial send counts as a failure too: the rest of the chunk is not
                        // kept, and the next one would land in the middle of it.
                        if (send(to, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL) !=
                            static_cast<ssize_t>(chunk.size())) {
                            drop(to);
                            continue;
                        }
                        ++s;
                    }
                }
            } else {
                const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got <= 0) {
                    drop(fd);
                    continue;
                }
                Client &client = clients[fd];
                if (client.stream) continue;
                client.request.append(buffer, static_cast<size_t>(got));
                size_t head;
                // One read may bring several requests or part of one; each head ends at a blank
                // line. The loop stops when the client becomes a stream, since nothing but events
                // may follow then.
                while (!client.stream &&
                       (head = client.request.find("\r\n\r\n")) != std::string::npos) {
                    // The space after the path is part of the 15 characters compared, so a longer
                    // path doesn't match. Any other request gets the last reading.
                    const bool stream = client.request.compare(0, 15, "GET /v1/stream ") == 0;
                    client.request.erase(0, head + 4);
                    std::string answer;
                    if (stream) {
                        client.stream = true;
                        // The head is sent further down in the same pass of this single thread, so
                        // no event can get ahead of it.
                        streams.push_back(fd);
                        answer =
                            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                            "Transfer-Encoding: chunked\r\n\r\n";
                    } else {
                        answer =
                            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                            "Content-Length: " +
                            std::to_string(last.size()) + "\r\n\r\n" + last;
                    }
                    send(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                }
            }
        }
    }
}
