/*
 * Holds one base's reading places in memory and carries them to and from a JSON file. The
 * constructor reads the file once; the note and set methods then change only memory and raise
 * FChanged, and nothing reaches the disk until save(). Places pass IsUsable both when read from
 * the file and when handed in by a caller, so the lists hold only relative page paths. A page's
 * path is its identity in the recent articles and in addBookmark; title and scroll are just
 * carried along.
 */
#include "core/readerstate.h"

#include "basefs/basefile.h"
#include "basefs/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

// Written by save() and compared on reading. Changing it makes existing files read as an empty
// state, which the next save() then writes over.
const QString kFormat = QStringLiteral("mobirum-reader-1");
constexpr qint64 kMaxStateSize = 4 * 1024 * 1024;
// More tabs than anyone reads at once are not brought back.
constexpr int kMaxTabs = 50;

QJsonObject ToJson(const ReaderPlace &place)
{
    return {{QStringLiteral("page"), place.page},
            {QStringLiteral("title"), place.title},
            {QStringLiteral("scroll"), place.scroll}};
}

// Missing or mistyped fields become an empty page, an empty title and scroll 0, so a damaged entry
// is sorted out later by IsUsable rather than here.
ReaderPlace FromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    return {object.value(QStringLiteral("page")).toString(), object.value(QStringLiteral("title")).toString(),
            object.value(QStringLiteral("scroll")).toInt()};
}

QJsonArray ToJson(const QVector<ReaderPlace> &places)
{
    QJsonArray array;
    for (const ReaderPlace &place : places)
        array.append(ToJson(place));
    return array;
}

// A place that names no page, or a page outside the base, is dropped on reading.
bool IsUsable(const ReaderPlace &place)
{
    // The path is split into names, so "Articles/../../x" is refused while "Articles/a..b.html"
    // passes.
    return !place.page.isEmpty() && !QDir::isAbsolutePath(place.page)
           && !place.page.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

QVector<ReaderPlace> PlacesFromJson(const QJsonValue &value, int limit)
{
    QVector<ReaderPlace> places;
    for (const QJsonValue &item : value.toArray()) {
        const ReaderPlace place = FromJson(item);
        // Unusable entries don't count towards limit: with limit 2, a bad entry followed by three
        // good ones gives the first two good ones.
        if (IsUsable(place) && places.size() < limit)
            places.append(place);
    }
    return places;
}

int IndexOfPage(const QVector<ReaderPlace> &places, const QString &page)
{
    for (int i = 0; i < places.size(); ++i) {
        if (places.at(i).page == page)
            return i;
    }
    return -1;
}

} // namespace

// FChanged stays false however reading ends, so an empty state from a bad file does not by itself
// count as a change to be saved.
ReaderState::ReaderState(const QString &file) : FFile(file)
{
    QByteArray bytes;
    try {
        if (!IsRegularFile(file))
            return;
        bytes = ReadRegularFile(file, kMaxStateSize);
    } catch (const StorageError &) {
        return;
    }
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    // Bytes that aren't a JSON object give an empty root, whose format is an empty string, so
    // broken files leave here as well.
    if (root.value(QStringLiteral("format")).toString() != kFormat)
        return;
    const ReaderPlace last = FromJson(root.value(QStringLiteral("last")));
    if (IsUsable(last))
        FLast = last;
    FRecent = PlacesFromJson(root.value(QStringLiteral("recent")), RecentLimit);
    FBookmarks = PlacesFromJson(root.value(QStringLiteral("bookmarks")), 10000);
    FTabs = PlacesFromJson(root.value(QStringLiteral("tabs")), kMaxTabs);
    // The index is held to the tabs really kept: with 3 tabs a stored 7 becomes 2. The inner qMax
    // keeps the upper bound from being -1 when there are no tabs, as qBound needs its minimum not
    // above its maximum.
    FCurrentTab = qBound(0, root.value(QStringLiteral("currentTab")).toInt(), qMax(0, int(FTabs.size()) - 1));
}

