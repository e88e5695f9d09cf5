#include "common/fixturebase.h"

#include "resources/resources.h"

namespace Fixture {

QStringList templatePage(const QString &title, const QStringList &textLines)
{
    QFile resource(Res::Page);
    if (!resource.open(QIODevice::ReadOnly))
        qFatal("page template resource missing");
    QByteArray bytes = resource.readAll();
    bytes.truncate(bytes.indexOf('\0'));
    QStringList lines = unicode(bytes).split(QStringLiteral("\r\n"));
    lines.removeLast(); // the final line end
    lines[24] = title;
    lines.removeAt(30);
    for (int i = 0; i < textLines.size(); ++i)
        lines.insert(30 + i, textLines.at(i));
    return lines;
}

} // namespace Fixture
