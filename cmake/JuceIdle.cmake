# Two places where JUCE 7.0.5 keeps a thread busy while nothing happens, mended in copies of
# JUCE's own sources that the build uses instead. Each copy is made at configure time from the
# JUCE the build uses; every change is an exact replacement that must match once, so a JUCE whose
# code differs stops the configuration here instead of building something untried.
#
# 1. The X11 window (juce_gui_basics, native/juce_linux_Windowing.cpp) redraws from a timer of its
#    own at the screen's refresh rate (100 Hz where the screen gives none, as under Xvfb) for as
#    long as the window exists: shown or minimised, changed or not. Those wake-ups of the timer and
#    message threads cost more than everything the editor draws, and nothing in JUCE's interface
#    reaches that timer. The copy runs the timer only while the window has something to draw:
#    from a repaint request until the picture is drawn and sent, and while anything listens to
#    its redraws (juce::VBlankAttachment).
# 2. The message thread that JUCE's VST3 plug-in runs for itself while the host's run loop does
#    not drive it (no editor open) looks for a message every millisecond
#    (juce_audio_plugin_client, utility/juce_LinuxMessageThread.h). The copy waits for one, up to
#    100 ms at a time.

# Written only when different, so that configuring again rebuilds nothing.
function(_orvex_write_if_changed path content)
  file(WRITE "${path}.new" "${content}")
  configure_file("${path}.new" "${path}" COPYONLY)
  file(REMOVE "${path}.new")
endfunction()

function(_orvex_replace_once text_var from to)
  string(FIND "${${text_var}}" "${from}" _first)
  string(FIND "${${text_var}}" "${from}" _last REVERSE)
  if(_first EQUAL -1 OR NOT _first EQUAL _last)
    message(FATAL_ERROR "JUCE's sources are not the ones cmake/JuceIdle.cmake was written for (JUCE 7.0.5): "
                        "this text is not found exactly once:\n${from}")
  endif()
  string(REPLACE "${from}" "${to}" _result "${${text_var}}")
  set(${text_var} "${_result}" PARENT_SCOPE)
endfunction()

set(_orvex_patched_dir "${CMAKE_BINARY_DIR}/juce-idle")

#---------------------------------------------------------------------------------------------------
# 1. The X11 window.
get_target_property(_orvex_gui_sources juce_gui_basics INTERFACE_SOURCES)
list(FILTER _orvex_gui_sources INCLUDE REGEX "/juce_gui_basics/juce_gui_basics\\.cpp$")
if(NOT _orvex_gui_sources)
  message(FATAL_ERROR "juce_gui_basics.cpp is not among juce_gui_basics' sources")
endif()
get_filename_component(_orvex_gui_dir "${_orvex_gui_sources}" DIRECTORY)
file(READ "${_orvex_gui_dir}/native/juce_linux_Windowing.cpp" _orvex_windowing)

