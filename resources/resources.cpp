/*
 * Turns picture numbers and icon sizes into resource paths; no file is opened.
 */
#include "resources/resources.h"

namespace Res {

QString imgPath(int index)
{
    return QStringLiteral(":/imgs/%1.png").arg(index);
}

QStringList programIconPaths()
{
    QStringList paths{MainIcon};
    // 32 is absent because MainIcon, already in the list, has that size.
    for (const int size : {16, 24, 48, 64, 128, 256})
        paths << QStringLiteral(":/icons/mobirum-%1.png").arg(size);
    return paths;
}

QString speedButtonPath(int number)
{
    return QStringLiteral(":/speed/%1.png").arg(number);
}

} // namespace Res
