/*
 * Checks how settings and category files are read, changed and renamed in, byte for byte. Most
 * tests are tables: a row gives the file's bytes and the call's arguments, prepareFile() puts the
 * bytes into a fresh temporary folder, and the test compares the answer or the raw file
 * afterwards. Names and values pass in and out as code page 1251 bytes, even when the file itself
 * is in UTF-8. Reading falls back to the caller's default, while a write that cannot be done
 * throws StorageError with an exact Russian message and leaves the old bytes alone.
 */
#include "basefs/errors.h"
#include "format/inifile.h"
#include "storage/fixture.h"

#include <QTemporaryDir>
#include <functional>
#include <QTest>

namespace {

// Marks a row whose file must not exist, recognised by its content in prepareFile(). An empty
// QByteArray is a different case: a file that exists with nothing in it.
const QByteArray NoFile = QByteArrayLiteral("(no file)");
// Holds a quoted value, a line without '=' and a last section with no lines, so the lookups run
// past all of these.
const QByteArray Sample = QByteArrayLiteral(
    "[section1]\r\nname1=val1\r\nname2=\"val2\"\r\nname3\r\nname4=a\r\n[section2]\r\n");

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void readString_data();
    void readString();
    void readString_rereadsFileEveryCall();

    void writeString_data();
    void writeString();
    void writeString_refused_data();
    void writeString_refused();
    void writeString_utf8FileWith1251Unfit_isRefusedUntouched();
    void writeString_unwritablePath_data();
    void writeString_unwritablePath();

    void renameSection_data();
    void renameSection();

private:
    QString prepareFile(const QByteArray &bytes) const;

    // Replaced before every test row, which deletes the previous folder, so no row sees a file
    // written by another.
    QScopedPointer<QTemporaryDir> FDir;
};

void TestIniFile::init()
{
    FDir.reset(new QTemporaryDir);
    QVERIFY(FDir->isValid());
}

// Returns the path even when no file is made for it. A failure ends the program through qFatal
// because QVERIFY returns without a value and cannot stand in a function that returns a string.
QString TestIniFile::prepareFile(const QByteArray &bytes) const
{
    const QString path = FDir->filePath(QStringLiteral("conf.ini"));
    if (bytes != NoFile && !WriteBytes(path, bytes))
        qFatal("cannot write the fixture");
    return path;
}

