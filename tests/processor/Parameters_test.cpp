/*
 * Checks the processor's parameters as a host sees them: their order, names, defaults, ranges,
 * text forms and their response to unusable numbers. Values appear in two scales, the parameter's
 * own units, which h.get and convertFrom0to1 give, and the normalised 0 to 1 scale of getValue and
 * setValueNotifyingHost. Text typed by a user goes through getValueForText to a normalised value
 * before it is set. The tests start from a fresh ProcessorHarness, so defaults hold until a test
 * sets something.
 */
#include <bit>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "processor/Parameters.h"
#include "support/ProcessorHarness.h"

TEST (Parameters, AFreshProcessorListsThirteenParametersInOrderWithTheirDefaults)
{
    struct Row
    {
        const char* id;
        const char* name;
        float defaultValue;
        const char* label;
    };
    // The rows stand in the order in which the processor lists its parameters, since the loop
    // below pairs row i with parameter i.
    const Row rows[] = {
        { orvex::paramId::wet, "wet", 1.0f, "%" },
        { orvex::paramId::dry, "dry", 0.8f, "%" },
        { orvex::paramId::repeat, "repeat", 0.5f, "%" },
        { orvex::paramId::time, "time", 1816.0f, "ms" },
        { orvex::paramId::beats, "16ths", 4.0f, "16ths" },
        { orvex::paramId::sync, "sync", 0.0f, "" },
        { orvex::paramId::function, "revers", 0.0f, "" },
        { orvex::paramId::hpfCutOff, "HPF", 1000.0f, "" },
        { orvex::paramId::fbDistortionPreGain, "Distortion", 1.0f, "%" },
        { orvex::paramId::fbFilterBypass, "fb Filter Active", 0.0f, "" },
        { orvex::paramId::lpfCutOff, "LPF", 20000.0f, "" },
        { orvex::paramId::model, "type", 2.0f, "" },
        { orvex::paramId::mod, "amount", 0.5f, "%" },
    };

    ProcessorHarness h;
    const auto& all = h.processor.getParameters();
    // An assertion that stops the test, because the loop indexes both lists up to 12.
    ASSERT_EQ (all.size(), 13);
    for (int i = 0; i < 13; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        // The cast gives null for a parameter of another type, and the lines below dereference it.
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), rows[i].id) << i;
        EXPECT_EQ (p->getParameterIndex(), i);
        EXPECT_EQ (p->getName (100), rows[i].name) << rows[i].id;
        EXPECT_EQ (p->getLabel(), rows[i].label) << rows[i].id;
        // The default is compared in the parameter's own units, so time is expected as 1816 and
        // not as a fraction of its range.
        EXPECT_FLOAT_EQ (h.get (rows[i].id), rows[i].defaultValue) << rows[i].id;
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }
}

TEST (Parameters, RangesAndChoicesAreAsPublished)
{
    ProcessorHarness h;
    const auto range = [&] (const char* id) { return h.parameter (id).getNormalisableRange(); };
    EXPECT_EQ (range (orvex::paramId::time).start, 53.0f);
    EXPECT_EQ (range (orvex::paramId::time).end, 2300.0f);
    EXPECT_EQ (range (orvex::paramId::beats).start, 1.0f);
    EXPECT_EQ (range (orvex::paramId::beats).end, 16.0f);
    EXPECT_EQ (range (orvex::paramId::fbDistortionPreGain).start, 1.0f);
    EXPECT_EQ (range (orvex::paramId::fbDistortionPreGain).end, 5.0f);

    EXPECT_EQ (functionChoices, juce::StringArray ({ "Normal", "Revers" }));
    EXPECT_EQ (modelChoices, juce::StringArray ({ "Chorous", "Vibratto", "None" }));
    EXPECT_EQ (h.parameter (orvex::paramId::function).getCurrentValueAsText(), "Normal");
    // The default of 2 is an index into modelChoices counted from zero, which makes it the third
    // entry, "None".
    EXPECT_EQ (h.parameter (orvex::paramId::model).getCurrentValueAsText(), "None");
}

TEST (Parameters, CutOffControlsPutOneKilohertzAtTheirMiddle)
{
    // Compares the exact bits, so even a change in the last place of the skew fails. For a range
    // of 10 to 20000 with 1000 in the middle the skew is log (0.5) / log (990 / 19990), about
    // 0.2306.
    EXPECT_EQ (std::bit_cast<juce::uint32> (orvex::cutOffSkew()), 0x3E6C2DAAu);
    ProcessorHarness h;
    for (const auto* id : { orvex::paramId::hpfCutOff, orvex::paramId::lpfCutOff })
    {
        auto& p = h.parameter (id);
        EXPECT_EQ (p.getNormalisableRange().skew, orvex::cutOffSkew());
        // The midpoint goes through a power function and gets a small tolerance, while both ends
        // of the range must come out exactly.
        EXPECT_NEAR (p.convertFrom0to1 (0.5f), 1000.0f, 0.05f) << id;
        EXPECT_EQ (p.convertFrom0to1 (0.0f), 10.0f) << id;
        EXPECT_EQ (p.convertFrom0to1 (1.0f), 20000.0f) << id;
    }
}

