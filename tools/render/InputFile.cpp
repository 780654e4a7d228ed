#include "InputFile.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "CompressedFrames.h"
#include "Failure.h"

namespace orvex::render
{
namespace
{
using juce::int64;
using juce::uint32;
using juce::uint8;

[[noreturn]] void refuse (const juce::File& file, const juce::String& why)
{
    throw Failure { fileError, "cannot read " + file.getFullPathName() + ": " + why };
}

// Reads header bytes at given positions; nothing beyond the file's end is ever trusted.
class HeaderBytes
{
public:
    explicit HeaderBytes (juce::FileInputStream& stream) : in (stream), size (stream.getTotalLength()) {}

    int64 getSize() const noexcept { return size; }

    // False when the bytes are not all in the file.
    bool read (int64 position, void* destination, int bytes)
    {
        if (position < 0 || bytes < 0 || position + bytes > size || ! in.setPosition (position))
            return false;
        return in.read (destination, bytes) == bytes;
    }

private:
    juce::FileInputStream& in;
    int64 size;
};

uint32 littleEndian32 (const uint8* p) { return juce::ByteOrder::littleEndianInt (p); }
uint32 bigEndian32 (const uint8* p) { return juce::ByteOrder::bigEndianInt (p); }
int littleEndian16 (const uint8* p) { return (int) juce::ByteOrder::littleEndianShort (p); }
int bigEndian16 (const uint8* p) { return (int) juce::ByteOrder::bigEndianShort (p); }
bool isTag (const uint8* p, const char* tag) { return std::memcmp (p, tag, 4) == 0; }
juce::String tagText (const uint8* p)
{
    juce::String text;
    for (int i = 0; i < 4; ++i)
        text << (p[i] >= 32 && p[i] < 127 ? (char) p[i] : '?');
    return text;
}

// What the header says about the samples, before JUCE reads them.
struct Layout
{
    int channels = 0;
    double sampleRate = 0.0;
    int bits = 0;
    bool isFloat = false;
    int64 dataStart = -1;
    int64 promisedFrames = 0;
    int64 bytesPerFrame = 0;
    // Bytes JUCE's reader is to see differently: the names of the chunks the audio does not
    // need (metadata), and a length a streaming writer left at zero.
    std::vector<std::pair<int64, std::array<char, 4>>> patches;
};

void checkChannelsAndRate (const juce::File& file, int channels, double rate)
{
    if (channels < 1 || channels > 2)
        refuse (file, "it has " + juce::String (channels) + " channels; Orvex takes mono or stereo");
    if (! (rate >= lowestSampleRate && rate <= highestSampleRate))
        refuse (file,
                "its sample rate, " + juce::String (rate) + " Hz, is outside the 1 kHz to 768 kHz Orvex renders at");
}

juce::String wavEncodingName (int tag, int bits)
{
    switch (tag)
    {
    case 2:
        return "MS ADPCM";
    case 3:
        return juce::String (bits) + "-bit floating point";
    case 6:
        return "A-law";
    case 7:
        return "mu-law";
    case 0x11:
        return "IMA ADPCM";
    case 0x55:
        return "MPEG layer 3";
    default:
        return "encoding 0x" + juce::String::toHexString (tag).paddedLeft ('0', 4);
    }
}

Layout checkWav (const juce::File& file, HeaderBytes& bytes)
{
    uint8 head[12];
    if (! bytes.read (0, head, 12) || ! isTag (head + 8, "WAVE"))
        refuse (file, "its WAV header is cut short");
    const auto isRF64 = isTag (head, "RF64");
    // JUCE reads chunks up to the end the RIFF header gives.
    auto end = isRF64 ? bytes.getSize() : std::min (bytes.getSize(), (int64) littleEndian32 (head + 4) + 8);
    int64 rf64DataLength = -1;

    Layout layout;
    auto formatSeen = false, dataSeen = false;
    int64 position = 12;
    if (isRF64)
    {
        uint8 ds64[36];
        if (! bytes.read (12, ds64, 36) || ! isTag (ds64, "ds64") || littleEndian32 (ds64 + 4) < 28)
            refuse (file, "it is an RF64 file without the chunk that gives its sizes");
        const auto riffLength =
            (juce::uint64) littleEndian32 (ds64 + 8) | ((juce::uint64) littleEndian32 (ds64 + 12) << 32);
        end = (int64) std::min<juce::uint64> ((juce::uint64) bytes.getSize(), riffLength + 8);
        rf64DataLength = (int64) (littleEndian32 (ds64 + 16) | ((juce::uint64) littleEndian32 (ds64 + 20) << 32));
        const auto length = littleEndian32 (ds64 + 4);
        position = 20 + (int64) length + (length & 1);
    }

    // JUCE reads a chunk that starts before the RIFF end, even one that runs past it.
    while (position < end)
    {
        uint8 chunk[8];
        if (! bytes.read (position, chunk, 8))
            break;
        const auto length = littleEndian32 (chunk + 4);
        const auto body = position + 8;
        auto next = body + (int64) length + (length & 1);

        if (isTag (chunk, "fmt "))
        {
            uint8 fmt[40] = {};
            if (length < 16 || ! bytes.read (body, fmt, (int) std::min<uint32> (length, 40)))
                refuse (file, "its format chunk is cut short");
            auto tag = littleEndian16 (fmt);
            layout.channels = littleEndian16 (fmt + 2);
            layout.sampleRate = (double) (int) littleEndian32 (fmt + 4);
            layout.bits = littleEndian16 (fmt + 14);
            if (tag == 0xfffe)
            {
                static constexpr uint8 guidTail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                        0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
                if (length < 40 || std::memcmp (fmt + 28, guidTail, 12) != 0)
                    refuse (file, "its WAVE_FORMAT_EXTENSIBLE sub-format is not one Orvex reads");
                tag = (int) littleEndian32 (fmt + 24);
                // JUCE takes a channel mask of 0x80000000 (any speakers) through a signed integer
                // that it negates, which is undefined: it is shown no mask instead (the usual
                // layout for the channel count), which Orvex reads the same.
                if (littleEndian32 (fmt + 20) == 0x80000000u)
                    layout.patches.push_back ({ body + 20, { '\0', '\0', '\0', '\0' } });
            }
            const auto readable =
                (tag == 1 && (layout.bits == 8 || layout.bits == 16 || layout.bits == 24 || layout.bits == 32))
                || (tag == 3 && layout.bits == 32);
            if (! readable)
                refuse (file, "it holds " + wavEncodingName (tag, layout.bits)
                                  + " WAV, which Orvex does not read (8, 16, 24 or 32-bit integer, or 32-bit float)");
            layout.isFloat = tag == 3;
            checkChannelsAndRate (file, layout.channels, layout.sampleRate);
            layout.bytesPerFrame = layout.channels * layout.bits / 8;
            formatSeen = true;
        }
        else if (isTag (chunk, "data"))
        {
            if (! formatSeen)
                refuse (file, "its sound data comes before its format chunk");
            if (! dataSeen)
            {
                dataSeen = true;
                layout.dataStart = body;
                const auto declared = isRF64 && rf64DataLength > 0 ? rf64DataLength : (int64) length;
                // A writer that streamed the file could not go back to fill in the length: the
                // data then runs to the end of the file.
                const auto unknown = ! isRF64 && (length == 0 || length == 0xffffffff);
                layout.promisedFrames = (unknown ? bytes.getSize() - body : declared) / layout.bytesPerFrame;
                if (unknown)
                {
                    // JUCE would read a zero length as an empty chunk and take the sound for
                    // more chunks: it is shown the length that means "to the end" instead.
                    layout.patches.push_back ({ position + 4, { '\xff', '\xff', '\xff', '\xff' } });
                    next = bytes.getSize();
                }
            }
            if (isRF64 && rf64DataLength > 0)
                next = body + rf64DataLength + (rf64DataLength & 1);
        }
        else
            layout.patches.push_back ({ position, { 's', 'k', 'i', 'p' } });
        position = next;
    }

    if (! formatSeen)
        refuse (file, "it has no format chunk");
    if (! dataSeen)
        refuse (file, "it has no sound data");
    return layout;
}

// The sample rate of an AIFF file, as JUCE reads it from the 80-bit number; 0 when JUCE
// would not take it.
double aiffSampleRate (const uint8* bytes)
{
    const int byte0 = bytes[0];
    if ((byte0 & 0x80) != 0 || byte0 <= 0x3f || byte0 > 0x40 || (byte0 == 0x40 && bytes[1] > 0x1c))
        return 0.0;
    auto mantissa = bigEndian32 (bytes + 2);
    mantissa >>= (16414 - bigEndian16 (bytes));
    return (double) (int) mantissa;
}

Layout checkAiff (const juce::File& file, HeaderBytes& bytes)
{
    uint8 head[12];
    if (! bytes.read (0, head, 12))
        refuse (file, "its AIFF header is cut short");
    const auto formLength = (int) bigEndian32 (head + 4);
    const auto end = std::min (bytes.getSize(), (int64) 8 + formLength);

    Layout layout;
    auto commonSeen = false, soundSeen = false;
    int64 ssndLength = 0;
    int64 position = 12;
    // As JUCE walks them: each chunk starts at the next even position after the one before,
    // and a chunk that starts before the FORM end is read even if it runs past it.
    while (position < end)
    {
        uint8 chunk[8];
        if (! bytes.read (position, chunk, 8))
            break;
        const auto length = bigEndian32 (chunk + 4);
        const auto body = position + 8;

        if (isTag (chunk, "COMM"))
        {
            uint8 comm[22] = {};
            if (length < 18 || ! bytes.read (body, comm, (int) std::min<uint32> (length, 22)))
                refuse (file, "its common chunk is cut short");
            layout.channels = bigEndian16 (comm);
            layout.promisedFrames = (int64) (int) bigEndian32 (comm + 2);
            layout.bits = bigEndian16 (comm + 6);
            layout.sampleRate = aiffSampleRate (comm + 8);
            if (length > 18)
            {
                if (isTag (comm + 18, "fl32") || isTag (comm + 18, "FL32"))
                    layout.isFloat = true;
                else if (! isTag (comm + 18, "NONE") && ! isTag (comm + 18, "twos") && ! isTag (comm + 18, "sowt"))
                    refuse (file, "it is AIFF-C compressed as '" + tagText (comm + 18)
                                      + "', which Orvex does not read (uncompressed AIFF and AIFF-C only)");
            }
            const auto readable =
                layout.isFloat ? layout.bits == 32
                               : (layout.bits == 8 || layout.bits == 16 || layout.bits == 24 || layout.bits == 32);
            if (! readable)
                refuse (file, "it holds " + juce::String (layout.bits) + "-bit samples, which Orvex does not read");
            checkChannelsAndRate (file, layout.channels, layout.sampleRate);
            if (layout.promisedFrames < 0)
                refuse (file, "its header gives a negative length");
            layout.bytesPerFrame = (layout.channels * layout.bits) >> 3;
            commonSeen = true;
        }
        else if (isTag (chunk, "SSND"))
        {
            uint8 ssnd[4];
            if (! bytes.read (body, ssnd, 4))
                refuse (file, "its sound chunk is cut short");
            soundSeen = true;
            layout.dataStart = body + 8 + (int) bigEndian32 (ssnd);
            ssndLength = length;
        }
        else if (! isTag (chunk, "FVER"))
            layout.patches.push_back ({ position, { 's', 'k', 'i', 'p' } });
        const auto chunkEnd = body + (int64) length;
        position = chunkEnd + (chunkEnd & 1);
    }

    if (! commonSeen)
        refuse (file, "it has no common chunk");
    if (! soundSeen)
        refuse (file, "it has no sound data");
    if (layout.dataStart < 12 || layout.dataStart > bytes.getSize())
        refuse (file, "its sound data lies outside the file");
    layout.promisedFrames = std::min (layout.promisedFrames, ssndLength / layout.bytesPerFrame);
    return layout;
}

// The four bytes after an ID3v2 tag at the start of the file (FLAC may carry one), or zeros.
std::array<uint8, 4> afterId3TagBytes (HeaderBytes& bytes, const uint8* magic)
{
    std::array<uint8, 4> next {};
    if (std::memcmp (magic, "ID3", 3) == 0 && (magic[6] | magic[7] | magic[8] | magic[9]) < 0x80)
    {
        const auto size = (magic[6] << 21) | (magic[7] << 14) | (magic[8] << 7) | magic[9];
        const auto footer = (magic[5] & 0x10) != 0 ? 10 : 0;
        bytes.read (10 + size + footer, next.data(), 4);
    }
    return next;
}

// The file as JUCE's WAV and AIFF readers see it: every metadata chunk renamed, so that they
// skip it (Orvex needs none of it, and JUCE's parsers of it trust claimed sizes and counts:
// they allocate gigabytes, walk gigabytes of entries, read past their buffers), and lengths
// patched where JUCE would misread them.
class PatchedFile : public juce::InputStream
{
public:
    using Patch = std::pair<int64, std::array<char, 4>>;

