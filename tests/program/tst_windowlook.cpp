// The program's four windows under a dark desktop theme and for a screen reader: every label
// readable against what it is drawn on, every control named and described in Russian, the links
// reachable from the keyboard, the tab order as the window reads.

#include "app/program.h"
#include "browser/checkdialog.h"
#include "browser/mainwindow.h"
#include "common/fixturebase.h"
#include "common/guitestmain.h"
#include "common/windows.h"
#include "widgets/messagebox.h"
#include "widgets/findbar.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyleFactory>
#include <QToolButton>
#include <QWebEngineView>

#include <cmath>

using namespace Fixture;

namespace {

// The relative luminance and contrast ratio of the web's accessibility guidelines (WCAG 2).
double Luminance(const QColor &colour)
{
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double Contrast(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The dark palette commonly given to the Fusion style.
QPalette DarkPalette()
{
    QPalette dark(QColor(53, 53, 53));
    const QColor window(53, 53, 53), base(35, 35, 35), text(Qt::white), link(42, 130, 218);
    for (const auto &[role, colour] : std::initializer_list<std::pair<QPalette::ColorRole, QColor>>{
             {QPalette::Window, window}, {QPalette::WindowText, text}, {QPalette::Base, base},
             {QPalette::AlternateBase, window}, {QPalette::ToolTipBase, base}, {QPalette::ToolTipText, text},
             {QPalette::Text, text}, {QPalette::Button, window}, {QPalette::ButtonText, text},
             {QPalette::BrightText, Qt::red}, {QPalette::Link, link}, {QPalette::LinkVisited, link.darker()},
             {QPalette::Highlight, link}, {QPalette::HighlightedText, Qt::black},
             {QPalette::PlaceholderText, QColor(127, 127, 127)}})
        dark.setColor(role, colour);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, QColor(127, 127, 127));
    return dark;
}

// What a label is drawn on: the colour most of its pixels have in the window's picture.
QColor BackgroundOf(const QImage &picture, const QWidget *window, const QLabel *label)
{
    const qreal ratio = picture.devicePixelRatio();
    const QRect place(label->mapTo(window, QPoint()) * ratio, label->size() * ratio);
    QHash<QRgb, int> counts;
    const QRect inside = place.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[picture.pixel(x, y) | 0xff000000u];
    QRgb most = 0;
    int mostCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > mostCount) {
            most = it.key();
            mostCount = it.value();
        }
    }
    return QColor::fromRgb(most);
}

bool HoldsCyrillic(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04ff)
            return true;
    return false;
}

// The control a screen reader and Tab treat as one: a focus proxy stands for the widget that
// hands its focus on (the drop-down's line, the page view's inner surface).
const QWidget *Owner(const QWidget *widget)
{
    if (const auto *combo = qobject_cast<const QComboBox *>(widget->parentWidget()); combo && combo->lineEdit() == widget)
        return combo;
    for (const QWidget *up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        const QWidget *proxy = up->focusProxy();
        while (proxy && proxy->focusProxy())
            proxy = proxy->focusProxy();
        if (proxy == widget)
            return Owner(up);
    }
    return widget;
}

// The controls of window that take the keyboard, each once, hidden ones too.
QList<const QWidget *> FocusableControls(const QWidget &window)
{
    QList<const QWidget *> controls;
    for (const QWidget *widget : window.findChildren<QWidget *>()) {
        if (widget->window() != &window || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        const QWidget *owner = Owner(widget);
        if (!controls.contains(owner))
            controls << owner;
    }
    return controls;
}

// Where Tab goes, from the first stop round to it again, as Qt walks the focus chain.
QList<const QWidget *> TabStops(const QWidget &window)
{
    QList<const QWidget *> stops;
    const QWidget *widget = &window;
    for (int guard = 0; guard < 1000; ++guard) {
        widget = widget->nextInFocusChain();
        if (widget == &window)
            break;
        if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() && widget->isVisibleTo(&window)
            && widget->isEnabled() && widget->window() == &window && !stops.contains(Owner(widget)))
            stops << Owner(widget);
    }
    return stops;
}

// What the user works with: buttons, fields, lists, the page, and labels that act as links.
bool IsInteractive(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QComboBox *>(widget)
           || (qobject_cast<const QLineEdit *>(widget) && !qobject_cast<const QComboBox *>(widget->parentWidget()))
           || qobject_cast<const QAbstractItemView *>(widget) || qobject_cast<const QPlainTextEdit *>(widget)
           || qobject_cast<const QWebEngineView *>(widget)
           || (qobject_cast<const QLabel *>(widget) && widget->cursor().shape() == Qt::PointingHandCursor);
}

