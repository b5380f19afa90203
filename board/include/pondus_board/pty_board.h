// The virtual A/D board on a pseudo-terminal.
//
// PtyBoard opens a pseudo-terminal, keeps its slave side open in raw mode and runs one thread
// that answers the host on the master side: it parses read requests and write commands, sends
// replies and acknowledgements, and streams weight frames while it is in the XON state. The
// host (the driver) opens the slave path, path(), or the symbolic link BoardOptions::linkPath.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pondus_board/board_options.h"

namespace pondus::board {

class PtyBoard {
  public:
    explicit PtyBoard(BoardOptions options);
    ~PtyBoard();  // stops the thread, closes the pty, removes the link
    PtyBoard(const PtyBoard &) = delete;
    PtyBoard &operator=(const PtyBoard &) = delete;

    // Opens the pty, creates the link and starts the thread. On failure returns false and, when
    // error is given, puts one line saying why into it. A second start without stop fails.
    bool start(std::string *error = nullptr);
    // Ends the thread, closes the pty and removes the link. Safe to call more than once.
    void stop();

    // Slave device path, e.g. /dev/pts/7; empty while not started or while the line is dropped.
    std::string path() const;

    // Runs one operator command (see "help") and returns its answer text. Thread-safe.
    std::string command(const std::string &line);
    // True once the operator command "quit" was given.
    bool quitRequested() const;

    // Every byte the host sent so far, in order, and the same with the time of its arrival.
    std::vector<uint8_t> received() const;
    std::vector<std::pair<std::chrono::steady_clock::time_point, uint8_t>> receivedTimed() const;
    void clearReceived();
    // Waits until at least count bytes were received (since the last clearReceived) or the
    // timeout passes; returns whether the count was reached.
    bool waitForReceived(size_t count, std::chrono::milliseconds timeout) const;

    // Weight frames written so far.
    int framesSent() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pondus::board
