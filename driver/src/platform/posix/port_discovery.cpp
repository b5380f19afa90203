#include "platform/posix/port_discovery.h"

#include "platform/port_list.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace pondus {
namespace {

namespace fs = std::filesystem;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// "ttyS12" for prefix "ttyS": the prefix and at least one digit, nothing else.
bool isNumberedName(std::string_view name, std::string_view prefix) {
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
    return std::all_of(name.begin() + prefix.size(), name.end(), isDigit);
}

std::vector<std::string> namesIn(const fs::path &directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    return names;
}

std::optional<std::string> firstLine(const fs::path &file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    const auto notBlank = [](unsigned char c) { return !std::isspace(c); };
    line.erase(line.begin(), std::find_if(line.begin(), line.end(), notBlank));
    line.erase(std::find_if(line.rbegin(), line.rend(), notBlank).base(), line.end());
    return line;
}

// The 8250 driver registers a ttyS node for every port it could have (often four, up to
// thirty-two) whether or not a UART answers there; opening one of those "succeeds" and
// then nothing ever arrives. Its sysfs "type" is 0 (PORT_UNKNOWN) for such a placeholder.
// Where a kernel gives no "type", a port bound to a driver other than the bare serial8250
// platform placeholder is a real one.
bool hasUart(const fs::path &sysTty, const std::string &name) {
    const fs::path entry = sysTty / name;
    if (const std::optional<std::string> type = firstLine(entry / "type")) {
        return !type->empty() && *type != "0";
    }
    std::error_code error;
    const fs::path driverLink = entry / "device" / "driver";
    if (!fs::is_symlink(driverLink, error)) return false;
    const fs::path driver = fs::read_symlink(driverLink, error);
    return !error && driver.filename() != "serial8250";
}

bool isPseudoTerminal(const fs::path &device, const fs::path &dev) {
    const fs::path relative = device.lexically_relative(dev);
    const std::string first = relative.empty() ? "" : relative.begin()->string();
    return first == "pts" || first == "ptmx";
}

void sortNaturally(std::vector<std::string> &names) {
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return naturalLess(a, b); });
}

std::vector<std::string> byIdLinks(const fs::path &dev) {
    const fs::path directory = dev / "serial" / "by-id";
    std::vector<std::string> names = namesIn(directory);
    sortNaturally(names);
    std::vector<std::string> lines;
    for (const std::string &name : names) {
        const fs::path link = directory / name;
        std::error_code error;
        if (!fs::is_symlink(link, error)) continue;
        fs::path target = fs::read_symlink(link, error);
        if (error) continue;
        if (target.is_relative()) target = directory / target;
        target = target.lexically_normal();
        // A link that udev has not removed yet after an unplug points nowhere.
        if (!fs::exists(target, error) || isPseudoTerminal(target, dev)) continue;
        lines.push_back(link.string() + " -> " + target.string());
    }
    return lines;
}

}  // namespace

std::vector<std::string> discoverSerialPorts(const PortRoots &roots) {
    const fs::path dev(roots.dev);
    const fs::path sysTty(roots.sysTty);
    std::vector<std::string> ports = byIdLinks(dev);

    const std::vector<std::string> nodes = namesIn(dev);
    auto group = [&](std::string_view prefix, bool needsUart) {
        std::vector<std::string> names;
        for (const std::string &name : nodes) {
            if (!isNumberedName(name, prefix)) continue;
            if (needsUart && !hasUart(sysTty, name)) continue;
            names.push_back(name);
        }
        sortNaturally(names);
        for (const std::string &name : names) ports.push_back((dev / name).string());
    };
    group("ttyS", true);
    group("ttyUSB", false);
    group("ttyACM", false);
    return ports;
}

std::vector<std::string> machineSerialPorts() {
    return discoverSerialPorts(PortRoots{});
}

}  // namespace pondus
