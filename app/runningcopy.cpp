#include "app/runningcopy.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

constexpr int kAnswerWaitMs = 2000;
const QByteArray kShowRequest = "show\n";
const QByteArray kShownAnswer = "shown\n";

} // namespace

QString RunningCopyAddress(const QString &baseFolder)
{
    QString canonical = QFileInfo(baseFolder).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QDir(baseFolder).absolutePath());
    const QByteArray key = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex().left(20);
    // The runtime folder is the user's own (0700; Qt makes a private one when the session has
    // none), so no other user can put a socket of theirs in its place.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime + QStringLiteral("/mobirum-") + QString::fromLatin1(key);
}

bool AskRunningCopyToShow(const QString &baseFolder)
{
    QLocalSocket socket;
    socket.connectToServer(RunningCopyAddress(baseFolder));
    if (!socket.waitForConnected(kAnswerWaitMs))
        return false;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(kAnswerWaitMs))
        return false;
    while (socket.bytesAvailable() < kShownAnswer.size())
        if (!socket.waitForReadyRead(kAnswerWaitMs))
            return false;
    return socket.readAll().startsWith(kShownAnswer);
}

RunningCopyListener::RunningCopyListener(QObject *parent) : QObject(parent) {}

RunningCopyListener::~RunningCopyListener() = default;

bool RunningCopyListener::listenFor(const QString &baseFolder)
{
    delete FServer;
    // No socket options: with them the socket is made elsewhere and renamed into place, over
    // the socket of a copy that listens there already. The runtime folder keeps others out.
    FServer = new QLocalServer(this);
    connect(FServer, &QLocalServer::newConnection, this, &RunningCopyListener::answerNext);
    const QString address = RunningCopyAddress(baseFolder);
    if (FServer->listen(address))
        return true;
    if (AskRunningCopyToShow(baseFolder))
        return false; // a live copy shows it already
    QLocalServer::removeServer(address); // left by a copy that ended without closing it
    return FServer->listen(address);
}

void RunningCopyListener::answerNext()
{
    while (QLocalSocket *socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
        answer(socket); // what came before the connection was taken
    }
}

void RunningCopyListener::answer(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < kShowRequest.size())
        return;
    const bool show = socket->read(kShowRequest.size()) == kShowRequest;
    if (show)
        socket->write(kShownAnswer);
    socket->disconnectFromServer();
    if (show)
        emit showRequested();
}