    PatchedFile (const juce::File& file, std::vector<Patch> bytesToPatch)
        : source (file), patches (std::move (bytesToPatch))
    {
    }

    bool openedOk() const { return source.openedOk(); }
    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return source.isExhausted(); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 position) override { return source.setPosition (position); }

    int read (void* destination, int maxBytes) override
    {
        const auto start = source.getPosition();
        const auto got = source.read (destination, maxBytes);
        for (const auto& [offset, replacement] : patches)
            for (auto i = std::max (offset, start); i < std::min (offset + 4, start + got); ++i)
                static_cast<char*> (destination)[i - start] = replacement[(size_t) (i - offset)];
        return got;
    }

private:
    juce::FileInputStream source;
    std::vector<Patch> patches;
};

std::unique_ptr<juce::AudioFormatReader> juceReader (juce::AudioFormat&& format, const juce::File& file,
                                                     std::vector<PatchedFile::Patch> patches = {})
{
    auto stream = std::make_unique<PatchedFile> (file, std::move (patches));
    if (! stream->openedOk())
        return {};
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (stream.release(), true));
}
} // namespace

InputFile openInputFile (const juce::File& file)
{
    if (file.isDirectory())
        refuse (file, "it is a directory");
    if (! file.exists())
        refuse (file, "no such file");

    juce::FileInputStream stream (file);
    if (stream.failedToOpen())
        refuse (file, stream.getStatus().getErrorMessage());
    HeaderBytes bytes (stream);
    if (bytes.getSize() == 0)
        refuse (file, "it is empty");
    uint8 magic[12] = {};
    bytes.read (0, magic, 12);
    const auto afterId3 = afterId3TagBytes (bytes, magic);

    InputFile input;
    int64 promised = 0, holds = 0;
    if ((isTag (magic, "RIFF") || isTag (magic, "RF64")) && isTag (magic + 8, "WAVE"))
    {
        const auto layout = checkWav (file, bytes);
        input.reader = juceReader (juce::WavAudioFormat(), file, layout.patches);
        input.description = "WAV, " + juce::String (layout.bits) + (layout.isFloat ? "-bit float" : "-bit");
        promised = layout.promisedFrames;
        holds = std::min (promised, (bytes.getSize() - layout.dataStart) / layout.bytesPerFrame);
    }
    else if (isTag (magic, "FORM") && (isTag (magic + 8, "AIFF") || isTag (magic + 8, "AIFC")))
    {
        const auto layout = checkAiff (file, bytes);
        input.reader = juceReader (juce::AiffAudioFormat(), file, layout.patches);
        input.description = juce::String (isTag (magic + 8, "AIFC") ? "AIFF-C, " : "AIFF, ")
                            + juce::String (layout.bits) + (layout.isFloat ? "-bit float" : "-bit");
        promised = layout.promisedFrames;
        holds = std::min (promised, (bytes.getSize() - layout.dataStart) / layout.bytesPerFrame);
    }
    else if (isTag (magic, "fLaC") || isTag (afterId3.data(), "fLaC"))
    {
        input.reader = juceReader (juce::FlacAudioFormat(), file);
        if (input.reader == nullptr)
            refuse (file, "it is not a FLAC stream Orvex can decode");
        checkChannelsAndRate (file, (int) input.reader->numChannels, input.reader->sampleRate);
        input.description = "FLAC, " + juce::String (input.reader->bitsPerSample) + "-bit";
        promised = input.reader->lengthInSamples;
        holds = decodableFlacFrames (file, promised);
        if (promised == 0)
            promised = holds; // the stream does not say its length: what it holds is all there is
    }
    else if (isTag (magic, "OggS"))
    {
        input.reader = juceReader (juce::OggVorbisAudioFormat(), file);
        if (input.reader == nullptr)
            refuse (file, "it is an Ogg file without Vorbis audio (Ogg Opus and Ogg FLAC are not read)");
        checkChannelsAndRate (file, (int) input.reader->numChannels, input.reader->sampleRate);
        input.description = "Ogg Vorbis";
        promised = input.reader->lengthInSamples;
        holds = decodableOggFrames (file, promised, (int) input.reader->numChannels);
    }
    else if (std::memcmp (magic, "ID3", 3) == 0 || (magic[0] == 0xff && (magic[1] & 0xe0) == 0xe0))
        refuse (file, "it is an MP3 file, which Orvex does not read (WAV, AIFF, FLAC or Ogg Vorbis)");
    else
        refuse (file, "it is not a WAV, AIFF, FLAC or Ogg Vorbis file");

    if (input.reader == nullptr)
        refuse (file, "JUCE's reader does not take it");
    checkChannelsAndRate (file, (int) input.reader->numChannels, input.reader->sampleRate);

    input.frames = std::max<int64> (0, holds);
    if (input.frames < promised)
        input.warning = file.getFileName() + " ends early: its header promises " + juce::String (promised)
                        + " frames, it holds " + juce::String (input.frames);
    input.reader->lengthInSamples = input.frames;
    return input;
}
} // namespace orvex::render
