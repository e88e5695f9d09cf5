/*
 * Switches a window to full screen and back, noting on entry what leaving has to restore.
 */
#include "browser/fullscreenreading.h"

#include <QWidget>

FullScreenReading::FullScreenReading(QWidget *window, QList<QWidget *> hidden) : QObject(window), FWindow(window)
{
    for (QWidget *widget : hidden)
        FHidden << widget;
}

void FullScreenReading::toggle()
{
    FActive = !FActive;
    if (FActive) {
        // Read before showFullScreen(), which clears the maximized state.
        FWasMaximized = FWindow->isMaximized();
        FWereShown.clear();
        for (const QPointer<QWidget> &widget : std::as_const(FHidden)) {
            // A widget already hidden is not noted, so leaving does not reveal it; one destroyed
            // meanwhile reads as null.
            if (widget && !widget->isHidden()) {
                FWereShown << widget;
                widget->hide();
            }
        }
        FWindow->showFullScreen();
        return;
    }
    for (const QPointer<QWidget> &widget : std::as_const(FWereShown)) {
        if (widget)
            widget->show();
    }
    if (FWasMaximized)
        FWindow->showMaximized();
    else
        FWindow->showNormal();
}
