#pragma once

#include "storage/filing.h"

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;
class BaseController;
class TfPreview;

// "Articles Generator": the author writes a new article, chooses its category and pictures, and
// files it into the base (storage/filing.h does the filing and keeps the working copies).
class TfAdd : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfAdd)

public:
    explicit TfAdd(BaseController *controller, QWidget *parent = nullptr);
    ~TfAdd() override;

    QString StagingFolder() const;

    // The dialogs, replaceable by tests. chooseFile returns the chosen full path, or an empty
    // string on Cancel; askText sets ok to false on Cancel.
    std::function<QString(const QString &dir, const QString &filter)> chooseFile;
    std::function<QString(const QString &caption, const QString &prompt, const QString &initial,
                          bool &ok)> askText;
    // The chooser of "Выбрать готовую": the base's categories by their names. Returns the
    // position of the chosen one, CategoryCancelled, or OtherCategoryFile when the author takes a
    // file from elsewhere (chooseFile then asks which).
    static constexpr int CategoryCancelled = -1;
    static constexpr int OtherCategoryFile = -2;
    std::function<int(const QStringList &categories)> chooseCategory;

    // The markup primitive: Open + selected text + Close replaces the selection, or is inserted
    // at the caret (also at the very start); the caret then goes to the end of the text.
    void WrapSelection(const QString &Open, const QString &Close);

    // Event handlers (public so that tests can drive them like the author does).
    void btnBoldClick();
    void btnItalicClick();
    void btnLineBreakClick();
    void btnPreformattedClick();
    void btnPictureClick();
    void btnColourClick();
    void btlChooseClick();
    void btnCreateClick();
    void btnWriteClick();
    void btnUpdateClick();
    void btnPreviewClick();
    void FormClose();

    // State, read by tests.
    const QString &imageFile() const { return FImageFile; }
    bool waitingForLock() const;
    const QByteArray &articleFile() const { return FDraft.articleFile(); }
    const QByteArray &categoryFile() const { return FDraft.category(); }
    const QStringList &images() const { return FDraft.pictures(); }
    TfPreview *preview() const { return FPreview; }

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    void describeControls();
    QToolButton *createSpeedButton(int number, const QString &hint, void (TfAdd::*handler)());
    QString runOpenDialog(const QString &dir, const QString &filter);

    void ShowError(const QString &Message);
    bool ToCp1251Checked(const QString &text, const QString &where, QByteArray &bytes);
    bool TitleBytes(QByteArray &title);
    int runCategoryList(const QStringList &categories);
    void UseCategory(const QByteArray &name, const QByteArray &title, const QString &copyFrom,
                     const QString &newConfirmation);
    void ShowChosenCategory();
    void ClearArticle();
    void TryFiling();
    void WaitForLock(const QString &message);
    void StopWaitingForLock();
    QByteArray CurrentBaseVersion() const;

    // Controls, named like their objectName (the markup buttons keep their classic names,
    // "SpeedButton1".."SpeedButton6").
    QGroupBox *gbArtText = nullptr;
    QPlainTextEdit *text = nullptr;
    QGroupBox *gbArtTitle = nullptr;
    QLabel *lblLabel = nullptr;
    QLineEdit *eTitle = nullptr;
    QPushButton *btlChoose = nullptr;
    QPushButton *btnCreate = nullptr;
    QPushButton *btnWrite = nullptr;
    QPushButton *btnUpdate = nullptr;
    QToolButton *btnBold = nullptr;          // SpeedButton1
    QToolButton *btnItalic = nullptr;        // SpeedButton2
    QToolButton *btnLineBreak = nullptr;     // SpeedButton3
    QToolButton *btnPreformatted = nullptr;  // SpeedButton4
    QToolButton *btnPicture = nullptr;       // SpeedButton5
    QToolButton *btnColour = nullptr;        // SpeedButton6
    QLabel *lblStatus = nullptr;
    QPushButton *btnPreview = nullptr;
    QFileDialog *OD = nullptr;

    BaseController *FController;
    QString FProgramFolder;

    ArticleDraft FDraft;
    QString FImageFile;
    TfPreview *FPreview = nullptr;
    // Tries the filing again while another copy of the program holds the base's filing lock.
    QTimer *FLockRetry = nullptr;
};
