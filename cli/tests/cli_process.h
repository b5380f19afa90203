// Runs the real pondus-cli as a child process in a directory of the test's choosing and
// collects what it prints.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace pondus::cli::test {

struct CliResult {
    int exitCode = -1;  // -1: it did not end within the time-out (it was killed)
    std::string out;
    std::string err;
};

class CliProcess {
  public:
    // Starts pondus-cli with args, its working directory dir; PONDUS_FAMILY is not passed on.
    CliProcess(const std::string &dir, const std::vector<std::string> &args);
    // Kills the child by its process id if it still runs.
    ~CliProcess();
    CliProcess(const CliProcess &) = delete;
    CliProcess &operator=(const CliProcess &) = delete;

    pid_t pid() const { return pid_; }
    // Collects output until done(stdout so far) holds, the child ends, or the time-out passes.
    bool waitForOutput(const std::function<bool(const std::string &)> &done,
                       std::chrono::milliseconds timeout);
    // Collects the rest of the output and the exit status; kills the child after the time-out.
    CliResult finish(std::chrono::milliseconds timeout);

  private:
    // Reads what is there, waiting at most until deadline. False once both pipes are closed.
    bool pump(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    CliResult result_;
};

// A temporary directory with a pondus.ini that names the port; removed with the object.
class WorkDir {
  public:
    explicit WorkDir(const std::string &comPort);
    ~WorkDir();
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Runs pondus-cli to its end (generous time-out).
CliResult runCli(const WorkDir &dir, const std::vector<std::string> &args);

}  // namespace pondus::cli::test
