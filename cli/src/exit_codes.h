// The exit statuses of pondus-cli; scripts test them, so they never change meaning.
#pragma once

namespace pondus::cli {

enum ExitCode : int {
    kExitSuccess = 0,
    kExitFailed = 1,       // the board refused (status not '0') or a driver call failed
    kExitUsage = 2,        // the command line is wrong; nothing was sent
    kExitCannotOpen = 3,   // the port of pondus.ini could not be opened
    kExitNoAnswer = 4,     // the board did not answer within the time-out
    kExitWrongFamily = 5,  // the board's frames are another family's (detect named it)
};

}  // namespace pondus::cli
