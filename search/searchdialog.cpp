#include "search/searchdialog.h"

#include "core/basecontroller.h"
#include "widgets/accessibility.h"
#include "widgets/messagebox.h"
#include "widgets/windowlook.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr int kClientWidth = 257;
constexpr int kClientHeight = 89;
constexpr int kMinimumPhraseLength = 2;

} // namespace

// No system menu and so no close box: the dialog ends through its buttons only.
TfSearch::TfSearch(BaseController *controller, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FController(controller)
{
    setObjectName(QStringLiteral("fSearch"));
    setWindowTitle(QStringLiteral("Поиск текста в базе"));
    UseWindowFont(this);
    setFixedSize(kClientWidth, kClientHeight);
    createControls();
    connect(FController, &BaseController::searchFinished, this, [this](const BaseSearchResult &result) {
        searchEnded(true, result.phraseFits && result.baseGone.isEmpty() && !result.pages.found.isEmpty());
    });
    connect(FController, &BaseController::searchCancelled, this, [this] { searchEnded(false); });
}

void TfSearch::createControls()
{
    lblSCap = new QLabel(QStringLiteral("Введите ключевые слова:"), this);
    lblSCap->setObjectName(QStringLiteral("lblSCap"));
    lblSCap->move(8, 8);
    lblSCap->adjustSize();

    eKeyWords = new QLineEdit(this);
    eKeyWords->setObjectName(QStringLiteral("eKeyWords"));
    eKeyWords->setGeometry(8, 24, 241, 21);
    eKeyWords->installEventFilter(this);

    btnOk = new QPushButton(QStringLiteral("Искать"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(96, 56, 75, 25);
    connect(btnOk, &QPushButton::clicked, this, &TfSearch::btnOkClick);

    lblNothing = new QLabel(QStringLiteral("Ничего не найдено."), this);
    lblNothing->setObjectName(QStringLiteral("lblNothing"));
    lblNothing->setGeometry(8, 56, 84, 25);
    lblNothing->setWordWrap(true);
    lblNothing->hide();

    btnClose = new QPushButton(QStringLiteral("Отмена"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(176, 56, 75, 25);
    connect(btnClose, &QPushButton::clicked, this, &TfSearch::btnCloseClick);

    Describe(eKeyWords, QStringLiteral("Ключевые слова"),
             QStringLiteral("Фраза, которую искать во всех статьях базы; Enter начинает поиск"));
    Describe(btnOk, QStringLiteral("Искать"), QStringLiteral("Искать фразу во всех статьях базы"));
    Describe(btnClose, QStringLiteral("Отмена"), QStringLiteral("Закрыть окно, а идущий поиск остановить (Escape)"));

    // Enter starts the search when the key comes up (eKeyWordsKeyUp), not through a default
    // button as it goes down: otherwise one press would search twice.
    for (QPushButton *button : {btnOk, btnClose}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

void TfSearch::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfSearch::FormShow()
{
    lblNothing->hide();
    CentreOnScreen(this);
    eKeyWords->setFocus(Qt::OtherFocusReason);
    eKeyWords->selectAll();
}

bool TfSearch::eventFilter(QObject *watched, QEvent *event)
{
    // Only a key that went down in the field counts when it comes up: the Enter that dismissed
    // a message box comes up here too, and must not search (and show the box) again.
    if (watched == eKeyWords && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!key->isAutoRepeat())
            FKeyDown = key->key();
    }
    if (watched == eKeyWords && event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!key->isAutoRepeat() && key->key() == FKeyDown) {
            FKeyDown = 0;
            eKeyWordsKeyUp(key->key());
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfSearch::eKeyWordsKeyUp(int Key)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
        btnOkClick();
}

// The window goes on taking input while the search runs: a second request is refused here, and
// "Отмена" and Escape stop the search instead of closing the dialog, which then stays open with
// the phrase for another try.
void TfSearch::btnOkClick()
{
    if (FSearching || FController->isSearching())
        return;
    const QString phrase = eKeyWords->text();
    if (phrase.size() < kMinimumPhraseLength) {
        ShowError(this, QStringLiteral("Ошибка ввода"), QStringLiteral("Длина слова должна быть больше 1."));
        return;
    }
    lblNothing->hide();
    setSearching(true);
    // A phrase the base cannot hold ends at once; a failure to start leaves the dialog up.
    if (!Guarded(this, [this, &phrase] { FController->startSearch(phrase); }))
        setSearching(false);
}

// The dialog closes when its search has found pages, and stays up after a cancel or a search
// without hits, the phrase selected for another try.
void TfSearch::searchEnded(bool completed, bool found)
{
    if (!FSearching)
        return;
    setSearching(false);
    if (completed && found) {
        accept();
        return;
    }
    lblNothing->setVisible(completed);
    eKeyWords->setFocus(Qt::OtherFocusReason);
    eKeyWords->selectAll();
}

void TfSearch::btnCloseClick()
{
    if (FSearching)
        FController->cancelSearch();
    else
        close();
}

void TfSearch::setSearching(bool searching)
{
    FSearching = searching;
    btnOk->setEnabled(!searching);
}

void TfSearch::reject()
{
    if (FSearching)
        FController->cancelSearch();
    else
        QDialog::reject();
}

// The window system's close may not take the dialog away while its search runs: the main window
// would take input in the middle of it.
void TfSearch::closeEvent(QCloseEvent *event)
{
    if (FSearching) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
