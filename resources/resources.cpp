#include "resources/resources.h"

namespace Res {

QString imgPath(int index)
{
    return QStringLiteral(":/imgs/%1.png").arg(index);
}

QString speedButtonPath(int number)
{
    return QStringLiteral(":/speed/%1.png").arg(number);
}

} // namespace Res
