// A second copy of the program taking the base's filing lock, for the lock's tests: on another
// mount of the base's folder, as another user, or to be killed while it holds the lock.
//
//   lock_child <program folder> hold [<new page or -> <new picture>]
//       takes the lock (waiting for it), notes a filing of "Новая" into Category\Уход adding that
//       page ("-": updating its page) and picture (stored paths), prints "HELD" and then waits for
//       a line: "done" ends the filing as done, the end of the input leaves it undone. After
//       "done" it lets the lock go, prints "RELEASED" and lives on until the end of its input, so
//       that a copy waiting meanwhile never finds the holder gone.
//   lock_child <program folder> try
//       tries once and prints "TAKEN", "BUSY <message>" or "ERROR <message>".

#include "basefs/codepage.h"
#include "filing/filinglock.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

void Say(const QString &text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3)
        return 2;
    try {
        if (args.at(2) == QLatin1String("try")) {
            FilingLock lock(args.at(1));
            Say(QStringLiteral("TAKEN"));
            return 0;
        }
        auto lock = std::make_unique<FilingLock>(args.at(1), 60000);
        FilingNote note{QByteArrayLiteral("Articles\\Uhod"), ToCp1251(QStringLiteral("Category\\Уход")),
                        ToCp1251(QStringLiteral("Новая")), QByteArray(), {}};
        if (args.size() > 4) {
            if (args.at(3) != QLatin1String("-"))
                note.page = args.at(3).toUtf8();
            note.pictures << args.at(4).toUtf8();
        }
        lock->writing(note);
        Say(QStringLiteral("HELD ") + lock->takenOver());
        std::string line;
        if (!std::getline(std::cin, line) || line != "done")
            return 0;
        lock->done();
        lock.reset();
        Say(QStringLiteral("RELEASED"));
        while (std::getline(std::cin, line)) {
        }
        return 0;
    } catch (const FilingLockBusy &busy) {
        Say(QStringLiteral("BUSY ") + busy.message());
    } catch (const StorageError &error) {
        Say(QStringLiteral("ERROR ") + error.message());
    }
    return 1;
}
