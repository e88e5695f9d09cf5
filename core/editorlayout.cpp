/*
 * Keeps the editor window's layout in the user's settings file under three [Editor] keys, which
 * the two functions share. What one writes the other reads back, with defaults standing in for
 * whatever is missing.
 */
#include "core/editorlayout.h"

#include "core/basefolder.h"

#include <QSettings>

namespace {

const QString kSize = QStringLiteral("Editor/Size");
const QString kSplitter = QStringLiteral("Editor/Splitter");
const QString kPreview = QStringLiteral("Editor/Preview");

} // namespace

EditorLayout RememberedEditorLayout()
{
    const QSettings settings(UserSettingsFile(), QSettings::IniFormat);
    EditorLayout layout;
    const QSize size = settings.value(kSize).toSize();
    // A missing or unreadable entry gives QSize(-1, -1), and a stored 0x600 is refused too, so
    // layout.size then stays invalid.
    if (size.width() > 0 && size.height() > 0)
        layout.size = size;
    layout.splitter = settings.value(kSplitter).toByteArray();
    layout.preview = settings.value(kPreview, false).toBool();
    return layout;
}

void RememberEditorLayout(const EditorLayout &layout)
{
    QSettings settings(UserSettingsFile(), QSettings::IniFormat);
    settings.setValue(kSize, layout.size);
    settings.setValue(kSplitter, layout.splitter);
    settings.setValue(kPreview, layout.preview);
    SaveUserSettings(settings);
}
