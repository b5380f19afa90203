// Standard output's terminal, for the reading line that monitor rewrites in place.
#pragma once

namespace pondus::cli::platform {

struct OutputTerminal {
    bool isTerminal = false;  // a terminal (Windows: a console), not a pipe or a file
    int columns = 0;          // its width; 0 when not known
};

OutputTerminal standardOutputTerminal();

}  // namespace pondus::cli::platform
