// One run of the driver for one command: choose the family, open the port, listen for the
// board's answers, and at the end leave the board as the command wants it and close.
#pragma once

#include <string>

#include "arguments.h"
#include "notification_waiter.h"

namespace pondus::cli {

// The board's weight stream once the command is done. Every board command stops the
// stream, and stopScale sends XOFF as well, so a board left alone would stay silent for
// the next program: by default the session sends XON last. AsItIs sends nothing more
// (after xoff, or an Orvel stop command, the stream is meant to stay stopped).
enum class StreamAtEnd { Running, AsItIs };

class ScaleSession {
  public:
    ScaleSession(const Invocation &invocation, std::string commandName);
    ~ScaleSession();
    ScaleSession(const ScaleSession &) = delete;
    ScaleSession &operator=(const ScaleSession &) = delete;

    // setADtype and openScale, after a note on standard error when there is no ./pondus.ini
    // (the driver then opens its default port). On failure prints why and returns false
    // (exit status 3).
    bool open();
    // startScaleWnd with the waiter, so that answers arrive. On failure prints why.
    bool listen();
    // Lets the board stream now (XON). On failure prints why.
    bool resumeStream();

    void setStreamAtEnd(StreamAtEnd end) { streamAtEnd_ = end; }
    NotificationWaiter &waiter() { return waiter_; }
    // The moment the answer to a command sent now is due at the latest (--timeout).
    Clock::time_point answerDeadline() const;
    int timeoutMs() const { return invocation_.timeoutMs; }

    // Stops listening, leaves the stream as set, closes the port. Also done by the destructor.
    void close();

  private:
    const Invocation &invocation_;
    std::string commandName_;
    NotificationWaiter waiter_;
    bool opened_ = false;
    bool listening_ = false;
    StreamAtEnd streamAtEnd_ = StreamAtEnd::Running;
};

}  // namespace pondus::cli
