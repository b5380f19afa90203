#include "platform/output_terminal.h"

#include <windows.h>

namespace pondus::cli::platform {

OutputTerminal standardOutputTerminal() {
    // Only a console has a screen buffer: for a pipe or a file the call fails.
    OutputTerminal terminal;
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &screen)) {
        terminal.isTerminal = true;
        terminal.columns = screen.srWindow.Right - screen.srWindow.Left + 1;
    }
    return terminal;
}

}  // namespace pondus::cli::platform
