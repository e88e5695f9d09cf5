#pragma once

#include <QString>
#include <QStringList>

// Names of the files compiled into the program (see resources.qrc / CMakeLists.txt).
namespace Res {

// Page resources written into the working folder.
inline const QString Page = QStringLiteral(":/data/PAGE");
inline const QString Css = QStringLiteral(":/data/CSS");
inline const QString BgTitle = QStringLiteral(":/data/BG_TITLE");
inline const QString Title = QStringLiteral(":/data/TITLE");
inline const QString BottomLine = QStringLiteral(":/data/BOTTOM_LINE");

// Back button glyph: 32 x 16, two 16 x 16 glyphs (normal, disabled) on magenta.
inline const QString BtnBack = QStringLiteral(":/bitmaps/BTNBACK");
// Application icon, 32 x 32.
inline const QString MainIcon = QStringLiteral(":/icons/MAINICON");
// The application icon at every size the desktop asks for, 16 to 256 pixels, MainIcon among them.
QStringList programIconPaths();

// The main window's image list, 16 x 16 each, by index.
enum ImgIndex { ImgCategory = 0, ImgArticle, ImgAbout, ImgExit, ImgNews, ImgSearch, ImgAddArticle, ImgCount };
QString imgPath(int index);        // ":/imgs/0.png" .. ":/imgs/6.png"

// The editor's six markup buttons, 1-based like the buttons.
QString speedButtonPath(int number); // ":/speed/1.png" .. ":/speed/6.png"

} // namespace Res
