#pragma once

#include <iostream>

#include <juce_core/juce_core.h>

// While alive, JUCE assertions raised in the named source file are counted instead of
// reported; everything else still reaches the log (and so fails the test). For feeding
// deliberately malformed input to JUCE code that asserts on it before rejecting it.
class TolerateAssertions : private juce::Logger
{
public:
    explicit TolerateAssertions (juce::String sourceFile) : file (std::move (sourceFile))
    {
        previous = juce::Logger::getCurrentLogger();
        juce::Logger::setCurrentLogger (this);
    }

    ~TolerateAssertions() override { juce::Logger::setCurrentLogger (previous); }

    int tolerated = 0;

private:
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure in " + file + ":"))
            ++tolerated;
        else
            std::cerr << message << '\n';
    }

    juce::String file;
    juce::Logger* previous = nullptr;
};
