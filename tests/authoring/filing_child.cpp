// A running copy of the program's editor for the tests of filing from several processes: it
// files articles into one category of a base, each with a picture named "1.jpg", and prints
// "FILED <title>" on its output after every filing that reported success.
//
//   filing_child <program folder> <category> <title prefix> <title suffix> <count, 0: no end>
//
// Title i is "<prefix> <i><suffix>"; its text is "Текст <title> " and its picture holds the
// title's UTF-8 bytes, so the test can tell every page and picture apart.

#include "authoring/umain.h"
#include "browser/errorbox.h"
#include "storage/basecontroller.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextCursor>

#include <cstdio>

namespace {

void Report(const char *what, const QString &text)
{
    std::fprintf(stderr, "%s %s\n", what, text.toUtf8().constData());
    std::fflush(stderr);
}

bool WritePicture(const QString &path, const QString &title)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(title.toUtf8()) > 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 6) {
        Report("USAGE", QStringLiteral("filing_child <folder> <category> <prefix> <suffix> <count>"));
        return 2;
    }
    const QString category = args.at(2);
    const int count = args.at(5).toInt();
    QTemporaryDir pictures;
    const QString picture = pictures.filePath(QStringLiteral("1.jpg"));

    SetShowErrorSink([](const QString &message) { Report("ERROR", message); });
    SetFailureSink([](const QString &message) { Report("ERROR", message); });
    BaseController controller(args.at(1));
    TfAdd editor(&controller);
    editor.askText = [&category](const QString &, const QString &, const QString &, bool &ok) {
        ok = true;
        return category;
    };
    editor.chooseFile = [&picture](const QString &, const QString &) { return picture; };

    int failed = 0;
    for (int i = 1; count == 0 || i <= count; ++i) {
        const QString title = args.at(3) + QLatin1Char(' ') + QString::number(i) + args.at(4);
        editor.eTitle->setText(title);
        editor.text->setPlainText(QStringLiteral("Текст ") + title + QLatin1Char(' '));
        editor.text->moveCursor(QTextCursor::End);
        if (!WritePicture(picture, title))
            return 3;
        editor.btnPictureClick();
        editor.btnCreateClick();
        const bool filed = Guarded(&editor, [&editor] { editor.btnWriteClick(); })
                           && editor.eTitle->text().isEmpty();
        if (filed) {
            std::printf("FILED %s\n", title.toUtf8().constData());
            std::fflush(stdout);
        } else {
            Report("FAILED", title);
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
