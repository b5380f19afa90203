// The reading line of monitor. On a terminal it is one line, rewritten in place whenever the
// reading changes; anywhere else (a pipe, a file, a log) a line is written for each change,
// so ten identical readings a second never become ten identical lines.
#pragma once

#include <cstdio>
#include <string>

namespace pondus::cli {

class LiveLine {
  public:
    // inPlace: rewrite one line (for a terminal); columns: its width, 0 when not known.
    LiveLine(std::FILE *out, bool inPlace, int columns);
    // Ends a line left open, so that the shell's prompt starts on a line of its own.
    ~LiveLine();
    LiveLine(const LiveLine &) = delete;
    LiveLine &operator=(const LiveLine &) = delete;

    // Shows text as the reading now; nothing happens when it is the one shown.
    void show(const std::string &text);
    // Other lines follow: the line in place is ended first, so nothing is written over it.
    void release();

    // For standard output: in place when it is a terminal, with the terminal's width.
    static LiveLine forStandardOutput();

  private:
    std::FILE *out_;
    bool inPlace_;
    int columns_;
    bool open_ = false;     // a line in place without its line feed yet
    size_t openWidth_ = 0;  // the characters of that line
    std::string shown_;
};

}  // namespace pondus::cli
