#include "support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pondus::test {

TempDir::TempDir() {
    char pattern[] = "/tmp/pondus-test-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::writeSettings(const std::string &text) const {
    std::ofstream(path_ + "/pondus.ini", std::ios::binary) << text;
}

std::string TempDir::readFile(const std::string &name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool TempDir::exists(const std::string &name) const {
    return std::filesystem::exists(path_ + "/" + name);
}

}  // namespace pondus::test
