// The settings file layer on arbitrary files. Input: byte 0 is the buffer size for the reads,
// bytes 1-3 the lengths of a section name, a key and a value, then those three texts, then the
// file. The file is written to a temporary directory, a few keys are read, then the key is written
// with writeProfileString.
//
// Checks: reads never return more than the buffer allows; a write with a line break in a name or
// the value is refused; a refused write leaves the file as it was; an accepted write leaves every
// other key with its value; and when the entry can be read back at all (names and value without
// blanks at either end, a key that does not open a comment or a section header), the value reads
// back unchanged.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings_file.h"

using namespace pondus;

namespace {

std::string &directory() {
    static std::string path;
    return path;
}

// Leaves no directory behind per fuzzer process (CTest starts one per replay).
void removeDirectory() {
    unlink((directory() + "/pondus.ini").c_str());
    rmdir(directory().c_str());
}

const std::string &settingsPath() {
    // tmpfs when there is one: every run writes and renames the file, and fsync on a disk would
    // set the pace of the whole session.
    static const std::string path = [] {
        const char *base = std::getenv("PONDUS_FUZZ_TMPDIR");
        if (base == nullptr) base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/pondus-fuzz-settings-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        directory() = pattern;
        std::atexit(removeDirectory);
        return pattern + "/pondus.ini";
    }();
    return path;
}

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string trimmed(const std::string &text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool sameName(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool breaksLines(const std::string &text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// Whether key=value in the section reads back as written: the reader trims names and values, and
// a line that opens with ';' or '#' is a comment, one that opens with '[' may be a section header.
bool readsBack(const std::string &section, const std::string &key, const std::string &value) {
    if (section != trimmed(section) || key != trimmed(key) || value != trimmed(value)) return false;
    // A value in double quotes reads back without them, as a hand-edited file's would.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return false;
    return key.empty() || (key[0] != ';' && key[0] != '#' && key[0] != '[');
}

std::string readFile(const std::string &path) {
    std::string content;
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return content;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, n);
    std::fclose(file);
    return content;
}

// Names that may be sections and keys of the file, taken loosely from its lines: sections from
// "[...]", keys from the text before '='. Loose is fine: a name that is none reads as missing
// before and after the write alike.
void candidateNames(const std::string &file, std::vector<std::string> *sections,
                    std::vector<std::string> *keys) {
    size_t start = 0;
    // A bounded number of names: every pair is read twice, and each read parses the whole file.
    while (start <= file.size() && sections->size() < 6 && keys->size() < 12) {
        size_t end = file.find('\n', start);
        if (end == std::string::npos) end = file.size();
        const std::string line = trimmed(file.substr(start, end - start));
        if (!line.empty() && line[0] == '[') {
            const size_t close = line.find(']');
            if (close != std::string::npos) sections->push_back(trimmed(line.substr(1, close - 1)));
        }
        const size_t equals = line.find('=');
        if (equals != std::string::npos) keys->push_back(trimmed(line.substr(0, equals)));
        start = end + 1;
    }
}

void writeFile(const std::string &path, const std::string &content) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (!content.empty() &&
        std::fwrite(content.data(), 1, content.size(), file) != content.size()) {
        std::abort();
    }
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    const size_t bufferSize = data[0];
    size_t at = 4;
    auto take = [&](size_t n) {
        n = std::min(n, size - at);
        std::string text(reinterpret_cast<const char *>(data) + at, n);
        at += n;
        return text;
    };
    const std::string section = take(data[1]);
    const std::string key = take(data[2]);
    const std::string value = take(data[3]);
    const std::string file = take(size - at);

    const std::string &path = settingsPath();
    writeFile(path, file);

    std::vector<std::string> sections = {"config", section};
    std::vector<std::string> keys = {"com_port", "BaudRate", "Parity", "CheckSumNum", key};
    candidateNames(file, &sections, &keys);

    // Reads: a value or the default, never longer than the buffer allows.
    for (const std::string &name : keys) {
        const std::string text = readProfileString(path, section, name, "default", bufferSize);
        if (bufferSize == 0 ? !text.empty() : text.size() > bufferSize - 1) __builtin_trap();
        const std::optional<std::string> raw = readProfileValue(path, section, name, bufferSize);
        if (raw && bufferSize > 0 && raw->size() > bufferSize - 1) __builtin_trap();
        if (raw && bufferSize > 0 && *raw != text) __builtin_trap();
    }

    std::vector<std::pair<std::pair<std::string, std::string>, std::optional<std::string>>> before;
    for (const std::string &s : sections) {
        for (const std::string &k : keys) {
            // The layer reads the names in the file trimmed, so a name written with blanks
            // around it stands for the trimmed one: that pair is the one being written.
            if (sameName(trimmed(s), trimmed(section)) && sameName(trimmed(k), trimmed(key))) {
                continue;
            }
            before.push_back({{s, k}, readProfileValue(path, s, k, 4096)});
        }
    }

    if (!writeProfileString(path, section, key, value)) {
        // Refused (a name or value that would break the file's lines) or not written: either
        // way the file is as it was.
        if (readFile(path) != file) __builtin_trap();
        return 0;
    }
    if (breaksLines(section) || breaksLines(key) || breaksLines(value)) __builtin_trap();
    for (const auto &[name, old] : before) {
        if (readProfileValue(path, name.first, name.second, 4096) != old) __builtin_trap();
    }
    if (readsBack(section, key, value)) {
        const std::optional<std::string> back =
            readProfileValue(path, section, key, value.size() + 1);
        if (!back || *back != value) __builtin_trap();
    }
    // The checksum number is a secret: a file that holds it is for its owner only.
    if (sameName(key, "CheckSumNum")) {
        struct stat info {};
        if (stat(path.c_str(), &info) != 0 || (info.st_mode & 077) != 0) __builtin_trap();
    }
    return 0;
}
