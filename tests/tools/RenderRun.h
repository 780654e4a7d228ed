/*
 * Starts a program with posix_spawn, collects its output and exit status, and supplies the scratch
 * folder and audio helpers that the renderer tests share. render puts the renderer's path before
 * the arguments and hands over to runCommand, which waits on a Child and reads its log back. A
 * test that must signal a running program creates a Child itself. Workspace owns a temporary
 * folder and deletes it on destruction, so a Child that logs into it should be declared after it.
 */
#pragma once

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

extern char** environ;

// Runs orvex-render (or any program) as a child process and reports how it ended.
namespace renderRun
{
struct Run
{
    int exitCode = -1; // 128 + N when ended by signal N
    juce::String output;
};

// A child whose output goes to a file, so the test can send it signals while it runs.
class Child
{
public:
    Child (const juce::StringArray& command, const juce::File& log)
    {
        std::vector<std::string> strings;
        strings.reserve ((size_t) command.size());
        for (const auto& s : command)
            strings.push_back (s.toStdString());
        // These pointers refer into strings, so they are taken only once that vector is complete;
        // growing it later could move the text they point to.
        std::vector<char*> argv;
        argv.reserve (strings.size() + 1);
        for (auto& s : strings)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto logPath = log.getFullPathName().toStdString();
        posix_spawn_file_actions_addopen (&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Standard error shares the descriptor opened for standard output, so both streams land in
        // one log in the order they were written.
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        // posix_spawn does not search PATH, so the command's first element has to be a path to the
        // program.
        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~Child()
    {
        // A test that leaves early on a failed ASSERT still ends its child here, and the wait
        // reaps it so that no zombie remains.
        if (pid > 0 && ! finished)
        {
            ::kill (pid, SIGKILL);
            wait();
        }
    }

    void signal (int number) const { ::kill (pid, number); }

    int wait()
    {
        int status = 0;
        if (pid <= 0 || waitpid (pid, &status, 0) != pid)
            return -1;
        finished = true;
        // Exit status 3 gives 3, and death by SIGTERM (15) gives 143. A program that itself exits
        // with 143 looks the same to the caller.
        return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }

private:
    pid_t pid = -1;
    bool finished = false;
};

// Runs the command to its end.
inline Run runCommand (const juce::StringArray& command)
{
    // Declared before the child, so the log outlives it and is deleted last.
    juce::TemporaryFile log;
    Child child (command, log.getFile());
    Run run;
    run.exitCode = child.wait();
    run.output = log.getFile().loadFileAsString();
    return run;
}

// Runs orvex-render with the arguments.
inline Run render (juce::StringArray args)
{
    args.insert (0, ORVEX_RENDER_PATH);
    return runCommand (args);
}

// Trimming keeps a final newline from counting as one more, empty line.
inline int lineCount (const juce::String& text) { return juce::StringArray::fromLines (text.trim()).size(); }

// A scratch folder with audio files written and read through JUCE.
struct Workspace
{
    juce::TemporaryFile folderName;
    juce::File dir = folderName.getFile();

    Workspace() { dir.createDirectory(); }
    ~Workspace()
    {
        // Clears read-only flags throughout the folder first, since they could hinder the
        // deletion.
        dir.setReadOnly (false, true);
        dir.deleteRecursively();
    }

    juce::String path (const char* name) const { return dir.getChildFile (name).getFullPathName(); }
    juce::File file (const char* name) const { return dir.getChildFile (name); }

    // Writes the audio in the format the name's extension says (wav, flac, aiff, ogg).
    juce::String write (const char* name, const juce::AudioBuffer<float>& audio, double rate = 48000.0, int bits = 24)
    {
        const auto target = dir.getChildFile (name);
        // FileOutputStream appends to an existing file, so an old one has to go first.
        target.deleteFile();
        std::unique_ptr<juce::AudioFormat> format;
        if (target.hasFileExtension ("flac"))
            format = std::make_unique<juce::FlacAudioFormat>();
        else if (target.hasFileExtension ("aif;aiff"))
            format = std::make_unique<juce::AiffAudioFormat>();
        else if (target.hasFileExtension ("ogg"))
            format = std::make_unique<juce::OggVorbisAudioFormat>();
        else
            format = std::make_unique<juce::WavAudioFormat>();
        auto stream = std::make_unique<juce::FileOutputStream> (target);
        // Ogg Vorbis has no bit depth, so it gets 0 bits and a quality index of 5 instead; the
        // other formats use the bits asked for.
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
            stream.get(), rate, (unsigned) audio.getNumChannels(), target.hasFileExtension ("ogg") ? 0 : bits, {},
            target.hasFileExtension ("ogg") ? 5 : 0));
        // The writer takes over the stream only on success. After a failure the unique_ptr still
        // owns it and closes it, and the caller gets an empty path.
        if (writer == nullptr)
            return {};
        stream.release(); // NOLINT(bugprone-unused-return-value): the writer owns the stream now
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        // The writer is destroyed on return, which completes the header and closes the file before
        // the caller uses the path.
        return target.getFullPathName();
    }

    struct Read
    {
        juce::AudioBuffer<float> audio;
        juce::String format;
        int bits = 0;
        double rate = 0.0;
    };

    // Reads any file JUCE's basic formats read; an empty result when it cannot.
    Read readAny (const char* name) const
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (dir.getChildFile (name)));
        Read read;
        if (reader == nullptr)
            return read;
        read.format = reader->getFormatName();
        read.bits = (int) reader->bitsPerSample;
        read.rate = reader->sampleRate;
        read.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&read.audio, 0, read.audio.getNumSamples(), 0, true, true);
        return read;
    }

    juce::AudioBuffer<float> read (const char* name, int* bits = nullptr) const
    {
        auto r = readAny (name);
        if (bits != nullptr)
            *bits = r.bits;
        return r.audio;
    }

    // Counts hidden files too, so a leftover ".partial" file shows up, but does not look into
    // subfolders.
    int numberOfFiles() const { return dir.findChildFiles (juce::File::findFiles, false, "*").size(); }
};

inline juce::AudioBuffer<float> impulse (int channels, int length, int at, float value = 0.5f)
{
    juce::AudioBuffer<float> audio (channels, length);
    audio.clear();
    for (int ch = 0; ch < channels; ++ch)
        audio.setSample (ch, at, value);
    return audio;
}

// Compares magnitudes, so a negative peak counts as well; among equal peaks the first index is
// returned.
inline int peakIndex (const juce::AudioBuffer<float>& audio, int channel)
{
    const auto* x = audio.getReadPointer (channel);
    return (int) (std::max_element (x, x + audio.getNumSamples(),
                                    [] (float a, float b) { return std::abs (a) < std::abs (b); })
                  - x);
}
} // namespace renderRun
