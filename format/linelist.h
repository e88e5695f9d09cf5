#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <functional>

// An ordered list of code page 1251 text lines, loaded from and saved to files.
class LineList
{
public:
    // Reads every byte of the file and splits it at CR LF, lone CR and lone LF, stopping at the
    // first NUL. A last line without a line end counts; a final line end adds no empty line.
    // Throws StorageError naming the file when it cannot be read.
    void loadFromFile(const QString &path);
    // The same for a text file of the base that may be saved in UTF-8 (a category file):
    // its lines as code page 1251 (Cp1251OfText). Pages are loaded as they are, by loadFromFile.
    void loadTextFromFile(const QString &path);
    void setText(const QByteArray &bytes); // the same splitting, from memory

    // Writes every line followed by CR LF, replacing the file atomically.
    // Throws StorageError naming the file when it cannot be written.
    void saveToFile(const QString &path) const;

    QByteArray text() const; // every line followed by CR LF
    int count() const { return int(FLines.size()); }
    bool isEmpty() const { return FLines.isEmpty(); }
    // Positions outside the list throw StorageError "Номер строки N за пределами списка.".
    const QByteArray &at(int i) const { checkIndex(i, count() - 1); return FLines.at(i); }
    const QByteArrayList &lines() const { return FLines; }

    void append(const QByteArray &line) { FLines.append(line); }
    void insert(int i, const QByteArray &line) { checkIndex(i, count()); FLines.insert(i, line); }
    void removeAt(int i) { checkIndex(i, count() - 1); FLines.removeAt(i); }
    // Inserts the new line at i and deletes the line then at i + 1.
    void replace(int i, const QByteArray &line);
    void clear() { FLines.clear(); }

private:
    static void checkIndex(int i, int last)
    {
        if (i < 0 || i > last)
            throwIndexError(i);
    }
    [[noreturn]] static void throwIndexError(int i);

    QByteArrayList FLines;
};

// The lines of the file at path as LineList::loadFromFile splits them, read a piece at a time
// however large the file is (a category of hundreds of thousands of titles): visit hears each
// line in order until it returns false. Throws StorageError naming the file when it cannot be
// read.
void VisitFileLines(const QString &path, const std::function<bool(const QByteArray &line)> &visit);

// The same for a text file of the base that may be saved in UTF-8 (a category file), its lines
// as code page 1251: a file that fits in memory is judged whole, as LineList::loadTextFromFile
// does; a larger one is read in pieces, and read as UTF-8 when it starts with the byte order mark.
void VisitTextFileLines(const QString &path, const std::function<bool(const QByteArray &line)> &visit);
