#include <gtest/gtest.h>

#include "support/ReadInputFile.h"
#include "support/RunsWithin.h"

TEST (InputFileCorpus, EveryCommittedInputIsReadOrRefusedAtOnce)
{
    // What each committed input gives: the frames read, or -1 for a refusal. Inputs added by
    // later fuzzing runs must only be read or refused at once.
    const std::map<juce::String, juce::int64> expected {
        { "wav16_mono", 200 },
        { "wav8_mono", 300 },
        { "wav24_stereo", 100 },
        { "wav32f_stereo", 100 },
        { "wav_extensible_24", 100 },
        { "rf64_16", 200 },
        { "wav_streamed_length", 200 }, // a length the writer never filled in: up to the file's end
        { "wav_truncated", 194 },       // what the cut file still holds
        { "wav_cue_after_data", 50 },
        { "aiff16_mono", 200 },
        { "aifc_sowt_stereo", 100 },
        { "aifc_fl32", 100 },
        { "aiff_frames_beyond_data", 200 },
        { "flac16_stereo", 2400 },
        { "flac24_mono", 1103 },
        { "ogg_vorbis_stereo", 2205 },
        // Metadata chunks that JUCE's parsers trusted (allocating the claimed size, walking the
        // claimed entries, reading past their buffers) are never shown to them: found by fuzzing.
        { "wav_bext_claims_4gb", -1 }, // and claims the format and the data with it
        { "wav_list_adtl_claims_4gb", 50 },
        { "wav_list_adtl_beyond_riff_end", 50 },
        { "aiff_inst_claims_4gb", -1 }, // and claims the sound data with it
        { "aiff_inst_after_odd_chunk_claims_2gb", 0 },
        { "aifc_cate_chunk_read_past_its_buffer", 0 },
        { "wav_mulaw", -1 },
        { "wav_64bit_float", -1 },
        { "wav_data_before_format", -1 },
        { "wav_zero_rate", -1 },
        { "wav_six_channels", -1 },
        { "aifc_ulaw", -1 },
        { "id3_then_nothing", -1 },
    };
    const auto corpus =
        juce::File (ORVEX_TESTS_DIR).getChildFile ("fuzz/audio_corpus").findChildFiles (juce::File::findFiles, false);
    ASSERT_GE ((size_t) corpus.size(), expected.size());

    for (const auto& file : corpus)
    {
        juce::int64 frames = 0;
        ASSERT_TRUE (runsWithin (10.0, [&] { frames = readInputFile (file); })) << file.getFileName();
        if (const auto row = expected.find (file.getFileName()); row != expected.end())
        {
            EXPECT_EQ (frames, row->second) << file.getFileName();
        }
        EXPECT_LE (frames, file.getSize() * 1024) << file.getFileName();
    }
}
