// A pseudo-terminal whose master side the test holds; the driver opens the slave path.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace pondus::test {

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    const std::string &slavePath() const { return slavePath_; }
    int master() const { return master_; }
    // Bytes the driver wrote, collected until `count` arrived or the time-out passed.
    std::vector<uint8_t> readFromDriver(size_t count, std::chrono::milliseconds timeout);
    // Whatever the driver wrote within the time-out (waits the whole time-out).
    std::vector<uint8_t> drain(std::chrono::milliseconds quiet);
    void writeToDriver(const std::vector<uint8_t> &bytes);
    void closeMaster();

private:
    int master_ = -1;
    int slaveKeeper_ = -1;  // keeps the line up while the driver has the slave closed
    std::string slavePath_;
};

}  // namespace pondus::test
