#include "core/readingwidth.h"

#include "core/basefolder.h"
#include "basefs/errors.h"

#include <QDir>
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
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw StorageError(QStringLiteral("Не удалось записать файл «%1».").arg(QDir::toNativeSeparators(UserSettingsFile())));
}
