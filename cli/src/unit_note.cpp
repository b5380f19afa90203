#include "unit_note.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "pondus.h"

namespace pondus::cli {
namespace {

constexpr const char *kNoteFile = "pondus-cli.unit";

}  // namespace

void rememberUnit(const std::string &port, const std::string &unit) {
    if (unit.empty()) {
        if (rememberedUnit(port)) std::remove(kNoteFile);
        return;
    }
    // Written beside and renamed over the old note, so a reader never sees half of one.
    const std::string temporary = std::string(kNoteFile) + ".new";
    {
        std::ofstream note(temporary, std::ios::trunc);
        note << unit << '\t' << port << '\n';
        if (!note.flush()) {
            note.close();
            std::remove(temporary.c_str());
            return;
        }
    }
    // std::filesystem replaces an existing note on Windows too, where std::rename refuses to.
    std::error_code error;
    std::filesystem::rename(temporary, kNoteFile, error);
    if (error) std::remove(temporary.c_str());
}

std::optional<std::string> rememberedUnit(const std::string &port) {
    std::ifstream note(kNoteFile);
    std::string unit;
    std::string notedPort;
    if (!std::getline(note, unit, '\t') || !std::getline(note, notedPort) || notedPort != port ||
        (unit != "kg" && unit != "lb")) {
        return std::nullopt;
    }
    return unit;
}

std::string openPortName() {
    std::vector<char> name(256);
    int length = getPortName(name.data(), static_cast<int>(name.size()));
    if (length >= static_cast<int>(name.size())) {  // a long by-id path: asked again whole
        name.resize(static_cast<size_t>(length) + 1);
        length = getPortName(name.data(), static_cast<int>(name.size()));
    }
    return length < 0 ? "" : std::string(name.data());
}

}  // namespace pondus::cli
