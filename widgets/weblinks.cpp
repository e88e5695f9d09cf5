/*
 * Hands an address to xdg-open in a process of its own, or to QDesktopServices when xdg-open is
 * not found, and shows a message when that fails. The process ends after the call has returned, so
 * its outcome arrives through signals, whose handlers share one closure for deletion and the
 * message.
 */
#include "widgets/weblinks.h"

#include "widgets/messagebox.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

namespace {

void SayNoProgram(QWidget *owner, const QUrl &address)
{
    const bool mail = address.scheme() == QLatin1String("mailto");
    ShowFailure(owner, QStringLiteral("Не удалось открыть адрес %1: в системе не найдена программа %2.")
                           .arg(address.toDisplayString(), mail ? QStringLiteral("для почты")
                                                                : QStringLiteral("для просмотра веб-страниц")));
}

} // namespace

// The opener belongs to no window: a browser it started in the foreground outlives the window,
// and one still running when the program ends is left to run.
QProcess *OpenWebAddress(QWidget *owner, const QUrl &address)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(address))
            SayNoProgram(owner, address);
        return nullptr;
    }
    auto *process = new QProcess;
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Turns null if the owner is destroyed while the opener runs; the failure then goes
    // unreported.
    const QPointer<QWidget> window(owner);
    const auto ended = [process, window, address](bool failed) {
        process->deleteLater();
        if (failed && window)
            SayNoProgram(window, address);
    };
    QObject::connect(process, &QProcess::finished, qApp,
                     [ended](int exitCode, QProcess::ExitStatus status) {
                         ended(status != QProcess::NormalExit || exitCode != 0);
                     });
    // A process that fails to start never emits finished, so it is deleted and reported here.
    // Other errors are left out: a crash also emits finished, and would be reported twice.
    QObject::connect(process, &QProcess::errorOccurred, qApp, [ended](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended(true);
    });
    process->start(opener, {address.toString(QUrl::FullyEncoded)});
    return process;
}
