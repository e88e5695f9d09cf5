/*
 * Repairs names for Windows, tells in Russian why Windows would refuse one, checks path lengths
 * and numbers file names. Repair and fault finding share the tests for forbidden characters and
 * device names. Repair works on code page 1251 bytes, while faults are looked for in text, so
 * bytes are decoded first.
 */
#include "format/winname.h"

#include "basefs/codepage.h"

namespace {

bool IsForbiddenCharacter(char c)
{
    // The cast matters where char is signed: Cyrillic bytes from 0x80 up would be negative there
    // and pass for control characters.
    return uchar(c) < 32 || QByteArrayView("<>:\"/\\|?*").contains(c);
}

bool IsTrailingJunk(char c)
{
    return c == '.' || c == ' ';
}

// The part of a name Windows compares with the device names: up to the first dot, without the
// spaces before that dot. "con .txt" -> 3, "Nul" -> 3, "COM1.a.b" -> 4.
qsizetype DeviceStemLength(const QByteArray &name)
{
    qsizetype end = name.indexOf('.');
    if (end < 0)
        end = name.size();
    while (end > 0 && name.at(end - 1) == ' ')
        --end;
    return end;
}

bool IsReservedDeviceName(const QByteArray &name)
{
    const QByteArray stem = name.left(DeviceStemLength(name)).toUpper();
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$"
        || stem == "CONOUT$")
        return true;
    // "COM1" to "COM9" match, but "COM0" fails on the digit and "COM10" on the length.
    return stem.size() == 4 && (stem.startsWith("COM") || stem.startsWith("LPT")) && stem.at(3) >= '1'
           && stem.at(3) <= '9';
}

} // namespace

QByteArray WindowsSafeName(const QByteArray &name)
{
    QByteArray safe = name;
    for (char &c : safe) {
        if (IsForbiddenCharacter(c))
            c = '_';
    }
    while (!safe.isEmpty() && IsTrailingJunk(safe.back()))
        safe.chop(1);
    // The '_' goes after the stem, not after the whole name, so that the stem itself changes: "con
    // .txt" becomes "con_ .txt".
    if (IsReservedDeviceName(safe))
        safe.insert(DeviceStemLength(safe), '_');
    return safe;
}

QString WindowsNameFault(const QByteArray &name)
{
    return WindowsNameFault(FromCp1251(name));
}

QString WindowsNameFault(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("имя пустое");
    for (const QChar c : name) {
        if (c.unicode() < 32)
            return QStringLiteral("в нём есть управляющий символ (код %1)").arg(int(c.unicode()));
        // Without the 0x80 bound the cast would cut "п" (U+043F) down to 0x3F, which is '?'.
        if (c.unicode() < 0x80 && IsForbiddenCharacter(char(c.unicode())))
            return QStringLiteral("в нём есть знак «%1», а в именах файлов Windows не бывает знаков "
                                  "< > : \" / \\ | ? *")
                .arg(c);
    }
    if (name.back() == QLatin1Char('.'))
        return QStringLiteral("оно кончается точкой, а Windows отбрасывает точки в конце имени");
    if (name.back() == QLatin1Char(' '))
        return QStringLiteral("оно кончается пробелом, а Windows отбрасывает пробелы в конце имени");
    const QByteArray ascii = name.toLatin1();
    if (IsReservedDeviceName(ascii))
        return QStringLiteral("«%1» в Windows — имя устройства, файл так назвать нельзя")
            .arg(name.left(DeviceStemLength(ascii)));
    return QString();
}

bool FitsWindowsPath(const QByteArray &storedPath, bool isFolder)
{
    // Each code page 1251 byte is one UTF-16 unit, as Windows counts.
    const qsizetype length = qsizetype(sizeof(WindowsInstallFolder) - 1) + storedPath.size();
    // The install folder takes 11 units, which leaves 248 for a stored file path and 237 for a
    // folder.
    return length <= (isFolder ? WindowsMaxFolderPath : WindowsMaxFilePath);
}

QByteArray NumberedName(const QByteArray &fileName, int number)
{
    const qsizetype dot = fileName.lastIndexOf('.');
    // A leading dot starts no extension: ".html" with 2 gives ".html_2", while "a.b.jpg" gives
    // "a.b_2.jpg".
    const qsizetype end = dot > 0 ? dot : fileName.size();
    return fileName.left(end) + '_' + QByteArray::number(number) + fileName.mid(end);
}
