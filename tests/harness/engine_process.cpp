/*
 * Runs an engine as a child process over two pipes and hands its output to tests under deadlines.
 * The reading methods draw on one buffer that Fill tops up from the pipe, so bytes left by one
 * call are served to the next. WaitExit reaps the child once and remembers the code, which the
 * destructor consults before it kills or waits. Standard error goes to an unlinked temporary file
 * that can still be read after the process has ended.
 */
#include "harness/engine_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace harness {

using Clock = std::chrono::steady_clock;

const char* EngineBinary() { return KESTRELON_BIN; }

Ms Scaled(Ms timeout) { return KESTRELON_SANITIZED ? timeout * 5 : timeout; }

int SearchThreadsUnderTest() {
    const char* value = std::getenv("KESTRELON_TEST_THREADS");
    // Text that is not a number parses as 0, so "abc", "0" and "-3" give 1.
    return value ? std::max(1, std::atoi(value)) : 1;
}

EngineProcess::EngineProcess(const char* binary) : EngineProcess(binary, {}) {}

EngineProcess::EngineProcess(const char* binary, const std::vector<std::string>& arguments) {
    // With SIGPIPE ignored, writing to an engine that has exited returns an error to SendRaw
    // instead of killing the test program.
    std::signal(SIGPIPE, SIG_IGN);
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe failed");
    char errPath[] = "/tmp/kestrelon-stderr-XXXXXX";
    err_ = mkstemp(errPath);
    if (err_ < 0) throw std::runtime_error("mkstemp failed");
    // The name goes at once; the open descriptors keep the file alive until the last one closes.
    unlink(errPath);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        dup2(err_, STDERR_FILENO);
        close(toChild[0]);
        close(toChild[1]);
        close(fromChild[0]);
        close(fromChild[1]);
        close(err_);
        execv(binary, argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the test program.
        _exit(127);
    }
    // If the parent kept the child's write end open, reading would never report end of output.
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
    // Engines started later must not inherit these ends: a stray copy of in_ would keep this
    // engine from seeing its input close.
    fcntl(in_, F_SETFD, FD_CLOEXEC);
    fcntl(out_, F_SETFD, FD_CLOEXEC);
    fcntl(err_, F_SETFD, FD_CLOEXEC);
    // Ahead of whatever the test sends: the option answers nothing, so the test reads what it
    // would read with one thread.
    if (SearchThreadsUnderTest() > 1)
        Send("setoption name Threads value " + std::to_string(SearchThreadsUnderTest()));
}

EngineProcess::~EngineProcess() {
    // End of input comes first, giving the engine 200 ms to leave by itself before SIGKILL.
    if (in_ >= 0) close(in_);
    if (!exitCode_ && pid_ > 0) {
        if (!WaitExit(Ms(200))) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    if (out_ >= 0) close(out_);
    // Sanitizer reports fail the test that ran the engine, whatever it checked itself.
    const std::string errors = ErrorOutput();
    for (const char* marker : {"ThreadSanitizer", "AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
        if (errors.find(marker) != std::string::npos) {
            ADD_FAILURE() << "the engine reported a sanitizer error:\n" << errors;
            break;
        }
    }
    // exitCode_ stays empty after a forced kill, and an empty optional never equals 66.
    if (exitCode_ == 66) ADD_FAILURE() << "the engine ended with the thread sanitizer's exit code 66";
    if (err_ >= 0) close(err_);
}

std::string EngineProcess::ErrorOutput() const {
    std::string text;
    if (err_ < 0) return text;
    char chunk[4096];
    for (off_t at = 0;;) {
        // The engine shares this file's offset, so pread is used: it leaves the place of the
        // engine's next write unmoved.
        ssize_t n = pread(err_, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(chunk, std::size_t(n));
        at += n;
    }
    return text;
}

void EngineProcess::SendRaw(std::string_view bytes) {
    if (in_ < 0) return;
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // A pipe may take only part of the bytes, so the loop goes on from where the write
        // stopped.
        ssize_t n = write(in_, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return; // the engine has gone; the test sees it in what it reads
        }
        data += n;
        left -= std::size_t(n);
    }
}

void EngineProcess::Send(std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    SendRaw(text);
}

void EngineProcess::CloseInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

// Reads what is available into buffer_, waiting until the deadline for at least one byte.
// False on timeout or end of output.
bool EngineProcess::Fill(Clock::time_point deadline) {
    if (eof_) return false;
    for (;;) {
        auto left = std::chrono::duration_cast<Ms>(deadline - Clock::now()).count();
        // Past the deadline poll still runs with a zero wait, so output already in the pipe is
        // picked up.
        if (left < 0) left = 0;
        pollfd fd{out_, POLLIN, 0};
        int r = poll(&fd, 1, int(left));
        if (r < 0 && errno == EINTR) continue;
        // A timeout leaves eof_ unset, so a later call can read on.
        if (r <= 0) return false;
        char chunk[4096];
        ssize_t n = read(out_, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            eof_ = true;
            return false;
        }
        buffer_.append(chunk, std::size_t(n));
        return true;
    }
}

// On timeout an unfinished line stays in buffer_ for the next read.
std::optional<std::string> EngineProcess::ReadLine(Ms timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        std::size_t p = buffer_.find('\n');
        if (p != std::string::npos) {
            std::string line = buffer_.substr(0, p);
            buffer_.erase(0, p + 1);
            return line;
        }
        if (!Fill(deadline)) return std::nullopt;
    }
}

std::optional<std::string> EngineProcess::ReadBytes(std::size_t n, Ms timeout) {
    auto deadline = Clock::now() + timeout;
    while (buffer_.size() < n)
        if (!Fill(deadline)) return std::nullopt;
    std::string bytes = buffer_.substr(0, n);
    buffer_.erase(0, n);
    return bytes;
}

std::optional<std::string> EngineProcess::ReadUntil(std::string_view pattern, Ms timeout,
                                                    std::string* skipped) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        // One deadline covers all lines; each ReadLine gets only the time that remains.
        auto left = std::chrono::duration_cast<Ms>(deadline - Clock::now());
        if (left.count() < 0) left = Ms(0);
        auto line = ReadLine(left);
        if (!line) return std::nullopt;
        if (line->find(pattern) != std::string::npos) return line;
        if (skipped) *skipped += *line + "\n";
    }
}

// Unread bytes from earlier calls count as output, while a closed output counts as silence.
bool EngineProcess::Silent(Ms span) {
    if (!buffer_.empty()) return false;
    return !Fill(Clock::now() + span) && buffer_.empty();
}

std::string EngineProcess::ReadAll(Ms timeout) {
    auto deadline = Clock::now() + timeout;
    while (Fill(deadline)) {
    }
    std::string all;
    all.swap(buffer_);
    return all;
}

std::optional<int> EngineProcess::WaitExit(Ms timeout) {
    if (exitCode_) return exitCode_;
    auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // Death by SIGKILL, signal 9, gives -1009, which no ordinary exit code (0 to 255) can
            // equal.
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
            return exitCode_;
        }
        if (Clock::now() >= deadline) return std::nullopt;
        usleep(2000);
    }
}

bool EngineProcess::ReadBanner() {
    auto banner = ReadBytes(18, Scaled(Ms(5000)));
    return banner && *banner == "Kestrelon v 1.1b\r\n";
}

} // namespace harness
