#include "core/basefolder.h"

#include "basefs/basefile.h"
#include "basefs/baselayout.h"
#include "basefs/basepath.h"
#include "basefs/errors.h"
#include "core/userplaces.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace {

const QString kBaseKey = QStringLiteral("Base/Folder");
const QString kRecentKey = QStringLiteral("Base/Recent");
const QString kMatchCaseKey = QStringLiteral("Search/MatchCase");
const QString kPageTextOnlyKey = QStringLiteral("Search/PageTextOnly");
constexpr int kRecentBases = 5;

constexpr QFile::Permissions kFolderPermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                  | QFile::ReadGroup | QFile::ExeGroup
                                                  | QFile::ReadOther | QFile::ExeOther;
constexpr QFile::Permissions kFilePermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                | QFile::ReadOther;

QString Native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString Absolute(const QString &folder)
{
    return WithTrailingSlash(QDir::cleanPath(QDir::current().absoluteFilePath(folder)));
}

// Paths may hold bytes that are not UTF-8 (a stick written on Windows); the system is asked with
// the very bytes.
bool Exists(const QString &path)
{
    struct stat status;
    return ::stat(EncodePath(path).constData(), &status) == 0;
}

bool IsEmptyFolder(const QString &folder)
{
    return QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

QString NoBaseWarning(const QString &folder)
{
    return QStringLiteral("в папке %1 нет базы (нет ни %2, ни %3, ни %4)")
        .arg(Native(QDir::cleanPath(folder)), BaseLayout::Categories, BaseLayout::Articles, BaseLayout::Settings);
}

BaseChoice NamedFolder(const QString &argument)
{
    BaseChoice choice;
    choice.error = NamedFolderError(argument);
    if (!choice.error.isEmpty())
        return choice;
    choice.folder = Absolute(argument);
    if (!HoldsBase(choice.folder))
        choice.warnings << NoBaseWarning(choice.folder);
    return choice;
}

// The user's base folder, filled with the sample base when it is missing or empty; a folder that
// holds anything else is never written into. A user's base where earlier versions kept it opens
// there: it is the user's, and nothing of it is moved.
BaseChoice UserBase(const BasePlaces &places, BaseChoice choice)
{
    if (!places.oldUserBase.isEmpty() && HoldsBase(places.oldUserBase)) {
        choice.folder = WithTrailingSlash(places.oldUserBase);
        return choice;
    }
    choice.folder = WithTrailingSlash(places.userBaseFolder);
    if (HoldsBase(choice.folder))
        return choice;
    if (Exists(places.userBaseFolder)
        && !(IsFolder(places.userBaseFolder) && IsEmptyFolder(places.userBaseFolder))) {
        choice.warnings << NoBaseWarning(choice.folder);
        return choice;
    }
    if (places.sampleBase.isEmpty() || !HoldsBase(places.sampleBase)) {
        choice.warnings << QStringLiteral("образец базы не установлен; %1")
                               .arg(NoBaseWarning(choice.folder));
        return choice;
    }
    try {
        CopySampleBase(places.sampleBase, places.userBaseFolder);
    } catch (const StorageError &error) {
        // A second copy of the program starting at the same moment may have put it there first.
        if (!HoldsBase(choice.folder))
            choice.warnings << QStringLiteral("образец базы не скопирован: %1").arg(error.message());
    }
    return choice;
}

void CopyFile(const QString &from, const QString &to)
{
    CopyFileAtomic(from, to);
    QFile::setPermissions(to, kFilePermissions);
}

void MakeFolder(const QString &path)
{
    if (!QDir().mkdir(path))
        throw StorageError(QStringLiteral("Не удалось создать папку «%1».").arg(Native(path)));
}

void CopyTree(const QString &from, const QString &to)
{
    const QDir source(from);
    QDirIterator entries(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString target = to + QLatin1Char('/') + source.relativeFilePath(path);
        if (entries.fileInfo().isDir())
            MakeFolder(target);
        else
            CopyFile(path, target);
    }
}

} // namespace

bool HoldsBase(const QString &folder)
{
    // A base copied from an old CD may spell its folders in capitals: they still count.
    BasePathResolver resolver(WithTrailingSlash(folder));
    return IsFolder(resolver.inBase(BaseLayout::Categories))
           || IsFolder(resolver.inBase(BaseLayout::Articles))
           || Exists(resolver.inBase(BaseLayout::Settings));
}

BaseChoice ChooseBaseFolder(const BasePlaces &places)
{
    if (!places.argument.isEmpty())
        return NamedFolder(places.argument);
    // A copy carrying its base beside it opens that base, as a portable copy always has.
    if (!places.programFolder.isEmpty() && HoldsBase(places.programFolder))
        return {WithTrailingSlash(places.programFolder), QString(), {}, QString()};
    BaseChoice fallback;
    if (!places.remembered.isEmpty()) {
        if (HoldsBase(places.remembered))
            return {Absolute(places.remembered), QString(), {}, QString()};
        fallback.unavailableChoice = Absolute(places.remembered);
        fallback.warnings << QStringLiteral("выбранная раньше папка базы %1 недоступна").arg(Native(places.remembered));
    }
    return UserBase(places, fallback);
}

