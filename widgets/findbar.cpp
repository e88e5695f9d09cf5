/*
 * Runs the page search of a web view from a small bar of controls. Typing, the case box, the
 * buttons and the keys all lead to find(), which starts an asynchronous search in the engine; the
 * answer comes back to a callback that passes it to showResult(). FLastText and FLastFlags tell a
 * repeated search, which steps on, from a new one, which starts over. FRequest numbers the
 * searches, so that a late answer to an older one is dropped.
 */
#include "widgets/findbar.h"

#include "widgets/accessibility.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEngineView>

// The view is kept as a plain pointer and used unchecked: it must not be null and must outlive the
// bar's use of it.
FindBar::FindBar(QWebEngineView *view, QWidget *parent) : QFrame(parent), FView(view)
{
    setObjectName(QStringLiteral("findBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(4);

    auto *caption = new QLabel(QStringLiteral("Найти:"), this);
    caption->setObjectName(QStringLiteral("lblFind"));
    eFind = new QLineEdit(this);
    eFind->setObjectName(QStringLiteral("eFind"));
    eFind->setClearButtonEnabled(true);
    // Lets eventFilter() take Enter and Escape before the field handles them.
    eFind->installEventFilter(this);
    caption->setBuddy(eFind);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    // Room for three-digit counts, so that the layout does not shift as the numbers change.
    lblCount->setMinimumWidth(lblCount->fontMetrics().horizontalAdvance(QStringLiteral("999 из 999")));

    // The button comes in as a reference to the member pointer, which is filled here.
    auto addButton = [this](QToolButton *&button, const char *name, Qt::ArrowType arrow, const QString &tip) {
        button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoRaise(true);
        button->setToolTip(tip);
        if (arrow != Qt::NoArrow)
            button->setArrowType(arrow);
    };
    addButton(btnPrevious, "btnPrevious", Qt::UpArrow, QStringLiteral("Предыдущее (Shift+F3)"));
    addButton(btnNext, "btnNext", Qt::DownArrow, QStringLiteral("Следующее (F3)"));
    addButton(btnCloseFind, "btnCloseFind", Qt::NoArrow, QStringLiteral("Закрыть (Escape)"));
    btnCloseFind->setText(QStringLiteral("✕"));
    cbCase = new QCheckBox(QStringLiteral("&Учитывать регистр"), this);
    cbCase->setObjectName(QStringLiteral("cbCase"));

    Describe(eFind, QStringLiteral("Найти на странице"),
             QStringLiteral("Текст, который искать в открытой статье; Enter — следующее, Shift+Enter — предыдущее"));
    Describe(btnPrevious, QStringLiteral("Предыдущее совпадение"), QStringLiteral("Перейти к предыдущему совпадению (Shift+F3)"));
    Describe(btnNext, QStringLiteral("Следующее совпадение"), QStringLiteral("Перейти к следующему совпадению (F3)"));
    Describe(cbCase, QStringLiteral("Учитывать регистр"), QStringLiteral("Различать заглавные и строчные буквы"));
    Describe(btnCloseFind, QStringLiteral("Закрыть поиск"), QStringLiteral("Закрыть строку поиска (Escape)"));

    layout->addWidget(caption);
    layout->addWidget(eFind, 1);
    layout->addWidget(btnPrevious);
    layout->addWidget(btnNext);
    layout->addWidget(lblCount);
    layout->addWidget(cbCase);
    layout->addWidget(btnCloseFind);

    connect(eFind, &QLineEdit::textChanged, this, [this] { find(false); });
    connect(cbCase, &QCheckBox::toggled, this, [this] { find(false); });
    connect(btnNext, &QToolButton::clicked, this, &FindBar::findNext);
    connect(btnPrevious, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(btnCloseFind, &QToolButton::clicked, this, &FindBar::closeBar);
    hide();
}

void FindBar::open()
{
    // Read before show() changes it. A bar already open does not search again, as the same text
    // would move on to the next occurrence.
    const bool wasHidden = isHidden();
    show();
    eFind->setFocus(Qt::ShortcutFocusReason);
    eFind->selectAll();
    if (wasHidden)
        find(false);
}

void FindBar::showPhrase(const QString &phrase, bool caseSensitive)
{
    show();
    // Without the blockers setText() and setChecked() would each start a search of their own, and
    // the find() below, repeating the same text, would step past the first occurrence.
    const QSignalBlocker blockText(eFind);
    const QSignalBlocker blockCase(cbCase);
    eFind->setText(phrase);
    cbCase->setChecked(caseSensitive);
    find(false);
}

void FindBar::findNext()
{
    // With nothing to step through, the key opens the bar instead. Text left in a hidden bar is
    // looked for at once by open().
    if (isHidden() || eFind->text().isEmpty()) {
        open();
        return;
    }
    find(false);
}

void FindBar::findPrevious()
{
    // As in findNext(): open() searches forward, even when the previous occurrence was asked for.
    if (isHidden() || eFind->text().isEmpty()) {
        open();
        return;
    }
    find(true);
}

// The highlight goes with the bar; the occurrence found last stays selected, for copying.
// The keyboard goes back to the page first: hidden with the keyboard in it, the bar would pass
// it on as Tab does, and the engine would scroll to the page's first link.
void FindBar::closeBar()
{
    FView->findText(QString());
    FLastText.clear();
    // Makes the answer to a search still running out of date, so that it neither fills the count
    // nor runs its afterFound.
    ++FRequest;
    lblCount->clear();
    if (isAncestorOf(QApplication::focusWidget()))
        FView->setFocus(Qt::OtherFocusReason);
    hide();
}

void FindBar::pageLoaded(const std::function<void()> &afterFound)
{
    // afterFound does not run when the bar is hidden, the field is empty or a newer search
    // overtakes this one, so nothing essential may depend on it.
    if (!isHidden())
        find(false, afterFound);
}

QString FindBar::countText() const
{
    return lblCount->text();
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == eFind && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // With Shift held the argument is true, which means backward.
            find(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            closeBar();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void FindBar::keyPressEvent(QKeyEvent *event)
{
    // Keys that the focused child control ignores are passed up to the bar by Qt, so one handler
    // serves the buttons and the check box.
    if (event->key() == Qt::Key_Escape) {
        closeBar();
        return;
    }
    QFrame::keyPressEvent(event);
}

// The engine looks for the same text again from the occurrence found last, for a new text
// from the top, and highlights every occurrence.
void FindBar::find(bool backward, const std::function<void()> &afterFound)
{
    const QString text = eFind->text();
    // An empty field clears the highlight and the count, and the new request number drops any
    // answer still under way.
    if (text.isEmpty()) {
        FView->findText(QString());
        FLastText.clear();
        ++FRequest;
        lblCount->clear();
        return;
    }
    QWebEnginePage::FindFlags flags;
    if (cbCase->isChecked())
        flags |= QWebEnginePage::FindCaseSensitively;
    // The engine goes on with its last search when only the letter case changes: a new text or
    // case begins anew.
    if (text != FLastText || flags != FLastFlags)
        FView->findText(QString());
    FLastText = text;
    // Stored before FindBackward is added: a change of direction must not look like a new search.
    // Going forward and then back through one text leaves the flags equal, so the search is not
    // reset.
    FLastFlags = flags;
    if (backward)
        flags |= QWebEnginePage::FindBackward;
    // Typing "до" and then "дом" starts, say, requests 1 and 2; the answer to 1 finds FRequest at
    // 2 and is dropped. QPointer covers a bar destroyed before the answer comes.
    const int request = ++FRequest;
    FView->findText(text, flags, [bar = QPointer<FindBar>(this), request, afterFound](const QWebEngineFindTextResult &result) {
        if (!bar || request != bar->FRequest)
            return;
        bar->showResult(result);
        if (afterFound)
            afterFound();
    });
}

void FindBar::showResult(const QWebEngineFindTextResult &result)
{
    if (isHidden())
        return;
    // The third of twelve occurrences reads "3 из 12".
    if (result.numberOfMatches() == 0)
        lblCount->setText(QStringLiteral("Не найдено"));
    else
        lblCount->setText(QStringLiteral("%1 из %2").arg(result.activeMatch()).arg(result.numberOfMatches()));
}
