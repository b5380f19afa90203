#include "platform/settings_file.h"
#include "protocol/frame_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace pondus {
namespace {

std::mutex writeMutex;  // one writer at a time within the process

std::string trim(const std::string &text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

bool sameName(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::vector<std::string> readLines(const std::string &path, bool *exists, bool *crlf) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    *exists = static_cast<bool>(in);
    *crlf = false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            *crlf = true;
        }
        lines.push_back(line);
    }
    return lines;
}

// "[name]" gives name; anything else gives false.
bool sectionName(const std::string &line, std::string *name) {
    const std::string text = trim(line);
    if (text.size() < 2 || text.front() != '[') return false;
    const size_t close = text.find(']');
    if (close == std::string::npos) return false;
    *name = trim(text.substr(1, close - 1));
    return true;
}

// "key = value" gives key and value; comments and other lines give false.
bool keyValue(const std::string &line, std::string *key, std::string *value) {
    const std::string text = trim(line);
    if (text.empty() || text[0] == ';' || text[0] == '#') return false;
    const size_t equals = text.find('=');
    if (equals == std::string::npos) return false;
    *key = trim(text.substr(0, equals));
    if (value) *value = trim(text.substr(equals + 1));
    return true;
}

bool holdsSecret(const std::vector<std::string> &lines) {
    std::string key;
    for (const std::string &line : lines) {
        if (keyValue(line, &key, nullptr) && sameName(key, "CheckSumNum")) return true;
    }
    return false;
}

bool replaceFile(const std::string &path, const std::string &content, bool secret) {
    static std::atomic<unsigned> counter{0};
    const std::string temporary =
        path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter++);
    // Mode 0666 lets the umask decide, as for any new file; a secret narrows it below.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat old {};
    if (secret) {
        fchmod(fd, 0600);
    } else if (stat(path.c_str(), &old) == 0) {
        fchmod(fd, old.st_mode & 07777);
    }
    size_t done = 0;
    bool ok = true;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> readProfileValue(const std::string &path, const std::string &section,
                                            const std::string &requestedKey, size_t bufferSize) {
    // Names in the file are read trimmed, so the requested ones are compared trimmed too.
    const std::string wantedSection = trim(section);
    const std::string key = trim(requestedKey);
    bool exists = false;
    bool crlf = false;
    bool inSection = false;
    for (const std::string &line : readLines(path, &exists, &crlf)) {
        std::string name;
        std::string value;
        if (sectionName(line, &name)) {
            inSection = sameName(name, wantedSection);
        } else if (inSection && keyValue(line, &name, &value) && sameName(name, key)) {
            if (bufferSize == 0) return std::string();
            if (value.size() > bufferSize - 1) value.resize(bufferSize - 1);
            return value;
        }
    }
    return std::nullopt;
}

std::string readProfileString(const std::string &path, const std::string &section,
                              const std::string &key, const std::string &defaultValue,
                              size_t bufferSize) {
    if (bufferSize == 0) return "";
    std::string result =
        readProfileValue(path, section, key, bufferSize).value_or(defaultValue);
    if (result.size() > bufferSize - 1) result.resize(bufferSize - 1);
    return result;
}

bool writeProfileString(const std::string &path, const std::string &requestedSection,
                        const std::string &requestedKey, const std::string &value) {
    // A line break in a name or value would end its line and let the rest read as other
    // keys or sections; such a write is refused and the file stays as it was.
    auto breaksLines = [](const std::string &text) {
        return text.find_first_of("\r\n") != std::string::npos;
    };
    if (breaksLines(requestedSection) || breaksLines(requestedKey) || breaksLines(value)) {
        return false;
    }
    const std::string section = trim(requestedSection);
    const std::string key = trim(requestedKey);
    // A key that opens like a section header or a comment would not read back as a key.
    if (section.find(']') != std::string::npos || key.find('=') != std::string::npos ||
        key.empty() || key[0] == '[' || key[0] == ';' || key[0] == '#') {
        return false;
    }
    std::lock_guard<std::mutex> lock(writeMutex);
    bool exists = false;
    bool crlf = false;
    std::vector<std::string> lines = readLines(path, &exists, &crlf);

    const std::string entry = key + "=" + value;
    bool inSection = false;
    bool sectionFound = false;
    size_t insertAt = lines.size();  // after the last non-blank line of the section
    bool done = false;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        std::string name;
        if (sectionName(lines[i], &name)) {
            if (inSection) break;  // the section ended without the key
            inSection = sameName(name, section);
            if (inSection) {
                sectionFound = true;
                insertAt = i + 1;
            }
        } else if (inSection) {
            if (keyValue(lines[i], &name, nullptr) && sameName(name, key)) {
                lines[i] = entry;
                done = true;
            } else if (!trim(lines[i]).empty()) {
                insertAt = i + 1;
            }
        }
    }
    if (!done) {
        if (sectionFound) {
            lines.insert(lines.begin() + static_cast<long>(insertAt), entry);
        } else {
            if (!lines.empty() && !trim(lines.back()).empty()) lines.push_back("");
            lines.push_back("[" + section + "]");
            lines.push_back(entry);
        }
    }

    std::ostringstream out;
    const char *newline = crlf ? "\r\n" : "\n";
    for (const std::string &line : lines) out << line << newline;
    return replaceFile(path, out.str(), holdsSecret(lines));
}

int leadingDecimal(const std::string &text) { return leadingDecimal(text.c_str(), text.size()); }

}  // namespace pondus
