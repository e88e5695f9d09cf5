#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class BaseController;

// "Поиск текста в базе": takes a phrase and has the controller search the base for it (the main
// window shows what it finds). Shown modally from the main window's menu; closes when the search
// has run to its end. While it runs, "Отмена" and Escape stop it, and the dialog stays up with
// the phrase.
class TfSearch : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfSearch)

public:
    explicit TfSearch(BaseController *controller, QWidget *parent = nullptr);

    // Event handlers (public so that tests can drive them like the user does).
    void FormShow();
    void eKeyWordsKeyUp(int Key);
    void btnOkClick();
    void btnCloseClick();

    bool isSearching() const { return FSearching; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void reject() override;

private:
    void createControls();
    void setSearching(bool searching);
    // found: the search came to pages the window shows; without any the dialog stays up.
    void searchEnded(bool completed, bool found = false);

    QLabel *lblSCap = nullptr;
    QLabel *lblNothing = nullptr; // «Ничего не найдено.» after a search without hits
    QLineEdit *eKeyWords = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnClose = nullptr;

    BaseController *FController;
    bool FSearching = false;
    int FKeyDown = 0; // the key last pressed in eKeyWords, until it is released
};
