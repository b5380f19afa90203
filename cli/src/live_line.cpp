#include "live_line.h"

#include "platform/output_terminal.h"

namespace pondus::cli {

LiveLine::LiveLine(std::FILE *out, bool inPlace, int columns)
    : out_(out), inPlace_(inPlace), columns_(columns) {}

LiveLine::~LiveLine() {
    release();
}

LiveLine LiveLine::forStandardOutput() {
    const platform::OutputTerminal terminal = platform::standardOutputTerminal();
    return LiveLine(stdout, terminal.isTerminal, terminal.columns);
}

void LiveLine::show(const std::string &text) {
    if (text == shown_) return;
    shown_ = text;
    if (!inPlace_) {
        std::fputs(text.c_str(), out_);
        std::fputc('\n', out_);
        std::fflush(out_);
        return;
    }
    // A line longer than the terminal would wrap, and the carriage return would then go back
    // to its last row only: it is cut to the width instead.
    std::string line = text;
    if (columns_ > 1 && line.size() >= static_cast<size_t>(columns_)) line.resize(columns_ - 1);
    const size_t width = line.size();
    // Blanks over what is left of a longer line before; no escape sequence is needed.
    if (open_ && openWidth_ > width) line.append(openWidth_ - width, ' ');
    std::fputc('\r', out_);
    std::fputs(line.c_str(), out_);
    std::fflush(out_);
    open_ = true;
    openWidth_ = width;
}

void LiveLine::release() {
    if (!open_) return;
    std::fputc('\n', out_);
    std::fflush(out_);
    open_ = false;
    openWidth_ = 0;
    shown_.clear();  // the next reading starts a line of its own, even when it is the same
}

}  // namespace pondus::cli
