// One pseudo-terminal that stands in for the serial line between the host and the board.
#pragma once

#include <optional>
#include <string>

namespace pondus::board {

class PtyLine {
  public:
    PtyLine() = default;
    ~PtyLine() { close(); }
    PtyLine(const PtyLine &) = delete;
    PtyLine &operator=(const PtyLine &) = delete;

    // Opens a new pseudo-terminal. The slave side is opened here too, in raw mode, and kept
    // open: nothing is echoed back before the host sets its own line settings, and the master
    // never sees a hang-up while no host is attached, just like a cable with nobody listening.
    bool open(std::string *error);
    // Closes both sides: a host that has the slave open sees a hang-up.
    void close();

    bool isOpen() const { return master_ >= 0; }
    int master() const { return master_; }
    const std::string &slavePath() const { return slavePath_; }

    // Bytes on their way to the host that it has not read yet.
    int unreadByHost() const;
    // Throws them away (nobody is reading: a real line would have lost them).
    void discardUnread();

    // The exclusive-open flag a host sets with TIOCEXCL. A pseudo-terminal keeps it until its
    // master closes, so a host that is not privileged cannot open the line again after it
    // closed it; clearing it by hand allows that.
    std::optional<bool> exclusive() const;
    bool clearExclusive();

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

// Makes `link` a symbolic link to `target`, replacing an older link atomically. Refuses to
// replace anything that is not a symbolic link.
bool pointLink(const std::string &link, const std::string &target, std::string *error);
// Removes `link` if it still points to `target`.
void removeLink(const std::string &link, const std::string &target);

}  // namespace pondus::board
