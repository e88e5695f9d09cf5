#pragma once

#include <QFont>

class QWidget;

// The look the program's windows share.

// base in the given family (with fallbacks for systems that lack it), pixels high.
QFont ClassicFont(const QFont &base, const QString &family, int pixels, bool bold = false);

// The windows' own font: the classic sans serif, 11 pixels.
void UseWindowFont(QWidget *window);

// Places a top-level window, frame included, at the centre of its screen.
void CentreOnScreen(QWidget *window);