void ReaderState::setTabs(const QVector<ReaderPlace> &tabs, int current)
{
    QVector<ReaderPlace> kept;
    for (const ReaderPlace &place : tabs) {
        if (IsUsable(place) && kept.size() < kMaxTabs)
            kept.append(place);
    }
    // A single tab is not worth restoring as a set: its page is already the last place. The count
    // is taken after unusable places are dropped.
    if (kept.size() < 2)
        kept.clear();
    current = qBound(0, current, qMax(0, int(kept.size()) - 1));
    // Compared before the assignments below overwrite the old values. Places are equal only if
    // title and scroll match too, so a tab that was merely scrolled counts as a change.
    FChanged = FChanged || !(kept == FTabs) || current != FCurrentTab;
    FTabs = kept;
    FCurrentTab = current;
}

void ReaderState::noteReading(const ReaderPlace &place)
{
    if (!IsUsable(place))
        return;
    FChanged = true;
    FLast = place;
    // The old entry is removed before the new one goes in front, so the page is listed once, with
    // its newest title and scroll. A 16th different page pushes out the oldest.
    const int known = IndexOfPage(FRecent, place.page);
    if (known >= 0)
        FRecent.removeAt(known);
    FRecent.prepend(place);
    if (FRecent.size() > RecentLimit)
        FRecent.resize(RecentLimit);
}

void ReaderState::noteScroll(int scroll)
{
    FChanged = FChanged || scroll != FLast.scroll;
    FLast.scroll = scroll;
    // The front recent article normally is the last place, and both must carry the same scroll.
    // The check matters when the two were read from a file where they differ.
    if (!FRecent.isEmpty() && FRecent.first().page == FLast.page)
        FRecent.first().scroll = scroll;
}

void ReaderState::addBookmark(const ReaderPlace &place)
{
    if (!IsUsable(place))
        return;
    FChanged = true;
    const int known = IndexOfPage(FBookmarks, place.page);
    // Only the scroll moves; the title stays, since the user may have renamed the bookmark.
    if (known >= 0)
        FBookmarks[known].scroll = place.scroll;
    else
        FBookmarks.append(place);
}

void ReaderState::setBookmarks(const QVector<ReaderPlace> &bookmarks)
{
    FChanged = true;
    FBookmarks.clear();
    for (const ReaderPlace &place : bookmarks) {
        if (IsUsable(place))
            FBookmarks.append(place);
    }
}

void ReaderState::save() const
{
    const QJsonObject root{{QStringLiteral("format"), kFormat},
                           {QStringLiteral("last"), ToJson(FLast)},
                           {QStringLiteral("recent"), ToJson(FRecent)},
                           {QStringLiteral("bookmarks"), ToJson(FBookmarks)},
                           {QStringLiteral("tabs"), ToJson(FTabs)},
                           {QStringLiteral("currentTab"), FCurrentTab}};
    const QString folder = QFileInfo(FFile).absolutePath();
    if (!QDir().mkpath(folder))
        throw StorageError(QStringLiteral("Не удалось создать папку «%1».").arg(QDir::toNativeSeparators(folder)));
    WriteFileAtomic(FFile, QJsonDocument(root).toJson(QJsonDocument::Indented));
    // Reached only when the write did not throw, so after a failure changed() still reports
    // unsaved places.
    FChanged = false;
}

// The hash turns a key of any length, slashes included, into a 40-digit file name. Callers must
// spell baseKey the same way each time: with and without a trailing slash are two different files.
QString ReaderStateFile(const QString &baseKey)
{
    const QByteArray hash = QCryptographicHash::hash(baseKey.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/mobirum/reader/")
           + QString::fromLatin1(hash) + QStringLiteral(".json");
}

QString PageInBase(const QString &programFolder, const QString &page)
{
    // The slash ends the last folder's name, so "/media/stick/base2/a.html" is not taken for a
    // page of "/media/stick/base".
    const QString base = QDir::cleanPath(programFolder) + QLatin1Char('/');
    const QString clean = QDir::cleanPath(page);
    if (!clean.startsWith(base))
        return QString();
    return clean.mid(base.size());
}
