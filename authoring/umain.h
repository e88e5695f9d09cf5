#pragma once

#include "storage/filing.h"

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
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
    // A question answered «Да» (true) or «Нет», «Нет» being the default.
    std::function<bool(const QString &question)> askYesNo;
    // A choice from a list; the index chosen, ok false on Cancel.
    std::function<int(const QString &caption, const QString &prompt, const QStringList &items, bool &ok)>
        chooseItem;

    // The markup primitive: Open + selected text + Close replaces the selection, or is inserted
    // at the caret (also at the very start); the caret then goes to the end of the text, or, with
    // nothing selected, after what went in (between Open and Close with caretInside).
    void WrapSelection(const QString &Open, const QString &Close, bool caretInside = false);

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
    void actUndoReplaceExecute();
    void FormClose();
    // Opens the article of the base whose page is pageFile for editing (category: where its entry
    // is looked for first), and shows the editor when it is not shown.
    void EditArticle(const QString &pageFile, const QByteArray &category);

    // State, read by tests.
    const QString &imageFile() const { return FImageFile; }
    const QByteArray &articleFile() const { return FDraft.articleFile(); }
    const QByteArray &categoryFile() const { return FDraft.category(); }
    const QStringList &images() const { return FDraft.pictures(); }
    // The article the last filing replaced, kept for bringing it back; empty when none.
    const QString &lastReplacedId() const { return FLastReplacedId; }
    TfPreview *preview() const { return FPreview; }

    // Controls, named like their objectName.
    QGroupBox *gbArtText = nullptr;
    QPlainTextEdit *text = nullptr;
    QGroupBox *gbArtTitle = nullptr;
    QLabel *lblLabel = nullptr;
    QLineEdit *eTitle = nullptr;
    QPushButton *btlChoose = nullptr;
    QPushButton *btnCreate = nullptr;
    QPushButton *btnWrite = nullptr;
    QPushButton *btnUpdate = nullptr;
    QToolButton *btnBold = nullptr;
    QToolButton *btnItalic = nullptr;
    QToolButton *btnLineBreak = nullptr;
    QToolButton *btnPreformatted = nullptr;
    QToolButton *btnPicture = nullptr;
    QToolButton *btnColour = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *btnPreview = nullptr;
    QFileDialog *OD = nullptr;
    QMenuBar *mnuEditor = nullptr;
    QMenu *menuEdit = nullptr;        // «Правка»
    QAction *actUndoReplace = nullptr; // «Отменить замену»
    QWidget *pnlClient = nullptr;      // the classic layout, below the menu

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    QToolButton *createSpeedButton(int number, const QString &hint, void (TfAdd::*handler)());
    QString runOpenDialog(const QString &dir, const QString &filter);

    bool TitleBytes(QByteArray &title) const;
    void UseCategory(const QByteArray &name, const QByteArray &title, const QString &copyFrom,
                     const QString &newConfirmation);
    void ShowChosenCategory();
    void ClearArticle();
    bool AgreedToReplace(const StandingArticle &article, FilingRequest &request);
    void ChooseNewCategory(const QString &initial);
    void ShowStatus(const QString &message);
    void NoteUnfiled();
    void KeepUnfiled();
    void OfferUnfiled();
    bool HoldsArticle() const;
    QByteArray CurrentBaseVersion() const;

    BaseController *FController;
    QString FProgramFolder;

    ArticleDraft FDraft;
    QString FImageFile;
    QString FLastReplacedId;
    QString FStatusOnShow; // what the confirmation line says when the editor is shown next
    TfPreview *FPreview = nullptr;
};

// The editor's error box: the message, the caption "Ошибка", an error icon and an OK button.
void ShowError(const QString &Message);

// Tests can take the messages instead of boxes popping up; an empty function restores the boxes.
void SetShowErrorSink(std::function<void(const QString &message)> sink);
