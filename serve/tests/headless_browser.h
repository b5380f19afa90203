// Debian's chromium, headless, driven over the DevTools protocol on a pipe
// (--remote-debugging-pipe: JSON messages ended by a zero byte on descriptors 3 and 4), so the
// test needs no WebDriver and no WebSocket: it opens a page and evaluates expressions in it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "service_under_test.h"

namespace pondus::serve::test {

class HeadlessBrowser {
  public:
    // The browser program, or none when it is not installed.
    static std::optional<std::string> program();

    HeadlessBrowser();
    ~HeadlessBrowser();  // closes the browser and waits for it, by its process id
    HeadlessBrowser(const HeadlessBrowser &) = delete;
    HeadlessBrowser &operator=(const HeadlessBrowser &) = delete;

    // Opens url in a new tab. False, with the reason in error(), when the browser does not
    // answer.
    bool open(const std::string &url);
    // The value of a JavaScript expression in the page; none when the browser gave none.
    std::optional<nlohmann::json> evaluate(const std::string &expression);
    const std::string &error() const { return error_; }

  private:
    std::optional<nlohmann::json> call(const std::string &method, const nlohmann::json &params,
                                       bool inPage);

    TempDir profile_;
    pid_t pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    std::string received_;
    int nextId_ = 1;
    std::string session_;
    std::string error_;
};

}  // namespace pondus::serve::test
