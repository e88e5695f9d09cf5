// The reader pane's pages (once part of unit1): the working folder and its files, and the page
// preparation that runs before every navigation and records the page in the history.

#include "browser/readerpane.h"

#include "core/basecontroller.h"
#include "filing/pageprep.h"
#include "towindows/windowslink.h"
#include "format/workdir.h"
#include "widgets/messagebox.h"
#include "widgets/pageview.h"

// Asked afresh every time: a folder removed behind the program's back comes back at once.
QString ReaderPane::GetWorkDir() const
{
    return WorkDir();
}

// At start the five files are written whatever is there: a copy left by an older version of
// the program must not be used.
void ReaderPane::ExtractPageResources()
{
    pageView->setServedFolders(programFolder(), QString()); // the base's pages show even without it
    pageView->setServedFolders(programFolder(), WorkDirWithFreshResources());
}

void ReaderPane::DeletePageResources()
{
    DeletePageResourceFiles(ExistingWorkDir());
}

// A second copy of the program removes the working folder when it closes: the folder and any
// of the five files missing come back before the page shows, so it never loses its stylesheet.
bool ReaderPane::PreparePage(const QString &Address)
{
    const QString workDir = WorkDirWithResources();
    pageView->setServedFolders(programFolder(), workDir);
    return FController->preparePage(Address, workDir) != PagePreparation::NotThere;
}

// A page that cannot be prepared is reported (the exception leaves here) and not recorded; the
// page view loads it all the same. A page that is not there is not recorded either, and not
// reported: the view shows a page of its own that says so.
void ReaderPane::textBeforeNavigate2(const QString &Address)
{
    noteWalk(Address);
    if (!PreparePage(Address))
        return;
    if (!FHistory.contains(Address, Qt::CaseSensitive)) {
        FHistory.insert(0, Address);
        emit historyChanged();
    }
}

void ReaderPane::navigate(const QString &Address)
{
    pageView->navigate(Address);
}

// As Back to it would: the place in it kept, the way Forward leads too.
void ReaderPane::reloadShownPage()
{
    const QString shown = pageView->currentLocalPath();
    if (shown.isEmpty())
        return;
    FWalkTo = shown;
    pageView->navigateBack(shown);
}

// A page made on Windows links a neighbour by the path it had there: this base's page that the
// part after "Articles" names, when it has one.
void ReaderPane::openWindowsLink(const QString &link)
{
    const WindowsLinkTarget target = WindowsLinkInBase(programFolder(), link);
    if (!target.page.isEmpty()) {
        navigate(target.page);
        return;
    }
    ShowFailure(this, QStringLiteral("Ссылка ведёт за пределы базы: «%1». В этой базе такой страницы нет.")
                          .arg(target.windowsPath));
}
