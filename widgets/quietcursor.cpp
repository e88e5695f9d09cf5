/*
 * Stops the text cursor blinking by setting the application-wide flash time to 0 after a stretch
 * without input, and restores it on the next input. An event filter on qApp restarts a single-shot
 * timer at each key press, click, wheel turn, focus gain or input method event.
 * QuietCursorWhenIdle has to come first: the delay setter does nothing until it has created the
 * filter.
 */
#include "widgets/quietcursor.h"

#include <QApplication>
#include <QEvent>
#include <QStyleHints>
#include <QTimer>

namespace {

constexpr int kQuietAfterMs = 10000;

// Input brings the blinking back and starts the wait for quiet anew; the timer's one tick stops it.
class QuietCursor : public QObject
{
public:
    // The blink time is read once, before the timer can set it to 0, so there is a value to go
    // back to.
    QuietCursor() : QObject(qApp), FBlinkMs(QGuiApplication::styleHints()->cursorFlashTime())
    {
        FQuiet.setSingleShot(true);
        FQuiet.setInterval(kQuietAfterMs);
        connect(&FQuiet, &QTimer::timeout, this, [] { QGuiApplication::styleHints()->setCursorFlashTime(0); });
        qApp->installEventFilter(this);
        FQuiet.start();
    }

    void setDelay(int ms)
    {
        FQuiet.setInterval(ms);
        FQuiet.start();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::FocusIn:
        case QEvent::InputMethod:
            woken();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void woken()
    {
        if (QGuiApplication::styleHints()->cursorFlashTime() != FBlinkMs)
            QGuiApplication::styleHints()->setCursorFlashTime(FBlinkMs);
        FQuiet.start();
    }

    const int FBlinkMs;
    QTimer FQuiet;
};

QuietCursor *gQuietCursor = nullptr;

} // namespace

void QuietCursorWhenIdle()
{
    if (!gQuietCursor && QGuiApplication::styleHints()->cursorFlashTime() > 0)
        gQuietCursor = new QuietCursor;
}

void SetQuietCursorDelayMs(int ms)
{
    if (gQuietCursor)
        gQuietCursor->setDelay(ms);
}
