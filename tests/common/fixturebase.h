#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <QTemporaryDir>

// Helpers that build small knowledge bases for tests: text is given in Unicode and written in
// code page 1251 with CR LF line ends, as the program keeps it.
namespace Fixture {

inline QByteArray cp1251(const QString &text)
{
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
}

inline QString unicode(const QByteArray &bytes)
{
    QStringDecoder decoder("windows-1251");
    return decoder.decode(bytes);
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write fixture file %s", qPrintable(path));
    file.write(bytes);
}

// Lines joined with CR LF after every line.
inline void writeLines(const QString &path, const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    writeBytes(path, cp1251(text));
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// A page laid out like the program's template, with the title on line 24 and the text lines
// from line 30 on.
QStringList templatePage(const QString &title, const QStringList &textLines);

// A base in a temporary folder of its own, gone with it.
class TemporaryBase
{
public:
    TemporaryBase();
    TemporaryBase(const TemporaryBase &) = delete;
    TemporaryBase &operator=(const TemporaryBase &) = delete;

    // With a trailing '/'.
    QString folder() const { return dir.path() + QLatin1Char('/'); }
    QString path(const QString &relative) const { return folder() + relative; }
    bool exists(const QString &relative) const { return QFileInfo::exists(path(relative)); }

    // Category/<name> with these lines.
    void category(const QString &name, const QStringList &lines) const;
    // A page at relative, laid out like the template: the title, and text from line 30 on.
    void page(const QString &relative, const QString &title, const QStringList &text = {}) const;
    // conf.ini naming the category shown last.
    void conf(const QString &lastCategory) const;
    // A value of conf.ini, "(none)" when it holds none.
    QByteArray confValue(const char *section, const char *key) const;

    // Relative path -> content of every entry, folders ending in '/'; names starting with one
    // of leftOut are not taken.
    QMap<QString, QByteArray> snapshot(const QStringList &leftOut = {}) const;

    QTemporaryDir dir;
};

} // namespace Fixture
