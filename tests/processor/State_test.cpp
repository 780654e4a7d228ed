/*
 * Tests saving the processor's parameters to a block of bytes and reading them back, with good,
 * damaged and random blocks. The usual path is to move the parameters off their defaults, take a
 * snapshot with values, load a block and compare. An accepted block sets all parameters, using
 * defaults for those it leaves out, and a refused one must leave the snapshot as it was. Tests
 * that need only the effect load through setStateInformation, while those that need the verdict or
 * its message call loadState, which returns a juce::Result. Reads that might not end run under
 * runsWithin with a limit of ten seconds.
 */
#include <gtest/gtest.h>

#include "processor/StateBlock.h"
#include "support/ProcessorHarness.h"
#include "support/RunsWithin.h"

namespace
{
// The order matters: values returns its numbers in this order, and changeEverything pairs its own
// list with it by index.
const char* const ids[] = { "wet",
                            "dry",
                            "repeat",
                            "time",
                            "beats",
                            "sync",
                            "function",
                            "hpfCutOff",
                            "fbDistortionPreGain",
                            "fbFilterBypass",
                            "lpfCutOff",
                            "model",
                            "mod" };

// A snapshot in the parameters' own units. The tests compare two of them with exact float
// equality.
std::vector<float> values (ProcessorHarness& h)
{
    std::vector<float> v;
    for (auto* id : ids)
        v.push_back (h.get (id));
    return v;
}

// Every parameter away from its default.
void changeEverything (ProcessorHarness& h)
{
    // One value for each entry of ids, in the same order, so time becomes 700 and beats 9. A new
    // id needs a value here, or the loop would read past the end.
    const float changed[] = { 0.3f, 0.1f, 0.9f, 700.0f, 9.0f, 1.0f, 1.0f, 250.0f, 3.5f, 1.0f, 4000.0f, 1.0f, 0.7f };
    for (size_t i = 0; i < std::size (ids); ++i)
        h.set (ids[i], changed[i]);
}

// Wraps text in the layout of a saved state: magic number, text length, the text, then one zero
// byte. writeInt stores the low byte first. "time=60" gives 4 + 4 + 7 + 1 = 16 bytes with a length
// field of 7. The text goes in unchecked, so tests can pass malformed XML or bytes that are not
// UTF-8.
juce::MemoryBlock blockWith (const std::string& xml)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) orvex::stateBlock::magic);
    out.writeInt ((int) xml.size());
    out.write (xml.data(), xml.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Overwrites the length field in bytes 4 to 7, low byte first, so -5 is stored as fb ff ff ff. The
// block is taken by value, which leaves the caller's own untouched, and it must hold at least 8
// bytes.
juce::MemoryBlock withLength (juce::MemoryBlock block, int lengthField)
{
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (juce::uint8) (((juce::uint32) lengthField >> (8 * i)) & 0xff);
    return block;
}

// Loads as a host would, through a call that returns nothing. Tests that need to know whether the
// block was accepted use loadState instead.
void load (ProcessorHarness& h, const juce::MemoryBlock& block)
{
    h.processor.setStateInformation (block.getData(), (int) block.getSize());
}
} // namespace

TEST (State, AFreshProcessorSavesItsDefaultsInTheDocumentedLayout)
{
    ProcessorHarness h;
    juce::MemoryBlock block;
    h.processor.getStateInformation (block);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // Nine bytes surround the text: four of magic number, four of length and the closing zero. The
    // test stops here on a shorter block, since the lines below index into it and subtract 9 from
    // its size.
    ASSERT_GT (block.getSize(), 9u);
    // The four bytes are spelled out instead of being taken from stateBlock::magic, so a change to
    // that constant fails here.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The length field counts the text alone, without the header and without the closing zero.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 ((const char*) bytes + 8), block.getSize() - 9);
    // The XML is saved on a single line and without an XML declaration.
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_FALSE (text.startsWith ("<?xml"));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "DelaysAudioProcessor");
    EXPECT_EQ (xml->getNumChildElements(), 13);

    const std::map<juce::String, double> defaults { { orvex::paramId::wet, 1.0 },
                                                    { orvex::paramId::dry, 0.8 },
                                                    { orvex::paramId::repeat, 0.5 },
                                                    { orvex::paramId::time, 1816.0 },
                                                    { orvex::paramId::beats, 4.0 },
                                                    { orvex::paramId::sync, 0.0 },
                                                    { orvex::paramId::function, 0.0 },
                                                    { orvex::paramId::hpfCutOff, 1000.0 },
                                                    { orvex::paramId::fbDistortionPreGain, 1.0 },
                                                    { orvex::paramId::fbFilterBypass, 0.0 },
                                                    { orvex::paramId::lpfCutOff, 20000.0 },
                                                    { orvex::paramId::model, 2.0 },
                                                    { orvex::paramId::mod, 0.5 } };
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        // Stops at an id missing from the map, for which at would throw on the next line.
        ASSERT_EQ (defaults.count (id), 1u) << id;
        EXPECT_NEAR (param->getDoubleAttribute ("value"), defaults.at (id), 1.0e-3) << id;
    }
}

