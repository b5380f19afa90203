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

// How the child starts, beyond its arguments.
struct ChildSetup {
    int stdinFd = -1;           // its standard input (the caller keeps its own copy); -1: /dev/null
    bool noFileWrites = false;  // a file size limit of 0: no file can be written, not even by root
    bool stdoutTerminal = false;  // standard output is a pseudo-terminal (else a pipe)
};

class CliProcess {
  public:
    // Starts pondus-cli with args, its working directory dir; PONDUS_FAMILY is not passed on.
    // Returns once the program runs (its exec is done), so /proc/<pid> shows it.
    CliProcess(const std::string &dir, const std::vector<std::string> &args,
               const ChildSetup &setup = {});
    // Kills the child by its process id if it still runs.
    ~CliProcess();
    CliProcess(const CliProcess &) = delete;
    CliProcess &operator=(const CliProcess &) = delete;

    pid_t pid() const { return pid_; }
    // Collects output until done(stdout so far) holds, the child ends, or the time-out passes;
    // with stream &CliResult::err, the same for standard error.
    bool waitForOutput(const std::function<bool(const std::string &)> &done,
                       std::chrono::milliseconds timeout,
                       std::string CliResult::*stream = &CliResult::out);
    // Closes the reading end of the child's standard output, as "head -n 1" does once it has
    // its line; what the child writes after that is lost.
    void closeOutput();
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
    // moreSettings: further lines of section [config], each ending in a line feed.
    explicit WorkDir(const std::string &comPort, const std::string &moreSettings = "");
    ~WorkDir();
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Runs pondus-cli to its end (generous time-out).
CliResult runCli(const WorkDir &dir, const std::vector<std::string> &args);
// The same with input on its standard input, a pipe that ends after it.
CliResult runCli(const WorkDir &dir, const std::vector<std::string> &args, const std::string &input,
                 ChildSetup setup = {});

}  // namespace pondus::cli::test
