// ini_fuzz [SECONDS] [SEED] [FOLDER]: settings files made at random, read by both readers and
// written, until SECONDS have passed (10 by default). Every disagreement is printed with the file
// and the call, and the program ends with status 1 after the first few; 0 when none was found.
//
// What must hold, for any file and any names and values:
//  - IniFile::readString and IniReader::readString give the same answer;
//  - a write that succeeds reads back as the reading rules make it (trimmed, one pair of outer
//    quotes off, cut to 2047), through both readers, and leaves every other answer as it was;
//  - a write refused for its names or value is refused on any file, an empty one too, and one
//    accepted on an empty file is refused on another only for what that file holds (it cannot be
//    read, it is saved in an encoding whose text 1251 lacks, or its text would read otherwise).
//
// FOLDER: where the files are made (a memory file system is fastest); a temporary folder by
// default. INI_FUZZ_MOST=N goes on until N disagreements (5 by default).

#include "basefs/codepage.h"
#include "basefs/errors.h"
#include "format/inifile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

class Fuzz
{
public:
    Fuzz(quint32 seed, const QString &folder) : FRandom(seed), FFile(folder + QStringLiteral("/fuzz.ini")), FEmpty(folder + QStringLiteral("/empty.ini")) {}

    bool round()
    {
        const QByteArray start = randomFile();
        put(FFile, start);
        QList<std::pair<QByteArray, QByteArray>> queries;
        for (int i = 0; i < 12; ++i)
            queries.append({name(), name()});
        const QList<QByteArray> before = answers(queries, start, "before the write");
        if (FFailures)
            return false;
        const QByteArray section = name(), key = name(), value = randomValue();
        QString refusal;
        try {
            IniFile(FFile).writeString(section, key, value);
        } catch (const StorageError &error) {
            refusal = error.message();
        }
        put(FEmpty, QByteArray());
        QString emptyRefusal;
        try {
            IniFile(FEmpty).writeString(section, key, value);
        } catch (const StorageError &error) {
            emptyRefusal = error.message();
        }
        const QByteArray call = "write [" + section + "] " + key + "=" + value;
        if (!refusal.isEmpty()) {
            if (emptyRefusal.isEmpty() && !FileDependent(refusal))
                fail(start, call, "refused here, accepted on an empty file: " + refusal.toUtf8());
            return FFailures == 0;
        }
        if (!emptyRefusal.isEmpty() && !FileDependent(emptyRefusal))
            fail(start, call, "accepted here, refused on an empty file: " + emptyRefusal.toUtf8());
        const QByteArray expected = ReadingOf(value);
        const QByteArray got = IniFile(FFile).readString(section, key, "\n");
        const QByteArray indexed = IniReader(FFile).readString(section, key, "\n");
        if (got != expected || indexed != expected)
            fail(start, call, "read back as «" + got + "» and «" + indexed + "», written «" + expected + "»");
        const QByteArray after = read(FFile);
        const QList<QByteArray> now = answers(queries, after, "after the write");
        for (int i = 0; i < queries.size(); ++i) {
            if (Same(queries.at(i).first, section) && Same(queries.at(i).second, key))
                continue;
            if (now.at(i) != before.at(i))
                fail(start, call, "[" + queries.at(i).first + "] " + queries.at(i).second + " was «" + before.at(i)
                                      + "», is «" + now.at(i) + "»");
        }
        return FFailures == 0;
    }

    int failures() const { return FFailures; }

private:
    // Refusals that depend on what the file holds.
    static bool FileDependent(const QString &refusal)
    {
        return refusal.contains(QStringLiteral("прежнее содержимое")) || refusal.contains(QStringLiteral("файл сохранён в"))
               || refusal.contains(QStringLiteral("читался бы как текст UTF-8"));
    }

    static QByteArray Trimmed(QByteArray text)
    {
        while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove(0, 1);
        while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
            text.chop(1);
        return text;
    }

    static QByteArray ReadingOf(const QByteArray &value)
    {
        QByteArray text = Trimmed(value);
        if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
            text = text.mid(1, text.size() - 2);
        return text.left(2047);
    }

    static bool Same(const QByteArray &a, const QByteArray &b)
    {
        return FromCp1251(Trimmed(a)).toLower() == FromCp1251(Trimmed(b)).toLower();
    }

