/*
 * Puts small shell scripts in place of the system's openers and talks to them through two files in
 * gFolder: the scripts append addresses to one and read their exit status from the other.
 * Install() has to come first, as it sets gFolder, from which the other calls derive their paths.
 * Processes started afterwards inherit the changed PATH and BROWSER.
 */
#include "common/standinopener.h"

#include <QDir>
#include <QFile>

namespace {

QString gFolder;

QString Log()
{
    return gFolder + QStringLiteral("/opened");
}

QString Status()
{
    return gFolder + QStringLiteral("/status");
}

void WriteScript(const QString &path, const QByteArray &text)
{
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate) || script.write(text) != text.size())
        qFatal("cannot write the stand-in opener %s", qPrintable(path));
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

void StandInOpener::Install(const QString &folder)
{
    gFolder = QDir::cleanPath(folder);
    QDir().mkpath(gFolder);
    const QByteArray log = QFile::encodeName(Log());
    const QByteArray status = QFile::encodeName(Status());
    // The last argument is the address (xdg-email may get options before it).
    const QByteArray text = "#!/bin/sh\n"
                            "for last; do :; done\n"
                            "printf '%s\\n' \"$last\" >> '" + log + "'\n"
                            "[ -s '" + status + "' ] && exit \"$(cat '" + status + "')\"\n"
                            "exit 0\n";
    for (const char *name : {"xdg-open", "xdg-email", "stand-in-browser"})
        WriteScript(gFolder + QLatin1Char('/') + QLatin1String(name), text);
    qputenv("PATH", QFile::encodeName(gFolder) + ':' + qgetenv("PATH"));
    qputenv("BROWSER", QFile::encodeName(gFolder + QStringLiteral("/stand-in-browser")));
    // A folder used before may hold an old log and status, so both are reset.
    Clear();
    Answer(0);
}

QStringList StandInOpener::Opened()
{
    QFile log(Log());
    // No log means that nothing has been opened since Clear(), hence an empty list.
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void StandInOpener::Clear()
{
    QFile::remove(Log());
}

void StandInOpener::Answer(int exitStatus)
{
    QFile status(Status());
    if (status.open(QIODevice::WriteOnly | QIODevice::Truncate))
        status.write(QByteArray::number(exitStatus));
}
