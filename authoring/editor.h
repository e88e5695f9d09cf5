#pragma once

#include "filing/filing.h"
#include "filing/unfiledarticle.h"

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
class QSplitter;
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
    // position of the chosen one, CategoryCancelled, or NewCategory when the author names a new
    // one («Новая…»; askText then asks its name). Nothing but a category of the base is offered.
    static constexpr int CategoryCancelled = -1;
    static constexpr int NewCategory = -2;
    std::function<int(const QStringList &categories)> chooseCategory;
    // A question answered «Да» (true) or «Нет», «Нет» being the default.
    std::function<bool(const QString &question)> askYesNo;
    // The question about an article kept from an earlier run: «Да», the default (and Escape),
    // takes it up again (true); «Удалить черновик» discards it (false).
    std::function<bool(const QString &question)> askAboutKeptArticle;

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
    bool waitingForLock() const;
    const QByteArray &articleFile() const { return FDraft.articleFile(); }
    const QByteArray &categoryFile() const { return FDraft.category(); }
    const QStringList &images() const { return FDraft.pictures(); }
    TfPreview *preview() const { return FPreview; }
    // The article the last filing replaced, kept for bringing it back; empty when none.
    const QString &lastReplacedId() const { return FLastReplacedId; }

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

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
    bool AgreedToReplace(const StandingArticle &article);
    void ShowNotReplaced(const StandingArticle &article);
    void ChooseNewCategory(const QString &initial);
    void ShowStatus(const QString &message);
    void FitStatusLine();
    void UpdatePreview();
    void PreviewSoon();
    void RestoreLayout();
    void RememberLayout();
    void NoteUnfiled();
    void KeepUnfiled();
    void OfferUnfiled();
    void ForgetKept();
    void TakeUp(const UnfiledArticle &article);
    bool AskAboutKeptArticle(const QString &question);
    bool HoldsArticle() const;
    QString ArticleText() const;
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
    QMenuBar *mnuEditor = nullptr;
    QMenu *menuEdit = nullptr;         // «Правка»
    QAction *actUndoReplace = nullptr; // «Отменить замену»
    QWidget *pnlClient = nullptr;      // the classic layout, below the menu
    QSplitter *splitter = nullptr;     // the text, and the preview beside it
    QWidget *pnlTools = nullptr;       // «Категория» and the markup buttons, right of the text

    BaseController *FController;
    QString FProgramFolder;

    ArticleDraft FDraft;
    QString FImageFile;
    TfPreview *FPreview = nullptr; // made when it is first shown: the page view takes a while
    // Shows the text anew in the preview a moment after the author's last change.
    QTimer *FPreviewTimer = nullptr;
    QByteArray FSplitterState;
    bool FSplitterPlaced = false;
    bool FPreviewAtShow = false; // the preview was shown when the editor was closed last
    // Tries the filing again while another copy of the program holds the base's filing lock.
    QTimer *FLockRetry = nullptr;
    // The author agreed to replace the article of the title that the category has.
    bool FReplaceAgreed = false;
    QString FLastReplacedId;
    // The article the last filing wrote, as the author had it: «Отменить замену» gives it back to
    // the editor.
    UnfiledArticle FLastFiled;
    // The article in the editor is kept in the user's data folder a moment after each change, so
    // that an end without a close (a lost display, a crash, a signal) loses none of it.
    QTimer *FKeepTimer = nullptr;
    // The article kept for this base is the editor's own (or none is kept): false while one from
    // an earlier run waits to be offered, which nothing may write over.
    bool FKeptIsOwn = true;
    QString FStatusOnShow; // what the confirmation line says when the editor is shown next
};
