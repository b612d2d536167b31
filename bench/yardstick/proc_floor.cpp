// The floor Kestrin is measured against: a bare loop that reads the stat,
// status and io files of every process once a second, as any process monitor
// must, and does nothing else. Prints its own CPU time per second at the end.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

void ReadWhole(int dir, const char* name, char* buffer, std::size_t size) {
    const int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    while (::read(fd, buffer, size) > 0) {
    }
    ::close(fd);
}

void ReadEveryProcess() {
    static char buffer[8192];
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const int dir = ::openat(::dirfd(proc), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0)
            continue;
        for (const char* file : {"stat", "status", "io"})
            ReadWhole(dir, file, buffer, sizeof buffer);
        ::close(dir);
    }
    ::closedir(proc);
}

double CpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: proc_floor SECONDS\n");
        return 2;
    }
    const double before = CpuMs();
    auto next = std::chrono::steady_clock::now();
    for (int tick = 0; tick < seconds; ++tick) {
        ReadEveryProcess();
        next += std::chrono::seconds(1);
        std::this_thread::sleep_until(next);
    }
    std::printf("%.2f\n", (CpuMs() - before) / seconds);
    return 0;
}
