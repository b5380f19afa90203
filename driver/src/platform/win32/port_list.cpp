// The COM ports of a Windows machine: the ports the system registered (the SERIALCOMM map)
// and the COM names among its DOS devices (a port added since the map was made), each with the friendly name its device has in the Device Manager when it has one
// ("COM3 USB Serial Port (COM3)").
#include <windows.h>
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <map>

#include "platform/port_list.h"
#include "platform/serial_port.h"

namespace pondus {
namespace {

// Port name to friendly name, for the devices of the Ports class that are present.
std::map<std::string, std::string> friendlyNames() {
    std::map<std::string, std::string> names;
    const HDEVINFO devices = SetupDiGetClassDevsA(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) return names;
    SP_DEVINFO_DATA device{};
    // SetupDiEnumDeviceInfo fails unless cbSize holds the structure's size, and the loop would
    // then end with no names.
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
        const HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        // SetupDiOpenDevRegKey reports failure with INVALID_HANDLE_VALUE, not null; such a device
        // is skipped and the rest are still read.
        if (key == INVALID_HANDLE_VALUE) continue;
        char port[64] = {};
        // The registry may hold a string without its terminating zero. Offering 63 of the 64
        // zeroed bytes keeps the last one zero, so port always ends.
        DWORD size = sizeof port - 1;
        DWORD type = 0;
        const bool named = RegQueryValueExA(key, "PortName", nullptr, &type,
                                            reinterpret_cast<BYTE *>(port), &size) == ERROR_SUCCESS &&
                           type == REG_SZ;
        RegCloseKey(key);
        if (!named) continue;
        char friendly[256] = {};
        if (SetupDiGetDeviceRegistryPropertyA(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                              reinterpret_cast<BYTE *>(friendly), sizeof friendly - 1,
                                              nullptr)) {
            names[port] = friendly;
        }
    }
    SetupDiDestroyDeviceInfoList(devices);
    return names;
}

std::vector<std::string> registeredPorts() {
    std::vector<std::string> ports;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return ports;
    }
    for (DWORD i = 0;; ++i) {
        char name[256];
        // Both sizes are set anew in each round, because RegEnumValueA overwrites them with the
        // lengths it found.
        DWORD nameSize = sizeof name;
        char value[64] = {};
        DWORD valueSize = sizeof value - 1;
        DWORD type = 0;
        const LONG status = RegEnumValueA(key, i, name, &nameSize, nullptr, &type,
                                          reinterpret_cast<BYTE *>(value), &valueSize);
        if (status == ERROR_NO_MORE_ITEMS) break;
        // A value that does not fit its buffer gives ERROR_MORE_DATA and is passed over; only
        // ERROR_NO_MORE_ITEMS ends the loop.
        if (status != ERROR_SUCCESS || type != REG_SZ || value[0] == '\0') continue;
        if (std::find(ports.begin(), ports.end(), value) == ports.end()) ports.push_back(value);
    }
    RegCloseKey(key);
    return ports;
}

// "COM<n>" among the DOS device names.
std::vector<std::string> dosDevicePorts() {
    std::vector<std::string> ports;
    std::vector<char> names(65536);
    DWORD length = QueryDosDeviceA(nullptr, names.data(), static_cast<DWORD>(names.size()));
    // The call returns 0 when the buffer is too small, without telling the size needed, so the
    // buffer grows fourfold: 65536, 262144, 1048576, then 4194304 characters, where the retries
    // stop. Any other error leaves length 0 and the list empty.
    while (length == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER && names.size() < (1u << 22)) {
        names.resize(names.size() * 4);
        length = QueryDosDeviceA(nullptr, names.data(), static_cast<DWORD>(names.size()));
    }
    // The names lie one after another, each ended by a zero, with an empty name closing the list:
    // in "COM3\0NUL\0\0" at goes 0, 5, 9 and stops.
    for (size_t at = 0; at < length && names[at] != '\0';) {
        const std::string name(&names[at]);
        at += name.size() + 1;
        if (comPortNumber(name) > 0) ports.push_back(name);
    }
    return ports;
}

}  // namespace

// Merges the three sources without duplicates, so a port that only one of them knows is still
// listed.
std::vector<std::string> machineSerialPorts() {
    std::vector<std::string> ports = registeredPorts();
    for (const std::string &port : dosDevicePorts()) {
        if (std::find(ports.begin(), ports.end(), port) == ports.end()) ports.push_back(port);
    }
    const std::map<std::string, std::string> friendly = friendlyNames();
    for (const auto &[port, name] : friendly) {
        if (std::find(ports.begin(), ports.end(), port) == ports.end()) ports.push_back(port);
    }
    // Sorting comes before the friendly names are appended, so that the order depends on the port
    // names alone and the lookup below still finds each bare name.
    std::sort(ports.begin(), ports.end(),
              [](const std::string &a, const std::string &b) { return naturalLess(a, b); });
    for (std::string &port : ports) {
        const auto found = friendly.find(port);
        if (found != friendly.end()) port += " " + found->second;
    }
    return ports;
}

}  // namespace pondus
