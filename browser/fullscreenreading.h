#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// Full-screen reading (F11): the window fills the screen with everything but the page hidden
// (the menu, the sidebar, the status line, the sites' line); leaving brings the window back as
// it was, maximized or not.
class FullScreenReading : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FullScreenReading)

public:
    // hidden: what the page takes the place of while reading.
    FullScreenReading(QWidget *window, QList<QWidget *> hidden);

    bool isActive() const { return FActive; }
    void toggle();

private:
    QWidget *FWindow;
    QList<QPointer<QWidget>> FHidden;
    QList<QPointer<QWidget>> FWereShown;
    bool FActive = false;
    bool FWasMaximized = false;
};