void TestIniFile::readString_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("def");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("R01") << QByteArray("[App]\r\npath=C:\\Docs\\a.txt\r\n") << QByteArray("App")
                         << QByteArray("path") << QByteArray("") << QByteArray("C:\\Docs\\a.txt");
    QTest::newRow("R02") << NoFile << QByteArray("App") << QByteArray("path")
                         << QByteArray("none") << QByteArray("none");
    // The default is trimmed at its end as well: "default  " comes back as "default".
    QTest::newRow("R05") << Sample << QByteArray("section1") << QByteArray("notakey")
                         << QByteArray("default  ") << QByteArray("default");
    QTest::newRow("R06") << Sample << QByteArray("section1") << QByteArray("NaMe1")
                         << QByteArray("default") << QByteArray("val1");
    QTest::newRow("R08") << QByteArray("[  App  ]\r\npath=x\r\n") << QByteArray("App")
                         << QByteArray("path") << QByteArray("none") << QByteArray("x");
    QTest::newRow("R09") << QByteArray("[App]\r\n  path  =  C:\\x  \r\n") << QByteArray("App")
                         << QByteArray("path") << QByteArray("none") << QByteArray("C:\\x");
    QTest::newRow("R12") << Sample << QByteArray("section1") << QByteArray("name2")
                         << QByteArray("default") << QByteArray("val2");
    // Blanks around the value go first, then one matching pair of quotes. The blanks inside the
    // quotes stay, which makes quoting the way to keep them.
    QTest::newRow("R13") << QByteArray("[App]\r\npath=  '  C:\\x  '  \r\n") << QByteArray("App")
                         << QByteArray("path") << QByteArray("") << QByteArray("  C:\\x  ");
    // A semicolon makes a comment of the line even when blanks stand before it.
    QTest::newRow("R15") << QByteArray("[App]\r\n;path=x\r\n  ;size=1\r\n") << QByteArray("App")
                         << QByteArray("path") << QByteArray("none") << QByteArray("none");
    // Inside a value the semicolon is ordinary text, so nothing after it is cut off.
    QTest::newRow("R16") << QByteArray("[App]\r\npath=C:\\a.txt ;old\r\nnote=;x\r\n")
                         << QByteArray("App") << QByteArray("path") << QByteArray("")
                         << QByteArray("C:\\a.txt ;old");
    // Whatever follows the closing bracket does not belong to the name.
    QTest::newRow("R19") << QByteArray("[App] ; article\r\npath=x\r\n") << QByteArray("App")
                         << QByteArray("path") << QByteArray("none") << QByteArray("x");
    // A name holding ']' is not found even when asked for exactly; writeString_refused_data() has
    // the matching refusal on the writing side.
    QTest::newRow("R20") << QByteArray("[a]b]\r\npath=x\r\n") << QByteArray("a]b")
                         << QByteArray("path") << QByteArray("none") << QByteArray("none");
    // Of two equal keys the first one answers; the writing row "first of two keys replaced" relies
    // on the same order.
    QTest::newRow("R24") << QByteArray("[App]\r\npath=first\r\npath=second") << QByteArray("App")
                         << QByteArray("path") << QByteArray("none") << QByteArray("first");
    // Only the first section of a name is searched. It is empty here, so the default comes back
    // although the second one has the key.
    QTest::newRow("R25") << QByteArray("[App]\r\n[App]\r\npath=x") << QByteArray("App")
                         << QByteArray("path") << QByteArray("none") << QByteArray("none");
    // A lone CR ends a line too. The replacement works on a copy because replace() changes the
    // array it is called on.
    QTest::newRow("R26") << QByteArray(Sample).replace("\r\n", "\r") << QByteArray("section1")
                         << QByteArray("name2") << QByteArray("default") << QByteArray("val2");
    QTest::newRow("R29") << QByteArray("[App]\r\npath=C:\\x") << QByteArray("App")
                         << QByteArray("path") << QByteArray("none") << QByteArray("C:\\x");

    QTest::newRow("Cyrillic names fold case")
        << Cp1251("[КАК ПОЧИСТИТЬ ЭКРАН]\r\nПУТЬ=x\r\n") << Cp1251("как почистить экран")
        << Cp1251("путь") << QByteArray("none") << QByteArray("x");
    // In code page 1251 this letter lies outside the unbroken run of the other Russian letters, so
    // a case fold by a fixed offset over that run would miss it.
    QTest::newRow("Yo folds case") << Cp1251("[ЁЖ]\r\npath=x\r\n") << Cp1251("ёж")
                                   << QByteArray("PATH") << QByteArray("none") << QByteArray("x");
    QTest::newRow("Ye and Yo differ") << Cp1251("[Еж]\r\npath=x\r\n") << Cp1251("Ёж")
                                      << QByteArray("path") << QByteArray("none")
                                      << QByteArray("none");
    QTest::newRow("Cyrillic value kept as bytes")
        << Cp1251("[Статья]\r\npath=Articles\\Уход\\а.html\r\n") << Cp1251("Статья")
        << QByteArray("path") << QByteArray("") << Cp1251("Articles\\Уход\\а.html");
    QTest::newRow("caller's names trimmed") << QByteArray("[App]\r\npath=x\r\n")
                                            << QByteArray("  App \t") << QByteArray(" path ")
                                            << QByteArray("none") << QByteArray("x");
    QTest::newRow("tabs trimmed") << QByteArray("[\tApp\t]\r\n\tpath\t=\tx\t\r\n")
                                  << QByteArray("App") << QByteArray("path")
                                  << QByteArray("none") << QByteArray("x");
    // Quotes come off only as an equal pair; a double quote closed by a single one is part of the
    // value.
    QTest::newRow("mismatched quotes stay") << QByteArray("[App]\r\npath=\"x'\r\n")
                                            << QByteArray("App") << QByteArray("path")
                                            << QByteArray("") << QByteArray("\"x'");
    // A single character cannot be both the opening and the closing quote, so it stays.
    QTest::newRow("one quote stays") << QByteArray("[App]\r\npath=\"\r\n") << QByteArray("App")
                                     << QByteArray("path") << QByteArray("") << QByteArray("\"");
    // The line is split at its first '=', and later ones belong to the value.
    QTest::newRow("value holds '='") << QByteArray("[App]\r\npath=a=b\r\n") << QByteArray("App")
                                     << QByteArray("path") << QByteArray("") << QByteArray("a=b");
    QTest::newRow("hash is ordinary") << QByteArray("[App]\r\n#path=x\r\n") << QByteArray("App")
                                      << QByteArray("#path") << QByteArray("") << QByteArray("x");
    QTest::newRow("lines before the first section unreadable")
        << QByteArray("path=x\r\n[App]\r\n") << QByteArray("App") << QByteArray("path")
        << QByteArray("none") << QByteArray("none");
    QTest::newRow("lone LF") << QByteArray("[a]\nk=1\n[App]\npath=x") << QByteArray("App")
                             << QByteArray("path") << QByteArray("") << QByteArray("x");
    // The search ends at the next header and does not pick up a key from another section.
    QTest::newRow("key of the next section not found")
        << QByteArray("[App]\r\n[Other]\r\npath=x\r\n") << QByteArray("App")
        << QByteArray("path") << QByteArray("none") << QByteArray("none");
    // A key with nothing after '=' counts as found, so the answer is empty and not the default.
    QTest::newRow("empty value") << QByteArray("[App]\r\npath=\r\n") << QByteArray("App")
                                 << QByteArray("path") << QByteArray("none") << QByteArray("");
    // 3000 bytes are cut to 2047; the last row of this table has exactly 2047 and must lose
    // nothing.
    QTest::newRow("value cut to 2047") << "[App]\r\npath=" + QByteArray(3000, 'v') + "\r\n"
                                       << QByteArray("App") << QByteArray("path")
                                       << QByteArray("") << QByteArray(2047, 'v');
    // Saved in UTF-8 by an editor elsewhere: read as UTF-8, answered in code page 1251.
    const QByteArray utf8 = QStringLiteral("[Как зарядить]\r\npath=Articles\\Зарядка.html\r\n").toUtf8();
    // The mark stands in front of the first '[', so unless it is skipped that line would not read
    // as a header and the first section would be lost.
    QTest::newRow("UTF-8 with a byte order mark: its first section")
        << "\xEF\xBB\xBF" + utf8 << Cp1251("Как зарядить") << QByteArray("path") << QByteArray("none")
        << Cp1251("Articles\\Зарядка.html");
    // Nothing but the content tells the encoding here. The name is also asked for in capitals, so
    // case folding has to work after the conversion.
    QTest::newRow("UTF-8 without one") << utf8 << Cp1251("КАК ЗАРЯДИТЬ") << QByteArray("path")
                                       << QByteArray("none") << Cp1251("Articles\\Зарядка.html");
    // The two letters are the bytes C5 B8 in code page 1251, which also form one valid UTF-8
    // character, U+0178. Valid UTF-8 alone is therefore not enough to take a file for UTF-8.
    QTest::newRow("1251 that is valid UTF-8 by chance stays 1251")
        << Cp1251("[Её]\r\npath=x\r\n") << Cp1251("Её") << QByteArray("path") << QByteArray("none")
        << QByteArray("x");
    QTest::newRow("value of 2047 whole") << "[App]\r\npath=" + QByteArray(2047, 'v')
                                         << QByteArray("App") << QByteArray("path")
                                         << QByteArray("") << QByteArray(2047, 'v');
}

