// What a screen reader says of the editor's controls.

#include "authoring/editor.h"

#include "widgets/accessibility.h"

// Hands DescribeControls one table in which each control has its object name, a short spoken name
// and a longer description. The words matter most for the six SpeedButtons, which show an icon and
// no caption; SpeedButton6 has no tooltip either.
void TfAdd::describeControls()
{
    // The first string of a row repeats what createControls passes to setObjectName, the spelling
    // btlChoose included, so renaming a control means changing its row too. SpeedButton rows
    // follow the number given to createSpeedButton: 3 makes "SpeedButton3", the line break.
    DescribeControls(this, {
        {"text", QStringLiteral("Текст статьи"),
         QStringLiteral("Текст статьи с разметкой; Tab переходит к следующему полю")},
        {"eTitle", QStringLiteral("Заголовок статьи"), QStringLiteral("Заголовок, под которым статья встанет в категорию")},
        {"btlChoose", QStringLiteral("Выбрать готовую"), QStringLiteral("Выбрать файл категории, в которую положить статью")},
        {"btnCreate", QStringLiteral("Создать новую"), QStringLiteral("Создать новую категорию для статьи")},
        {"btnWrite", QStringLiteral("Добавить в архив"), QStringLiteral("Положить статью в базу, в выбранную категорию")},
        {"btnUpdate", QStringLiteral("Обновить версию базы"), QStringLiteral("Записать новый номер версии базы")},
        {"SpeedButton1", QStringLiteral("Полужирный"), QStringLiteral("Выделить текст полужирным: <B>…</B>")},
        {"SpeedButton2", QStringLiteral("Курсив"), QStringLiteral("Выделить текст курсивом: <I>…</I>")},
        {"SpeedButton3", QStringLiteral("Перенос строки"), QStringLiteral("Вставить перенос строки: <br>")},
        {"SpeedButton4", QStringLiteral("Моноширинный текст"), QStringLiteral("Оставить текст как набран: <PRE>…</PRE>")},
        {"SpeedButton5", QStringLiteral("Картинка"), QStringLiteral("Вставить картинку из файла")},
        {"SpeedButton6", QStringLiteral("Цвет"), QStringLiteral("Выделить текст цветом: <font color=…>")},
        {"btnPreview", QStringLiteral("Просмотр"), QStringLiteral("Показать статью так, как её увидят читатели (F5)")},
    });
}
