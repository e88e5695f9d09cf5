#include "basefs/leftovers.h"

#include "basefs/basefile.h"
#include "basefs/baselayout.h"
#include "basefs/errors.h"
#include "basefs/logging.h"

#include <sys/stat.h>

namespace {

constexpr int kRandomLetters = 6;
constexpr qint64 kFirstLineBound = 4096;

enum class Leftover {
    None,
    Own,               // the atomic writer's temporary file
    OldCopyOfFile,     // the old writer's, of a page, conf.ini or version.txt
    OldCopyOfCategory, // the old writer's, of a category file: left out, never removed
};

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsCapital(char c)
{
    return c >= 'A' && c <= 'Z';
}

// "QwXyzT", "dQwneO" are random letters; "Galaxy", "backup", "BACKUP" are words.
bool LooksRandom(const QByteArray &letters)
{
    int changes = 0;
    for (qsizetype i = 0; i < letters.size(); ++i) {
        if (!IsAsciiLetter(letters.at(i)))
            return false;
        if (i > 0 && IsCapital(letters.at(i)) != IsCapital(letters.at(i - 1)))
            ++changes;
    }
    return changes >= 2;
}

bool IsRegular(const QByteArray &path)
{
    struct stat status;
    return ::lstat(path.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

QByteArray Read(const QByteArray &path, qint64 bound)
{
    try {
        return ReadRegularFileStart(DecodePath(path), bound);
    } catch (const StorageError &error) {
        LogFallback(lcFiles(), "a leftover's start read as empty", error);
        return QByteArray();
    }
}

QByteArray FirstLine(const QByteArray &path)
{
    const QByteArray start = Read(path, kFirstLineBound);
    const qsizetype end = start.indexOf('\n');
    return end < 0 ? start : start.left(end);
}

// "[a]\r\npath=x\r\n[b]\r\npath=y\r\n" -> "[a]\r\npath=x\r\n"; empty for one section only.
QByteArray WithoutLastSection(const QByteArray &bytes)
{
    const qsizetype at = bytes.lastIndexOf("\n[");
    return at < 0 ? QByteArray() : bytes.left(at + 1);
}

bool IsCopyOfFile(const QByteArray &copy, const QByteArray &original)
{
    const QByteArray line = FirstLine(original);
    return !line.isEmpty() && FirstLine(copy) == line;
}

bool IsCopyOfCategory(const QByteArray &copy, const QByteArray &original)
{
    const QByteArray before = WithoutLastSection(Read(copy, MaxReadSize));
    return !before.isEmpty() && Read(original, MaxReadSize).startsWith(before);
}

// "Телефоны.QwXyzT" beside "Телефоны", "a.html.dQwneO" beside "a.html".
Leftover OldWriterLeftover(const QByteArray &dir, const QByteArray &name)
{
    const qsizetype dot = name.size() - kRandomLetters - 1;
    if (dot < 1 || name.at(dot) != '.' || !LooksRandom(name.mid(dot + 1)))
        return Leftover::None;
    const QByteArray copy = dir + name;
    const QByteArray originalName = name.left(dot);
    const QByteArray original = dir + originalName;
    if (!IsRegular(copy) || !IsRegular(original))
        return Leftover::None;
    if (originalName.endsWith(".html") || originalName == BaseLayout::Settings.latin1()
        || originalName == BaseLayout::VersionFileName.latin1())
        return IsCopyOfFile(copy, original) ? Leftover::OldCopyOfFile : Leftover::None;
    return IsCopyOfCategory(copy, original) ? Leftover::OldCopyOfCategory : Leftover::None;
}

Leftover KindOf(const QByteArray &dir, const QByteArray &name)
{
    if (IsWriterTemporaryName(name))
        return Leftover::Own;
    // Cheap first: most names fail here without a look at the disk.
    if (name.size() <= kRandomLetters + 1 || name.at(name.size() - kRandomLetters - 1) != '.')
        return Leftover::None;
    return OldWriterLeftover(dir, name);
}

QByteArray WithSlash(const QString &dir)
{
    const QByteArray bytes = EncodePath(dir);
    return bytes.endsWith('/') ? bytes : bytes + '/';
}

} // namespace

bool IsWriterLeftover(const QString &dir, const QString &name)
{
    // Every name of a listing comes here: most fail at once, without a copy or a look at the disk.
    const bool mayBeOwn = name.startsWith(QLatin1String(BaseLayout::WriterTemporaryPrefix));
    const bool mayBeOld = name.size() > kRandomLetters + 1
                          && name.at(name.size() - kRandomLetters - 1) == QLatin1Char('.');
    return (mayBeOwn || mayBeOld) && KindOf(WithSlash(dir), EncodePath(name)) != Leftover::None;
}

bool IsRemovableWriterLeftover(const QByteArray &dir, const QByteArray &name)
{
    const Leftover kind = KindOf(dir, name);
    return kind == Leftover::Own || kind == Leftover::OldCopyOfFile;
}
