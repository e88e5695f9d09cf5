/*
 * Lists what a check of the base reports and, after confirmation, asks the controller to repair
 * it. The anonymous namespace turns a list of findings into counts, a summary sentence and the
 * text of a question, and a delegate draws long messages wrapped. Showing the dialog and finishing
 * a repair both go through showFindings(), which runs the check anew, so the list, the summary and
 * the repair button come from one result. FormShow() has to run before the dialog is shown, since
 * the constructor only builds the controls and leaves them without findings.
 */
#include "browser/checkdialog.h"

#include "towindows/basecheck.h"
#include "core/basecontroller.h"
#include "widgets/accessibility.h"
#include "widgets/messagebox.h"
#include "widgets/windowlook.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <cmath>
#include <QVBoxLayout>

namespace {

int RepairableCount(const QList<BaseFinding> &findings)
{
    return int(std::count_if(findings.cbegin(), findings.cend(), [](const BaseFinding &finding) { return finding.repairable; }));
}

// Keeps the order of the findings; one with an empty proposal is left out.
QList<BaseFinding> Proposals(const QList<BaseFinding> &findings)
{
    QList<BaseFinding> proposals;
    for (const BaseFinding &finding : findings) {
        if (!finding.proposal.isEmpty())
            proposals << finding;
    }
    return proposals;
}

QString Summary(const QList<BaseFinding> &findings)
{
    if (findings.isEmpty())
        return QStringLiteral("Ничего не найдено: база перенесётся в Windows и на флешку без потерь.");
    const int repairable = RepairableCount(findings);
    const int proposals = int(Proposals(findings).size());
    // The subtraction holds only while no finding is both repairable and has a proposal, as such a
    // one would be taken off twice. With 10 findings, 4 repairable and 3 with proposals, 3 are
    // left for the user.
    const int left = int(findings.size()) - repairable - proposals;
    QString summary = QStringLiteral("Найдено: %1.").arg(findings.size());
    if (repairable > 0)
        summary += QStringLiteral(" Исправить без потерь можно: %1.").arg(repairable);
    if (proposals > 0)
        summary += QStringLiteral(" Имён, прочтение которых надо подтвердить: %1.").arg(proposals);
    if (left > 0)
        summary += repairable + proposals > 0 ? QStringLiteral(" Остальное исправьте сами.")
                                              : QStringLiteral(" Без потерь этого не исправить: исправьте сами.");
    return summary;
}

// The proposed readings, a few of them, for the question that accepts them.
QString ProposalList(const QList<BaseFinding> &proposals)
{
    // Keeps the question box short: 11 proposals give eight lines and then "и ещё 3", while eight
    // or fewer are all listed.
    constexpr int kShown = 8;
    QStringList lines;
    for (const BaseFinding &finding : proposals.mid(0, kShown))
        lines << QStringLiteral("«%1» → «%2»").arg(finding.path, finding.proposal);
    if (proposals.size() > kShown)
        lines << QStringLiteral("и ещё %1").arg(proposals.size() - kShown);
    return lines.join(QLatin1Char('\n'));
}

// Items wrapped between words, and within a word too long for a line: a long path has no space
// to break at, and a list that scrolls sideways cuts every message.
class WrappingDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        // The text is taken out of the option before the style draws, so the style paints the rest
        // of the item and the wrapped text is drawn once, below.
        const QString text = item.text;
        item.text.clear();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        // The painter is shared with the view's other items, so the pen and font set here must not
        // outlast this one.
        painter->save();
        painter->setPen(item.palette.color(QPalette::Text));
        painter->setFont(item.font);
        // The margin and the wrapping must stay the same as in sizeHint(), or the text would need
        // a different number of lines than the row has room for.
        painter->drawText(QRectF(item.rect.adjusted(kMargin, kMargin, -kMargin, -kMargin)), text, Wrapping());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        // The viewport's width leaves out a vertical scroll bar. 400 stands in when the option
        // carries no item view, and the lower bound of 12 keeps the line width below positive.
        const int width = qMax(view ? view->viewport()->width() : 400, 4 * kMargin);
        QTextLayout layout(item.text, item.font);
        layout.setTextOption(Wrapping());
        qreal height = 0;
        layout.beginLayout();
        // createLine() gives an invalid line once the text is used up. The width has to be set
        // before the height is read, since setting it is what fits the text into the line.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width - 2 * kMargin);
            height += line.height();
        }
        layout.endLayout();
        // Rounded up so that the last line is not cut: two lines of 15.5 make 31, and with both
        // margins the row is 37 high.
        return {width, int(std::ceil(height)) + 2 * kMargin};
    }

