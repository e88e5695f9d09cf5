#pragma once

// The width of the text when reading full screen, as the user last set it, in the user's own
// settings (mobirum.conf, [Reading]), the same for every base: 0 for the whole screen's width.
int RememberedReadingWidth();
// Throws StorageError when the settings cannot be written.
void RememberReadingWidth(int width);
