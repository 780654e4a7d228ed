#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include <xcb/xcb.h>

#include "processor/Parameters.h"
#include "support/ProcessorHarness.h"
#include "tests/editor/OpenEditor.h"

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// A processor playing noise with its editor open. Audio runs on the test's thread, a block at a
// time, with the message loop running in between as in an application: the displays' timers
// fire by themselves.
struct PlayingEditor
{
    PlayingEditor()
    {
        host.set (orvex::paramId::time, 200.0f);
        host.prepare();
    }

    // Plays for about `ms` of wall-clock time.
    void play (int ms)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < until)
        {
            host.run (block());
            for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
            {
            }
            juce::Thread::sleep (5);
        }
    }

    // Whether the scope and the analyser show anything new after `ms` of noise.
    std::pair<bool, bool> displaysRefresh (int ms = 400)
    {
        auto& analyser = editor->getAnalyser();
        const auto levels = [&] {
            std::array<float, AnalyserComponent::numBands> all {};
            for (int band = 0; band < AnalyserComponent::numBands; ++band)
                all[(size_t) band] = analyser.getLevel (band);
            return all;
        };
        const auto columnsBefore = editor->getScope().getColumns();
        const auto levelsBefore = levels();
        play (ms);
        return { editor->getScope().getColumns() != columnsBefore, levels() != levelsBefore };
    }

    // Fresh noise for every block, so that every analyser frame differs.
    std::vector<std::vector<float>> block()
    {
        std::vector<std::vector<float>> b (2, std::vector<float> (512));
        for (auto& channel : b)
            for (auto& s : channel)
                s = random.nextFloat() - 0.5f;
        return b;
    }

    ProcessorHarness host;
    OpenEditor editor { host.processor };
    juce::Random random { 3 };
};

bool onPrivateScreen() { return std::getenv ("ORVEX_TEST_SCREEN") != nullptr; }

// Applies each step, lets the window manager act on it while audio plays, and checks that both
// displays go on refreshing exactly when the step leaves them where they can be seen.
struct Step
{
    const char* what;
    std::function<void()> act;
    bool seen;
};

void walk (PlayingEditor& playing, const std::vector<Step>& steps)
{
    for (const auto& step : steps)
    {
        step.act();
        // The window manager may take a while (it animates minimising and restoring): wait, within
        // reason, until the scope is as the step should leave it.
        const auto giveUp = juce::Time::getMillisecondCounter() + 8000;
        while (playing.displaysRefresh (250).first != step.seen && juce::Time::getMillisecondCounter() < giveUp)
        {
        }

        const auto [scope, analyser] = playing.displaysRefresh();
        EXPECT_EQ (scope, step.seen) << step.what << ": the scope";
        EXPECT_EQ (analyser, step.seen) << step.what << ": the analyser";
    }
}
} // namespace

TEST (DisplaysUnseen, AnEditorOnNoScreenReadsNoTapeAndTransformsNothingWhileAudioPlays)
{
    PlayingEditor playing;
    playing.play (500);

    EXPECT_TRUE (playing.editor->getScope().getColumns().empty());
    EXPECT_EQ (playing.displaysRefresh(), std::make_pair (false, false));
}

// The tests below need a screen of their own (ctest runs them under tests/host/with_display.sh):
// on a desktop with a compositing window manager no window is ever reported covered.
TEST (DisplaysOnScreen, RefreshOnlyWhileTheirWindowIsShownUncoveredAndNotMinimised)
{
    if (! onPrivateScreen())
        GTEST_SKIP() << "needs a private X display with a window manager (ORVEX_TEST_SCREEN)";

    PlayingEditor playing;
    auto& editor = *playing.editor;
    editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);

    // Override-redirect, so the window manager places it exactly over the editor.
    juce::Component cover;
    const auto showCover = [&] {
        cover.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        cover.setBounds (editor.getScreenBounds().expanded (40));
        cover.setVisible (true);
        cover.toFront (false);
    };

    walk (playing, {
                       { "shown", [&] { editor.setVisible (true); }, true },
                       { "minimised", [&] { editor.getPeer()->setMinimised (true); }, false },
                       { "restored", [&] { editor.getPeer()->setMinimised (false); }, true },
                       { "covered by another window", showCover, false },
                       { "uncovered", [&] { cover.removeFromDesktop(); }, true },
                       { "hidden", [&] { editor.setVisible (false); }, false },
                       { "shown again", [&] { editor.setVisible (true); }, true },
                   });
}

TEST (DisplaysOnScreen, InAHostsWindowTheyStopWhileTheHostHidesIt)
{
    if (! onPrivateScreen())
        GTEST_SKIP() << "needs a private X display with a window manager (ORVEX_TEST_SCREEN)";

    // The host's window, which the editor's own window sits in; hiding it hides the editor
    // without the editor's components hearing of it.
    juce::Component hostWindow;
    hostWindow.setSize (600, 300);
    hostWindow.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    hostWindow.setVisible (true);

    PlayingEditor playing;
    playing.editor->addToDesktop (0, hostWindow.getWindowHandle());

    walk (playing, {
                       { "shown in the host's window", [&] { playing.editor->setVisible (true); }, true },
                       { "the host's window hidden", [&] { hostWindow.setVisible (false); }, false },
                       { "the host's window shown again", [&] { hostWindow.setVisible (true); }, true },
                   });
    playing.editor->removeFromDesktop();
}

namespace
{
// The colour the X server shows at a point of a window, read on a connection of the test's own.
juce::Colour colourOnScreen (void* window, int x, int y)
{
    auto* connection = xcb_connect (nullptr, nullptr);
    juce::Colour colour;
    const auto cookie = xcb_get_image (connection, XCB_IMAGE_FORMAT_Z_PIXMAP, (xcb_drawable_t) (std::uintptr_t) window,
                                       (std::int16_t) x, (std::int16_t) y, 1, 1, ~0u);
    if (auto* image = xcb_get_image_reply (connection, cookie, nullptr))
    {
        const auto* pixel = xcb_get_image_data (image);
        colour = juce::Colour (pixel[2], pixel[1], pixel[0]);
        std::free (image);
    }
    xcb_disconnect (connection);
    return colour;
}

void pumpMessages (int ms)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < until)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (5);
    }
}
} // namespace

// A window redraws only when asked, and its drawing must then reach the screen by itself, with
// nothing else happening (no input, no other window's events) to send it to the X server.
TEST (DisplaysOnScreen, ARepaintReachesTheScreenWithNothingElseHappening)
{
    if (! onPrivateScreen())
        GTEST_SKIP() << "needs a private X display with a window manager (ORVEX_TEST_SCREEN)";

    struct Solid : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (colour); }
        juce::Colour colour { juce::Colours::red };
    } solid;
    solid.setOpaque (true);
    solid.setBounds (100, 100, 200, 100);
    solid.addToDesktop (0);
    solid.setVisible (true);
    pumpMessages (1000);
    ASSERT_EQ (colourOnScreen (solid.getWindowHandle(), 50, 50), juce::Colours::red);

    for (auto next : { juce::Colours::blue, juce::Colours::yellow })
    {
        solid.colour = next;
        solid.repaint();
        pumpMessages (300);
        EXPECT_EQ (colourOnScreen (solid.getWindowHandle(), 50, 50), next);
    }
    solid.removeFromDesktop();
}
