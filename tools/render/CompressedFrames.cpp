#include "CompressedFrames.h"

#include <algorithm>

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

namespace orvex::render
{
using juce::int64;

// FLAC: the frames libFLAC can decode. A file that reaches its last promised frame is whole;
// otherwise the frames are counted up to where the stream breaks off.
int64 decodableFlacFrames (const juce::File& file, int64 promised)
{
    struct Count
    {
        int64 frames = 0;
        bool failed = false;
    } count;

    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return 0;
    const auto write = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[],
                           void* data) {
        static_cast<Count*> (data)->frames += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto error = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
        static_cast<Count*> (data)->failed = true;
    };

    int64 frames = 0;
    if (FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), write, nullptr, error, &count)
        == FLAC__STREAM_DECODER_INIT_STATUS_OK)
    {
        if (promised > 0 && FLAC__stream_decoder_seek_absolute (decoder, (FLAC__uint64) (promised - 1)))
            frames = promised;
        else
        {
            FLAC__stream_decoder_reset (decoder);
            count = {};
            while (! count.failed && FLAC__stream_decoder_process_single (decoder)
                   && FLAC__stream_decoder_get_state (decoder) != FLAC__STREAM_DECODER_END_OF_STREAM)
            {
            }
            frames = count.frames;
        }
    }
    FLAC__stream_decoder_delete (decoder);
    return frames;
}

// Ogg Vorbis: the frames libvorbisfile decodes, counted only when the length the stream's
// last page gives is out of proportion to the file (no Vorbis stream holds that much).
int64 decodableOggFrames (const juce::File& file, int64 claimed, int channels)
{
    constexpr int64 mostFramesPerByte = 64;
    if (claimed <= file.getSize() * mostFramesPerByte)
        return claimed;

    OggVorbis_File vorbis;
    if (ov_fopen (file.getFullPathName().toRawUTF8(), &vorbis) != 0)
        return 0;
    int64 frames = 0;
    int section = 0;
    float** pcm = nullptr;
    for (;;)
    {
        const auto got = ov_read_float (&vorbis, &pcm, 4096, &section);
        if (got <= 0 || ov_info (&vorbis, -1)->channels != channels)
            break;
        frames += got;
    }
    ov_clear (&vorbis);
    return std::min (frames, claimed);
}
} // namespace orvex::render
