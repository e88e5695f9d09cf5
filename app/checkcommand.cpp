/*
 * Runs the base check for the terminal and turns its result into an exit status. The folder is
 * vetted first, then checked and its findings printed; with repair, the repairs and a second check
 * follow, and that second check decides the status. Findings and reports go to out, while refusals
 * and storage errors go through WarnOnTerminal.
 */
#include "app/checkcommand.h"
#include "app/program.h"
#include "towindows/basecheck.h"
#include "basefs/basefile.h"
#include "basefs/basepath.h"
#include "basefs/errors.h"
#include "basefs/baselayout.h"

#include <QDir>

namespace {

// Converts to the locale's encoding and ends the line itself, so callers pass text without a line
// break.
void Print(std::FILE *out, const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), out);
}

// What a user of the terminal can act on: the finding's text, and whether --repair mends it.
int PrintFindings(std::FILE *out, const QList<BaseFinding> &findings)
{
    // Each finding gets at most one hint: one that is repairable is marked for --repair even if it
    // also has a proposal.
    for (const BaseFinding &finding : findings)
        Print(out, finding.message
                       + (finding.repairable              ? QStringLiteral(" [исправит --repair]")
                          : !finding.proposal.isEmpty() ? QStringLiteral(" [исправит --repair --accept-readings]")
                                                        : QString()));
    if (findings.isEmpty())
        Print(out, QStringLiteral("Ничего не найдено: база перенесётся в Windows и на флешку без потерь."));
    else
        Print(out, QStringLiteral("Найдено: %1.").arg(findings.size()));
    return findings.isEmpty() ? 0 : 1;
}

// Either folder is enough; a base with only one of them is still checked.
bool IsBaseFolder(const QString &folder)
{
    BasePathResolver base(folder);
    return IsFolder(base.inBase(QString(BaseLayout::CategoriesFolder))) || IsFolder(base.inBase(QString(BaseLayout::ArticlesFolder)));
}

} // namespace

int RunBaseCheckCommand(const QString &baseFolder, bool repair, bool acceptReadings, std::FILE *out)
{
    // Relative paths are resolved against the current directory. The messages below quote the
    // folder as it was typed.
    const QString folder = QDir::cleanPath(QDir(baseFolder).absolutePath());
    if (!PathExists(folder)) {
        WarnOnTerminal(QStringLiteral("папка базы %1 не найдена").arg(baseFolder));
        return 2;
    }
    if (!IsFolder(folder)) {
        WarnOnTerminal(QStringLiteral("%1 не папка").arg(baseFolder));
        return 2;
    }
    if (!IsBaseFolder(folder)) {
        WarnOnTerminal(QStringLiteral("%1 — не папка базы: в ней нет ни %2, ни %3")
                           .arg(baseFolder, BaseLayout::CategoriesFolder, BaseLayout::ArticlesFolder));
        return 2;
    }
    const QList<BaseFinding> findings = CheckBase(folder);
    // Counts only when nothing is repaired.
    const int status = PrintFindings(out, findings);
    if (!repair || findings.isEmpty())
        return status;
    try {
        const BaseRepairReport report = RepairBase(folder, acceptReadings);
        Print(out, QString());
        Print(out, report.done.isEmpty() ? QStringLiteral("Исправлять нечего.") : QStringLiteral("Исправлено:"));
        for (const QString &line : report.done)
            Print(out, QStringLiteral("  ") + line);
        if (!report.notDone.isEmpty())
            Print(out, QStringLiteral("Не исправлено:"));
        for (const QString &line : report.notDone)
            Print(out, QStringLiteral("  ") + line);
    } catch (const StorageError &error) {
        // Ends the command without the second check.
        WarnOnTerminal(error.message());
        return 1;
    }
    Print(out, QString());
    Print(out, QStringLiteral("Проверка после исправлений:"));
    // If 5 things were found and 3 mended, this prints the other 2 and returns 1.
    return PrintFindings(out, CheckBase(folder));
}
