// A virtual board on a pseudo-terminal and a temporary current directory whose pondus.ini
// names it, for one test. The driver is put back to "just loaded" at the end.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "pondus_board/pty_board.h"

namespace demojol::test {

class BoardSession {
  public:
    explicit BoardSession(pondus::board::Family family = pondus::board::Family::Zantor,
                          pondus::board::BoardOptions options = {});
    ~BoardSession();
    BoardSession(const BoardSession &) = delete;
    BoardSession &operator=(const BoardSession &) = delete;

    // True when the board runs and pondus.ini names it.
    bool ready() const { return ready_; }
    QString error() const { return error_; }
    QString directory() const { return directory_.path(); }
    QString linkPath() const;

    // Runs an operator command of the board ("load 1.250", "silent on", ...).
    QString command(const QString &line);
    // Replaces pondus.ini with these lines of section "config".
    void writeSettings(const QString &configLines) const;

    // Every byte the host sent so far.
    QByteArray received() const;
    // How many write frames with this command byte the host sent.
    int writeFrames(char command) const;
    // The payload of the last write frame with this command byte (without its letter).
    QByteArray lastWritePayload(char command) const;

  private:
    QTemporaryDir directory_;
    QString previousDirectory_;
    std::unique_ptr<pondus::board::PtyBoard> board_;
    bool ready_ = false;
    QString error_;
};

// Puts the driver back to its state after loading: no stream, no port, family Zantor.
void resetDriver();

}  // namespace demojol::test
