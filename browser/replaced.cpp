/*
 * Lists the earlier versions of the base's articles and brings the selected one back through the
 * controller. The rows are read anew from ReplacedArticles when the dialog is shown and again
 * after a restore, so the list follows what is kept on disk. A row carries the article's id beside
 * its texts, and a restore hands that id to the controller. Reading on show and restoring on a
 * click both run inside Guarded.
 */
#include "browser/replaced.h"

#include "core/basecontroller.h"
#include "basefs/codepage.h"
#include "filing/replacedarticles.h"
#include "widgets/messagebox.h"
#include "widgets/windowlook.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The id sits in column 0. The visible texts can't serve as a key, since two versions may share
// title and category.
constexpr int kIdRole = Qt::UserRole;

} // namespace

// Builds the widgets and leaves the list empty; showEvent fills it.
TfReplaced::TfReplaced(BaseController *controller, QWidget *parent) : QDialog(parent), FController(controller)
{
    setObjectName(QStringLiteral("fReplaced"));
    setWindowTitle(QStringLiteral("Заменённые статьи"));
    UseWindowFont(this);
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("Прежние версии статей: те, что заменила новая статья того же заголовка, "
                                            "правка или возврат. Выбранная статья вернётся такой, какой была; "
                                            "та, что стоит на её месте сейчас, останется в этом списке."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("list"));
    list->setHeaderLabels({QStringLiteral("Когда"), QStringLiteral("Категория"), QStringLiteral("Статья"),
                           QStringLiteral("Отметка")});
    list->setRootIsDecorated(false);
    list->header()->setStretchLastSection(true);
    layout->addWidget(list);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    layout->addWidget(lblStatus);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnRestore = new QPushButton(QStringLiteral("&Вернуть"), this);
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    btnClose = new QPushButton(QStringLiteral("&Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnRestore);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(btnRestore, &QPushButton::clicked, this, [this] { Guarded(this, [this] { btnRestoreClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(list, &QTreeWidget::itemSelectionChanged, this,
            [this] { btnRestore->setEnabled(!list->selectedItems().isEmpty()); });
    // Set here so that it can be replaced after construction. It must not be left empty:
    // btnRestoreClick calls it unchecked, and an empty std::function throws.
    askYesNo = [this](const QString &question) { return AskYesNo(this, question); };
    resize(640, 320);
}

void TfReplaced::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A message from an earlier showing would otherwise stand over a freshly read list.
    lblStatus->clear();
    Guarded(this, [this] { ReadKept(); });
}

void TfReplaced::ReadKept()
{
    // Deletes the items, so no item pointer taken before this call may be used after it.
    list->clear();
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const auto shown = [&russian](const QDateTime &when) {
        return russian.toString(when.toLocalTime(), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    };
    for (const ReplacedArticle &article : ReplacedArticles::forBase(FController->folder()).list()) {
        QString mark;
        // A version with both marks shows the restore date, as this test comes first.
        if (article.restoredAt.isValid())
            mark = QStringLiteral("возвращена %1").arg(shown(article.restoredAt));
        else if (!article.replacedByRestoreOf.isEmpty())
            mark = QStringLiteral("заменена возвратом");
        auto *item = new QTreeWidgetItem(list, {shown(article.when), FController->shownCategoryName(article.category),
                                                FromCp1251(article.title), mark});
        item->setData(0, kIdRole, article.id);
    }
    for (int column = 0; column < 3; ++column)
        list->resizeColumnToContents(column);
    if (list->topLevelItemCount() > 0)
        list->setCurrentItem(list->topLevelItem(0));
    // Set by hand because an empty list changes no selection, and the signal that normally updates
    // the button would not come.
    btnRestore->setEnabled(list->currentItem() != nullptr);
}

void TfReplaced::btnRestoreClick()
{
    const QTreeWidgetItem *item = list->currentItem();
    if (!item || !askYesNo(QStringLiteral("Текущая статья будет заменена. Продолжить?")))
        return;
    // Copied out now: ReadKept() deletes the item before the status text is made.
    const QString title = item->text(2);
    const QString category = item->text(1);
    const QString when = item->text(0);
    // If this throws, the list stays as it was and no success text appears.
    FController->restoreReplacedArticle(item->data(0, kIdRole).toString());
    ReadKept();
    // The three-argument arg() substitutes in one pass, so a title that itself contains "%2" is
    // shown unchanged.
    lblStatus->setText(QStringLiteral("Статья «%1» в категории «%2» возвращена такой, какой была %3. Та, что стояла "
                                      "на её месте, — первая в списке.")
                           .arg(title, category, when));
}