// One lookup through IniFile and many through IniReader must answer alike.
void TestIniFile::readString()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, def);
    QFETCH(QByteArray, expected);
    const QString path = prepareFile(file);
    QCOMPARE(IniFile(path).readString(section, key, def), expected);
    QCOMPARE(IniReader(path).readString(section, key, def), expected);
}

void TestIniFile::readString_rereadsFileEveryCall()
{
    const QString path = prepareFile("[DB]\r\nlast=Old\r\n");
    // One object is kept through all three reads, so a remembered answer would show: first the old
    // value, then the new one, then the default once the file is gone.
    const IniFile ini(path);
    QCOMPARE(ini.readString("DB", "last", "<not found>"), QByteArray("Old"));
    QVERIFY(WriteBytes(path, "[DB]\r\nlast=New\r\n"));
    QCOMPARE(ini.readString("DB", "last", "<not found>"), QByteArray("New"));
    QVERIFY(QFile::remove(path));
    QCOMPARE(ini.readString("DB", "last", "<not found>"), QByteArray("<not found>"));
}

void TestIniFile::writeString_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("W01") << NoFile << QByteArray("App") << QByteArray("path")
                         << QByteArray("C:\\x") << QByteArray("[App]\r\npath=C:\\x\r\n");
    QTest::newRow("W06")
        << QByteArray("[App1]\r\nkey1=string1\r\nkey2=string2\r\nkey3=string3\r\n[App2]\r\nkey4=string4\r\n")
        << QByteArray("App3") << QByteArray("key5") << QByteArray("string5")
        << QByteArray("[App1]\r\nkey1=string1\r\nkey2=string2\r\nkey3=string3\r\n[App2]\r\n"
                      "key4=string4\r\n[App3]\r\nkey5=string5\r\n");
    // The last line had no line end. It gets one before the new section, or the header would be
    // glued to "k=1".
    QTest::newRow("W08") << QByteArray("[a]\r\nk=1") << QByteArray("b") << QByteArray("k")
                         << QByteArray("2") << QByteArray("[a]\r\nk=1\r\n[b]\r\nk=2\r\n");
    // The section is found without regard to case, and its header keeps the spelling it had in the
    // file.
    QTest::newRow("W10") << QByteArray("[SectionName]\r\nTestKey=TestValue")
                         << QByteArray("SECTIONNAME") << QByteArray("TestKey")
                         << QByteArray("TestValue2")
                         << QByteArray("[SectionName]\r\nTestKey=TestValue2\r\n");
    // Section and key are trimmed before writing, but the value goes in as given. Its outer blanks
    // are in the file although a later read would trim them.
    QTest::newRow("W11") << NoFile << QByteArray("   sec   ") << QByteArray("   key   ")
                         << QByteArray(" value ") << QByteArray("[sec]\r\nkey= value \r\n");
    QTest::newRow("W15") << QByteArray("[App1]\r\nkey1=string1\r\n") << QByteArray("App1")
                         << QByteArray("key2") << QByteArray("string2")
                         << QByteArray("[App1]\r\nkey1=string1\r\nkey2=string2\r\n");
    // A new key goes to the end of its own section, not to the end of the file, where it would
    // fall under App2.
    QTest::newRow("W16") << QByteArray("[App1]\r\nkey1=string1\r\n[App2]\r\nkey4=string4\r\n")
                         << QByteArray("App1") << QByteArray("key2") << QByteArray("string2")
                         << QByteArray("[App1]\r\nkey1=string1\r\nkey2=string2\r\n[App2]\r\n"
                                       "key4=string4\r\n");
    // The key too keeps the file's spelling, TestKey, and not the caller's TESTKEY.
    QTest::newRow("W24") << QByteArray("[SectionName]\r\nTestKey=TestValue")
                         << QByteArray("SectionName") << QByteArray("TESTKEY")
                         << QByteArray("TestValue2")
                         << QByteArray("[SectionName]\r\nTestKey=TestValue2\r\n");
    QTest::newRow("W29") << NoFile << Cp1251("Статья") << QByteArray("path")
                         << Cp1251("C:\\Папка\\a.txt")
                         << Cp1251("[Статья]\r\npath=C:\\Папка\\a.txt\r\n");

    QTest::newRow("empty file") << QByteArray() << QByteArray("DB") << QByteArray("last")
                                << QByteArray("x") << QByteArray("[DB]\r\nlast=x\r\n");
    // Old line ends stay as they are and new lines end in CR LF, so a file may hold both kinds
    // after a write.
    QTest::newRow("section appended after a lone LF, no blank line")
        << QByteArray("[a]\nk=1\n") << QByteArray("b") << QByteArray("k") << QByteArray("2")
        << QByteArray("[a]\nk=1\n[b]\r\nk=2\r\n");
    // The place is right after the last line that has a key. "note" has no '=' and does not count
    // as one, so it moves below the new key along with the comment and the blank line.
    QTest::newRow("key inserted before trailing comments and blank lines")
        << QByteArray("[App]\r\nk1=1\r\nnote\r\n; comment\r\n\r\n[Next]\r\nk=0\r\n")
        << QByteArray("App") << QByteArray("k2") << QByteArray("2")
        << QByteArray("[App]\r\nk1=1\r\nk2=2\r\nnote\r\n; comment\r\n\r\n[Next]\r\nk=0\r\n");
    QTest::newRow("key inserted right after a header without keys")
        << QByteArray("[App]\r\n\r\n; comment\r\n") << QByteArray("App") << QByteArray("k")
        << QByteArray("v") << QByteArray("[App]\r\nk=v\r\n\r\n; comment\r\n");
    QTest::newRow("key inserted after a header without line end")
        << QByteArray("[App]") << QByteArray("App") << QByteArray("k") << QByteArray("v")
        << QByteArray("[App]\r\nk=v\r\n");
    // Writing picks the same section as reading, the first. Were the k of the second one changed
    // instead, a read would still not find it.
    QTest::newRow("first of two sections gets the key")
        << QByteArray("[App]\r\na=1\r\n[App]\r\nk=old\r\n") << QByteArray("App")
        << QByteArray("k") << QByteArray("new")
        << QByteArray("[App]\r\na=1\r\nk=new\r\n[App]\r\nk=old\r\n");
    QTest::newRow("first of two keys replaced")
        << QByteArray("[App]\r\nk=1\r\nk=2\r\n") << QByteArray("App") << QByteArray("k")
        << QByteArray("3") << QByteArray("[App]\r\nk=3\r\nk=2\r\n");
    // The replaced line is built anew as "k=new", without its old blanks and quotes, but keeps its
    // own line end. The neighbouring lines with CR or LF alone must not be evened out.
    QTest::newRow("other lines untouched")
        << QByteArray(";top\nfree text\r[App]\r\n  k = 'old'  \r\n;c\rz=9\n")
        << QByteArray("App") << QByteArray("k") << QByteArray("new")
        << QByteArray(";top\nfree text\r[App]\r\nk=new\r\n;c\rz=9\n");
    QTest::newRow("Cyrillic section matched without case")
        << Cp1251("[Как почистить экран]\r\npath=old\r\n") << Cp1251("КАК ПОЧИСТИТЬ ЭКРАН")
        << QByteArray("PATH") << QByteArray("new")
        << Cp1251("[Как почистить экран]\r\npath=new\r\n");
    // The whole file changes encoding and the byte order mark goes. Adding a 1251 entry to UTF-8
    // text would leave two encodings in one file.
    QTest::newRow("UTF-8 file written back whole in 1251")
        << "\xEF\xBB\xBF" + QStringLiteral("[Старая]\r\npath=«а»\r\n").toUtf8() << Cp1251("Новая")
        << QByteArray("path") << QByteArray("b") << Cp1251("[Старая]\r\npath=«а»\r\n[Новая]\r\npath=b\r\n");
    QTest::newRow("empty value") << QByteArray("[App]\r\nk=1\r\n") << QByteArray("App")
                                 << QByteArray("k") << QByteArray()
                                 << QByteArray("[App]\r\nk=\r\n");
}

