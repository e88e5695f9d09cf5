#include "widgets/placement.h"

#include "basefs/errors.h"
#include "core/windownotes.h"
#include "basefs/logging.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace {

// How far a window stands from the one it would cover.
constexpr int kCascadeStep = 30;
// Corners this close count as the same place: the window system may shift a frame a little.
constexpr int kSamePlace = 8;
// A moved window's note is written once it has stood still this long.
constexpr int kNoteDelayMs = 500;

const QMargins kClassicFrame(4, 30, 4, 4);

const QString kKeeperName = QStringLiteral("placementKeeper");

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

// Keeps the window's note up to date while it is up, and takes it away when it goes; knows where
// the window was put.
class PlacementKeeper : public QObject
{
public:
    PlacementKeeper(QWidget *window, const QRect &stored, const QRect &placed, const QString &folder)
        : QObject(window), FWindow(window), FNotes(folder), FStored(stored), FPlaced(placed),
          FNormalAtStart(window->normalGeometry()),
          FKeepMaximized(window->isMaximized())
    {
        setObjectName(kKeeperName);
        FDelay.setSingleShot(true);
        FDelay.setInterval(kNoteDelayMs);
        connect(&FDelay, &QTimer::timeout, this, [this] {
            if (FWindow->isVisible())
                note();
        });
        window->installEventFilter(this);
        note();
    }
    ~PlacementKeeper() override { FNotes.removeNote(); }

    // A window put up maximized keeps, until it is first shown in its normal state, the normal
    // place Qt took before it had a frame: the place it was put at stands for it. Qt's normal
    // place is that of the client area; the frame around it is the one the window had in its
    // normal state (a maximized window loses its borders under some window managers).
    //
    // What the user did not change stays as it was stored: a window fitted onto a smaller screen,
    // or by a scale factor, comes back to its own place on the screen it came from. A platform
    // that tells no window its position (Wayland) keeps the stored position too.
    QRect normalPlacement() const
    {
        const QRect now = currentNormalPlacement();
        const bool moved = PositionsKnown() && (now.topLeft() - FPlaced.topLeft()).manhattanLength() > kSamePlace;
        return QRect(moved ? now.topLeft() : FStored.topLeft(), now.size() == FPlaced.size() ? FStored.size() : now.size());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        keepMaximized(event);
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            noteNormalFrame();
        if (event->type() == QEvent::Move)
            FDelay.start();
        else if (event->type() == QEvent::Hide) {
            FDelay.stop();
            FNotes.removeNote();
        }
        else if (event->type() == QEvent::Show)
            FDelay.start();
        return QObject::eventFilter(watched, event);
    }

private:
    QRect currentNormalPlacement() const
    {
        if (!FWindow->isMaximized())
            return QRect(FWindow->pos(), FWindow->size());
        if (FWindow->normalGeometry() == FNormalAtStart)
            return FPlaced;
        const QPoint frameOffset = FNormalFrameOffset ? *FNormalFrameOffset : FWindow->geometry().topLeft() - FWindow->pos();
        return FWindow->normalGeometry().translated(-frameOffset);
    }

    static bool PositionsKnown() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

    // Under X the window is made again as the page view first shows (its surface changes to
    // OpenGL), and the window made again comes up in its normal state: a window put up
    // maximized is maximized once more then. Nothing else (the user) is overruled.
    void keepMaximized(const QEvent *event)
    {
        if (!FKeepMaximized)
            return;
        if (event->type() == QEvent::WinIdChange) {
            FMadeAgain = true;
        } else if (event->type() == QEvent::Hide) {
            FKeepMaximized = false;
        } else if (event->type() == QEvent::WindowStateChange && (FMadeAgain || !FWindow->isMaximized())) {
            FKeepMaximized = false;
            if (FMadeAgain && !FWindow->isMaximized())
                QTimer::singleShot(0, FWindow, [window = FWindow] {
                    window->setWindowState(window->windowState() | Qt::WindowMaximized);
                });
        }
    }

    void noteNormalFrame()
    {
        const QPoint offset = FWindow->geometry().topLeft() - FWindow->pos();
        if (FWindow->isVisible() && !(FWindow->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
            && !offset.isNull())
            FNormalFrameOffset = offset;
    }

    // The note only spares the next copy an overlap; a runtime folder that takes no notes
    // leaves the windows uncascaded, and is not worth a word to the user.
    void note()
    {
        try {
            FNotes.noteWindow(FWindow->pos());
        } catch (const StorageError &error) {
            LogFallback(lcReader(), "the window's place not noted for the next copy", error);
        }
    }

    QWidget *FWindow;
    WindowNotes FNotes;
    QTimer FDelay;
    QRect FStored;
    QRect FPlaced;
    QRect FNormalAtStart;
    std::optional<QPoint> FNormalFrameOffset;
    bool FKeepMaximized = false;
    bool FMadeAgain = false;
};

PlacementKeeper *KeeperOf(const QWidget *window)
{
    return dynamic_cast<PlacementKeeper *>(window->findChild<QObject *>(kKeeperName, Qt::FindDirectChildrenOnly));
}

} // namespace

QRect FitFrameToScreens(const QRect &frame, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return frame;
    const QRect screen = ScreenOf(frame, screens);
    QRect fitted(frame.topLeft(), frame.size().boundedTo(screen.size()));
    const int w = fitted.width(), h = fitted.height();
    // The title bar runs across the whole width, its close button at one end: all of the width
    // stays on the screen, and at least three quarters of the height (rounded up).
    // A window cut down to the screen's size fills the screen.
    const int left = qBound(screen.left(), fitted.left(), screen.left() + screen.width() - w);
    int top = qBound(screen.top(), fitted.top(), screen.top() + screen.height() - (3 * h + 3) / 4);
    if (frame.height() > screen.height())
        top = screen.top();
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
    const QSize client = placed.size().shrunkBy(margins).expandedTo(window->minimumSize());
    window->resize(client);
    window->move(placed.topLeft());
    if (maximized)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    delete KeeperOf(window);
    new PlacementKeeper(window, place, QRect(placed.topLeft(), client), notesFolder);
}

QRect NormalPlacement(const QWidget *window)
{
    if (const PlacementKeeper *keeper = KeeperOf(window))
        return keeper->normalPlacement();
    if (!window->isMaximized())
        return QRect(window->pos(), window->size());
    return window->normalGeometry().translated(-(window->geometry().topLeft() - window->pos()));
}
