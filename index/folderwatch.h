#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

// Hears of every change in a folder and all the folders below it (links to folders are not
// followed), through the system's file change notices. Nothing runs on its own: the notices
// wait in the system until takeChanges() collects them, so a caller that collects them first
// knows of every change made before.
class FolderWatch
{
public:
    FolderWatch() = default;
    ~FolderWatch();
    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;

    // False when the system cannot watch the folder: no notices, too many folders, or a file
    // system whose changes may come from elsewhere without notice (a network share).
    bool start(const QString &folder);
    bool active() const { return FFd >= 0 && !FLost; }
    // Readable when notices wait; -1 when not watching.
    int descriptor() const { return FFd; }

    // Paths relative to the folder watched, the bytes of their names, '/' between them.
    struct Changes
    {
        QSet<QByteArray> entries; // an entry of a folder changed, came or went
        QSet<QByteArray> folders; // anything below this folder may have changed
        bool everything = false;  // notices were lost: anything may have changed
        bool empty() const { return entries.isEmpty() && folders.isEmpty() && !everything; }
    };
    // Collects every notice waiting, without blocking.
    void takeChanges(Changes &changes);

private:
    void watchTree(const QByteArray &relative, Changes *changes);
    void forgetTree(const QByteArray &relative);

    int FFd = -1;
    bool FLost = false;
    QByteArray FRoot; // with a trailing '/'
    QHash<int, QByteArray> FFolders; // watch -> folder relative to the root ("" for the root)
};
