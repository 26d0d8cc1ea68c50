#pragma once
// What the benchmarks measure with: processor time and peak memory of this process, and a
// measured run of this same program in a child process (so that its peak memory is its own).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace quadrigo::bench {

// Processor time of this process, user and system: the machine's other work does not count.
inline double cpuSeconds() {
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The user part alone: the work's own time, without the kernel's writing of the files
// (whose cost grows with the page cache's state).
inline double userSeconds() {
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec) / 1e6;
}

// Pages of memory this process has touched for the first time so far (minor page faults): on
// a virtual machine each can cost as much as reading kilobytes of a file.
inline long minorFaults() {
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// The high-water mark of this process's resident memory (since its exec).
inline long peakKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Runs `self` with `args` in a child process and returns what it printed (its first line of
// figures), once it has ended.
inline std::string runChild(const char* self, const std::vector<std::string>& args) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        close(pipefd[0]);
        std::vector<char*> argv = {const_cast<char*>(self)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(self, argv.data());
        _exit(127);
    }
    close(pipefd[1]);
    char text[128] = {};
    (void)!read(pipefd[0], text, sizeof text - 1);
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return text;
}

}  // namespace quadrigo::bench
