#include "OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "Failure.h"

namespace orvex::render
{
namespace
{
// The partial file a signal must delete, kept where a signal handler may read it.
char partialPath[PATH_MAX] = {};
volatile std::sig_atomic_t havePartial = 0;

// A C function, as sigaction wants its handler.
extern "C" void stopOnSignal (int signal);
extern "C" void stopOnSignal (int signal)
{
    if (havePartial != 0)
        ::unlink (partialPath);
    constexpr char message[] = "orvex-render: stopped; nothing written\n";
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, message, sizeof (message) - 1);
    ::_exit (128 + signal);
}
} // namespace

// The partial file as a stream that writes through POSIX calls and keeps the system's reason
// for the first write that failed (JUCE's own file stream reports a write cut short by a full
// disk or a size limit without one).
class OutputFile::FileStream : public juce::OutputStream
{
public:
    explicit FileStream (const juce::File& target)
        : fd (::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644))
    {
        if (fd < 0)
            error = std::strerror (errno);
    }

    ~FileStream() override
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool isOpen() const noexcept { return fd >= 0; }

    // From now on nothing is written and nothing fails: the file is being given up, and the
    // writer, as it is destroyed, must not try to finish it.
    void abandon() noexcept { abandoned = true; }
    const juce::String& getError() const noexcept { return error; }

    void flush() override
    {
        if (! abandoned)
            flushBuffer();
    }

    bool setPosition (juce::int64 newPosition) override
    {
        // After a failure the file is lost anyway and its error kept: a writer that seeks
        // back to patch its header then gets its failure from the write, not from here.
        if (abandoned || error.isNotEmpty())
        {
            position = newPosition;
            buffered = 0;
            return true;
        }
        if (! flushBuffer() || ::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
            return fail();
        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position + (juce::int64) buffered; }

    bool write (const void* data, size_t bytes) override
    {
        if (abandoned || error.isNotEmpty())
        {
            position += (juce::int64) bytes; // as if written: writers check where they are
            return abandoned;
        }
        if (buffered + bytes > buffer.size() && ! flushBuffer())
            return false;
        if (bytes > buffer.size())
        {
            if (! writeAll (static_cast<const char*> (data), bytes))
                return false;
            position += (juce::int64) bytes;
            return true;
        }
        std::memcpy (buffer.data() + buffered, data, bytes);
        buffered += bytes;
        return true;
    }

private:
    bool flushBuffer()
    {
        if (buffered == 0)
            return error.isEmpty();
        const auto ok = writeAll (buffer.data(), buffered);
        position += (juce::int64) buffered;
        buffered = 0;
        return ok;
    }

    bool writeAll (const char* data, size_t bytes)
    {
        if (fd < 0 || error.isNotEmpty())
            return false;
        while (bytes > 0)
        {
            const auto written = ::write (fd, data, bytes);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return fail();
            data += written;
            bytes -= (size_t) written;
        }
        return true;
    }

    bool fail()
    {
        if (error.isEmpty())
            error = std::strerror (errno != 0 ? errno : EIO);
        return false;
    }

    int fd;
    bool abandoned = false;
    std::vector<char> buffer = std::vector<char> (1 << 16);
    size_t buffered = 0;
    juce::int64 position = 0;
    juce::String error;
};

// Hands everything on to the file stream, which stays ours: after the writer is gone (it
// writes its header when destroyed) the stream can still be asked whether all went well.
class OutputFile::ForwardingStream : public juce::OutputStream
{
public:
    explicit ForwardingStream (FileStream& destination) : target (destination) {}
    void flush() override { target.flush(); }
    bool setPosition (juce::int64 position) override { return target.setPosition (position); }
    juce::int64 getPosition() override { return target.getPosition(); }
    bool write (const void* data, size_t bytes) override { return target.write (data, bytes); }

private:
    FileStream& target;
};

void OutputFile::handleSignals()
{
    struct sigaction action {};
    action.sa_handler = stopOnSignal;
    sigemptyset (&action.sa_mask);
    for (auto signal : { SIGINT, SIGTERM, SIGHUP })
        sigaction (signal, &action, nullptr);
    std::signal (SIGXFSZ, SIG_IGN);
}

