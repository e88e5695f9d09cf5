#pragma once

#include <QList>
#include <QPoint>
#include <QString>

// Where the main windows of the program's running copies stand, so that a copy started later
// does not open its window exactly over another's. Each copy keeps one small note, named after
// its process, in the user's runtime folder: "<left> <top>" of its window's frame. A copy that
// ended without taking its note away is known by its process being gone; its note then goes.
class WindowNotes
{
public:
    // folder: where the notes are kept; pid: this copy's process.
    explicit WindowNotes(const QString &folder = DefaultFolder(), qint64 pid = OwnProcess());

    // $XDG_RUNTIME_DIR/mobirum/windows: private to the user, and emptied when the session ends.
    static QString DefaultFolder();
    static qint64 OwnProcess();

    // The places of the other copies' windows that are still running.
    QList<QPoint> otherWindows() const;
    // Throws StorageError when the note cannot be written.
    void noteWindow(const QPoint &place) const;
    // The folder goes with the last note.
    void removeNote() const;

private:
    QString noteOf(qint64 pid) const;

    QString FFolder;
    qint64 FPid;
};
