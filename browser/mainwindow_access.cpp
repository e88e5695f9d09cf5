// What a screen reader says of the main window's controls.

#include "browser/mainwindow.h"

#include "widgets/accessibility.h"

#include <QLabel>

// Gives the window's controls a short spoken name and a longer hint in two passes: a fixed table
// keyed by strings, then the two site links, whose names are built from the text they show.
void TfMain::describeControls()
{
    // The compiler cannot check these string keys, nor the shortcuts quoted in the hints, so a
    // renamed control or a changed key binding needs its entry here changed by hand.
    DescribeControls(this, {
        {"cbSec", QStringLiteral("Категория"),
         QStringLiteral("Категории базы; выбранная показывает свои статьи в дереве")},
        {"btnBack", QStringLiteral("Назад"),
         QStringLiteral("Вернуться к предыдущей странице (Alt+Влево); удерживайте, чтобы выбрать из списка")},
        {"btnForward", QStringLiteral("Вперёд"),
         QStringLiteral("Снова к странице, с которой вернулись (Alt+Вправо); удерживайте, чтобы выбрать из списка")},
        {"eIndex", QStringLiteral("Указатель статей"),
         QStringLiteral("Несколько букв или слов из заголовка статьи; стрелки и Enter открывают найденную (Ctrl+L)")},
        {"tree", QStringLiteral("Статьи"),
         QStringLiteral("Статьи выбранной категории или найденные страницы; Enter открывает статью")},
        {"text", QStringLiteral("Статья"), QStringLiteral("Текст открытой статьи")},
        {"Status", QStringLiteral("Строка состояния"), QStringLiteral("Число категорий и статей, ход поиска")},
    });
    // The label's text is read at this moment, so it must be set beforehand: a link showing X
    // becomes «Сайт X», and a later change of text does not reach the name built here.
    for (QLabel *link : {lblLink1, lblLink2})
        Describe(link, QStringLiteral("Сайт %1").arg(link->text()),
                 QStringLiteral("Открыть сайт, с которого взята документация, в браузере (Enter или пробел)"));
}
