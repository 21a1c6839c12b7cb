/*
 * Starts quillmark-render as a child process with fork and execv, optionally with pipes for its
 * standard output and input, and reaps it with wait4 to get its exit status and peak memory. A
 * fixed table of process ids lets the signal handler send SIGTERM to every child still running
 * when this program gets SIGINT, SIGTERM or SIGHUP. Watch fills a slot when a child starts and
 * Unwatch clears it once the child is reaped. RenderProcess's destructor closes the input, stops
 * and waits for a child still running, then closes the output pipe.
 */
#include "cli/render_process.h"

#include "files/fd_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace qm::cli {

namespace {

// Set by the handler and never cleared; Interrupted() reads it.
std::atomic<bool> interrupted{false};
// The processes to stop; read by the signal handler, so only plain stores of their process ids.
constexpr int kMaxWatched = 64;
// A slot holding 0 is free. A child started while all 64 slots are taken is still run, but gets no
// interrupt passed on.
std::atomic<pid_t> watched[kMaxWatched];

void OnInterrupt(int) {
    interrupted = true;
    // Only atomic loads and kill here, both allowed in a signal handler.
    for (auto& pid : watched) {
        if (const pid_t process = pid.load(); process > 0) {
            ::kill(process, SIGTERM);
        }
    }
}

void InstallHandlers() {
    // sa_flags stays 0, so there is no SA_RESTART: a blocking read or wait interrupted by one of
    // these signals fails with EINTR, which Read, Wait and RunRenderProcess handle.
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

void Watch(pid_t pid) {
    for (auto& slot : watched) {
        pid_t empty = 0;
        // Claims a free slot without a lock, by swapping 0 for the id only when the slot still
        // holds 0.
        if (slot.compare_exchange_strong(empty, pid)) {
            return;
        }
    }
}

void Unwatch(pid_t pid) {
    for (auto& slot : watched) {
        // Clears every slot that holds this id; an id in no slot changes nothing.
        pid_t mine = pid;
        slot.compare_exchange_strong(mine, 0);
    }
}

pid_t Start(const std::string& program, const std::vector<std::string>& args, int stdoutFd,
            const std::string& errors = "", int stdinFd = -1) {
    // The argument vector is built before fork so that the child only calls functions between fork
    // and execv; argv[0] is the program's path.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // Taken before fork so that the child can tell whether its parent ended before the death
    // signal was set up.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error(std::string("Cannot start quillmark-render: ") + std::strerror(errno));
    }
    if (pid == 0) {
        // A conversion whose caller is gone, killed outright included, stops and removes what it wrote.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that ended before prctl would never send the death signal, so the child exits
        // rather than run on unwatched.
        if (::getppid() != parent) {
            ::_exit(1);
        }
        // The pipes are made with O_CLOEXEC; the copies that dup2 makes onto descriptors 0 and 1
        // do not have that flag, so only they stay open across execv.
        if (stdoutFd >= 0) {
            ::dup2(stdoutFd, STDOUT_FILENO);
        }
        if (stdinFd >= 0) {
            ::dup2(stdinFd, STDIN_FILENO);
        }
        if (!errors.empty()) {
            // Opened in the child, truncated and readable only by its owner; failing to open or
            // redirect it exits with 126, and a failed execv exits with 127.
            const int errorFd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (errorFd < 0 || ::dup2(errorFd, STDERR_FILENO) < 0) {
                ::_exit(126);
            }
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// A child ended by SIGTERM (15) gives 143; one that exited with 3 gives 3.
int ExitStatus(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}

} // namespace

std::string RenderProgram() {
    std::error_code ec;
    // Linux's link to the running executable; without it no program is found.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return {};
    }
    // Tried in order, and the first executable one wins: for /usr/bin/quillmark-cli,
    // /usr/bin/quillmark-render, then /usr/libexec/quillmark/quillmark-render.
    for (const std::filesystem::path& candidate :
         {self.parent_path() / "quillmark-render",
          self.parent_path().parent_path() / "libexec" / "quillmark" / "quillmark-render"}) {
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return {};
}

RenderProcess::RenderProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::string& errors, bool withInput) {
    int outputFds[2] = {-1, -1};
    int inputFds[2] = {-1, -1};
    // A failed pipe2 leaves its pair at -1, so only descriptors that were opened get closed.
    if (::pipe2(outputFds, O_CLOEXEC) != 0 || (withInput && ::pipe2(inputFds, O_CLOEXEC) != 0)) {
        const int error = errno;
        for (const int fd : {outputFds[0], outputFds[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        throw std::runtime_error(std::string("Cannot start quillmark-render: ") + std::strerror(error));
    }
    try {
        // The child gets the write end of the output pipe and, with `withInput`, the read end of
        // the input pipe; otherwise stdinFd is -1 and it keeps this program's standard input.
        pid_ = Start(program, args, outputFds[1], errors, inputFds[0]);
    } catch (...) {
        for (const int fd : {outputFds[0], outputFds[1], inputFds[0], inputFds[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        throw;
    }
    ::close(outputFds[1]);
    output_ = outputFds[0];
    if (withInput) {
        ::close(inputFds[0]);
        input_ = inputFds[1];
    }
    // From here on an interrupt of this program stops the child too.
    Watch(pid_);
}

bool RenderProcess::Send(const std::string& line) {
    const std::string text = line + "\n";
    // False when there is no input pipe, and when WriteFully reports anything other than 0.
    return input_ >= 0 && WriteFully(input_, text.data(), text.size()) == 0;
}

void RenderProcess::CloseInput() {
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
}

RenderProcess::~RenderProcess() {
    // Closing the input first lets a child that reads its standard input to the end finish on its
    // own before it is asked to stop.
    CloseInput();
    if (pid_ > 0) {
        Stop();
        Wait();
    }
    if (output_ >= 0) {
        ::close(output_);
    }
}

// One blocking read at a time. Bytes after the last line break wait in pending_ until the rest of
// their line arrives.
bool RenderProcess::Read(std::vector<std::string>& lines) {
    if (output_ < 0) {
        return false;
    }
    char buffer[4096];
    const ssize_t got = ::read(output_, buffer, sizeof buffer);
    // A signal that interrupts the read returns true with no lines, so the caller can check
    // Interrupted() and read again.
    if (got < 0 && errno == EINTR) {
        return true;
    }
    // End of file or a read error closes the pipe; later calls return false at once.
    if (got <= 0) {
        ::close(output_);
        output_ = -1;
        return false;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        lines.push_back(pending_.substr(0, end));
        pending_.erase(0, end + 1);
    }
    return true;
}

int RenderProcess::Wait() {
    int status = 0;
    rusage usage{};
    // Retried while a signal interrupts the wait, so the child is always reaped.
    while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // ru_maxrss counts in KiB on Linux.
    peakMemoryKb_ = usage.ru_maxrss;
    Unwatch(pid_);
    pid_ = -1;
    return ExitStatus(status);
}

void RenderProcess::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
    }
}

int RunRenderProcess(const std::string& program, const std::vector<std::string>& args) {
    InstallHandlers();
    // With -1 the child keeps this program's standard output and error.
    const pid_t pid = Start(program, args, -1);
    Watch(pid);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Unwatch(pid);
    return ExitStatus(status);
}

void PassInterruptsOn() {
    InstallHandlers();
}

bool Interrupted() {
    return interrupted;
}

} // namespace qm::cli
