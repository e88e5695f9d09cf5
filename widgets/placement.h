#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

// Where a top-level window may stand: the rectangles are its frame (title bar and borders
// included) and the screens' available areas (without panels and docks), the primary first.

// The frame fitted to the screen it is most on (the primary when it is on none): never larger
// than that screen, its whole width (the title bar with its buttons) on the screen, and at
// least three quarters of its height. A frame of 3840 x 2100 at -1500, 0 on a 1920 x 1050
// screen comes to 1920 x 1050 at 0, 0; one of 800 x 600 saved at 1800, 1000 comes to 1120, 600.
QRect FitFrameToScreens(const QRect &frame, const QList<QRect> &screens);

// The frame fitted, then moved down and right a step at a time while its corner stands where
// another window's does (taken); back at the screen's top left corner when the steps would
// leave the screen.
QRect CascadeFrame(const QRect &frame, const QList<QRect> &screens, const QList<QPoint> &taken);

// The screens' available areas, the primary first.
QList<QRect> AvailableScreenAreas();

// What the window system adds around the window's client area: as it is once the window is
// shown, before that the classic frame (borders of 4 pixels, a title bar of 30).
QMargins FrameMarginsOf(const QWidget *window);

// Puts the main window, not yet shown, with the corner of its frame at place.topLeft() and a
// client area of place.size(), fitted to the screens and moved past the windows of the
// program's other copies; maximized when asked (the fitted place is where it comes back to).
// While the window is up, a note in notesFolder tells the copies started later where it stands.
void PlaceMainWindow(QWidget *window, const QRect &place, bool maximized, const QString &notesFolder);

// Where the window stands in its normal state, maximized or not, as PlaceMainWindow takes it:
// the corner of its frame and the size of its client area. What the user has not changed since
// PlaceMainWindow is the place it was given, not the place it was fitted to; the position also
// where the platform reports none.
QRect NormalPlacement(const QWidget *window);
