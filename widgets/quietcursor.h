#pragma once

// A text cursor blinks while the reader types or clicks, and stops, shown steadily, once they
// have left the program alone for a few seconds: every blink repaints the window, which the
// window composes whole through the graphics path, and an idle program must not keep a core
// busy for a blinking cursor nobody watches. Installed once for the application.
void QuietCursorWhenIdle();

// For tests: the seconds of quiet after which the cursor stops blinking.
void SetQuietCursorDelayMs(int ms);
