/*
 * Opens and configures a pseudo-terminal pair and manages the symbolic link that gives it a fixed
 * name. The master carries the board's traffic, while the slave descriptor is kept for settings,
 * the unread count and the exclusive flag. Opening closes any earlier pair first, and the members
 * are set only once both sides are open.
 */
#include "pty/pty_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pondus::board {
namespace {

bool fail(std::string *error, const std::string &what) {
    // Reads errno, so it must be called before any cleanup that could change it.
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
}

}  // namespace

bool PtyLine::open(std::string *error) {
    close();
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return fail(error, "cannot open a pseudo-terminal");
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        fail(error, "cannot prepare the pseudo-terminal");
        ::close(master);
        return false;
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        fail(error, std::string("cannot open ") + name);
        ::close(master);
        return false;
    }
    termios settings{};
    if (tcgetattr(slave, &settings) == 0) {
        cfmakeraw(&settings);
        settings.c_cflag |= CLOCAL | CREAD;
        // A read waits for at least one byte and has no timer, until the host chooses otherwise.
        settings.c_cc[VMIN] = 1;
        settings.c_cc[VTIME] = 0;
        cfsetispeed(&settings, B9600);
        cfsetospeed(&settings, B9600);
        tcsetattr(slave, TCSANOW, &settings);
    }
    const int flags = fcntl(master, F_GETFL);
    // Writes to a full line then fail with EAGAIN instead of blocking the board's thread.
    fcntl(master, F_SETFL, flags | O_NONBLOCK);
    master_ = master;
    slave_ = slave;
    slavePath_ = name;
    return true;
}

void PtyLine::close() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = slave_ = -1;
    slavePath_.clear();
}

int PtyLine::unreadByHost() const {
    int count = 0;
    // What the master wrote waits in the slave's input queue, so it is counted, and flushed, from
    // the slave side.
    if (slave_ < 0 || ioctl(slave_, FIONREAD, &count) != 0) return 0;
    return count;
}

void PtyLine::discardUnread() {
    if (slave_ >= 0) tcflush(slave_, TCIFLUSH);
}

std::optional<bool> PtyLine::exclusive() const {
    int on = 0;
    if (slave_ < 0 || ioctl(slave_, TIOCGEXCL, &on) != 0) return std::nullopt;
    return on != 0;
}

bool PtyLine::clearExclusive() {
    return slave_ >= 0 && ioctl(slave_, TIOCNXCL) == 0;
}

bool pointLink(const std::string &link, const std::string &target, std::string *error) {
    struct stat info {};
    // lstat looks at the link itself, so a link whose target is gone can still be replaced.
    if (lstat(link.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) {
        if (error) *error = "cannot use " + link + ": it exists and is not a symbolic link";
        return false;
    }
    static std::atomic<unsigned> serial{0};
    // The process id and counter keep concurrent callers apart, and the shared directory lets
    // rename replace the old link in one step.
    const std::string temporary =
        link + ".tmp" + std::to_string(getpid()) + "." + std::to_string(serial++);
    unlink(temporary.c_str());
    if (symlink(target.c_str(), temporary.c_str()) != 0) {
        return fail(error, "cannot create the link " + link);
    }
    if (rename(temporary.c_str(), link.c_str()) != 0) {
        // unlink may overwrite the errno that the message needs.
        const int saved = errno;
        unlink(temporary.c_str());
        errno = saved;
        return fail(error, "cannot create the link " + link);
    }
    return true;
}

void removeLink(const std::string &link, const std::string &target) {
    char buffer[4096];
    const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (n < 0) return;
    // readlink adds no terminator, so the length is passed. A link that has since been pointed
    // elsewhere is left alone.
    if (std::string(buffer, static_cast<size_t>(n)) == target) unlink(link.c_str());
}

}  // namespace pondus::board
