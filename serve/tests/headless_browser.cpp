#include "headless_browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace pondus::serve::test {
namespace {
// Starting a browser on a loaded two-core machine can take many seconds.
constexpr auto kAnswerWithin = std::chrono::seconds(60);
}  // namespace

std::optional<std::string> HeadlessBrowser::program() {
    for (const char *path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (access(path, X_OK) == 0) return std::string(path);
    }
    return std::nullopt;
}

HeadlessBrowser::HeadlessBrowser() {
    const std::optional<std::string> browser = program();
    int in[2];   // the browser reads commands on its descriptor 3
    int out[2];  // and writes answers on its descriptor 4
    if (!browser || pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        error_ = "no browser, or no pipes";
        return;
    }
    // Prepared before fork: the test process has threads, so the child only makes
    // async-signal-safe calls until exec.
    std::vector<std::string> words = {*browser,
                                      "--headless",
                                      "--no-sandbox",  // root in a container has no user namespace
                                      "--disable-gpu",
                                      "--no-first-run",
                                      "--remote-debugging-pipe",
                                      "--user-data-dir=" + profile_.path(),
                                      "about:blank"};
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 3);
        dup2(out[1], 4);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(quiet);
    close(in[0]);
    close(out[1]);
    toBrowser_ = in[1];
    fromBrowser_ = out[0];
}

HeadlessBrowser::~HeadlessBrowser() {
    if (pid_ > 0) {
        call("Browser.close", nlohmann::json::object(), false);
        if (toBrowser_ >= 0) close(toBrowser_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    } else if (toBrowser_ >= 0) {
        close(toBrowser_);
    }
    if (fromBrowser_ >= 0) close(fromBrowser_);
}

std::optional<nlohmann::json> HeadlessBrowser::call(const std::string &method,
                                                    const nlohmann::json &params, bool inPage) {
    if (pid_ <= 0) return std::nullopt;
    const int id = nextId_++;
    nlohmann::json message = {{"id", id}, {"method", method}, {"params", params}};
    if (inPage) message["sessionId"] = session_;
    const std::string text = message.dump() + std::string(1, '\0');
    if (write(toBrowser_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        error_ = "the browser does not take commands";
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + kAnswerWithin;
    for (;;) {
        // Events of the page come on the same pipe; only our answer ends the wait.
        size_t end;
        while ((end = received_.find('\0')) != std::string::npos) {
            const nlohmann::json answer =
                nlohmann::json::parse(received_.substr(0, end), nullptr, false);
            received_.erase(0, end + 1);
            if (!answer.is_object() || answer.value("id", -1) != id) continue;
            if (answer.contains("error")) {
                error_ = method + ": " + answer["error"].dump();
                return std::nullopt;
            }
            return answer["result"];
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait{fromBrowser_, POLLIN, 0};
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
            error_ = method + ": no answer from the browser within the time-out";
            return std::nullopt;
        }
        char buffer[65536];
        const ssize_t got = read(fromBrowser_, buffer, sizeof buffer);
        if (got <= 0) {
            error_ = method + ": the browser ended";
            return std::nullopt;
        }
        received_.append(buffer, static_cast<size_t>(got));
    }
}

bool HeadlessBrowser::open(const std::string &url) {
    const auto target = call("Target.createTarget", {{"url", url}}, false);
    if (!target) return false;
    const auto attached = call("Target.attachToTarget",
                               {{"targetId", (*target)["targetId"]}, {"flatten", true}}, false);
    if (!attached) return false;
    session_ = (*attached)["sessionId"];
    return true;
}

std::optional<nlohmann::json> HeadlessBrowser::evaluate(const std::string &expression) {
    const auto result =
        call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}}, true);
    if (!result || !(*result)["result"].contains("value")) return std::nullopt;
    return (*result)["result"]["value"];
}

}  // namespace pondus::serve::test
