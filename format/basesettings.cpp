#include "format/basesettings.h"

#include "basefs/basefile.h"
#include "basefs/baselayout.h"
#include "basefs/basepath.h"
#include "basefs/basewrite.h"
#include "basefs/errors.h"
#include "basefs/logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSettings>

#include <cerrno>

#include <unistd.h>

namespace {

const QByteArray kBaseSection = QByteArrayLiteral("DB");
const QByteArray kLastKey = QByteArrayLiteral("last");
const QByteArray kLastDefault = QByteArrayLiteral("<not found>");

const QByteArray kWindowSection = QByteArrayLiteral("TfMain");
const QByteArray kVersionKey = QByteArrayLiteral("Version");
// Bumped when the meaning of the placement keys changes; older placements are then ignored.
const QByteArray kPlacementVersion = QByteArrayLiteral("1");
const QByteArray kLeftKey = QByteArrayLiteral("Left");
const QByteArray kTopKey = QByteArrayLiteral("Top");
const QByteArray kWidthKey = QByteArrayLiteral("Width");
const QByteArray kHeightKey = QByteArrayLiteral("Height");
const QByteArray kStateKey = QByteArrayLiteral("State");
constexpr int kMaximizedState = 2;
const QByteArray kTreeWidthKey = QByteArrayLiteral("TreeWidth");
const QByteArray kZoomKey = QByteArrayLiteral("Zoom");

const QByteArray kLinksSection = QByteArrayLiteral("Links");
const QByteArray kNewsKey = QByteArrayLiteral("News");
const QByteArray kDocs1Key = QByteArrayLiteral("Docs1");
const QByteArray kDocs2Key = QByteArrayLiteral("Docs2");
const QByteArray kNewsDefault = QByteArrayLiteral("http://mobirum.example/");
const QByteArray kDocs1Default = QByteArrayLiteral("http://sotik.example/");
const QByteArray kDocs2Default = QByteArrayLiteral("http://gsmfaq.example/");

const QByteArray kProgramSection = QByteArrayLiteral("Mobirum");
const QByteArray kBaseIdKey = QByteArrayLiteral("BaseId");

// In the user's settings: one group for each base that could not hold its own.
const QString kUserSection = QStringLiteral("BaseSettings");
const QString kFolderKey = QStringLiteral("Folder");
const QString kConfDigestKey = QStringLiteral("ConfDigest");

// No value of a settings file holds a line end: a default that does tells a missing key.
const QByteArray kMissing = QByteArrayLiteral("\n");

std::optional<int> Number(const std::optional<QByteArray> &text)
{
    bool ok = false;
    const int number = text ? text->toInt(&ok) : 0;
    return ok ? std::optional<int>(number) : std::nullopt;
}

std::optional<WindowPlacement> PlacementOf(const std::function<std::optional<QByteArray>(const QByteArray &)> &value)
{
    if (value(kVersionKey) != kPlacementVersion)
        return std::nullopt;
    const std::optional<int> left = Number(value(kLeftKey)), top = Number(value(kTopKey)),
                             width = Number(value(kWidthKey)), height = Number(value(kHeightKey));
    if (!left || !top || !width || !height)
        return std::nullopt;
    return WindowPlacement{QRect(*left, *top, *width, *height), Number(value(kStateKey)) == kMaximizedState};
}

// A base on a CD or a share the user may only read: its settings cannot be written there.
bool RefusesWrites(const QString &folder)
{
    return ::access(EncodePath(folder).constData(), W_OK) != 0
           && (errno == EROFS || errno == EACCES || errno == EPERM);
}

// The settings kept for a base in the user's file are those of conf.ini as it was then; once
// conf.ini has changed (written by a copy that could, or another base in that folder), they no
// longer stand.
QByteArray DigestOf(const QString &file)
{
    QByteArray bytes;
    try {
        if (IsRegularFile(file))
            bytes = ReadRegularFile(file);
    } catch (const StorageError &error) {
        LogFallback(lcFormat(), "the settings' file taken as missing", error);
        bytes = kMissing;
    }
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

} // namespace

BaseSettings::BaseSettings(const QString &baseFolder, const QString &userSettingsFile)
    : FBaseFolder(WithTrailingSlash(baseFolder)), FUserSettingsFile(userSettingsFile)
{
    takeDefaults();
}

QString BaseSettings::file() const
{
    return ResolveInBase(FBaseFolder, BaseLayout::Settings);
}

void BaseSettings::takeDefaults()
{
    FLastCategory = kLastDefault;
    FPlacement.reset();
    FTreeWidth.reset();
    FZoom.reset();
    FBaseId.clear();
    FNews = kNewsDefault;
    FDocs1 = kDocs1Default;
    FDocs2 = kDocs2Default;
}

// Every key the source holds replaces the value there is.
void BaseSettings::read(const Lookup &value)
{
    FLastCategory = value(kBaseSection, kLastKey).value_or(FLastCategory);
    const auto window = [&value](const QByteArray &key) { return value(kWindowSection, key); };
    if (const std::optional<WindowPlacement> placement = PlacementOf(window))
        FPlacement = placement;
    if (const std::optional<int> width = Number(window(kTreeWidthKey)); width && *width > 0)
        FTreeWidth = width;
    if (const std::optional<int> zoom = Number(window(kZoomKey)))
        FZoom = zoom;
    FBaseId = value(kProgramSection, kBaseIdKey).value_or(FBaseId).trimmed();
    FNews = value(kLinksSection, kNewsKey).value_or(FNews);
    FDocs1 = value(kLinksSection, kDocs1Key).value_or(FDocs1);
    FDocs2 = value(kLinksSection, kDocs2Key).value_or(FDocs2);
}

void BaseSettings::load()
{
    takeDefaults();
    const QString conf = file();
    if (PathExists(conf) && !IsRegularFile(conf))
        ReadRegularFile(conf); // says why it is no settings file: a folder, a FIFO, a dangling link
    const IniReader reader(conf);
    read([&reader](const QByteArray &section, const QByteArray &key) -> std::optional<QByteArray> {
        const QByteArray text = reader.readString(section, key, kMissing);
        return text == kMissing ? std::nullopt : std::optional<QByteArray>(text);
    });
    readRemembered();
}

// What the close remembers: the category, the placement, the tree's width, the zoom and the
// base's id.
QList<IniEntry> BaseSettings::entries() const
{
    QList<IniEntry> entries = {{kBaseSection, kLastKey, FLastCategory}};
    if (FPlacement) {
        const QRect &frame = FPlacement->frame;
        entries += {{kWindowSection, kVersionKey, kPlacementVersion},
                    {kWindowSection, kLeftKey, QByteArray::number(frame.left())},
                    {kWindowSection, kTopKey, QByteArray::number(frame.top())},
                    {kWindowSection, kWidthKey, QByteArray::number(frame.width())},
                    {kWindowSection, kHeightKey, QByteArray::number(frame.height())},
                    {kWindowSection, kStateKey, QByteArray::number(FPlacement->maximized ? kMaximizedState : 0)}};
    }
    if (FTreeWidth)
        entries.append({kWindowSection, kTreeWidthKey, QByteArray::number(*FTreeWidth)});
    if (FZoom)
        entries.append({kWindowSection, kZoomKey, QByteArray::number(*FZoom)});
    if (!FBaseId.isEmpty())
        entries.append({kProgramSection, kBaseIdKey, FBaseId});
    return entries;
}

void BaseSettings::save()
{
    const QString conf = file();
    try {
        // conf.ini may be a link a base was shipped with; one that leads out of the base is
        // not written through.
        CheckInsideBase(FBaseFolder, conf);
        IniFile(conf).writeStrings(entries());
    } catch (const StorageError &error) {
        if (!RefusesWrites(FBaseFolder))
            throw;
        const StorageError failure = error;
        try {
            remember();
        } catch (const StorageError &) {
            throw failure;
        }
        return;
    }
    forgetRemembered();
}

bool BaseSettings::baseRefusesWrites() const
{
    return RefusesWrites(FBaseFolder);
}

// ---- the user's settings, for a base that cannot hold its own ---------------------------------

QString BaseSettings::userGroup() const
{
    const QString canonical = CanonicalPath(FBaseFolder);
    const QByteArray folder = EncodePath(canonical.isEmpty() ? QDir(FBaseFolder).absolutePath() : canonical);
    return kUserSection + QLatin1Char('/')
           + QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex());
}

