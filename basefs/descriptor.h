#pragma once

#include <dirent.h>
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

// An open folder listing (opendir, fdopendir) closed when it goes out of scope, also when the
// work on its entries fails.
class FolderListing
{
public:
    explicit FolderListing(const char *path) : FDir(::opendir(path)) {}
    // Takes fd over: closed with the listing, or at once when it cannot be listed.
    static FolderListing ofDescriptor(int fd)
    {
        FolderListing listing(fd >= 0 ? ::fdopendir(fd) : nullptr);
        if (!listing.valid() && fd >= 0)
            ::close(fd);
        return listing;
    }
    FolderListing(FolderListing &&other) noexcept : FDir(other.FDir) { other.FDir = nullptr; }
    ~FolderListing() { close(); }
    FolderListing(const FolderListing &) = delete;
    FolderListing &operator=(const FolderListing &) = delete;
    FolderListing &operator=(FolderListing &&) = delete;

    bool valid() const { return FDir != nullptr; }
    // The descriptor of the folder, for the *at() calls on its entries.
    int fd() const { return ::dirfd(FDir); }
    // The next entry, "." and ".." among them; nullptr at the end.
    const dirent *next() { return FDir ? ::readdir(FDir) : nullptr; }
    // Closes it now: before the entries read are worked on, so that a walk down a tree holds
    // one folder open at a time.
    void close()
    {
        if (FDir)
            ::closedir(FDir);
        FDir = nullptr;
    }

private:
    explicit FolderListing(DIR *dir) : FDir(dir) {}

    DIR *FDir;
};