TEST (State, SavingChangingAndLoadingBringsEveryValueBack)
{
    ProcessorHarness h;
    changeEverything (h);
    // Read back instead of using the numbers from changeEverything, as a parameter may round what
    // it is given.
    const auto saved = values (h);
    juce::MemoryBlock block;
    h.processor.getStateInformation (block);

    ProcessorHarness other;
    load (other, block);
    // The comparison is exact, so the saved text must carry enough digits to restore the same
    // float.
    EXPECT_EQ (values (other), saved);

    // Moves each parameter to the bottom of its range first, so the second load has to bring the
    // values back into a processor already in use.
    for (auto* id : ids)
        h.set (id, h.parameter (id).convertFrom0to1 (0.0f));
    load (h, block);
    EXPECT_EQ (values (h), saved);
}

TEST (State, BlocksThatAreNotAcceptedChangeNothing)
{
    ProcessorHarness source;
    juce::MemoryBlock good;
    source.processor.getStateInformation (good);

    auto wrongMagic = good;
    // Flips the lowest bit of the first byte, 0x56 to 0x57, and leaves the rest of the block
    // valid.
    static_cast<juce::uint8*> (wrongMagic.getData())[0] ^= 0x01;
    // Each row spoils one thing. 0x80000010 has its top bit set and is therefore negative as a
    // signed length. The rows with XML name a time of 60, which differs from the 700 set below, so
    // a value that slipped through would show.
    const struct
    {
        juce::MemoryBlock block;
        const char* what;
    } rows[] = {
        { juce::MemoryBlock (good.getData(), 8), "eight bytes" },
        { juce::MemoryBlock(), "empty" },
        { wrongMagic, "first byte differs" },
        { withLength (good, 0), "length field 0" },
        { withLength (good, -5), "negative length field" },
        { withLength (good, (int) 0x80000010), "top bit set" },
        { blockWith ("<OtherProcessor><PARAM id=\"time\" value=\"60\"/></OtherProcessor>"), "another root" },
        { blockWith ("<DelaysAudioProcessor><PARAM id=\"time\" value=\"60\""), "not well-formed" },
        { blockWith ("time=60"), "not XML" },
        { blockWith ("<DelaysAudioProcessor><PARAM id=\"time\" value=\"60\"/>\xff\xfe</DelaysAudioProcessor>"),
          "not UTF-8" },
    };

    for (const auto& r : rows)
    {
        ProcessorHarness h;
        // Starting away from the defaults also shows up a refused block that resets the
        // parameters: time would go from 700 to 1816.
        changeEverything (h);
        const auto before = values (h);
        load (h, r.block);
        EXPECT_EQ (values (h), before) << r.what;
    }
}

TEST (State, AcceptedBlocksFollowTheReadingRules)
{
    ProcessorHarness h;
    changeEverything (h);
    // The block names only time. changeEverything had put repeat at 0.9, so the 0.5 expected below
    // shows that parameters left out are reset and do not keep their values.
    load (h, blockWith ("<delaysaudioprocessor><PARAM id=\"time\" value=\"600\"/></delaysaudioprocessor>"));
    EXPECT_EQ (h.get (orvex::paramId::time), 600.0f) << "the root name is compared without case";
    EXPECT_EQ (h.get (orvex::paramId::repeat), 0.5f) << "a parameter the block leaves out returns to its default";
    EXPECT_EQ (h.get (orvex::paramId::model), 2.0f);

    changeEverything (h);
    // One block covers three cases: a time of 5000 above the limit of 2300, an id that no
    // parameter has, which is skipped, and a PARAM without a value attribute.
    load (h, blockWith ("<DelaysAudioProcessor><PARAM id=\"time\" value=\"5000\"/><PARAM id=\"nonsense\" value=\"1\"/>"
                        "<PARAM id=\"beats\"/></DelaysAudioProcessor>"));
    EXPECT_EQ (h.get (orvex::paramId::time), 2300.0f) << "clamped into the range";
    EXPECT_EQ (h.get (orvex::paramId::beats), 4.0f) << "no value: default";

    const std::string text ("<DelaysAudioProcessor><PARAM id=\"dry\" value=\"0.25\"/></DelaysAudioProcessor>");
    load (h, withLength (blockWith (text), 100000));
    EXPECT_EQ (h.get (orvex::paramId::dry), 0.25f) << "a length field beyond the bytes present reads what is there";

    auto noTrailingZero = blockWith ("<DelaysAudioProcessor><PARAM id=\"dry\" value=\"0.5\"/></DelaysAudioProcessor>");
    // Cuts off the closing zero byte. The length field still matches the text, which is complete,
    // so the block is accepted.
    noTrailingZero.setSize (noTrailingZero.getSize() - 1);
    load (h, noTrailingZero);
    EXPECT_EQ (h.get (orvex::paramId::dry), 0.5f);
}

