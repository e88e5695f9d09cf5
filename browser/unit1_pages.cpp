// The main window's page display: the working folder and its files, the page preparation that
// runs before every navigation, the history of visited pages and the Back button.

#include "browser/unit1.h"

#include "resources/resources.h"
#include "core/basecontroller.h"
#include "basefs/codepage.h"
#include "filing/pageprep.h"
#include "towindows/windowslink.h"
#include "format/workdir.h"
#include "format/categoryfile.h"
#include "widgets/messagebox.h"
#include "widgets/pageview.h"

#include <QBitmap>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QToolButton>

namespace {

constexpr int kGlyphSize = 16;

// A half of the Back glyph with its magenta background made transparent.
QPixmap GlyphHalf(const QImage &glyphs, int half)
{
    QPixmap pixmap = QPixmap::fromImage(glyphs.copy(half * kGlyphSize, 0, kGlyphSize, kGlyphSize));
    pixmap.setMask(pixmap.createMaskFromColor(QColor(255, 0, 255), Qt::MaskInColor));
    return pixmap;
}

// "BTNBACK" holds the normal glyph on its left and the disabled one on its right; Forward has
// the same arrows turned to point right.
QIcon BackGlyph(bool forward)
{
    QImage glyphs(Res::BtnBack);
    QIcon icon;
    if (glyphs.isNull())
        return icon;
    if (forward)
        glyphs = glyphs.copy(0, 0, 2 * kGlyphSize, kGlyphSize).mirrored(true, false);
    icon.addPixmap(GlyphHalf(glyphs, forward ? 1 : 0), QIcon::Normal);
    icon.addPixmap(GlyphHalf(glyphs, forward ? 0 : 1), QIcon::Disabled);
    return icon;
}

} // namespace

// Asked afresh every time: a folder removed behind the program's back comes back at once.
QString TfMain::GetWorkDir() const
{
    return WorkDir();
}

// At start the five files are written whatever is there: a copy left by an older version of
// the program must not be used.
void TfMain::ExtractPageResources()
{
    btnBack->setIcon(BackGlyph(false));
    btnBack->setIconSize(QSize(kGlyphSize, kGlyphSize));
    btnForward->setIcon(BackGlyph(true));
    btnForward->setIconSize(QSize(kGlyphSize, kGlyphSize));
    pageView->setServedFolders(programFolder(), QString()); // the base's pages show even without it
    pageView->setServedFolders(programFolder(), WorkDirWithFreshResources());
}

void TfMain::DeletePageResources()
{
    DeletePageResourceFiles(ExistingWorkDir());
}

// A second copy of the program removes the working folder when it closes: the folder and any
// of the five files missing come back before the page shows, so it never loses its stylesheet.
bool TfMain::PreparePage(const QString &Address)
{
    const QString workDir = WorkDirWithResources();
    pageView->setServedFolders(programFolder(), workDir);
    return FController->preparePage(Address, workDir) != PagePreparation::NotThere;
}

// A page that cannot be prepared is reported (the exception leaves here) and not recorded; the
// page view loads it all the same. A page that is not there is not recorded either, and not
// reported: the view shows a page of its own that says so.
void TfMain::textBeforeNavigate2(const QString &Address)
{
    noteWalk(Address);
    if (!PreparePage(Address))
        return;
    if (FHistory.isEmpty()) {
        FHistory.insert(0, Address);
    } else if (!FHistory.contains(Address, Qt::CaseSensitive)) {
        FHistory.insert(0, Address);
        btnBack->setEnabled(true);
    }
}

// In search mode Back leaves the results for the category that was shown before the search;
// the current category stays the one the tree shows, so the next close remembers it. Back stays
// enabled exactly when it can go back.
void TfMain::btnBackClick()
{
    if (FSearchMode) {
        LoadCategories();
        ShowCategory();
        FSearchMode = false;
        cbSec->setEditText(ShownCategoryName(programFolder(), FCurrentCategory));
        btnBack->setEnabled(FHistory.size() > 1); // on through the pages, if there are any to go back to
        return;
    }
    if (FHistory.size() > 1)
        goBackTo(1); // where the reader left it
    if (FHistory.size() == 1)
        btnBack->setEnabled(false);
}

void TfMain::navigate(const QString &Address)
{
    pageView->navigate(Address);
}

// A page made on Windows links a neighbour by the path it had there: this base's page that the
// part after "Articles" names, when it has one.
void TfMain::openWindowsLink(const QString &link)
{
    const WindowsLinkTarget target = WindowsLinkInBase(programFolder(), link);
    if (!target.page.isEmpty()) {
        navigate(target.page);
        return;
    }
    ShowFailure(this, QStringLiteral("Ссылка ведёт за пределы базы: «%1». В этой базе такой страницы нет.")
                          .arg(target.windowsPath));
}
