#pragma once

#include <unistd.h>

// An open file descriptor closed when it goes out of scope, also when the work on it fails.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : FFd(fd) {}
    ~Descriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return FFd; }
    bool valid() const { return FFd >= 0; }
    // Closes the descriptor held, if any, and holds fd instead.
    void reset(int fd = -1)
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = fd;
    }
    // Gives the descriptor up, for a close whose result counts.
    int release()
    {
        const int fd = FFd;
        FFd = -1;
        return fd;
    }

private:
    int FFd;
};
