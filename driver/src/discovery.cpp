// Port discovery: which serial ports this machine has, for a set-up dialog or a tool that
// helps the installer choose "com_port".
#include <exception>

#include "platform/port_list.h"
#include "pondus.h"

using namespace pondus;

extern "C" PONDUS_API int PONDUS_CALL listPorts(char *buffer, int size) {
    std::string text;
    try {
        text = portListText(machineSerialPorts());
    } catch (const std::exception &) {
        text.clear();  // out of memory: report no ports rather than throw across the C boundary
    }
    return copyPortListText(text, buffer, size);
}