// A value that is not a finite number refuses the whole block, naming the parameter, and
// changes nothing; a finite one beyond any double is clamped like any value out of range.
TEST (State, AValueThatIsNotAFiniteNumberRefusesTheBlockAndSaysWhich)
{
    // The whole attribute has to be one decimal number. That rules out "1.5x" and "0x1p3", which
    // start with a number, as well as "1e", whose exponent has no digits.
    const char* notNumbers[] = { "nan", "NaN", "-nan", "inf",  "-inf",  "+Infinity", "INF", "nan(0x1)",
                                 "",    " ",   "abc",  "1.5x", "0x1p3", "+-1",       "1e",  "--1" };
    for (const auto* text : notNumbers)
    {
        ProcessorHarness h;
        changeEverything (h);
        // An accepted block would reset the parameters it leaves out, for example wet from 0.3 to
        // 1, so equal snapshots show that this did not happen.
        const auto before = values (h);
        const auto block = blockWith (std::string ("<DelaysAudioProcessor><PARAM id=\"time\" value=\"700\"/>"
                                                   "<PARAM id=\"repeat\" value=\"")
                                      + text + "\"/></DelaysAudioProcessor>");
        const auto result = h.processor.loadState (block.getData(), (int) block.getSize());
        // The message is compared in full and names repeat, not the valid time that stands before
        // it.
        EXPECT_EQ (result.getErrorMessage(), "repeat is not a number") << text;
        EXPECT_EQ (values (h), before) << text;
    }

    // Finite numbers are accepted and brought into the range of 53 to 2300. "1e-400" reads as 0
    // and ends at 53. Spaces around the number, a plus sign and leading zeros are allowed, and
    // 600.4 arrives as 600 because time is kept in whole milliseconds.
    const struct
    {
        const char* text;
        float time;
    } clamped[] = {
        { "1e400", 2300.0f },  { "-1e400", 53.0f },
        { "1e-400", 53.0f },   { "0555555555555555555555e555555555555", 2300.0f },
        { "  600  ", 600.0f }, { "+600", 600.0f },
        { "6.01e2", 601.0f },  { "000000000000000000000000000000000000000000000000000000000600.4", 600.0f }
    };
    for (const auto& c : clamped)
    {
        ProcessorHarness h;
        load (h, blockWith (std::string ("<DelaysAudioProcessor><PARAM id=\"time\" value=\"") + c.text
                            + "\"/></DelaysAudioProcessor>"));
        EXPECT_EQ (h.get (orvex::paramId::time), c.time) << c.text;
    }
}

TEST (State, LoadingWhilePlayingChangesTheSoundAtTheNextBlock)
{
    ProcessorHarness h;
    h.prepare (48000.0);
    // Processes one block first, so the load below reaches a processor that is already running.
    h.run (h.noise (512));
    load (h, blockWith ("<DelaysAudioProcessor><PARAM id=\"time\" value=\"250\"/></DelaysAudioProcessor>"));
    h.run (h.noise (512));
    // 250 ms at 48 samples per millisecond is 12000 samples, and the new delay must hold after a
    // single further block.
    EXPECT_FLOAT_EQ (h.delaySamples(), 12000.0f);

    // The same load in the other order, before prepare has given the processor a sample rate to
    // turn milliseconds into samples.
    ProcessorHarness later;
    load (later, blockWith ("<DelaysAudioProcessor><PARAM id=\"time\" value=\"250\"/></DelaysAudioProcessor>"));
    later.prepare (48000.0);
    later.run (later.noise (512));
    EXPECT_FLOAT_EQ (later.delaySamples(), 12000.0f) << "loaded before preparation, applied there";
}