TEST (Parameters, PercentTextShowsAHundredTimesTheValueInGeneralNumberForm)
{
    struct Row
    {
        const char* id;
        float value;
        const char* text;
    };
    // The value is multiplied by 100 and printed with up to six significant digits: 0.1234567
    // becomes 12.34567 and then "12.3457", and 0.0000001 becomes "1e-05". The percent sign is not
    // part of the text.
    const Row rows[] = {
        { orvex::paramId::dry, 0.8f, "80" },
        { orvex::paramId::wet, 1.0f, "100" },
        { orvex::paramId::mod, 0.1234567f, "12.3457" },
        { orvex::paramId::mod, 0.0000001f, "1e-05" },
        { orvex::paramId::fbDistortionPreGain, 1.0f, "100" },
        { orvex::paramId::repeat, 0.0f, "0" },
    };
    ProcessorHarness h;
    for (const auto& r : rows)
    {
        h.set (r.id, r.value);
        EXPECT_EQ (h.parameter (r.id).getCurrentValueAsText(), r.text) << r.id << " at " << r.value;
    }
    EXPECT_EQ (valueToPercentText (0.5f, 1), "50") << "the length limit is ignored";
}

TEST (Parameters, PercentTextIsReadByItsLeadingNumber)
{
    struct Row
    {
        const char* id;
        const char* text;
        float value;
    };
    // The leading number is divided by 100 and then clamped to the parameter's range. "150" means
    // 1.5, which wet cuts to 1, while "250" means 2.5, which fits the 1 to 5 of the distortion
    // gain. Text without a number counts as 0.
    const Row rows[] = {
        { orvex::paramId::dry, "80", 0.8f },
        { orvex::paramId::dry, "80 %", 0.8f },
        { orvex::paramId::dry, "  80%", 0.8f },
        { orvex::paramId::wet, "150", 1.0f },
        { orvex::paramId::fbDistortionPreGain, "250", 2.5f },
        { orvex::paramId::mod, "loud", 0.0f },
    };
    ProcessorHarness h;
    for (const auto& r : rows)
    {
        auto& p = h.parameter (r.id);
        // getValueForText returns a normalised value, so it can be handed straight to the setter,
        // and h.get then reads it back in the parameter's own units.
        p.setValueNotifyingHost (p.getValueForText (r.text));
        EXPECT_NEAR (h.get (r.id), r.value, 1.0e-6f) << r.id << " \"" << r.text << "\"";
    }
    EXPECT_FLOAT_EQ (percentTextToValue ("150"), 1.5f) << "clamped only when it becomes the parameter's value";
    EXPECT_FLOAT_EQ (percentTextToValue ("no number"), 0.0f);
}

// What a host or a user may hand a parameter: text that is no number or a huge one, a value in
// the parameter's own units that is not a number (as an LV2 host sends it), a normalised value
// that is not a number or lies outside 0…1 (as a VST3 host may send it). Every parameter stays
// a finite number in its range, and none of it trips an assertion.
TEST (Parameters, ValuesThatAreNotNumbersLeaveAParameterAsItWas)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    ProcessorHarness h;
    for (auto* base : h.processor.getParameters())
    {
        auto& p = *dynamic_cast<juce::RangedAudioParameter*> (base);
        const auto id = p.getParameterID();
        p.setValueNotifyingHost (0.25f);
        // Read back instead of taken as 0.25, since a parameter with fixed steps may move to the
        // nearest one.
        const auto kept = p.getValue();

        for (const auto* text : { "nan", "inf", "-inf", "1e99999", "-1e99999", "0555555555555555555555e555555555555",
                                  "99999999999999999999999", "" })
        {
            const auto value = p.getValueForText (text);
            // Text only has to yield a usable normalised value here. It is not set, so the
            // parameter still holds kept for the checks that follow.
            EXPECT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << id << " \"" << text << "\"";
        }

        for (const auto v : { nan, -nan, inf, -inf })
        {
            // Converting a number that is not finite yields the parameter's current normalised
            // value, so a caller that sets the result changes nothing.
            EXPECT_EQ (p.convertTo0to1 (v), kept) << id << ": a value in its own units, " << v;
            p.setValueNotifyingHost (v);
            EXPECT_EQ (p.getValue(), kept) << id << ": a normalised value, " << v;
            // Even for such a value the host gets some text to display.
            EXPECT_FALSE (p.getText (v, 100).isEmpty()) << id;
        }
        // Huge but finite numbers are clamped to the ends of the range, unlike the infinities
        // above.
        EXPECT_EQ (p.convertTo0to1 (1.0e30f), 1.0f) << id;
        EXPECT_EQ (p.convertTo0to1 (-1.0e30f), 0.0f) << id;
        // These calls move the parameter away from kept, so they come after the checks that
        // compare with it.
        p.setValueNotifyingHost (1.5f);
        EXPECT_EQ (p.getValue(), 1.0f) << id;
        p.setValueNotifyingHost (-0.5f);
        EXPECT_EQ (p.getValue(), 0.0f) << id;
    }
}
