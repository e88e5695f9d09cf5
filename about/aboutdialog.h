#pragma once

#include <QDialog>

class BaseController;
class QFrame;
class QLabel;
class QPushButton;

// "О программе...": the program's caption, what it is for, a warning and the base version.
// Its content is fixed when the window is created at start; the version line is read again
// when a new version is stamped.
class TfAbout : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfAbout)

public:
    TfAbout(BaseController *controller, const QString &mainCaption, QWidget *parent = nullptr);

    void btnCloseClick();
    // Reads Articles/version.txt into the version line again (after a new version is stamped).
    void ReadBaseVersion();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    void FormCreate(const QString &mainCaption);
    void drawIcon();
    void placeBaseVersion();

    QLabel *Image = nullptr;
    QLabel *lblCaption = nullptr;
    QLabel *lblInfo = nullptr;
    QFrame *pnlBG = nullptr;
    QLabel *lblAttention = nullptr;
    QLabel *lblIdea = nullptr;
    QLabel *lblBaseVer = nullptr;
    QLabel *lblInfo2 = nullptr;
    QFrame *Bevel1 = nullptr;
    QPushButton *btnClose = nullptr;

    BaseController *FController;
};
