// bare_read FOLDER [--threads N] [--own-fd-tables]
//
// The floor under any search of FOLDER: every "*.html" regular file at any depth read whole, on N
// threads (one per processor core unless given), and nothing else done with the bytes. Prints the
// number of files read alone on the first line, then the bytes and the time. Plain C++ and the
// system's calls only, so that it measures the machine, not the program.
//
// With --own-fd-tables each thread opens and closes its files in a table of open files of its own
// (as the program's search does), instead of all threads sharing the process's one.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsPage(const char *name)
{
    const char *dot = std::strrchr(name, '.');
    return dot && std::strcmp(dot, ".html") == 0;
}

void Walk(const std::string &folder, std::vector<std::string> &files)
{
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        const std::string path = folder + "/" + name;
        if (entry->d_type == DT_DIR)
            Walk(path, files);
        if (IsPage(name))
            files.push_back(path);
    }
    closedir(dir);
}

long ReadWhole(const std::string &path, std::vector<char> &buffer)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status;
    long total = -1;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        total = 0;
        for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;)
            total += got;
    }
    close(fd);
    return total;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fputs("usage: bare_read FOLDER [--threads N] [--own-fd-tables]\n", stderr);
        return 2;
    }
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    bool ownTables = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = unsigned(std::max(1, std::atoi(argv[++i])));
        else if (std::strcmp(argv[i], "--own-fd-tables") == 0)
            ownTables = true;
    }

    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> files;
    Walk(argv[1], files);
    std::atomic<size_t> next(0);
    std::atomic<long> bytes(0);
    std::atomic<long> read(0);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            if (ownTables)
                unshare(CLONE_FILES);
            std::vector<char> buffer(256 * 1024);
            long mine = 0, count = 0;
            for (size_t i; (i = next++) < files.size();) {
                const long got = ReadWhole(files[i], buffer);
                if (got >= 0) {
                    mine += got;
                    ++count;
                }
            }
            bytes += mine;
            read += count;
        });
    }
    for (std::thread &thread : pool)
        thread.join();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%ld\n%ld bytes of %zu files in %.2f ms on %u threads%s\n", read.load(), bytes.load(), files.size(),
                ms, threads, ownTables ? ", each with its own table of open files" : "");
    return 0;
}