QString NamedFolderError(const QString &argument)
{
    if (argument.isEmpty())
        return QString();
    if (!Exists(argument))
        return QStringLiteral("папка базы %1 не найдена").arg(Native(argument));
    if (!IsFolder(argument))
        return QStringLiteral("%1 не папка; укажите папку базы, в которой лежат %2, %3 и %4")
            .arg(Native(argument), BaseLayout::Categories, BaseLayout::Articles, BaseLayout::Settings);
    return QString();
}

BasePlaces RunningProgramPlaces(const QString &argument)
{
    BasePlaces places;
    places.argument = argument;
    places.remembered = RememberedBaseFolder();
    places.programFolder = WithTrailingSlash(QCoreApplication::applicationDirPath());
    places.userBaseFolder = UserBaseFolder();
    places.oldUserBase = OldUserBaseFolder();
    // Beside the installed program first, so that a copy installed under any prefix (or into a
    // staging folder) finds its own sample.
    const QStringList samples = {
        places.programFolder + QStringLiteral(MOBIRUM_DATA_FROM_PROGRAM "/sample"),
        QStringLiteral(MOBIRUM_DATA_FOLDER "/sample"),
    };
    for (const QString &sample : samples) {
        if (HoldsBase(sample)) {
            places.sampleBase = QDir::cleanPath(sample);
            break;
        }
    }
    return places;
}

QString UserBaseFolder()
{
    return OldUserBaseFolder() + QStringLiteral("base/");
}

QString OldUserBaseFolder()
{
    return WithTrailingSlash(UserPlaces::Data());
}

QString UserSettingsFile()
{
    return UserPlaces::SettingsFile();
}

namespace {

// A folder whose name is not UTF-8 is kept as its bytes, so that it comes back the same.
QVariant SettingOfFolder(const QString &folder)
{
    const QByteArray bytes = EncodePath(folder);
    return QString::fromUtf8(bytes) == folder ? QVariant(folder) : QVariant(bytes);
}

QString FolderOfSetting(const QVariant &value)
{
    return value.typeId() == QMetaType::QByteArray ? DecodePath(value.toByteArray()) : value.toString();
}

} // namespace

void SaveUserSettings(QSettings &settings)
{
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw StorageError(QStringLiteral("Не удалось записать файл «%1».").arg(Native(UserSettingsFile())));
}

QString RememberedBaseFolder()
{
    return FolderOfSetting(QSettings(UserSettingsFile(), QSettings::IniFormat).value(kBaseKey));
}

void RememberBaseFolder(const QString &folder)
{
    QSettings settings(UserSettingsFile(), QSettings::IniFormat);
    settings.setValue(kBaseKey, SettingOfFolder(Absolute(folder)));
    SaveUserSettings(settings);
}

SearchMode RememberedPaneSearchMode()
{
    const QSettings settings(UserSettingsFile(), QSettings::IniFormat);
    SearchMode mode;
    mode.matchCase = settings.value(kMatchCaseKey, false).toBool();
    mode.pageTextOnly = settings.value(kPageTextOnlyKey, true).toBool();
    return mode;
}

void RememberPaneSearchMode(const SearchMode &mode)
{
    QSettings settings(UserSettingsFile(), QSettings::IniFormat);
    settings.setValue(kMatchCaseKey, mode.matchCase);
    settings.setValue(kPageTextOnlyKey, mode.pageTextOnly);
    SaveUserSettings(settings);
}

QStringList RecentBaseFolders()
{
    QStringList folders;
    const QVariantList values = QSettings(UserSettingsFile(), QSettings::IniFormat).value(kRecentKey).toList();
    for (const QVariant &value : values) {
        const QString folder = FolderOfSetting(value);
        if (!folder.isEmpty() && !folders.contains(folder) && folders.size() < kRecentBases)
            folders << folder;
    }
    return folders;
}

// Nothing is written when the folder stands first already: a start on the base of last time
// leaves the settings file as it was.
void AddRecentBaseFolder(const QString &folder)
{
    const QString absolute = Absolute(folder);
    QStringList folders = RecentBaseFolders();
    if (folders.value(0) == absolute)
        return;
    folders.removeAll(absolute);
    folders.prepend(absolute);
    while (folders.size() > kRecentBases)
        folders.removeLast();
    QVariantList values;
    for (const QString &recent : std::as_const(folders))
        values << SettingOfFolder(recent);
    QSettings settings(UserSettingsFile(), QSettings::IniFormat);
    settings.setValue(kRecentKey, values);
    SaveUserSettings(settings);
}

void CopySampleBase(const QString &sampleBase, const QString &target)
{
    const QString place = QDir::cleanPath(target);
    const QString parent = QFileInfo(place).absolutePath();
    if (!QDir().mkpath(parent))
        throw StorageError(QStringLiteral("Не удалось создать папку «%1».").arg(Native(parent)));
    QTemporaryDir copy(place + QStringLiteral(".new-XXXXXX"));
    if (!copy.isValid())
        throw StorageError(QStringLiteral("Не удалось создать папку в «%1»: %2.")
                               .arg(Native(parent), copy.errorString()));
    CopyTree(sampleBase, copy.path());
    QFile::setPermissions(copy.path(), kFolderPermissions);
    // rename() puts a folder in the place of an empty one, and fails on anything else.
    if (::rename(QFile::encodeName(copy.path()).constData(), QFile::encodeName(place).constData()) != 0)
        throw StorageError(QStringLiteral("Не удалось переименовать папку «%1» в «%2»: %3.")
                               .arg(Native(copy.path()), Native(place), SystemErrorText(errno)));
    copy.setAutoRemove(false);
}