# The manager knows the rate it was given and runs only while redraws are wanted. A repaint
# request asks it to start through a message rather than at once: a window drawn right after its
# repaint requests, in the same turn of the message loop, then never starts it.
_orvex_replace_once(_orvex_windowing
"    class LinuxVBlankManager  : public Timer
    {
    public:
        explicit LinuxVBlankManager (std::function<void()> cb)  : callback (std::move (cb))
        {
            jassert (callback);
        }
"
"    class LinuxVBlankManager  : public Timer,
                                private AsyncUpdater
    {
    public:
        LinuxVBlankManager (std::function<void()> cb, std::function<bool()> wantedCb)
            : callback (std::move (cb)), wanted (std::move (wantedCb))
        {
            jassert (callback);
        }

        // Orvex: the rate is kept, and used only while redraws are wanted.
        void setRate (int hz)
        {
            rate = hz;
            if (isTimerRunning() && getTimerInterval() != 1000 / rate)
                startTimerHz (rate);
        }

        // From the message loop's next turn: sends Xlib's buffered requests, which no redraw may
        // come to send now, and starts the redraws if they are wanted.
        void flushSoon()
        {
            triggerAsyncUpdate();
        }

        void handleAsyncUpdate() override
        {
            if (auto* display = XWindowSystem::getInstance()->getDisplay())
            {
                XWindowSystemUtilities::ScopedXLock xLock;
                X11Symbols::getInstance()->xFlush (display);
            }

            if (! isTimerRunning() && wanted())
                startTimerHz (rate);
        }

        std::function<bool()> wanted;
        int rate = 100;
")

_orvex_replace_once(_orvex_windowing
"    LinuxVBlankManager vBlankManager { [this]() { onVBlank(); } };
"
"    LinuxVBlankManager vBlankManager { [this]() { onVBlank(); }, [this] { return redrawsWanted(); } };
")

_orvex_replace_once(_orvex_windowing
"            if (vBlankManager.getTimerInterval() != frequencyToUse)
                vBlankManager.startTimerHz (frequencyToUse);
"
"            vBlankManager.setRate (frequencyToUse);
")

# A repaint request starts the redraws...
_orvex_replace_once(_orvex_windowing
"        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
"
"        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));

        vBlankManager.flushSoon();
")

# ...which stop once nothing is left to draw or to hand to the X server, and nobody listens.
_orvex_replace_once(_orvex_windowing
"        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();
    }
"
"        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();

        stopRedrawsIfIdle();
    }

    // Orvex: idle until the next repaint request, once nothing is left to draw and nobody listens.
    // (A listener added while idle is called from the next repaint on; the backing image is kept
    // rather than released after 3 s. A drawing the X server has yet to finish needs no redraw:
    // the next drawing asks after it first.)
    bool redrawsWanted() const
    {
        return ! vBlankListeners.isEmpty() || (repainter != nullptr && repainter->hasWork());
    }

    void stopRedrawsIfIdle()
    {
        if (! redrawsWanted())
            vBlankManager.stopTimer();
    }
")

# Requests that change the window's state (shown, minimised, moved, titled, raised, focused) are
# sent on the message loop's next turn: before, the redraw running every few milliseconds sent
# them (a window restored by the program itself would otherwise stay minimised).
foreach(_orvex_method
    "    void setVisible (bool shouldBeVisible) override
    {
"
    "    void setTitle (const String& title) override
    {
"
    "    void setMinimised (bool shouldBeMinimised) override
    {
"
    "    void toFront (bool makeActive) override
    {
"
    "    void toBehind (ComponentPeer* other) override
    {
"
    "    void grabFocus() override
    {
"
    "    void forceSetBounds (const Rectangle<int>& correctedNewBounds, bool isNowFullScreen)
    {
")
  _orvex_replace_once(_orvex_windowing "${_orvex_method}" "${_orvex_method}        vBlankManager.flushSoon();
")
endforeach()

# A window drawn at once, on request, needs no redraw after it. As a redraw does, it first takes
# the X server's word that its last drawing is done (which Xlib may hold in its queue, unseen by
# the event loop): otherwise it would leave the drawing to the next redraw.
_orvex_replace_once(_orvex_windowing
"        if (repainter != nullptr)
            repainter->performAnyPendingRepaintsNow();
    }
"
"        XWindowSystem::getInstance()->processPendingPaintsForWindow (windowH);

        if (repainter != nullptr)
            repainter->performAnyPendingRepaintsNow();

        stopRedrawsIfIdle();
    }
")

_orvex_replace_once(_orvex_windowing
"        void repaint (Rectangle<int> area)
        {
            regionsNeedingRepaint.add (area * peer.currentScaleFactor);
        }
"
"        void repaint (Rectangle<int> area)
        {
            regionsNeedingRepaint.add (area * peer.currentScaleFactor);
        }

        // Orvex: regions still to draw.
        bool hasWork() const { return ! regionsNeedingRepaint.isEmpty(); }
")

# Xlib keeps requests in its buffer until something sends them; the redraw that ran every few
# milliseconds did. A drawing is now sent as soon as it is made: no later redraw may come to send it.
_orvex_replace_once(_orvex_windowing
"                for (auto& i : originalRepaintRegion)
                   XWindowSystem::getInstance()->blitToWindow (peer.windowH, image, i, totalArea);
            }
"
"                for (auto& i : originalRepaintRegion)
                   XWindowSystem::getInstance()->blitToWindow (peer.windowH, image, i, totalArea);

                XWindowSystemUtilities::ScopedXLock xLock;
                X11Symbols::getInstance()->xFlush (XWindowSystem::getInstance()->getDisplay());
            }
")

_orvex_write_if_changed("${_orvex_patched_dir}/juce_linux_Windowing.cpp" "${_orvex_windowing}")

# The module's one source, its includes pointing at the original files but for the window.
file(READ "${_orvex_gui_sources}" _orvex_gui_cpp)
string(REPLACE "#include \"" "#include \"${_orvex_gui_dir}/" _orvex_gui_cpp "${_orvex_gui_cpp}")
_orvex_replace_once(_orvex_gui_cpp
  "#include \"${_orvex_gui_dir}/native/juce_linux_Windowing.cpp\""
  "#include \"${_orvex_patched_dir}/juce_linux_Windowing.cpp\"")
_orvex_write_if_changed("${_orvex_patched_dir}/juce_gui_basics.cpp" "${_orvex_gui_cpp}")

get_target_property(_orvex_all_gui_sources juce_gui_basics INTERFACE_SOURCES)
list(TRANSFORM _orvex_all_gui_sources REPLACE "^${_orvex_gui_sources}$" "${_orvex_patched_dir}/juce_gui_basics.cpp")
set_property(TARGET juce_gui_basics PROPERTY INTERFACE_SOURCES ${_orvex_all_gui_sources})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${_orvex_gui_dir}/native/juce_linux_Windowing.cpp" "${_orvex_gui_sources}")

#---------------------------------------------------------------------------------------------------
# 2. The VST3 plug-in's own message thread.

get_target_property(_orvex_vst3_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FILTER _orvex_vst3_sources INCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
if(NOT _orvex_vst3_sources)
  message(FATAL_ERROR "juce_audio_plugin_client_VST3.cpp is not among the VST3 wrapper's sources")
endif()
get_filename_component(_orvex_client_dir "${_orvex_vst3_sources}" DIRECTORY)

file(READ "${_orvex_client_dir}/utility/juce_LinuxMessageThread.h" _orvex_thread)
_orvex_replace_once(_orvex_thread
"        while (! threadShouldExit())
        {
            if (! dispatchNextMessageOnSystemQueue (true))
                Thread::sleep (1);
        }
"
"        // Orvex: waits for one of JUCE's descriptors to have something (at most 100 ms, to see a
        // request to stop even when another thread took the event) rather than looking every
        // millisecond.
        while (! threadShouldExit())
        {
            if (dispatchNextMessageOnSystemQueue (true))
                continue;

            std::vector<pollfd> waitFor;
            for (auto fd : LinuxEventLoopInternal::getRegisteredFds())
                waitFor.push_back ({ fd, POLLIN, 0 });
            poll (waitFor.data(), (nfds_t) waitFor.size(), 100);
        }
")
_orvex_replace_once(_orvex_thread
"#if JUCE_LINUX || JUCE_BSD

namespace juce
{
"
"#if JUCE_LINUX || JUCE_BSD

#include <poll.h>
#include <vector>
#include \"juce_events/native/juce_linux_EventLoopInternal.h\"

namespace juce
{
")
_orvex_replace_once(_orvex_thread
"        signalThreadShouldExit();
        stopThread (-1);
"
"        signalThreadShouldExit();
        // Orvex: a message wakes the thread from its wait, to see that it should stop.
        MessageManager::callAsync ([] {});
        stopThread (-1);
")
_orvex_write_if_changed("${_orvex_patched_dir}/juce_LinuxMessageThread.h" "${_orvex_thread}")

file(READ "${_orvex_client_dir}/VST3/juce_VST3_Wrapper.cpp" _orvex_wrapper)
string(REPLACE "#include \"../utility/" "#include \"${_orvex_client_dir}/utility/" _orvex_wrapper "${_orvex_wrapper}")
_orvex_replace_once(_orvex_wrapper
  "#include \"${_orvex_client_dir}/utility/juce_LinuxMessageThread.h\""
  "#include \"${_orvex_patched_dir}/juce_LinuxMessageThread.h\"")
# The thread's copy needs JUCE's list of descriptors, which the wrapper declares later (once only).
_orvex_replace_once(_orvex_wrapper
"#if JUCE_LINUX || JUCE_BSD
 #include \"juce_events/native/juce_linux_EventLoopInternal.h\"
"
"#if JUCE_LINUX || JUCE_BSD
")
_orvex_write_if_changed("${_orvex_patched_dir}/juce_VST3_Wrapper.cpp" "${_orvex_wrapper}")

file(READ "${_orvex_vst3_sources}" _orvex_vst3_cpp)
_orvex_replace_once(_orvex_vst3_cpp
  "#include \"VST3/juce_VST3_Wrapper.cpp\""
  "#include \"${_orvex_patched_dir}/juce_VST3_Wrapper.cpp\"")
_orvex_write_if_changed("${_orvex_patched_dir}/juce_audio_plugin_client_VST3.cpp" "${_orvex_vst3_cpp}")

get_target_property(_orvex_all_vst3_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(TRANSFORM _orvex_all_vst3_sources REPLACE "^${_orvex_vst3_sources}$"
     "${_orvex_patched_dir}/juce_audio_plugin_client_VST3.cpp")
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${_orvex_all_vst3_sources})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_orvex_vst3_sources}"
  "${_orvex_client_dir}/VST3/juce_VST3_Wrapper.cpp" "${_orvex_client_dir}/utility/juce_LinuxMessageThread.h")
