// How the POSIX settings store takes and releases the settings file's lock: flock(2) unless a
// test puts another function in its place, to play a file system whose locks behave otherwise
// (NFS refuses an exclusive lock on a descriptor open for reading only, with EBADF) or that
// grants none.
#pragma once

namespace pondus {

// The function has flock's contract. Returns the function it replaces; null puts flock back.
using SettingsLockFunction = int (*)(int fd, int operation);
SettingsLockFunction replaceSettingsLockFunction(SettingsLockFunction lock);

}  // namespace pondus
