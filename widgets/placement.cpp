#include "widgets/placement.h"

#include "storage/errors.h"
#include "storage/windownotes.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

// How far a window stands from the one it would cover.
constexpr int kCascadeStep = 30;
// Corners this close count as the same place: the window system may shift a frame a little.
constexpr int kSamePlace = 8;
// A moved window's note is written once it has stood still this long.
constexpr int kNoteDelayMs = 500;

const QMargins kClassicFrame(4, 30, 4, 4);

int Overlap(const QRect &a, const QRect &b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : common.width() * common.height();
}

QRect ScreenOf(const QRect &frame, const QList<QRect> &screens)
{
    QRect best = screens.value(0);
    int bestOverlap = 0;
    for (const QRect &screen : screens) {
        if (const int overlap = Overlap(frame, screen); overlap > bestOverlap) {
            best = screen;
            bestOverlap = overlap;
        }
    }
    return best;
}

bool IsTaken(const QPoint &corner, const QList<QPoint> &taken)
{
    for (const QPoint &other : taken)
        if ((other - corner).manhattanLength() <= kSamePlace)
            return true;
    return false;
}

// Keeps the window's note up to date while it is up, and takes it away when it goes.
class NoteKeeper : public QObject
{
public:
    NoteKeeper(QWidget *window, const QString &folder) : QObject(window), FWindow(window), FNotes(folder)
    {
        FDelay.setSingleShot(true);
        FDelay.setInterval(kNoteDelayMs);
        connect(&FDelay, &QTimer::timeout, this, &NoteKeeper::note);
        window->installEventFilter(this);
        note();
    }
    ~NoteKeeper() override { FNotes.removeNote(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Move)
            FDelay.start();
        else if (event->type() == QEvent::Hide)
            FNotes.removeNote();
        else if (event->type() == QEvent::Show)
            FDelay.start();
        return QObject::eventFilter(watched, event);
    }

private:
    // The note only spares the next copy an overlap; a runtime folder that takes no notes
    // leaves the windows uncascaded, and is not worth a word to the user.
    void note()
    {
        try {
            FNotes.noteWindow(FWindow->pos());
        } catch (const StorageError &) {
        }
    }

    QWidget *FWindow;
    WindowNotes FNotes;
    QTimer FDelay;
};

} // namespace

QRect FitFrameToScreens(const QRect &frame, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return frame;
    const QRect screen = ScreenOf(frame, screens);
    QRect fitted(frame.topLeft(), frame.size().boundedTo(screen.size()));
    const int w = fitted.width(), h = fitted.height();
    // Half of it (rounded up) stays on the screen; the top edge never rises above the screen.
    const int left = qBound(screen.left() - w / 2, fitted.left(), screen.left() + screen.width() - w + w / 2);
    const int top = qBound(screen.top(), fitted.top(), screen.top() + screen.height() - h + h / 2);
    fitted.moveTopLeft(QPoint(left, top));
    return fitted;
}

QRect CascadeFrame(const QRect &frame, const QList<QRect> &screens, const QList<QPoint> &taken)
{
    QRect placed = FitFrameToScreens(frame, screens);
    const QPoint corner = ScreenOf(placed, screens).topLeft();
    // Each window taken can push it once, and the way back to the corner once more.
    for (qsizetype tries = 0; tries <= taken.size() && IsTaken(placed.topLeft(), taken); ++tries) {
        const QRect next = placed.translated(kCascadeStep, kCascadeStep);
        if (FitFrameToScreens(next, screens) == next)
            placed = next;
        else
            placed.moveTopLeft(corner);
    }
    return placed;
}

QList<QRect> AvailableScreenAreas()
{
    QList<QRect> areas;
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        areas << primary->availableGeometry();
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            areas << screen->availableGeometry();
    return areas;
}

QMargins FrameMarginsOf(const QWidget *window)
{
    const QRect frame = window->frameGeometry(), client = window->geometry();
    if (!window->isVisible() || frame == client)
        return kClassicFrame;
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

void PlaceMainWindow(QWidget *window, const QRect &place, bool maximized, const QString &notesFolder)
{
    const QMargins margins = FrameMarginsOf(window);
    const QRect frame(place.topLeft(), place.size().grownBy(margins));
    const QRect placed = CascadeFrame(frame, AvailableScreenAreas(), WindowNotes(notesFolder).otherWindows());
    window->resize(placed.size().shrunkBy(margins).expandedTo(window->minimumSize()));
    window->move(placed.topLeft());
    if (maximized)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    new NoteKeeper(window, notesFolder);
}