void BaseSettings::readRemembered()
{
    if (FUserSettingsFile.isEmpty())
        return;
    QSettings settings(FUserSettingsFile, QSettings::IniFormat);
    settings.beginGroup(userGroup());
    if (settings.value(kConfDigestKey).toByteArray() != DigestOf(file()))
        return;
    read([&settings](const QByteArray &section, const QByteArray &key) -> std::optional<QByteArray> {
        const QString name = QString::fromLatin1(section + '/' + key);
        return settings.contains(name) ? std::optional<QByteArray>(settings.value(name).toByteArray())
                                       : std::nullopt;
    });
}

void BaseSettings::remember() const
{
    if (FUserSettingsFile.isEmpty())
        throw StorageError(QStringLiteral("Нет файла настроек пользователя."));
    QSettings settings(FUserSettingsFile, QSettings::IniFormat);
    settings.remove(userGroup());
    settings.beginGroup(userGroup());
    settings.setValue(kFolderKey, FBaseFolder);
    settings.setValue(kConfDigestKey, DigestOf(file()));
    for (const IniEntry &entry : entries())
        settings.setValue(QString::fromLatin1(entry.section + '/' + entry.key), entry.value);
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw StorageError(QStringLiteral("Не удалось записать файл «%1».").arg(QDir::toNativeSeparators(FUserSettingsFile)));
}

// Once conf.ini holds the settings again, the user's copy would only stand in their way.
void BaseSettings::forgetRemembered() const
{
    if (FUserSettingsFile.isEmpty() || !PathExists(FUserSettingsFile))
        return;
    QSettings settings(FUserSettingsFile, QSettings::IniFormat);
    if (!settings.contains(userGroup() + QLatin1Char('/') + kConfDigestKey))
        return;
    settings.remove(userGroup());
    settings.sync(); // a failure leaves a copy that no longer matches conf.ini: it is not used
}
