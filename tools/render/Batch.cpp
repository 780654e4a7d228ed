/*
 * Renders a batch by running this same program once per input, several processes at a time. All
 * outputs are checked for clashes before anything starts; then one loop fills the free places with
 * new renderers, waits for any child to end, and reports it from its log file. The running
 * processes are kept twice: in a map from pid to job for the loop, and in a plain array that the
 * signal handler can read. The loop ends when every job has been counted as finished, whether it
 * succeeded or failed.
 */
#include "Batch.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Failure.h"

extern char** environ;

namespace orvex::render
{
namespace
{
// The renderers running, for the signal handler to stop them (0: a free place).
constexpr int mostJobs = 256;
// Shared with the signal handler, which can run between any two steps of the loop; hence a fixed
// array of plain pids rather than a container that allocates.
volatile pid_t running[mostJobs] = {};

// Passes the signal on to the renderers, then ends this process. It may only call functions
// allowed in a signal handler, such as kill, write and _exit; printf or a JUCE string could
// deadlock on a lock held by the interrupted code. SIGINT, which is 2, gives exit code 130.
extern "C" void stopBatch (int signal);
extern "C" void stopBatch (int signal)
{
    for (auto& pid : running)
        if (pid > 0)
            ::kill (pid, signal);
    constexpr char message[] = "orvex-render: stopped; the files being rendered were not written\n";
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, message, sizeof (message) - 1);
    ::_exit (128 + signal);
}

// Signals that are caught here return to their default action in a newly started program, so the
// renderers don't inherit this handler.
void handleSignals()
{
    struct sigaction action {};
    action.sa_handler = stopBatch;
    sigemptyset (&action.sa_mask);
    for (auto signal : { SIGINT, SIGTERM, SIGHUP })
        sigaction (signal, &action, nullptr);
}

struct Job
{
    juce::File input, output;
    // Owns the log file on disk, which is deleted along with this object.
    std::unique_ptr<juce::TemporaryFile> log;
    double started = 0.0;
};

// Starts a renderer for the job, its output and errors into the job's log; returns its pid
// (0 when it could not be started).
pid_t start (const RenderOptions& options, Job& job)
{
    juce::StringArray args { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                             job.input.getFullPathName(), job.output.getFullPathName() };
    args.addArray (options.forwarded);
    std::vector<std::string> strings;
    strings.reserve ((size_t) args.size());
    for (const auto& a : args)
        strings.push_back (a.toStdString());
    // These pointers lead into the strings above, so that vector must be complete before they are
    // taken and must outlive the spawn.
    std::vector<char*> argv;
    argv.reserve (strings.size() + 1);
    for (auto& a : strings)
        argv.push_back (a.data());
    // The argument list has to end with a null pointer.
    argv.push_back (nullptr);

    job.log = std::make_unique<juce::TemporaryFile>();
    const auto logPath = job.log->getFile().getFullPathName().toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must come after the open: it copies what standard output is at that moment, so the other
    // order would send errors to the batch's own output.
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    // The pid is not reliable after a failed spawn, so it is set back to 0, which the caller takes
    // as failure.
    if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy (&actions);
    job.started = juce::Time::getMillisecondCounterHiRes();
    return pid;
}

// The renderer's own lines, without its name in front, indented under the file's line.
juce::String indented (const juce::String& log)
{
    juce::StringArray lines;
    for (const auto& line : juce::StringArray::fromLines (log.trim()))
        if (line.isNotEmpty())
            lines.add ("    " + line.fromFirstOccurrenceOf ("orvex-render: ", false, false));
    return lines.joinIntoString ("\n");
}

void say (const juce::String& text) { std::fprintf (stderr, "orvex-render: %s\n", text.toRawUTF8()); }
} // namespace

