/*
 * Stores the full-screen text width in the user's settings; a negative value becomes 0 on reading
 * and writing alike, and a missing or non-numeric one reads as 0.
 */
#include "core/readingwidth.h"

#include "core/basefolder.h"

#include <QSettings>

namespace {

const QString kWidth = QStringLiteral("Reading/Width");

} // namespace

int RememberedReadingWidth()
{
    return qMax(0, QSettings(UserSettingsFile(), QSettings::IniFormat).value(kWidth, 0).toInt());
}

void RememberReadingWidth(int width)
{
    QSettings settings(UserSettingsFile(), QSettings::IniFormat);
    settings.setValue(kWidth, qMax(0, width));
    SaveUserSettings(settings);
}
