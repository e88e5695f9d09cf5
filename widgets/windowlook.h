#pragma once

#include <QFont>

class QWidget;

// The look the program's windows share.

// "Мобирум": the program's title, the caption of its message boxes. (The application object is
// named "mobirum", in ASCII: X takes that name for the class of the program's windows.)
QString ProgramTitle();

// base in the given family (with fallbacks for systems that lack it), pixels high.
QFont ClassicFont(const QFont &base, const QString &family, int pixels, bool bold = false);

// The windows' own font: the classic sans serif, 11 pixels.
void UseWindowFont(QWidget *window);

// Places a top-level window, frame included, at the centre of its screen.
void CentreOnScreen(QWidget *window);
