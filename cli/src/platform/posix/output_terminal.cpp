/*
 * Asks for the window size only when standard output is a terminal; if that request fails, columns
 * stays 0, meaning unknown.
 */
#include "platform/output_terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace pondus::cli::platform {

OutputTerminal standardOutputTerminal() {
    OutputTerminal terminal;
    terminal.isTerminal = isatty(STDOUT_FILENO) == 1;
    winsize size{};
    if (terminal.isTerminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
        terminal.columns = size.ws_col;
    }
    return terminal;
}

}  // namespace pondus::cli::platform
