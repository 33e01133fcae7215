// startDetached: a double fork with a close-on-exec pipe that reports a
// failed exec back to the caller.
#include "platform/launch.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zor {

namespace {

// In the forked children: only async-signal-safe calls from here on.
[[noreturn]] void failChild(int pipeFd, int err) {
    ssize_t ignored = ::write(pipeFd, &err, sizeof err);
    (void)ignored;
    ::_exit(127);
}

}  // namespace

StartOutcome startDetached(const std::string& program, const std::string& workingFolder) {
    StartOutcome out;
    if (program.empty() || program.front() != '/') {
        out.error = "the program path is not absolute";
        return out;
    }
    struct stat st {};
    if (::stat(program.c_str(), &st) != 0) {
        out.error = std::string("cannot examine the program file: ") + std::strerror(errno);
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.error = "the program file is not a regular file";
        return out;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        out.error = "the program file may be written by others than its owner";
        return out;
    }
    if (::access(program.c_str(), X_OK) != 0) {
        out.error = "the program file is not executable";
        return out;
    }

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        out.error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return out;
    }
    // Everything the children need is made before the fork.
    const char* path = program.c_str();
    const char* folder = workingFolder.c_str();
    char* const argv[] = {const_cast<char*>(path), nullptr};

    pid_t child = ::fork();
    if (child < 0) {
        int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        out.error = std::string("cannot fork: ") + std::strerror(e);
        return out;
    }
    if (child == 0) {
        ::close(fds[0]);
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild < 0) failChild(fds[1], errno);
        if (grandchild > 0) ::_exit(0);
        // The program: default signal handling, no blocked signals, its own
        // working folder, standard input from /dev/null.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP})
            ::sigaction(sig, &dfl, nullptr);
        // No open file of this program (a held lock, a database) passes on.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        if (::chdir(folder) != 0) failChild(fds[1], errno);
        int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) {
            ::dup2(devnull, STDIN_FILENO);
            if (devnull != STDIN_FILENO) ::close(devnull);
        }
        ::execv(path, argv);
        failChild(fds[1], errno);
    }

    ::close(fds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t n;
    do {
        n = ::read(fds[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(fds[0]);
    if (n == static_cast<ssize_t>(sizeof err)) {
        out.error = std::string("cannot start the program: ") + std::strerror(err);
        return out;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        out.error = "cannot start the program";
        return out;
    }
    out.started = true;
    return out;
}

}  // namespace zor
