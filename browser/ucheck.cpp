/*
 * Builds the dialog that lists what a check of the base finds and offers to repair the part that
 * can be mended without loss. The controller does both the checking and the repairing; this code
 * only counts, words and shows the results. The constructor leaves the list empty, and FormShow
 * runs the first check. A confirmed repair ends in the same showFindings, so the summary, the list
 * and the repair button are refreshed together from a new check.
 */
#include "browser/ucheck.h"

#include "towindows/basecheck.h"
#include "core/basecontroller.h"
#include "widgets/accessibility.h"
#include "widgets/messagebox.h"
#include "widgets/windowlook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

int RepairableCount(const QList<BaseFinding> &findings)
{
    return int(std::count_if(findings.cbegin(), findings.cend(), [](const BaseFinding &finding) { return finding.repairable; }));
}

// With five findings of which two are repairable, the text gives 5 and 2; the remaining three are
// left to the user.
QString Summary(const QList<BaseFinding> &findings)
{
    if (findings.isEmpty())
        return QStringLiteral("Ничего не найдено: база перенесётся в Windows и на флешку без потерь.");
    const int repairable = RepairableCount(findings);
    return QStringLiteral("Найдено: %1. Исправить без потерь можно: %2; остальное исправьте сами.")
        .arg(findings.size())
        .arg(repairable);
}

} // namespace

TfCheck::TfCheck(BaseController *controller, QWidget *parent) : QDialog(parent), FController(controller)
{
    setObjectName(QStringLiteral("fCheck"));
    setWindowTitle(QStringLiteral("Проверка базы"));
    UseWindowFont(this);
    resize(640, 400);

    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);
    lstFindings = new QListWidget(this);
    lstFindings->setObjectName(QStringLiteral("lstFindings"));
    lstFindings->setWordWrap(true);
    lstFindings->setSelectionMode(QAbstractItemView::NoSelection);
    btnRepair = new QPushButton(QStringLiteral("&Исправить…"), this);
    btnRepair->setObjectName(QStringLiteral("btnRepair"));
    btnClose = new QPushButton(QStringLiteral("&Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Enter closes the window by default, so a repair has to be chosen deliberately.
    btnClose->setDefault(true);
    Describe(lstFindings, QStringLiteral("Найдено"),
             QStringLiteral("Что из базы не переживёт диска Windows или флешки FAT, и ошибки самой базы"));
    Describe(btnRepair, QStringLiteral("Исправить"), QStringLiteral("Исправить то, что можно исправить без потерь"));
    Describe(btnClose, QStringLiteral("Закрыть"), QStringLiteral("Закрыть окно проверки"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnRepair);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblSummary);
    layout->addWidget(lstFindings, 1);
    layout->addLayout(buttons);

    connect(btnRepair, &QPushButton::clicked, this, [this] { Guarded(this, [this] { btnRepairClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // The question is held in a replaceable function, so btnRepairClick depends only on a yes or
    // no; any answer but Yes counts as a refusal.
    confirm = [this](const QString &question) {
        return QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
    };
}

void TfCheck::FormShow()
{
    // The flag covers one showing of the window, so a repair made in an earlier showing must not
    // carry over.
    FRepaired = false;
    showFindings({});
}

// The list: what the repairs did and did not do, if they ran, then what the check finds now.
void TfCheck::showFindings(const QStringList &before)
{
    const QList<BaseFinding> findings = FController->checkBase();
    lstFindings->clear();
    lstFindings->addItems(before);
    for (const BaseFinding &finding : findings) {
        // Constructing the item with the list as parent appends it and gives the list ownership;
        // the clear() above deletes the items of the previous check.
        auto *item = new QListWidgetItem(finding.message, lstFindings);
        if (finding.repairable)
            item->setToolTip(QStringLiteral("Это исправит кнопка «Исправить…»."));
    }
    lblSummary->setText(Summary(findings));
    btnRepair->setEnabled(RepairableCount(findings) > 0);
}

void TfCheck::btnRepairClick()
{
    // The base is checked again, not counted from the list, because it may have changed since the
    // list was filled; the number in the question is then current.
    const int repairable = RepairableCount(FController->checkBase());
    if (repairable == 0)
        return;
    if (!confirm(QStringLiteral("Исправить то, что можно исправить без потерь (находок: %1)? Имена будут переписаны "
                                "в UTF-8, категории и папки, одинаковые для Windows, объединены, пути записей "
                                "исправлены; каждый шаг — одна запись или одно переименование, остальное не изменится.")
                     .arg(repairable)))
        return;
    const BaseRepairReport report = FController->repairBase();
    // Once a repair has succeeded the flag stays set, even if a later one in the same showing does
    // nothing.
    FRepaired = FRepaired || !report.done.isEmpty();
    QStringList lines;
    for (const QString &line : report.done)
        lines << QStringLiteral("Исправлено: ") + line;
    for (const QString &line : report.notDone)
        lines << QStringLiteral("Не исправлено: ") + line;
    showFindings(lines);
}