void TestIniFile::writeString()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, after);
    const QString path = prepareFile(before);
    IniFile ini(path);
    ini.writeString(section, key, value);
    // The raw bytes are compared rather than read back through IniFile, which would hide
    // differences in line ends, blanks and spelling.
    QCOMPARE(ReadBytes(path), after);
}

void TestIniFile::writeString_refused_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("CR in value") << QByteArray("App") << QByteArray("k") << QByteArray("a\rb");
    QTest::newRow("LF in value") << QByteArray("App") << QByteArray("k") << QByteArray("a\nb");
    // Written as it stands, this key would put a header "[x]" into the file and start a section
    // nobody asked for.
    QTest::newRow("line break in key") << QByteArray("App") << QByteArray("k\r\n[x]")
                                       << QByteArray("v");
    QTest::newRow("line break in section") << QByteArray("A\npp") << QByteArray("k")
                                           << QByteArray("v");
    // The reader could not find such a section again, as row R20 of the reading table shows.
    QTest::newRow("']' in section") << QByteArray("a]b") << QByteArray("k") << QByteArray("v");
    // The line would be "a=b=v", which reads back as key "a" with the value "b=v".
    QTest::newRow("'=' in key") << QByteArray("App") << QByteArray("a=b") << QByteArray("v");
    // The entry would be written but skipped as a comment on every later read.
    QTest::newRow("key that reads as a comment") << QByteArray("App") << QByteArray(";k")
                                                 << QByteArray("v");
}

