#include "storage/basepath.h"

#include "storage/codepage.h"
#include "storage/errors.h"

#include <QStringList>

namespace {

[[noreturn]] void ThrowOutside(const QString &storedPath)
{
    throw StorageError(QStringLiteral("The path \"%1\" leads outside the program folder")
                           .arg(storedPath));
}

bool IsDriveLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// "\\x", "/x" and "C:x" all name something outside the program folder.
bool IsAbsolute(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return true;
    return path.size() >= 2 && IsDriveLetter(path.at(0)) && path.at(1) == QLatin1Char(':');
}

} // namespace

QString WithTrailingSlash(const QString &folder)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

// "Articles\\Uhod\\..\\Uhod\\a.html" under "/opt/mobirum/" -> "/opt/mobirum/Articles/Uhod/a.html";
// "..\\x" and "Articles\\..\\..\\x" are refused: the base never points above its own folder.
QString NativeBasePath(const QString &programFolder, const QString &storedPath)
{
    const QString path = QString(storedPath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (IsAbsolute(path) || path.contains(QChar(0)))
        ThrowOutside(storedPath);

    QStringList parts;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (parts.isEmpty())
                ThrowOutside(storedPath);
            parts.removeLast();
            continue;
        }
        parts.append(part);
    }

    QString native = WithTrailingSlash(programFolder) + parts.join(QLatin1Char('/'));
    if (path.endsWith(QLatin1Char('/')) && !parts.isEmpty())
        native += QLatin1Char('/');
    return native;
}

QString NativeBasePath(const QString &programFolder, const QByteArray &storedPath)
{
    return NativeBasePath(programFolder, FromCp1251(storedPath));
}

bool IsPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')
            || c == QChar(0))
            return false;
    }
    return true;
}

QString CategoryFilePath(const QString &programFolder, const QByteArray &name)
{
    const QString fileName = FileNameFromCp1251(name);
    if (!IsPlainFileName(fileName))
        throw StorageError(QStringLiteral("\"%1\" cannot be a category name").arg(fileName));
    return WithTrailingSlash(programFolder) + QStringLiteral("Category/") + fileName;
}
