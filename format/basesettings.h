#pragma once

#include "format/inifile.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

// Where the main window stood: its frame (as move() and resize() take it back) and whether it
// was maximized.
struct WindowPlacement
{
    QRect frame;
    bool maximized = false;

    bool operator==(const WindowPlacement &other) const
    {
        return frame == other.frame && maximized == other.maximized;
    }
};

// The settings of a base, kept in its conf.ini (code page 1251), with every key and its default
// here: read once when the base is opened, written once when it is closed.
//
//   [DB]     last=<the category shown last>
//   [TfMain] Version=1, Left, Top, Width, Height, State=2 (maximized) or 0: the placement;
//            TreeWidth, Zoom: the tree's width and the page's zoom in percent
//   [Links]  News, Docs1, Docs2: the web sites of the menu and the two links
//   [Mobirum] BaseId=<a UUID>: the base's own name, which stays when the base is moved or copied
//
// Keys other programs or older versions wrote stay as they are. A base that cannot be written
// (a CD, a share the user may only read) keeps what the close would have written in the user's
// own settings file instead, keyed by the base's folder; load() then takes it from there, until
// a close can write conf.ini again.
class BaseSettings
{
public:
    // userSettingsFile: the user's own settings (QSettings' INI format).
    BaseSettings(const QString &baseFolder, const QString &userSettingsFile);

    // Takes every default, then what conf.ini and the user's settings hold. A value that does
    // not read as one keeps its default. Throws StorageError saying why when conf.ini is there
    // but is no file (a folder, a FIFO, a dangling link); the defaults then stand.
    void load();

    // Writes every setting the close remembers into conf.ini in one atomic write. When the base
    // refuses writes, they go to the user's settings silently. Throws StorageError naming
    // conf.ini when it cannot be written otherwise (a folder in its place, a link out of the
    // base, a full disk), or when neither can be written.
    void save();

    // conf.ini as it is spelled on disk (CONF.INI in old copies).
    QString file() const;

    QByteArray lastCategory() const { return FLastCategory; }
    void setLastCategory(const QByteArray &category) { FLastCategory = category; }

    // None when no placement of this program's kind was remembered.
    std::optional<WindowPlacement> placement() const { return FPlacement; }
    void setPlacement(const WindowPlacement &placement) { FPlacement = placement; }

    // The tree's width in pixels, none when none (or none above 0) was remembered.
    std::optional<int> treeWidth() const { return FTreeWidth; }
    void setTreeWidth(int width) { FTreeWidth = width; }
    std::optional<int> zoom() const { return FZoom; }
    void setZoom(int percent) { FZoom = percent; }

    // Empty when conf.ini names none.
    QByteArray baseId() const { return FBaseId; }
    void setBaseId(const QByteArray &id) { FBaseId = id; }
    // A base on a CD or a share the user may only read: conf.ini cannot be written there.
    bool baseRefusesWrites() const;

    QByteArray newsAddress() const { return FNews; }
    QByteArray docs1Address() const { return FDocs1; }
    QByteArray docs2Address() const { return FDocs2; }

private:
    // The value of a key, none when the source does not hold it.
    using Lookup = std::function<std::optional<QByteArray>(const QByteArray &section, const QByteArray &key)>;
    void takeDefaults();
    void read(const Lookup &value);
    QList<IniEntry> entries() const;
    QString userGroup() const;
    void readRemembered();
    void remember() const;
    void forgetRemembered() const;

    QString FBaseFolder;
    QString FUserSettingsFile;
    QByteArray FLastCategory;
    std::optional<WindowPlacement> FPlacement;
    std::optional<int> FTreeWidth;
    std::optional<int> FZoom;
    QByteArray FBaseId;
    QByteArray FNews;
    QByteArray FDocs1;
    QByteArray FDocs2;
};