void TestIniFile::writeString_refused()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    // The sound entry already in the file has to survive each refusal, so the bytes are compared
    // again after the exception.
    const QByteArray before("[App]\r\nk=1\r\n");
    const QString path = prepareFile(before);
    IniFile ini(path);
    try {
        ini.writeString(section, key, value);
        QFAIL("no error");
    } catch (const StorageError &e) {
        QCOMPARE(e.message(), QStringLiteral("Не удалось записать файл «%1»: в названии раздела или ключа "
                                             "либо в значении есть перевод строки или знак, который файл "
                                             "настроек не хранит.").arg(QDir::toNativeSeparators(path)));
    }
    QCOMPARE(ReadBytes(path), before);
}

void TestIniFile::renameSection_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QByteArray>("after"); // "!" for refused, the file unchanged

    // Must stay equal to the array in renameSection(), which is what goes into the file; here it
    // serves as the expected result of the row where nothing changes.
    const QByteArray before("[Alpha]\r\nk=1\r\n[ Beta ] ; note\r\nk=2\r\n[beta]\r\nk=3\r\n");
    // Only the name itself is exchanged: the blanks inside the brackets and the note after them
    // stay. The second "[beta]" is left alone, since the first match is the one renamed.
    QTest::newRow("in its place, the rest as it was")
        << QByteArray("beta") << QByteArray("Gamma") << QByteArray("[Alpha]\r\nk=1\r\n[ Gamma ] ; note\r\nk=2\r\n[beta]\r\nk=3\r\n");
    // The new name equals the section's own name apart from case, and this must not be refused as
    // a name already taken.
    QTest::newRow("another letter case")
        << QByteArray("ALPHA") << QByteArray("alpha") << QByteArray("[alpha]\r\nk=1\r\n[ Beta ] ; note\r\nk=2\r\n[beta]\r\nk=3\r\n");
    // Renaming a missing section is no error and writes nothing new.
    QTest::newRow("no such section") << QByteArray("Delta") << QByteArray("Gamma") << before;
    // The clash is found without regard to case or blanks: "BETA" meets "[ Beta ]".
    QTest::newRow("the name of another section") << QByteArray("Alpha") << QByteArray("BETA") << QByteArray("!");
    QTest::newRow("a name the file cannot hold") << QByteArray("Alpha") << QByteArray("a]b") << QByteArray("!");
}

