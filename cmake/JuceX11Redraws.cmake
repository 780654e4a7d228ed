# JUCE 7.0.5's X11 window redraws from a timer of its own at the screen's refresh rate (100 Hz
# where the screen gives none, as under Xvfb) for as long as the window exists: shown or
# minimised, changed or not. Those wake-ups of the timer and message threads cost more than
# everything the editor draws, and nothing in JUCE's interface reaches that timer. Orvex builds
# juce_gui_basics from a copy whose X11 window (juce_linux_Windowing.cpp) runs the timer only
# while it has something to draw: from a repaint request until the picture is drawn, and while
# anything listens to its redraws (juce::VBlankAttachment). A window with no
# repaint pending is then as quiet as the screen it shows.
#
# The copy is made at configure time from the JUCE the build uses; every change is an exact
# replacement that must match once, so a JUCE whose code differs stops the configuration here
# instead of building something untried.

get_target_property(_orvex_gui_sources juce_gui_basics INTERFACE_SOURCES)
list(FILTER _orvex_gui_sources INCLUDE REGEX "/juce_gui_basics/juce_gui_basics\\.cpp$")
if(NOT _orvex_gui_sources)
  message(FATAL_ERROR "juce_gui_basics.cpp is not among juce_gui_basics' sources")
endif()
get_filename_component(_orvex_gui_dir "${_orvex_gui_sources}" DIRECTORY)
set(_orvex_patched_dir "${CMAKE_BINARY_DIR}/juce-x11-redraws")

function(_orvex_replace_once text_var from to)
  string(FIND "${${text_var}}" "${from}" _first)
  string(FIND "${${text_var}}" "${from}" _last REVERSE)
  if(_first EQUAL -1 OR NOT _first EQUAL _last)
    message(FATAL_ERROR "JUCE's juce_linux_Windowing.cpp is not the one cmake/JuceX11Redraws.cmake was written "
                        "for (JUCE 7.0.5): this text is not found exactly once:\n${from}")
  endif()
  string(REPLACE "${from}" "${to}" _result "${${text_var}}")
  set(${text_var} "${_result}" PARENT_SCOPE)
endfunction()

# Written only when different, so that configuring again rebuilds nothing.
function(_orvex_write_if_changed path content)
  file(WRITE "${path}.new" "${content}")
  configure_file("${path}.new" "${path}" COPYONLY)
  file(REMOVE "${path}.new")
endfunction()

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