QString NameOf(const QWidget *widget)
{
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

} // namespace

class TestWindowLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid() && bin.isValid());
        base = dir.path() + QStringLiteral("/База/");
        writeLines(base + QStringLiteral("Category/Аккумуляторы"),
                   {QStringLiteral("[Как заряжать]"), QStringLiteral("path=Articles\\A\\a.html")});
        writeLines(base + QStringLiteral("Articles/A/a.html"), templatePage(QStringLiteral("Как заряжать"), {}));
        writeLines(base + QStringLiteral("Articles/version.txt"), {QStringLiteral("0.01")});
        writeLines(base + QStringLiteral("conf.ini"), {QStringLiteral("[DB]"), QStringLiteral("last=Аккумуляторы")});
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        lightPalette = QApplication::palette();
        // The links hand their address to this opener, which only notes it.
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
        QFile opener(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(bin.filePath(QStringLiteral("opened"))).toUtf8());
        opener.close();
        QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    void init()
    {
        failures.clear();
        CollectMessages(failures);
    }
    void cleanup()
    {
        SetMessageSink({});
        QApplication::setPalette(lightPalette);
    }

    void labels_readable_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light palette") << "light";
        QTest::newRow("dark palette from the start") << "dark";
        QTest::newRow("palette turned dark while open") << "turned dark";
    }

    // Each label's text colour, as its palette or style sheet sets it, against the colour it is
    // really drawn on (the About window's caption stands on a picture). A theme changed while the
    // windows are up reaches them through the event loop.
    void labels_readable()
    {
        QFETCH(QString, theme);
        const QPalette palette = theme == QStringLiteral("light") ? lightPalette : DarkPalette();
        if (theme != QStringLiteral("turned dark"))
            QApplication::setPalette(palette);
        Program program(base);
        TfMain *main = program.mainWindow();
        if (theme == QStringLiteral("turned dark")) {
            main->show();
            QVERIFY(QTest::qWaitForWindowExposed(main));
            QApplication::setPalette(palette);
        }
        Child<FindBar>(*main, "findBar")->open();
        for (QWidget *window : windowsOf(program)) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QTRY_COMPARE(window->palette().color(QPalette::Window), palette.color(QPalette::Window));
            QStringList unreadable;
            QTRY_VERIFY2((unreadable = unreadableText(window)).isEmpty(), qPrintable(unreadable.join(QStringLiteral("; "))));
            if (window != main)
                window->hide();
        }
        main->close();
        QCOMPARE(failures, QStringList());
    }

    // A screen reader finds a Russian name and description on every control that takes the
    // keyboard, hidden ones too (the find bar's).
    void controls_namedAndDescribedInRussian()
    {
        Program program(base);
        QStringList unnamed;
        for (QWidget *window : windowsOf(program)) {
            for (const QWidget *control : FocusableControls(*window)) {
                QAccessibleInterface *access = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(control));
                QVERIFY(access);
                const QString name = access->text(QAccessible::Name);
                const QString description = access->text(QAccessible::Description);
                if (!HoldsCyrillic(name) || !HoldsCyrillic(description))
                    unnamed << QStringLiteral("%1.%2 («%3», «%4»)").arg(window->objectName(), NameOf(control), name, description);
            }
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
    }

    // Tab stops at every control the user works with (the site links too), in the order the
    // window reads: down a column, or on to the right; never back up a column or to the left.
    // (The page's surface is made as the window comes up, and put in its place after that.)
    void tabOrder_reachesEveryControl_asTheWindowReads()
    {
        Program program(base);
        TfMain *main = program.mainWindow();
        Child<FindBar>(*main, "findBar")->open();
        for (QWidget *window : windowsOf(program)) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QStringList wrong;
            QTRY_VERIFY2((wrong = tabOrderFaults(window)).isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
            if (window != main)
                window->hide();
        }
        main->close();
    }

    void siteLinks_openByEnterAndSpace_onceForAKeyHeldDown()
    {
        QFile::remove(bin.filePath(QStringLiteral("opened")));
        Program program(base);
        TfMain *main = program.mainWindow();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        // A key held down repeats its press: the site opens once for it.
        QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(Child<QLabel>(*main, "lblLink1"), &held);
        for (const char *name : {"lblLink1", "lblLink2"}) {
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space})
                QTest::keyClick(Child<QLabel>(*main, name), key);
        }
        const QString opened = bin.filePath(QStringLiteral("opened"));
        // The openers run side by side: the order they note their addresses in is theirs.
        const auto openedAddresses = [&opened] {
            QStringList addresses = QString::fromUtf8(readBytes(opened)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            addresses.sort();
            return addresses;
        };
        QTRY_COMPARE(openedAddresses(),
                     (QStringList{QStringLiteral("http://gsmfaq.example/"), QStringLiteral("http://gsmfaq.example/"),
                                  QStringLiteral("http://sotik.example/"), QStringLiteral("http://sotik.example/")}));
        main->close();
        QCOMPARE(failures, QStringList());
    }

