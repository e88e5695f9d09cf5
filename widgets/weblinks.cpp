#include "widgets/weblinks.h"

#include "widgets/messagebox.h"

#include <QDesktopServices>
#include <QUrl>

void OpenWebAddress(QWidget *owner, const QUrl &address)
{
    if (QDesktopServices::openUrl(address))
        return;
    const bool mail = address.scheme() == QLatin1String("mailto");
    ShowFailure(owner, QStringLiteral("Не удалось открыть адрес %1: в системе не найдена программа %2.")
                           .arg(address.toDisplayString(), mail ? QStringLiteral("для почты")
                                                                : QStringLiteral("для просмотра веб-страниц")));
}