private:
    static constexpr int kMargin = 3;

    static QTextOption Wrapping()
    {
        QTextOption wrapping(Qt::AlignLeft | Qt::AlignTop);
        wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        return wrapping;
    }
};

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
    lstFindings->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lays the items out again when the list is resized, as their heights depend on its width.
    lstFindings->setResizeMode(QListView::Adjust);
    // The view does not take ownership of a delegate, so the list is made its parent to delete it.
    lstFindings->setItemDelegate(new WrappingDelegate(lstFindings));
    lstFindings->setSelectionMode(QAbstractItemView::NoSelection);
    btnRepair = new QPushButton(QStringLiteral("&Исправить…"), this);
    btnRepair->setObjectName(QStringLiteral("btnRepair"));
    btnClose = new QPushButton(QStringLiteral("&Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Enter closes the window rather than starting a repair.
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
    // Any answer but Yes, closing the box included, counts as a refusal.
    confirm = [this](const QString &question) {
        return QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
    };
}

void TfCheck::FormShow()
{
    // repaired() then speaks only of the time since this call, not of an earlier showing of the
    // same dialog.
    FRepaired = false;
    showFindings({});
}

// The list: what the repairs did and did not do, if they ran, then what the check finds now.
void TfCheck::showFindings(const QStringList &before)
{
    // The check comes before the list is cleared, so an exception from it would leave the old
    // contents standing.
    const QList<BaseFinding> findings = FController->checkBase();
    lstFindings->clear();
    lstFindings->addItems(before);
    for (const BaseFinding &finding : findings) {
        // Passing the list as parent appends the item and hands it over to the list.
        auto *item = new QListWidgetItem(finding.message, lstFindings);
        if (finding.repairable)
            item->setToolTip(QStringLiteral("Это исправит кнопка «Исправить…»."));
        else if (!finding.proposal.isEmpty())
            item->setToolTip(QStringLiteral("Кнопка «Исправить…» переименует его, если вы подтвердите прочтение."));
    }
    lblSummary->setText(Summary(findings));
    // The same condition under which btnRepairClick() goes past its first return.
    btnRepair->setEnabled(RepairableCount(findings) > 0 || !Proposals(findings).isEmpty());
}

// One question for the safe repairs; one more for the names whose reading is a guess, which
// are renamed only with the user's yes.
void TfCheck::btnRepairClick()
{
    // Checked again instead of reusing what the list shows, since the base may have changed while
    // the dialog stood open.
    const QList<BaseFinding> findings = FController->checkBase();
    const int repairable = RepairableCount(findings);
    const QList<BaseFinding> proposals = Proposals(findings);
    if (repairable == 0 && proposals.isEmpty())
        return;
    // A refusal here ends the whole repair, so the proposals are not asked about either.
    if (repairable > 0
        && !confirm(QStringLiteral("Исправить то, что можно исправить без потерь (находок: %1)? Имена будут переписаны "
                                   "в UTF-8, категории и папки, одинаковые для Windows, объединены, пути записей "
                                   "исправлены; каждый шаг — одна запись или одно переименование, остальное не изменится.")
                        .arg(repairable)))
        return;
    // With no proposals the second question is not asked and accept stays false.
    const bool accept = !proposals.isEmpty()
                        && confirm(QStringLiteral("Прочтение этих имён — догадка:\n%1\nПереписать их в UTF-8 так, как "
                                                  "они прочитаны? Если прочтение неверно, ответьте «Нет» и "
                                                  "переименуйте их сами.")
                                       .arg(ProposalList(proposals)));
    // Reached with only proposals, all refused. When safe repairs were agreed to, a No to the
    // second question still lets them run, with accept false.
    if (repairable == 0 && !accept)
        return;
    const BaseRepairReport report = FController->repairBase(accept);
    // Stays true once set, so a later attempt that does nothing cannot hide an earlier change from
    // repaired().
    FRepaired = FRepaired || !report.done.isEmpty();
    QStringList lines;
    for (const QString &line : report.done)
        lines << QStringLiteral("Исправлено: ") + line;
    for (const QString &line : report.notDone)
        lines << QStringLiteral("Не исправлено: ") + line;
    // Runs the check once more, so below the report stand the findings that remain after the
    // repair.
    showFindings(lines);
}
