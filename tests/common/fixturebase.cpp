/*
 * Builds a small base on disk for a test and reads it back for comparison. A page starts from the
 * template resource, is changed as a list of lines, and reaches the disk through writeLines(),
 * which adds the line ends and encodes the text. Writers and readers share path(), so relative
 * names resolve inside the temporary folder.
 */
#include "common/fixturebase.h"

#include "resources/resources.h"
#include "format/inifile.h"

#include <QDirIterator>

#include <algorithm>

namespace Fixture {

QStringList templatePage(const QString &title, const QStringList &textLines)
{
    QFile resource(Res::Page);
    if (!resource.open(QIODevice::ReadOnly))
        qFatal("page template resource missing");
    QByteArray bytes = resource.readAll();
    bytes.truncate(bytes.indexOf('\0'));
    QStringList lines = unicode(bytes).split(QStringLiteral("\r\n"));
    lines.removeLast(); // the final line end
    lines[24] = title;
    lines.removeAt(30);
    for (int i = 0; i < textLines.size(); ++i)
        lines.insert(30 + i, textLines.at(i));
    return lines;
}

TemporaryBase::TemporaryBase()
{
    if (!dir.isValid())
        qFatal("cannot make a temporary folder for a base: %s", qPrintable(dir.errorString()));
}

void TemporaryBase::category(const QString &name, const QStringList &lines) const
{
    writeLines(path(QStringLiteral("Category/") + name), lines);
}

void TemporaryBase::page(const QString &relative, const QString &title, const QStringList &text) const
{
    writeLines(path(relative), templatePage(title, text));
}

void TemporaryBase::conf(const QString &lastCategory) const
{
    writeLines(path(QStringLiteral("conf.ini")), {QStringLiteral("[DB]"), QStringLiteral("last=") + lastCategory});
}

QByteArray TemporaryBase::confValue(const char *section, const char *key) const
{
    return IniFile(path(QStringLiteral("conf.ini"))).readString(section, key, "(none)");
}

QMap<QString, QByteArray> TemporaryBase::snapshot(const QStringList &leftOut) const
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = QDir(dir.path()).relativeFilePath(file);
        // A plain prefix test: "conf" leaves out conf.ini as well as what lies in a folder conf/.
        if (std::any_of(leftOut.begin(), leftOut.end(), [&](const QString &start) { return relative.startsWith(start); }))
            continue;
        // Links are followed here, so a link to a folder counts as a folder. A FIFO must not get
        // as far as readBytes(), where opening it would block until a writer came.
        if (QFileInfo(file).isDir())
            files.insert(relative + QLatin1Char('/'), QByteArray());
        else if (!QFileInfo(file).isFile())
            files.insert(relative, QByteArrayLiteral("(a link leading nowhere, a FIFO)"));
        else
            files.insert(relative, readBytes(file));
    }
    return files;
}

} // namespace Fixture
