// A temporary directory that is the current directory for the life of the object, so
// that "./pondus.ini" and the daily log of a test live there.
#pragma once

#include <string>

namespace pondus::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string &path() const { return path_; }
    // Writes "./pondus.ini" with the given text.
    void writeSettings(const std::string &text) const;
    std::string readFile(const std::string &name) const;
    bool exists(const std::string &name) const;

private:
    std::string path_;
    std::string previous_;
};

}  // namespace pondus::test
