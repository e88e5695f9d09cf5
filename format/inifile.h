#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// One key=value of a section, for writing many at once.
struct IniEntry
{
    QByteArray section;
    QByteArray key;
    QByteArray value;
};

// A settings file of [section] and key=value lines in code page 1251, read and written the way
// the Windows private-profile functions do it: names match without regard to letter case
// (Cyrillic included), the first of two equal sections or keys wins, values are trimmed and
// lose one pair of outer quotes, values come back cut to 2047 characters, writes create the
// file, the section or the key as needed and leave every other line as it was. A file saved in
// UTF-8 or UTF-16 (Cp1251OfText) is read as such, and a write puts it back whole in code page 1251.
class IniFile
{
public:
    explicit IniFile(const QString &path);

    const QString &path() const { return FPath; }

    // Reads the file anew on every call; a file that cannot be read gives the default.
    QByteArray readString(const QByteArray &section, const QByteArray &key,
                          const QByteArray &def) const;

    // Replaces the file atomically. Throws StorageError "Не удалось записать файл «<file>»: ..."
    // with the reason on failure: the system's, or a name or value holding a line break (it
    // would break the file), a section name holding ']' or a key holding '=' or starting with
    // ';' or '[' (it could not be read back), or an existing file that cannot be read (it must
    // not be replaced by one holding only the new entry).
    void writeString(const QByteArray &section, const QByteArray &key, const QByteArray &value);

    // Every entry in turn as writeString puts it, in one atomic replacement of the file: all of
    // them are written, or none (the same errors, before anything is written).
    void writeStrings(const QList<IniEntry> &entries);

    // The name of the first section that section means (letter case aside) as the file spells
    // it: "как дела" -> "Как дела"; empty when there is none or the file cannot be read.
    QByteArray sectionName(const QByteArray &section) const;

    // Gives the first section that from means the name to, in its place, every other line as it
    // was; nothing happens when there is no such section. Throws StorageError as writeString
    // does, and when to already means another section (two would then be one).
    void renameSection(const QByteArray &from, const QByteArray &to);
    // Throws the StorageError writeString would throw whatever it writes: the existing file
    // cannot be read, or it is saved in UTF-8 or UTF-16 and holds a character code page 1251 lacks (it
    // could not be written back in 1251). For a check before anything else is written.
    void checkCanWrite() const;

private:
    QString FPath;
};

// Many lookups in one file for the price of one read: the file is read and indexed when the
// reader is made (the article tree asks for the path of every title of a category this way).
// Answers exactly as IniFile::readString would for the file as it was then.
class IniReader
{
public:
    explicit IniReader(const QString &path);

    QByteArray readString(const QByteArray &section, const QByteArray &key,
                          const QByteArray &def) const;

private:
    // Folded section name, '\n', folded key name -> value; first section and first key only.
    QHash<QByteArray, QByteArray> FValues;
};
