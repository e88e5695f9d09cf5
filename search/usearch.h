#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TfMain;

// "Поиск текста в базе": takes a phrase and has the main window search the base for it.
class TfSearch : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfSearch)

public:
    explicit TfSearch(TfMain *mainWindow, QWidget *parent = nullptr);

    QLabel *lblSCap = nullptr;
    QLineEdit *eKeyWords = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnClose = nullptr;

    void btnOkClick();
    void btnCloseClick();

private:
    TfMain *FMain;
};

extern TfSearch *fSearch;
