#pragma once

#include <QFrame>
#include <QString>
#include <QWebEnginePage>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWebEngineFindTextResult;
class QWebEngineView;

// The find bar under the page: every occurrence of the text typed is highlighted in the shown
// page as the reader types, the count says "k из n", Enter and F3 go to the next occurrence,
// Shift+Enter and Shift+F3 to the previous one, Escape closes the bar. Letter case is ignored
// unless the reader asks for it.
class FindBar : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FindBar)

public:
    explicit FindBar(QWebEngineView *view, QWidget *parent = nullptr);

    // Shows the bar with the keyboard in its field, the text selected for typing over.
    void open();
    // Shows the bar already looking for phrase, leaving the keyboard where it is.
    void showPhrase(const QString &phrase, bool caseSensitive);
    void findNext();
    void findPrevious();
    void closeBar();
    // After a new page has loaded: the text still shown is looked for in it; then, when given,
    // afterFound runs (the engine has scrolled to the occurrence by then).
    void pageLoaded(const std::function<void()> &afterFound = {});

    QString countText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Escape on any of the bar's controls closes it, as in its field.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void find(bool backward, const std::function<void()> &afterFound = {});
    void showResult(const QWebEngineFindTextResult &result);

    // Controls, named like their objectName.
    QLineEdit *eFind = nullptr;
    QLabel *lblCount = nullptr;
    QToolButton *btnPrevious = nullptr;
    QToolButton *btnNext = nullptr;
    QCheckBox *cbCase = nullptr;
    QToolButton *btnCloseFind = nullptr;

    QWebEngineView *FView;
    QString FLastText;
    QWebEnginePage::FindFlags FLastFlags;
    int FRequest = 0; // only the answer to the latest request is shown
};
