// A running kestrelon process for protocol tests: write lines to its standard input, read its
// standard output byte for byte with timeouts, and collect its exit code. No call blocks
// longer than its timeout, and the destructor kills a process that is still running.
// The engine's standard error goes to a private file; when the process is done with, a
// sanitizer report found there (or the thread sanitizer's exit code 66) fails the running test,
// so a report counts even in a test that never waits for the exit code.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

using Ms = std::chrono::milliseconds;

// The binary under test (the optimised or the sanitizer build).
const char* EngineBinary();
// Longer waits under the sanitizers, which run several times slower.
Ms Scaled(Ms timeout);
// The search threads every engine of the run starts with: KESTRELON_TEST_THREADS (the test
// command runs the thread sanitizer's protocol tests once with 4), else 1. Every protocol test
// holds with several threads; one whose answer held for one thread alone would skip with more.
int SearchThreadsUnderTest();

class EngineProcess {
  public:
    explicit EngineProcess(const char* binary = EngineBinary());
    // Runs the binary with these command-line arguments.
    EngineProcess(const char* binary, const std::vector<std::string>& arguments);
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // Writes text plus LF to the engine's standard input.
    void Send(std::string_view line);
    // Writes raw bytes (no LF added).
    void SendRaw(std::string_view bytes);
    // Closes the engine's standard input (end of input).
    void CloseInput();

    // The next output line without its LF (a CR before the LF is kept), or nothing on timeout.
    std::optional<std::string> ReadLine(Ms timeout = Ms(5000));
    // Exactly n bytes of output, or nothing on timeout.
    std::optional<std::string> ReadBytes(std::size_t n, Ms timeout = Ms(5000));
    // Reads lines until one contains `pattern`; returns that line (all lines read are kept in
    // `skipped` when given), or nothing on timeout or end of output.
    std::optional<std::string> ReadUntil(std::string_view pattern, Ms timeout = Ms(5000),
                                         std::string* skipped = nullptr);
    // True when no output byte arrives within `span`.
    bool Silent(Ms span);
    // Everything written until the engine closes its output (or the timeout passes).
    std::string ReadAll(Ms timeout = Ms(5000));

    // Waits for the process to end; its exit code, -1000 - signal when killed by a signal,
    // or nothing on timeout.
    std::optional<int> WaitExit(Ms timeout = Ms(5000));

    // The banner every engine prints first; true when it came exactly as expected.
    bool ReadBanner();

    // What the engine wrote to its standard error so far.
    std::string ErrorOutput() const;

  private:
    bool Fill(std::chrono::steady_clock::time_point deadline);

    int pid_ = -1;
    int in_ = -1;  // our end of the engine's standard input
    int out_ = -1; // our end of the engine's standard output
    int err_ = -1; // the (unlinked) file that takes the engine's standard error
    bool eof_ = false;
    std::string buffer_;
    std::optional<int> exitCode_;
};

} // namespace harness