OutputFile::OutputFile (const juce::File& destination, const OutputFormat& format, double sampleRate, int channels)
    : output (destination), partial (destination.getSiblingFile ("." + destination.getFileName() + ".partial")),
      isFloatWav (format.container == OutputFormat::Container::wav && format.isFloat)
{
    const auto path = partial.getFullPathName().toStdString();
    if (path.size() >= sizeof (partialPath))
        throw Failure { fileError, "cannot write " + output.getFullPathName() + ": its name is too long" };
    std::memcpy (partialPath, path.c_str(), path.size() + 1);
    havePartial = 1;

    file = std::make_unique<FileStream> (partial);
    if (! file->isOpen())
        failWriting (file->getError());

    std::unique_ptr<juce::AudioFormat> container;
    switch (format.container)
    {
    case OutputFormat::Container::wav:
        container = std::make_unique<juce::WavAudioFormat>();
        break;
    case OutputFormat::Container::flac:
        container = std::make_unique<juce::FlacAudioFormat>();
        break;
    case OutputFormat::Container::aiff:
        container = std::make_unique<juce::AiffAudioFormat>();
        break;
    }
    constexpr int flacCompression = 5; // libFLAC's default level
    auto stream = std::make_unique<ForwardingStream> (*file);
    writer.reset (container->createWriterFor (stream.get(), sampleRate, (unsigned int) channels, format.bits, {},
                                              format.container == OutputFormat::Container::flac ? flacCompression : 0));
    if (writer == nullptr)
        failWriting ("a " + container->getFormatName() + " file cannot hold " + juce::String (channels)
                     + " channels at " + juce::String (sampleRate) + " Hz in " + format.getName());
    stream.release(); // NOLINT(bugprone-unused-return-value): the writer owns the stream now
}

OutputFile::~OutputFile()
{
    if (! committed && file != nullptr)
        file->abandon();
    writer.reset();
    file.reset();
    if (! committed)
        partial.deleteFile();
    havePartial = 0;
}

void OutputFile::failWriting (const juce::String& reason)
{
    if (file != nullptr)
        file->abandon();
    writer.reset();
    file.reset();
    partial.deleteFile();
    havePartial = 0;
    throw Failure { fileError, "cannot write " + output.getFullPathName() + ": " + reason };
}

void OutputFile::write (const juce::AudioBuffer<float>& audio, int numSamples)
{
    if (numSamples > 0 && ! writer->writeFromAudioSampleBuffer (audio, 0, numSamples))
        failWriting (file->getError().isNotEmpty() ? file->getError() : "the encoder failed");
}

namespace
{
// JUCE writes a float WAV's format chunk without the size of its extension (18 bytes are due
// for any format but integers) and without the fact chunk that gives the number of frames, and
// readers such as sox warn. The header it writes holds a 52-byte JUNK chunk (room for an RF64
// size chunk) before the 16-byte format chunk: the same 84 bytes take a smaller JUNK chunk, the
// 18-byte format chunk and the fact chunk. Returns an empty string, or why it failed.
juce::String completeFloatWavHeader (const juce::File& file)
{
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return std::strerror (errno);
    unsigned char head[104] = {};
    const auto got = ::pread (fd, head, sizeof (head), 0);
    const auto le32 = [&] (int at) {
        return (juce::uint32) head[at] | (juce::uint32) head[at + 1] << 8 | (juce::uint32) head[at + 2] << 16
               | (juce::uint32) head[at + 3] << 24;
    };
    const auto is = [&] (int at, const char* id) { return std::memcmp (head + at, id, 4) == 0; };
    juce::String error;
    if (got == (ssize_t) sizeof (head) && is (0, "RIFF") && is (8, "WAVE") && is (12, "JUNK") && le32 (16) == 52
        && is (72, "fmt ") && le32 (76) == 16 && head[80] == 3 && head[81] == 0 && is (96, "data"))
    {
        const auto channels = (juce::uint32) (head[82] | head[83] << 8);
        const auto frames = channels > 0 ? le32 (100) / (channels * 4) : 0;
        unsigned char fmt[16];
        std::memcpy (fmt, head + 80, sizeof (fmt));
        unsigned char patch[84] = {};
        const auto put32 = [&] (int at, juce::uint32 v) {
            for (int i = 0; i < 4; ++i)
                patch[at + i] = (unsigned char) (v >> (8 * i));
        };
        const auto putId = [&] (int at, const char (&id)[5]) { std::copy_n (id, 4, patch + at); };
        putId (0, "JUNK");
        put32 (4, 38);
        putId (46, "fmt ");
        put32 (50, 18);
        std::copy_n (fmt, sizeof (fmt), patch + 54); // then a zero extension size
        putId (72, "fact");
        put32 (76, 4);
        put32 (80, frames);
        if (::pwrite (fd, patch, sizeof (patch), 12) != (ssize_t) sizeof (patch))
            error = std::strerror (errno != 0 ? errno : EIO);
    }
    if (::close (fd) != 0 && error.isEmpty())
        error = std::strerror (errno);
    return error;
}
} // namespace

void OutputFile::commit()
{
    writer.reset(); // writes the final header
    file->flush();
    if (file->getError().isNotEmpty())
        failWriting (file->getError());
    file.reset();
    if (isFloatWav)
        if (const auto error = completeFloatWavHeader (partial); error.isNotEmpty())
            failWriting (error);
    if (std::rename (partial.getFullPathName().toRawUTF8(), output.getFullPathName().toRawUTF8()) != 0)
        failWriting (std::strerror (errno));
    committed = true;
    havePartial = 0;
}
} // namespace orvex::render