TEST (State, MutatedAndRandomBlocksAreAcceptedOrChangeNothing)
{
    ProcessorHarness source;
    changeEverything (source);
    juce::MemoryBlock seed;
    source.processor.getStateInformation (seed);

    // A fixed seed makes the rounds the same on each run, so the round number in a failure message
    // is enough to find the block again.
    juce::Random random (42);
    // One processor serves all rounds. An accepted block therefore changes what the next round
    // starts from, which is why the snapshot is taken anew each time.
    ProcessorHarness h;
    for (int round = 0; round < 3000; ++round)
    {
        // Works on a copy, so damage does not pile up from round to round.
        juce::MemoryBlock block = seed;
        auto* bytes = static_cast<juce::uint8*> (block.getData());
        switch (round % 4)
        {
        case 0: // flip some bytes
            // Picks one to eight positions. The same one may come up twice, and a random value of
            // 0 leaves its byte as it was, so now and then a block stays whole.
            for (int k = random.nextInt (8) + 1; --k >= 0;)
                bytes[random.nextInt ((int) block.getSize())] ^= (juce::uint8) random.nextInt (256);
            break;
        case 1: // truncate
            // The new size lies between 0 and one byte less than the full block, so cuts inside
            // the header occur too.
            block.setSize ((size_t) random.nextInt ((int) block.getSize()));
            break;
        case 2: // random length field
            block = withLength (block, random.nextInt());
            break;
        default: // random bytes behind a valid header
            // Gives 8 to 407 bytes and keeps the first eight, the valid header. setSize may move
            // the data, so the loop calls getData again and does not use bytes.
            block.setSize ((size_t) random.nextInt (400) + 8);
            for (size_t i = 8; i < block.getSize(); ++i)
                static_cast<juce::uint8*> (block.getData())[i] = (juce::uint8) random.nextInt (256);
            break;
        }

        const auto before = values (h);
        const auto accepted = h.processor.loadState (block.getData(), (int) block.getSize()).wasOk();
        if (! accepted)
        {
            ASSERT_EQ (values (h), before) << "round " << round;
        }
        for (auto* id : ids)
        {
            // Checked after accepted and refused blocks alike: whatever a block says, no parameter
            // may leave its range.
            const auto range = h.parameter (id).getNormalisableRange();
            ASSERT_GE (h.get (id), range.start) << id;
            ASSERT_LE (h.get (id), range.end) << id;
        }
    }
}

TEST (State, TheFuzzingCorpusIsAcceptedOrChangesNothing)
{
    // What each committed input does; inputs added by later fuzzing runs must only be read
    // at once and be accepted or change nothing.
    const std::map<juce::String, bool> accepts {
        { "valid_defaults", true },
        { "valid_lowercase_root", true },
        { "valid_partial", true },
        { "huge_length", true },               // a length beyond the text reads what is there
        { "odd_xml_text_and_comments", true }, // text, comments and CDATA are skipped
        { "hang_pi_then_text", true },         // loops forever in JUCE's own reader
        { "hang_pi_then_text_in_param", true },
        { "hang_spaces_pis_and_text", true },
        { "base64_size_bomb", true }, // not a value: JUCE's base64 reader would allocate 2 GB
        { "hang_pi_then_text_unclosed", false },
        { "text_before_root", false },
        { "eight_bytes", false },
        { "negative_length", false },
        { "odd_xml_unclosed", false },
        { "other_root", false },
        { "truncated", false },
        { "wrong_magic", false },
        { "value_nan", false }, // a value that is not a number refuses the block
        { "value_inf_spellings", false },
        { "value_hex_and_words", false },
        { "value_huge_and_tiny", false },
        { "value_huge_exponent", true }, // finite, clamped
        { "value_long_digits", true },
    };
    const auto corpus =
        juce::File (ORVEX_TESTS_DIR).getChildFile ("fuzz/state_corpus").findChildFiles (juce::File::findFiles, false);
    // Stops the test if the folder is missing or holds fewer files than the table lists, since the
    // loop below would otherwise pass with little or nothing read.
    ASSERT_GE ((size_t) corpus.size(), accepts.size());

    for (const auto& file : corpus)
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block));
        ProcessorHarness h;
        changeEverything (h);
        const auto before = values (h);
        // Declared outside the lambda, which fills it in by reference, so the verdict can be
        // examined after the timed call.
        juce::Result result = juce::Result::ok();
        ASSERT_TRUE (
            runsWithin (10.0, [&] { result = h.processor.loadState (block.getData(), (int) block.getSize()); }));
        // A file that is not in the table has no expected verdict and skips this check, but the
        // limit on time and the rule for refused blocks still apply to it.
        if (const auto expected = accepts.find (file.getFileName()); expected != accepts.end())
        {
            EXPECT_EQ (result.wasOk(), expected->second) << file.getFileName() << ": " << result.getErrorMessage();
        }
        if (result.failed())
        {
            EXPECT_EQ (values (h), before) << file.getFileName();
        }
    }
}

