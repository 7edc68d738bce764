/*
 * Runs an external program with the document on its standard input and collects the text it
 * prints. runDocumentTextConverter checks the program, starts it in a process group of its own and
 * polls its two output pipes until both close or a limit or cancellation ends the run. From the
 * start on, ConverterChild owns the process, so each early return also kills the group and waits
 * for the child. Once the pipes close, the exit status decides whether the collected text counts.
 */
#include "Quillfen/Documents/DocumentTextConverter.h"

#include "core/SpawnSetup.h"
#include "core/UniqueFd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; it hands the child this process's environment.
extern char** environ;

namespace quillfen {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The %1 is filled with the program's file name when the message is built.
const std::string missingConverter = "Word and RTF files cannot be read on this computer: their converter (%1) is "
                                     "not installed. Export a PDF or text copy and import it.";
const std::string tooSlowToConvert
    = "This document takes too long to convert. Export a PDF or text copy and import it.";
const std::string notConverted = "The document could not be converted";

// The most of the converter's error output kept for the message.
constexpr std::size_t errorKept = 512;
// How often a running conversion looks at its cancellation.
constexpr std::chrono::milliseconds cancellationSlice{100};

std::string programName(const std::string& program)
{
    const std::size_t slash = program.find_last_of('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

// The child and its process group: stopped at once and waited for when it is let go.
class ConverterChild {
public:
    // `pid` must lead its own process group, because the signals go to the negated number. Copying
    // is ruled out, as two owners would both signal and wait.
    explicit ConverterChild(pid_t pid)
        : m_pid(pid)
    {
    }
    ~ConverterChild() { stop(); }
    ConverterChild(const ConverterChild&) = delete;
    ConverterChild& operator=(const ConverterChild&) = delete;

    // Stops the child and whatever it started, and waits for the child.
    void stop()
    {
        // Once the child has been waited for, the system may give its number to another process,
        // so no signal may be sent.
        if (m_reaped)
            return;
        ::kill(-m_pid, SIGKILL);
        waitBlocking();
    }

    // Waits until `deadline` for the child to exit; false when it still runs.
    bool waitUntil(SteadyClock::time_point deadline)
    {
        while (!m_reaped) {
            int status = 0;
            // WNOHANG returns at once, and the child is looked at before the clock, so one that
            // has already exited is noticed even when the deadline has passed.
            const pid_t result = ::waitpid(m_pid, &status, WNOHANG);
            if (result == m_pid) {
                m_reaped = true;
                m_status = status;
                // Anything it left behind in its group goes with it.
                ::kill(-m_pid, SIGKILL);
                break;
            }
            // An error other than an interruption means there is no child to wait for; marking it
            // reaped keeps the destructor from signalling.
            if (result < 0 && errno != EINTR) {
                m_reaped = true;
                break;
            }
            if (SteadyClock::now() >= deadline)
                return false;
            ::usleep(2'000);
        }
        return true;
    }

    // A child ended by a signal did not exit in this sense, so it is not clean whatever its status
    // bits hold.
    bool exitedCleanly() const { return m_reaped && WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0; }

private:
    void waitBlocking()
    {
        int status = 0;
        pid_t result;
        // A signal can interrupt the wait; without the retry the child could stay behind as a
        // zombie.
        do
            result = ::waitpid(m_pid, &status, 0);
        while (result < 0 && errno == EINTR);
        m_reaped = true;
        m_status = status;
    }

    pid_t m_pid;
    bool m_reaped = false;
    int m_status = 0;
};

} // namespace

DocumentTextConverter DocumentTextConverter::catdoc()
{
    DocumentTextConverter converter;
    converter.program = "/usr/bin/catdoc";
    // Wide lines (a paragraph a line), UTF-8 whatever the locale, the document on standard input.
    converter.arguments = {"-w", "-d", "utf-8", "-"};
    return converter;
}

Result<ConvertedDocumentText, DocumentFailure> runDocumentTextConverter(
    const DocumentTextConverter& converter, int input, const CancellationToken& token)
{
    // The empty test guards front(). An absolute path is required because posix_spawn does not
    // search PATH and would take a relative one from the current folder.
    if (converter.program.empty() || converter.program.front() != '/'
        || ::access(converter.program.c_str(), X_OK) != 0) {
        std::string message = missingConverter;
        message.replace(message.find("%1"), 2, programName(converter.program));
        return Failure(DocumentFailure::system(message));
    }
    // The child's duplicate shares this descriptor's file offset, so it would start reading
    // wherever earlier reads stopped. An input that cannot seek, such as a pipe, fails here.
    if (::lseek(input, 0, SEEK_SET) < 0)
        return Failure(DocumentFailure::system(std::strerror(errno)));

    std::array<int, 2> output{-1, -1};
    std::array<int, 2> errors{-1, -1};
    // O_CLOEXEC keeps the pipe ends out of other programs started meanwhile, which could hold a
    // write end open and delay the end of file. The child's duplicates on 1 and 2 do not carry the
    // flag.
    if (::pipe2(output.data(), O_CLOEXEC) != 0)
        return Failure(DocumentFailure::system(std::strerror(errno)));
    // Wrapped at once, so that both ends are closed if the second pipe fails.
    UniqueFd outputRead(output[0]);
    UniqueFd outputWrite(output[1]);
    if (::pipe2(errors.data(), O_CLOEXEC) != 0)
        return Failure(DocumentFailure::system(std::strerror(errno)));
    UniqueFd errorRead(errors[0]);
    UniqueFd errorWrite(errors[1]);

    SpawnSetup setup;
    if (!setup.attributesReady || !setup.actionsReady)
        return Failure(DocumentFailure::system(std::strerror(ENOMEM)));
    // Ignored signals and the signal mask would outlive exec, so the child gets default handling
    // and an empty mask. The file actions run in the order added: the three duplicates must be in
    // place before everything from 3 up is closed.
    sigset_t allSignals;
    sigset_t noSignals;
    sigfillset(&allSignals);
    sigemptyset(&noSignals);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &allSignals);
    ::posix_spawnattr_setsigmask(&setup.attributes, &noSignals);
    // A group of its own, so that stopping it stops whatever it started.
    ::posix_spawnattr_setpgroup(&setup.attributes, 0);
    ::posix_spawnattr_setflags(
        &setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    ::posix_spawn_file_actions_adddup2(&setup.actions, input, STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&setup.actions, outputWrite.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&setup.actions, errorWrite.get(), STDERR_FILENO);
    ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

    // posix_spawn wants writable pointers, so the arguments are copied. The pointers are taken
    // only once the list is complete, since growth would move the strings, and `strings` must live
    // until the call.
    std::vector<std::string> strings;
    strings.reserve(converter.arguments.size() + 1);
    strings.push_back(converter.program);
    strings.insert(strings.end(), converter.arguments.begin(), converter.arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : strings)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int started
        = ::posix_spawn(&pid, converter.program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    // posix_spawn returns the error number itself rather than setting errno.
    if (started != 0)
        return Failure(DocumentFailure::system(notConverted + ": " + std::strerror(started) + "."));
    ConverterChild child(pid);
    // The parent must drop its write ends, or the reads would never see the end of file and the
    // loop would run until the deadline.
    outputWrite = UniqueFd();
    errorWrite = UniqueFd();

    const SteadyClock::time_point deadline = SteadyClock::now() + converter.timeLimit;
    ConvertedDocumentText converted;
    std::string errorText;
    std::array<char, 16'384> buffer{};
    bool outputOpen = true;
    bool errorOpen = true;
    while (outputOpen || errorOpen) {
        if (token.isCancelled())
            return Failure(DocumentFailure::cancelled());
        // Rounds down to whole milliseconds, so less than one left already counts as too slow. The
        // same deadline covers the final wait for the exit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0)
            return Failure(DocumentFailure::document(tooSlowToConvert));
        std::array<pollfd, 2> watched{};
        nfds_t count = 0;
        // A closed pipe is no longer watched, because its hang-up would make each poll return at
        // once.
        if (outputOpen)
            watched[count++] = {outputRead.get(), POLLIN, 0};
        if (errorOpen)
            watched[count++] = {errorRead.get(), POLLIN, 0};
        // Waits for the shorter of the time left and the slice: with 5000 ms left it wakes after
        // 100 to look at the token, with 40 left after 40.
        const int ready = ::poll(watched.data(), count, static_cast<int>(std::min(left, cancellationSlice).count()));
        if (ready < 0 && errno != EINTR)
            return Failure(DocumentFailure::system(std::strerror(errno)));
        // After an interrupted poll `ready` is -1 and the loop is skipped.
        for (nfds_t i = 0; ready > 0 && i < count; ++i) {
            if (watched[i].revents == 0)
                continue;
            const bool isOutput = watched[i].fd == outputRead.get();
            const ssize_t got = ::read(watched[i].fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            // The end of the stream and a read error both close this side; the exit status is
            // judged later.
            if (got <= 0) {
                (isOutput ? outputOpen : errorOpen) = false;
                continue;
            }
            const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
            if (!isOutput) {
                // Error output is read on after the kept part is full, so the child cannot block
                // on a full pipe. With 500 bytes kept, a chunk of 100 adds 12.
                errorText.append(chunk.substr(0, errorKept - std::min(errorKept, errorText.size())));
                continue;
            }
            // The text never grows past the limit, so this cannot wrap. With a limit of 100 and 90
            // held, a chunk of 20 adds 10 and marks the text as cut; a chunk that fits exactly
            // does not.
            const std::size_t room = converter.outputLimit - converted.text.size();
            converted.text.append(chunk.substr(0, room));
            if (chunk.size() > room) {
                // Enough for what is kept of a document: the rest is not read.
                converted.cut = true;
                child.stop();
                return converted;
            }
        }
    }
    // A child can close both outputs and still run, so its exit is waited for separately.
    if (!child.waitUntil(deadline))
        return Failure(DocumentFailure::document(tooSlowToConvert));
    if (!child.exitedCleanly()) {
        // Only the first line of the error output is shown; without a line break the whole text is
        // taken.
        const std::size_t end = errorText.find_first_of("\r\n");
        std::string reason = errorText.substr(0, end);
        // Trailing spaces and full stops go, so that the sentence ends in a single one: "bad file.
        // " becomes "bad file".
        while (!reason.empty() && (reason.back() == ' ' || reason.back() == '.'))
            reason.pop_back();
        return Failure(DocumentFailure::system(notConverted + (reason.empty() ? "." : ": " + reason + ".")));
    }
    return converted;
}

} // namespace quillfen
