/*
 * Starts the test program with JUCE initialised before the first test and shut down after the
 * last.
 */
#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

namespace
{
// JUCE's message manager and singletons, once per test process.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
} // namespace

// GoogleTest takes ownership of the environment and deletes it, so nothing here does.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment);
    return RUN_ALL_TESTS();
}