TEST (State, XmlThatStoppedTheOldReaderIsReadAtOnce)
{
    // A processing instruction followed by text inside an element kept JUCE's XML reader
    // looping for ever; it is well-formed XML, so the block is read as any other.
    struct Row
    {
        std::string xml;
        bool accepted;
        // The parameter to look at afterwards. In the refused rows it is wet with 0.3, the value
        // changeEverything gave it, so those rows check that the load left it alone.
        const char* id;
        float value;
    };
    // Elements nested 100000 deep, closed again in full so that the XML is well-formed. A reader
    // that called itself for each level could run out of stack on it.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    for (int i = 0; i < 100000; ++i)
        deep += "</a>";
    const Row rows[] = {
        { "<DelaysAudioProcessor><PARAM id=\"wet\" value=\"0.5\"/><?x?>t</DelaysAudioProcessor>", true,
          orvex::paramId::wet, 0.5f },
        { "<DelaysAudioProcessor><PARAM id=\"dry\" value=\"0.25\"><?x?>t</PARAM></DelaysAudioProcessor>", true,
          orvex::paramId::dry, 0.25f },
        { "<DelaysAudioProcessor>\n<?a b?> x <?c?>y<PARAM id=\"time\" value=\"700\"/></DelaysAudioProcessor>", true,
          orvex::paramId::time, 700.0f },
        { "<DelaysAudioProcessor>" + deep + "<PARAM id=\"repeat\" value=\"0.75\"/></DelaysAudioProcessor>", true,
          orvex::paramId::repeat, 0.75f },
        { "<DelaysAudioProcessor><?x?>t", false, orvex::paramId::wet, 0.3f },
        { "<DelaysAudioProcessor><?x t</DelaysAudioProcessor>", false, orvex::paramId::wet, 0.3f },
        { "<?x?>t<DelaysAudioProcessor/>", false, orvex::paramId::wet, 0.3f },
    };
    for (const auto& r : rows)
    {
        ProcessorHarness h;
        changeEverything (h);
        juce::Result result = juce::Result::ok();
        const auto block = blockWith (r.xml);
        ASSERT_TRUE (
            runsWithin (10.0, [&] { result = h.processor.loadState (block.getData(), (int) block.getSize()); }));
        // Shows only the first 80 characters, since the deeply nested row is 700000 characters
        // long.
        EXPECT_EQ (result.wasOk(), r.accepted) << r.xml.substr (0, 80) << ": " << result.getErrorMessage();
        EXPECT_EQ (h.get (r.id), r.value) << r.xml.substr (0, 80);
    }
}

TEST (State, ARefusedBlockSaysWhy)
{
    ProcessorHarness h;
    juce::MemoryBlock good;
    h.processor.getStateInformation (good);
    auto wrongMagic = good;
    static_cast<juce::uint8*> (wrongMagic.getData())[0] ^= 0x01;

    const struct
    {
        juce::MemoryBlock block;
        // A part of the expected message. The check below looks for it anywhere in the text, so
        // the wording around it may change.
        const char* says;
    } rows[] = {
        { juce::MemoryBlock (good.getData(), 8), "only 8 bytes long" },
        { wrongMagic, "magic number" },
        { withLength (good, -5), "length field is -5" },
        { blockWith ("<DelaysAudioProcessor>\xff</DelaysAudioProcessor>"), "not UTF-8" },
        { blockWith ("<DelaysAudioProcessor><PARAM/>"), "not well-formed XML" },
        { blockWith ("time=60"), "words" },
        { blockWith ("<Other/>"), "root element is <Other>, not <DelaysAudioProcessor>" },
    };
    for (const auto& r : rows)
    {
        const auto result = h.processor.loadState (r.block.getData(), (int) r.block.getSize());
        EXPECT_TRUE (result.getErrorMessage().contains (r.says)) << result.getErrorMessage();
    }
    // The same processor then accepts the undamaged block, so the refusals before it left nothing
    // behind that blocks a later load.
    EXPECT_TRUE (h.processor.loadState (good.getData(), (int) good.getSize()).wasOk());
}