// The section's header alone changes: its entries stay with it, and two sections never become one.
void TestIniFile::renameSection()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QByteArray, after);
    const QByteArray before("[Alpha]\r\nk=1\r\n[ Beta ] ; note\r\nk=2\r\n[beta]\r\nk=3\r\n");
    const QString path = prepareFile(before);
    IniFile ini(path);
    if (after == "!") {
        QVERIFY_THROWS_EXCEPTION(StorageError, ini.renameSection(from, to));
        QCOMPARE(ReadBytes(path), before);
        return;
    }
    ini.renameSection(from, to);
    QCOMPARE(ReadBytes(path), after);
    // Asks for the header as the file now spells it. For "Delta" nothing was renamed, so no Gamma
    // exists and the answer is empty.
    QCOMPARE(ini.sectionName(to), from == "Delta" ? QByteArray() : to);
}

// It could not be written back in 1251 without losing the character.
void TestIniFile::writeString_utf8FileWith1251Unfit_isRefusedUntouched()
{
    const QByteArray before = QStringLiteral("[Зарядка 📱]\r\npath=x\r\n").toUtf8();
    const QString path = prepareFile(before);
    const QString message = QStringLiteral("Не удалось записать файл «%1»: файл сохранён в UTF-8, а программа "
                                           "пишет файлы базы в кодировке Windows-1251, в которой нет знака «📱»; "
                                           "замените этот знак или сохраните файл в Windows-1251.")
                                .arg(QDir::toNativeSeparators(path));
    IniFile ini(path);
    // The check made ahead and the write itself must refuse with the same message, so a caller can
    // learn of the trouble before changing anything else.
    for (const auto &write : std::initializer_list<std::function<void()>>{
             [&] { ini.checkCanWrite(); }, [&] { ini.writeString("Новая", "path", "y"); }}) {
        try {
            write();
            QFAIL("no error");
        } catch (const StorageError &e) {
            QCOMPARE(e.message(), message);
        }
    }
    QCOMPARE(ReadBytes(path), before);
    // Reading such a file still works. The character with no place in 1251 is answered as a single
    // '?', and the section is found under that name.
    QCOMPARE(ini.readString(Cp1251("Зарядка ?"), "path", "none"), QByteArray("x"));
}

