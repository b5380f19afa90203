// An application whose global object asks for the last open error in its destructor, when the
// process exits and its main thread's objects are already gone. Prints the text it got.
#include <cstdio>

#include "pondus.h"

namespace {

struct AtExit {
    ~AtExit() { std::printf("at exit: %s\n", getLastOpenError()); }
} atExit;

}  // namespace

int main() {
    // A port name that cannot be opened gives a reason to read, before and after main.
    std::FILE *settings = std::fopen("pondus.ini", "wb");
    if (!settings) return 2;
    std::fputs("[config]\ncom_port=COM 7\n", settings);
    std::fclose(settings);
    if (openScale() != -1) return 3;
    std::printf("in main: %s\n", getLastOpenError());
    return 0;
}