int renderBatch (const RenderOptions& options)
{
    if (! options.outDir)
        return usageError;
    const auto& folder = *options.outDir;
    std::vector<Job> jobs;
    std::map<juce::String, juce::String> outputs; // output path → input path
    for (const auto& input : options.inputs)
    {
        Job job;
        job.input = input;
        job.output = batchOutputFor (options, input);
        // An existing entry is kept when the path is already taken, so entry->second names the
        // earlier input in the message.
        const auto [entry, isNew] = outputs.emplace (job.output.getFullPathName(), input.getFullPathName());
        if (! isNew)
        {
            say (input.getFullPathName() + " and " + entry->second + " would both be written as "
                 + job.output.getFullPathName() + " (orvex-render --help shows the usage)");
            return usageError;
        }
        if (job.output == input)
        {
            say ("the output of " + input.getFullPathName() + " would overwrite it: choose another --out-dir");
            return usageError;
        }
        jobs.push_back (std::move (job));
    }
    if (const auto made = folder.createDirectory(); made.failed())
    {
        say ("cannot make the folder " + folder.getFullPathName() + ": " + made.getErrorMessage());
        return fileError;
    }

    handleSignals();
    const auto began = juce::Time::getMillisecondCounterHiRes();
    // Holds indices into jobs, which no longer grows from here on.
    std::map<pid_t, size_t> byPid;
    std::vector<juce::String> failed;
    size_t next = 0, finished = 0;
    const auto total = jobs.size();
    // Also counts the job as finished, so it must be called exactly once per job; a quiet success
    // prints nothing and raises the count itself.
    const auto progress = [&] {
        return "[" + juce::String ((int) ++finished) + "/" + juce::String ((int) total) + "] ";
    };

    while (finished < total)
    {
        // Needs options.jobs to be at least 1. A renderer that fails to start takes no place, so
        // the loop goes straight on to the next input.
        while (next < total && byPid.size() < (size_t) options.jobs)
        {
            auto& job = jobs[next];
            const auto pid = start (options, job);
            if (pid <= 0)
            {
                say (progress() + job.input.getFullPathName() + ": failed: cannot start a renderer ("
                     + juce::String (std::strerror (errno)) + ")");
                failed.push_back (job.input.getFileName());
            }
            else
            {
                byPid[pid] = next;
                for (auto& place : running)
                    if (place == 0)
                    {
                        place = pid;
                        break;
                    }
            }
            ++next;
        }
        // Nothing is running, so there is no child to wait for; this happens when the last inputs
        // all failed to start.
        if (byPid.empty())
            continue;

        int status = 0;
        const auto pid = ::waitpid (-1, &status, 0);
        if (pid < 0)
        {
            // A wait interrupted by a signal is simply tried again.
            if (errno == EINTR)
                continue;
            break;
        }
        const auto found = byPid.find (pid);
        if (found == byPid.end())
            continue;
        // Once a child has been waited for, the system may give its pid to another process, so it
        // must leave the array or the handler could signal a stranger.
        for (auto& place : running)
            if (place == pid)
                place = 0;
        auto& job = jobs[found->second];
        byPid.erase (found);

        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - job.started) / 1000.0;
        // Read before the reset below, which deletes the file.
        const auto log = indented (job.log->getFile().loadFileAsString());
        job.log.reset();
        // A renderer killed by a signal is given the shell's form of exit code: a crash with
        // signal 11 is shown as 139.
        const auto code = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        if (code == 0)
        {
            // Quiet hides successes only; failures are still printed.
            if (! options.quiet)
                say (progress() + job.input.getFileName() + " -> " + job.output.getFullPathName() + ": done in "
                     + juce::String (seconds, 1) + " s" + (log.isNotEmpty() ? "\n" + log : juce::String()));
            else
                ++finished;
        }
        else
        {
            say (progress() + job.input.getFullPathName() + ": failed (exit code " + juce::String (code) + ")"
                 + (log.isNotEmpty() ? "\n" + log : juce::String()));
            failed.push_back (job.input.getFileName());
        }
    }

    const auto seconds = juce::String ((juce::Time::getMillisecondCounterHiRes() - began) / 1000.0, 1);
    if (failed.empty())
    {
        if (! options.quiet)
            say (juce::String ((int) total) + (total == 1 ? " file" : " files") + " rendered into "
                 + folder.getFullPathName() + " in " + seconds + " s, " + juce::String (options.jobs) + " at a time");
        return 0;
    }
    juce::StringArray names;
    for (const auto& name : failed)
        names.add (name);
    // With 5 inputs and 2 failures this reads "3 of 5 files rendered".
    say (juce::String ((int) (total - failed.size())) + " of " + juce::String ((int) total) + " files rendered into "
         + folder.getFullPathName() + " in " + seconds + " s; " + juce::String ((int) failed.size())
         + " failed: " + names.joinIntoString (", "));
    return fileError;
}
} // namespace orvex::render