void TestIniFile::writeString_unwritablePath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("W04") << QStringLiteral("missing/conf.ini") << QStringLiteral("файл или папка не найдены");
    // A path whose old content cannot be read is refused, not treated as an empty file to start
    // from.
    QTest::newRow("name taken by a folder") << QStringLiteral("folder")
                                            << QStringLiteral("прежнее содержимое файла не удаётся прочитать");
}

void TestIniFile::writeString_unwritablePath()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    // Made for both rows, though only the second one uses it as the path to write to.
    QVERIFY(QDir(FDir->path()).mkdir(QStringLiteral("folder")));
    const QString path = FDir->filePath(name);
    IniFile ini(path);
    try {
        ini.writeString("App", "path", "C:\\x");
        QFAIL("no error");
    } catch (const StorageError &e) {
        QCOMPARE(e.message(), QStringLiteral("Не удалось записать файл «%1»: %2.")
                                  .arg(QDir::toNativeSeparators(path), reason));
    }
    // In the folder row the path does exist, so the test asks whether it became a file and not
    // whether it is there.
    QVERIFY(!QFileInfo(path).isFile());
    // The failed write must not create the missing parent folder either.
    QVERIFY(!QFileInfo::exists(FDir->filePath(QStringLiteral("missing"))));
}

// Runs the tests without a GUI application, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
