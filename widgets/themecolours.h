#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QAbstractButton;
class QLabel;

// Colours that stay readable whatever the desktop's theme: a colour the windows give their text
// is taken as it is while it reads well on the palette's background, and moved toward the
// palette's own text colour as far as needed when it does not (navy on a dark grey becomes a
// light blue). Each follows the palette when the theme changes while the window is up.

// The contrast ratio of the web's accessibility guidelines: 1 (none) to 21 (black on white).
double ContrastRatio(const QColor &a, const QColor &b);

// Text smaller than 18 pixels bold needs 4.5:1 to be read well.
constexpr double kReadableContrast = 4.5;

// wanted, mixed with towards in the least measure that reads at kReadableContrast on
// background; towards itself when no mix does.
QColor ReadableColour(const QColor &wanted, const QColor &background, const QColor &towards);

// The text role of the palette that goes with a background role: WindowText on Window, Text on
// Base, ButtonText on Button.
QPalette::ColorRole TextRoleOn(QPalette::ColorRole background);

// The label's text in wanted (or the palette's colour of role), readable on the palette's
// colour of ground, which is what the label stands on. Also when the palette changes.
void ShowTextIn(QLabel *label, const QColor &wanted, QPalette::ColorRole ground = QPalette::Window);
void ShowTextIn(QLabel *label, QPalette::ColorRole role, QPalette::ColorRole ground = QPalette::Window);

// The button's icon from the picture at path, its dark grey ink (a letter) drawn readable on the
// button's face: on a dark face the letter turns light. Also when the palette changes.
void ShowGlyph(QAbstractButton *button, const QString &path);

// Style sheets that name palette colours take them when they are applied: once the program is
// running, this applies every window's style sheets again after the desktop's palette changed.
void RestyleOnPaletteChange();
