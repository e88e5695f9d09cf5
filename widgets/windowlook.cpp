/*
 * Supplies the program's title, its pixel-sized fonts and the centring of a window on its screen.
 */
#include "widgets/windowlook.h"

#include <QScreen>
#include <QWidget>

QString ProgramTitle()
{
    return QStringLiteral("Мобирум");
}

QFont ClassicFont(const QFont &base, const QString &family, int pixels, bool bold)
{
    QFont font(base);
    // Qt tries the families in order, so the later ones serve where the first is not installed.
    font.setFamilies({family, QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void UseWindowFont(QWidget *window)
{
    window->setFont(ClassicFont(window->font(), QStringLiteral("MS Sans Serif"), 11));
}

void CentreOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    QRect placed(QPoint(), window->frameGeometry().size());
    placed.moveCenter(screen->availableGeometry().center());
    window->move(placed.topLeft());
}
