#include "editor/Dial.h"

Dial::Dial()
{
    setSliderStyle (RotaryHorizontalVerticalDrag);
    setTextBoxStyle (NoTextBox, false, 90, 15);
    // The bubble lives inside the dial, so it needs no window of its own.
    setPopupDisplayEnabled (true, false, this, 2000);
}
