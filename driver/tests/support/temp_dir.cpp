/*
 * Creates a uniquely named folder, makes it the process's current directory, and on destruction
 * restores the old one and deletes the folder. Objects may nest if destroyed in reverse order,
 * since each remembers the directory it replaced.
 */
#include "support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace pondus::test {

TempDir::TempDir() {
    // A new folder of the system's temporary folder, made by this test alone.
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; path_.empty(); ++attempt) {
        if (attempt == 100) throw std::runtime_error("no temporary folder could be made");
        char name[32];
        std::snprintf(name, sizeof name, "pondus-test-%012llx",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        std::error_code error;
        // create_directory returns false for a name that already exists, so path_ stays empty and
        // another name is tried, up to 100 times.
        if (std::filesystem::create_directory(base / name, error)) path_ = (base / name).string();
    }
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Leaves the folder before deleting it; the error codes keep the destructor from throwing.
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::writeSettings(const std::string &text) const {
    // Replaces the whole file, and the temporary stream closes it before the call returns.
    std::ofstream(path_ + "/pondus.ini", std::ios::binary) << text;
}

std::string TempDir::readFile(const std::string &name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    std::ostringstream out;
    // A missing file gives an empty string, just as an empty one does; exists() tells them apart.
    out << in.rdbuf();
    return out.str();
}

bool TempDir::exists(const std::string &name) const {
    return std::filesystem::exists(path_ + "/" + name);
}

}  // namespace pondus::test
