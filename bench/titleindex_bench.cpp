// titleindex_bench BASE_FOLDER | --synthetic N
// The title index as the reader types: builds the index (from the base's category files with the
// pages they name, as the program does, or from N made-up titles) and tells the memory it holds,
// then types a few texts a letter at a time and prints each keystroke's time.
#include "basefs/codepage.h"
#include "index/basetitles.h"
#include "index/pagepool.h"
#include "index/titleindex.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// The field is given with its colon, since the line is matched by its beginning and the number is
// read from right after the match. The kernel gives kilobytes and the division drops the
// remainder: "VmRSS:   204900 kB" gives 200. The result is -1 when the file cannot be opened or no
// line matches.
qint64 StatusMegabytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong() / 1024;
    }
    return -1;
}

qint64 ResidentMegabytes()
{
    return StatusMegabytes("VmRSS:");
}

// The high-water mark of the whole process, so it also counts what was needed while reading and
// building and has been given back since.
qint64 PeakResidentMegabytes()
{
    return StatusMegabytes("VmHWM:");
}

// The seed is fixed, so the same count gives the same titles on each run and timings can be
// compared.
QVector<TitleEntry> MadeUpTitles(int count)
{
    const QStringList words = QStringLiteral(
        "как заряжать аккумулятор телефон смартфон экран замена ремонт чехол зарядка батарея "
        "ёмкость модем сеть антенна корпус кнопка камера снимок память карта прошивка настройка "
        "сообщение звонок вызов гарнитура динамик микрофон Li-ion USB Bluetooth GSM быстрая новая "
        "старая выбрать почистить проверить включить выключить сбросить обновить")
                                  .split(QLatin1Char(' '));
    QRandomGenerator random(20261219);
    QVector<TitleEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        QStringList title;
        // bounded(5) gives 0 to 4, so a title has two to six words before its number.
        const int length = 2 + int(random.bounded(5));
        for (int w = 0; w < length; ++w)
            title.append(words.at(int(random.bounded(words.size()))));
        // The running number keeps titles apart even when the same words are drawn.
        title.append(QString::number(i));
        // Forty categories, taken in turn: title 83 goes to "Категория 3".
        entries.append({ToCp1251(title.join(QLatin1Char(' '))), ToCp1251(QStringLiteral("Категория %1").arg(i % 40))});
    }
    return entries;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: titleindex_bench BASE_FOLDER | --synthetic N\n");
        return 2;
    }

    QElapsedTimer clock;
    clock.start();
    const qint64 rssBefore = ResidentMegabytes();
    // Only one of these two is filled: titles stays null for made-up titles, and later code tells
    // the two cases apart by that.
    std::unique_ptr<BaseTitles> titles;
    TitleIndex made;
    if (args.at(1) == QLatin1String("--synthetic") && args.size() > 2) {
        made = TitleIndex(MadeUpTitles(args.at(2).toInt()));
    } else {
        // As the program reads them: the titles and the pages they name, for the index.
        titles = BaseTitles::read(args.at(1) + QLatin1Char('/'));
    }
    const TitleIndex &index = titles ? titles->index() : made;
    // Called before the figures are taken, so the resident memory printed is what remains after
    // it; the time printed includes this call.
    ReturnFreedMemory();
    std::printf("titles: %d, read and built in %lld ms; resident memory %lld MB more than before, at most %lld MB "
                "in all\n",
                index.size(), qint64(clock.elapsed()), ResidentMegabytes() - rssBefore, PeakResidentMegabytes());

    const QStringList texts = {QStringLiteral("как заряжать аккумулятор"), QStringLiteral("зар акк"),
                               QStringLiteral("емкость батареи"), QStringLiteral("usb модем"),
                               QStringLiteral("щщщ")};
    QVector<double> all;
    for (const QString &text : texts) {
        double worst = 0;
        int found = 0;
        // Every beginning of the text is a query of its own, as if typed: "usb модем" makes nine.
        // The last one is the whole text, so its total is the count printed for the text.
        for (int length = 1; length <= text.size(); ++length) {
            QElapsedTimer keystroke;
            keystroke.start();
            const TitleQueryResult result = index.find(text.left(length), 50);
            const double ms = keystroke.nsecsElapsed() / 1e6;
            all.append(ms);
            // Printed after the time was taken, so the output does not slow the figures.
            if (qEnvironmentVariableIsSet("TITLEINDEX_EVERY_KEY"))
                std::printf("  «%s»: %d found, %.2f ms\n", text.left(length).toUtf8().constData(), result.total, ms);
            worst = std::max(worst, ms);
            found = result.total;
        }
        std::printf("«%s»: %d found, slowest keystroke %.2f ms\n", text.toUtf8().constData(), found, worst);
    }
    std::sort(all.begin(), all.end());
    // The element at half the size: the five texts make 58 keystrokes, so this is the 30th
    // fastest, the upper of the two middle ones.
    std::printf("keystrokes: %lld, median %.2f ms, slowest %.2f ms\n", qint64(all.size()),
                all.at(all.size() / 2), all.last());
    clock.restart();
    // The title goes to the index that was searched above, and only after the last query, so it
    // cannot change the counts printed. An entry for a base also names its page, by a path from
    // the base folder with backslashes; a made-up one has just title and category.
    if (titles)
        titles->add({ToCp1251(QStringLiteral("Как выбрать чехол")), ToCp1251(QStringLiteral("Аксессуары")),
                     "Articles\\Aksessuary\\Kak_vybrat'_chehol.html"});
    else
        made.add({ToCp1251(QStringLiteral("Как выбрать чехол")), ToCp1251(QStringLiteral("Аксессуары"))});
    std::printf("a filed title added in %.2f ms\n", clock.nsecsElapsed() / 1e6);
    return 0;
}