private:
    static QStringList tabOrderFaults(const QWidget *window)
    {
        QStringList wrong;
        const QList<const QWidget *> stops = TabStops(*window);
        for (const QWidget *widget : window->findChildren<QWidget *>()) {
            if (widget->window() == window && IsInteractive(widget) && widget->isVisibleTo(window) && widget->isEnabled()
                && !stops.contains(Owner(widget)))
                wrong << QStringLiteral("%1 is not reached").arg(NameOf(widget));
        }
        for (qsizetype i = 1; i < stops.size(); ++i) {
            const QRect before(stops.at(i - 1)->mapTo(window, QPoint()), stops.at(i - 1)->size());
            const QRect after(stops.at(i)->mapTo(window, QPoint()), stops.at(i)->size());
            const bool down = after.top() > before.top(), right = after.left() > before.right();
            const bool along = after.top() == before.top() && after.left() > before.left();
            if (!down && !right && !along)
                wrong << QStringLiteral("%1 comes after %2").arg(NameOf(stops.at(i)), NameOf(stops.at(i - 1)));
        }
        return wrong;
    }

    // The labels and letter glyphs of window that read below 4.5:1; every figure goes to the log.
    static QStringList unreadableText(QWidget *window)
    {
        QStringList unreadable;
        const QImage picture = window->grab().toImage();
        const auto measure = [&](const QWidget *widget, const QColor &text, const QColor &ground) {
            const double ratio = Contrast(text, ground);
            const QString line = QStringLiteral("%1.%2: %3 on %4, %5:1")
                                     .arg(window->objectName(), widget->objectName(), text.name(), ground.name())
                                     .arg(ratio, 0, 'f', 2);
            qInfo("%s", qPrintable(line));
            if (ratio < 4.5)
                unreadable << line;
        };
        for (const QLabel *label : window->findChildren<QLabel *>()) {
            if (label->window() == window && label->isVisibleTo(window) && !label->text().isEmpty())
                measure(label, label->palette().color(label->foregroundRole()), BackgroundOf(picture, window, label));
        }
        // The editor's B, I and A: the darkest (or lightest) opaque pixel of the letter.
        for (const char *name : {"SpeedButton1", "SpeedButton2", "SpeedButton6"}) {
            const auto *button = window->findChild<QToolButton *>(QString::fromLatin1(name));
            if (!button || button->window() != window)
                continue;
            const QColor face = button->palette().color(QPalette::Button);
            const QImage glyph = button->icon().pixmap(16, 16).toImage();
            QColor ink = face;
            for (int y = 0; y < glyph.height(); ++y)
                for (int x = 0; x < glyph.width(); ++x)
                    if (qAlpha(glyph.pixel(x, y)) == 255 && Contrast(QColor::fromRgb(glyph.pixel(x, y)), face) > Contrast(ink, face))
                        ink = QColor::fromRgb(glyph.pixel(x, y));
            measure(button, ink, face);
        }
        return unreadable;
    }

    // The main window and its dialogs, the base check's among them (made when first asked for).
    static QList<QWidget *> windowsOf(Program &program)
    {
        TfMain *main = program.mainWindow();
        auto *check = new TfCheck(&program.controller(), main);
        check->FormShow();
        return {main, Child<QDialog>(*main, "fAbout"), Child<QDialog>(*main, "fSearch"),
                Child<QDialog>(*main, "fAdd"), check};
    }

    QTemporaryDir dir;
    QTemporaryDir bin;
    QString base;
    QPalette lightPalette;
    QStringList failures;
};

MOBIRUM_GUI_TEST_MAIN(TestWindowLook)
#include "tst_windowlook.moc"