    QList<QByteArray> answers(const QList<std::pair<QByteArray, QByteArray>> &queries, const QByteArray &file,
                              const char *when)
    {
        QList<QByteArray> result;
        const IniReader reader(FFile);
        for (const auto &[section, key] : queries) {
            const QByteArray one = IniFile(FFile).readString(section, key, "\n");
            const QByteArray other = reader.readString(section, key, "\n");
            if (one != other)
                fail(file, "read [" + section + "] " + key, QByteArray(when) + ": IniFile «" + one + "», IniReader «" + other + "»");
            result.append(one);
        }
        return result;
    }

    int pick(int n) { return int(FRandom.bounded(quint32(n))); }

    // Names from a small pool, so that the file and the calls meet, spelled in other cases and
    // with stray blanks and the characters the format gives a meaning.
    QByteArray name()
    {
        static const QList<QByteArray> pool = {"a", "A", "path", "PATH", cp("Как"), cp("КАК"), cp("ёж"), cp("ЁЖ"),
                                              "k]", "]", "a]b", "x=y", ";c", "[s", "'q'", "\"q\"", "", " ", "\xD0\x90",
                                              "\xD0", "\xEF\xBB\xBF" "a", "s\tt"};
        QByteArray text = pool.at(pick(pool.size()));
        if (pick(4) == 0)
            text = (pick(2) ? " " : "\t") + text + (pick(2) ? " " : "");
        if (pick(8) == 0)
            text += pool.at(pick(pool.size()));
        return text;
    }

    QByteArray randomValue()
    {
        static const QList<QByteArray> pool = {"1", "v", "'x'", "\"x\"", " \"y' ", cp("значение"), "\xD0\x90", "\xD1\x91",
                                              "a=b", "[z]", ";", "", "  ", "\r", "\n", QByteArray(1, '\0'), "\xC3\xA9",
                                              QByteArray(2100, 'w')};
        QByteArray text;
        for (int i = pick(3); i >= 0; --i)
            text += pool.at(pick(pool.size()));
        return text;
    }

    QByteArray randomFile()
    {
        static const QList<QByteArray> ends = {"\r\n", "\n", "\r", ""};
        QByteArray text;
        const int start = pick(12);
        if (start == 0)
            text += "\xEF\xBB\xBF";
        else if (start == 1)
            text += QByteArray(1, '\0');
        for (int lines = pick(8); lines > 0; --lines) {
            switch (pick(7)) {
            case 0:
            case 1:
                text += '[' + name() + (pick(6) ? "]" : "") + (pick(5) ? "" : " ; note");
                break;
            case 2:
            case 3:
            case 4:
                text += name() + (pick(4) ? "=" : " = ") + randomValue().replace('\r', ' ').replace('\n', ' ');
                break;
            case 5:
                text += pick(2) ? "; comment" : "";
                break;
            default:
                text += QByteArray(1, char(pick(256)));
                break;
            }
            text += ends.at(pick(ends.size()));
        }
        if (pick(10) == 0) // the whole file as UTF-8
            text = FromCp1251(text).toUtf8();
        if (pick(20) == 0) { // or UTF-16
            const QString unicode = FromCp1251(text);
            text = QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(unicode.utf16()), unicode.size() * 2);
        }
        return text;
    }

    static QByteArray cp(const char *utf8) { return ToCp1251(QString::fromUtf8(utf8)); }

    static void put(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
    }

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void fail(const QByteArray &file, const QByteArray &call, QByteArray what)
    {
        if (what.size() > 300)
            what = what.left(300) + "...";
        ++FFailures;
        std::printf("DISAGREE: %s\n  file (hex): %s\n  call (hex): %s\n", what.constData(), file.toHex().constData(),
                    call.toHex(' ').constData());
    }

    QRandomGenerator FRandom;
    QString FFile;
    QString FEmpty;
    int FFailures = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? args.at(1).toInt() : 10;
    const quint32 seed = args.size() > 2 ? args.at(2).toUInt() : QRandomGenerator::system()->generate();
    QTemporaryDir temporary;
    const QString folder = args.size() > 3 ? args.at(3) : temporary.path();
    std::printf("ini_fuzz: %d s, seed %u\n", seconds, seed);
    Fuzz fuzz(seed, folder);
    const QDeadlineTimer deadline(qint64(seconds) * 1000);
    long rounds = 0;
    const int most = qEnvironmentVariableIntValue("INI_FUZZ_MOST") > 0 ? qEnvironmentVariableIntValue("INI_FUZZ_MOST") : 5;
    while (!deadline.hasExpired() && fuzz.failures() < most) {
        fuzz.round();
        ++rounds;
    }
    std::printf("ini_fuzz: %ld rounds, %d disagreements\n", rounds, fuzz.failures());
    return fuzz.failures() == 0 ? 0 : 1;
}
