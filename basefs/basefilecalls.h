#pragma once

#include <QtGlobal>

#include <functional>

#include <sys/types.h>

// The system calls the atomic writer makes at the steps where a full disk, a lost connection or
// a permission shows. Tests put failing calls in their place to see that the failure of every
// step is caught (the old file kept, no temporary file left, the reason reported); the program
// never changes them.
struct AtomicWriteCalls
{
    std::function<int(int fd, mode_t mode)> fchmod;
    std::function<qint64(int fd, const char *data, qint64 size)> write;
    std::function<int(int fd)> fsync;
    std::function<int(int fd)> close;
    std::function<int(const char *from, const char *to)> rename;
    // Also the filing lock's, when it gives its file a length (SetFileLength in basefile.h).
    std::function<int(int fd, off_t length)> ftruncate;
};

// The calls of the system itself.
AtomicWriteCalls SystemAtomicWriteCalls();

// Puts calls in place for every following write and returns the ones in place before.
AtomicWriteCalls SetAtomicWriteCalls(AtomicWriteCalls calls);
