#pragma once

#include "basefs/codepage.h"

#include <QByteArray>
#include <QString>

// What the kill test's writer writes, shared by the writer and the test that checks it.
namespace KillWriter {

inline QByteArray title(int n)
{
    return ToCp1251(QStringLiteral("Статья номер %1").arg(n));
}

inline QByteArray path(int n)
{
    return QByteArrayLiteral("Articles\\Tel\\Statya_") + QByteArray::number(n) + ".html";
}

// The category file after entries 1 to count were filed into a missing one.
inline QByteArray categoryFile(int count)
{
    QByteArray bytes;
    for (int n = 1; n <= count; ++n)
        bytes += '[' + title(n) + "]\r\npath=" + path(n) + "\r\n";
    return bytes;
}

inline QString workDir(int n)
{
    return n % 2 ? QStringLiteral("/run/user/1000/~mobirm.tmp00.dir/") : QStringLiteral("/tmp/mobirum-0/~mobirm.tmp00.dir/");
}

} // namespace KillWriter
