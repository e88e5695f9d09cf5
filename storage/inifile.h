#pragma once

#include <QByteArray>
#include <QString>

// A settings file of [section] and key=value lines in code page 1251, read and written the way
// the Windows private-profile functions do it: names match without regard to letter case
// (Cyrillic included), the first of two equal sections or keys wins, values are trimmed and
// lose one pair of outer quotes, values come back cut to 2047 characters, writes create the
// file, the section or the key as needed and leave every other line as it was.
class IniFile
{
public:
    explicit IniFile(const QString &path);

    const QString &path() const { return FPath; }

    QByteArray readString(const QByteArray &section, const QByteArray &key,
                          const QByteArray &def) const;

    // Replaces the file atomically. Throws StorageError "Unable to write to <file>" on failure,
    // also for a name or value holding a line break (it would break the file).
    void writeString(const QByteArray &section, const QByteArray &key, const QByteArray &value);

private:
    QString FPath;
};
