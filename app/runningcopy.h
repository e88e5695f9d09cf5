#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// One window per base for each user: a copy of the program that shows a base listens on a local
// socket of its own for that base, in the user's private runtime folder; a later start on the
// same base asks it to come to the front and ends. Copies of other users, and of other
// computers on a shared base, are the filing lock's business, not this one's.

// The socket's path for the base in baseFolder: the same for every spelling of the folder
// (a link, a trailing slash), another for another base.
QString RunningCopyAddress(const QString &baseFolder);

// Asks the copy that shows the base in baseFolder to come to the front; true when one answered.
// Waits at most a moment: a copy that hangs is taken for none.
bool AskRunningCopyToShow(const QString &baseFolder);

// The listening end, kept by the copy that shows a base.
class RunningCopyListener : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RunningCopyListener)

public:
    explicit RunningCopyListener(QObject *parent = nullptr);
    ~RunningCopyListener() override;

    // Listens for the base in baseFolder from now on, and no longer for the one before. A socket
    // left by a copy that crashed is taken over; one that a live copy answers on is left to it
    // (false then).
    bool listenFor(const QString &baseFolder);

signals:
    // A later start on this base asked for the window.
    void showRequested();

private:
    void answerNext();
    void answer(QLocalSocket *socket);

    QLocalServer *FServer = nullptr;
};
