#pragma once

#include <QByteArray>
#include <QSize>

// The editor's window as the user left it, in the user's own settings (mobirum.conf, [Editor]),
// the same for every base: its size, the place of the divider between the text and the preview,
// and whether the preview was shown.
struct EditorLayout
{
    QSize size;          // invalid when none was remembered
    QByteArray splitter; // QSplitter::saveState()
    bool preview = false;
};

EditorLayout RememberedEditorLayout();
// Throws StorageError when the settings cannot be written.
void RememberEditorLayout(const EditorLayout &layout);
