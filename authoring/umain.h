#pragma once

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class BaseController;
class TfPreview;
class LineList;
class BasePathResolver;

// "Articles Generator": writes a new article and files it into the base.
//
// Until it is filed, the article's parts stand as working copies in the staging folder of this
// running copy of the program, StagingFolder() (see StagingDir(); never inside the base, which
// other copies share):
//   Articles/<picture>      the pictures inserted into the text,
//   Articles/preview.html   the page of the last preview,
//   Category/<file>         a category file chosen from outside the base.
// Filing reads the category file afresh and writes page, pictures and entry into the base under
// the base's filing lock (storage/filinglock.h), so that two copies filing at once lose nothing.
// A page or picture of another title is never replaced: the new one gets a free name.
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
    const QByteArray &articleFile() const { return FArticleFile; }
    const QByteArray &categoryFile() const { return FCategoryFile; }
    const QStringList &images() const { return FImages; }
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

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // What a filing did, for the confirmation the author sees.
    struct FilingResult
    {
        QByteArray category;          // as the base names it
        QByteArray title;
        QByteArray storedPage;        // "Articles\\Uhod\\Kak.html"
        QByteArray wantedPage;        // the page file name the title gives
        bool replacedOwnPage = false; // the title stood in the category: its article is updated
        QList<std::pair<QString, QString>> renamedPictures; // chosen name -> name in the base
    };

    void createControls();
    QToolButton *createSpeedButton(int number, const QString &hint, void (TfAdd::*handler)());
    QString runOpenDialog(const QString &dir, const QString &filter);

    QByteArray PageName() const;
    QByteArray ArticleFolderName() const;
    QString StagedCategoryFile() const;
    QString StagedPicture(const QString &name) const;
    QString StagedPreview() const;
    QString StagedFolder(const QString &subfolder) const;
    bool TitleBytes(QByteArray &title) const;
    bool AcceptCategoryName(const QByteArray &name, bool isNew, const QByteArray &title) const;
    bool SettleCategoryName(QByteArray &name, const QByteArray &title, bool &isNew) const;
    void UseCategory(const QByteArray &name, bool isNew, const QByteArray &title,
                     const QString &confirmation);
    bool PrepareFiling(QByteArray &title, QByteArray &body) const;
    bool LoadTemplate(LineList &page) const;
    QByteArray ExistingCategory(const QByteArray &name) const;
    QString PictureNameFor(const QString &file, const QString &name) const;
    void SetCategoryFile(const QByteArray &name);
    void ShowChosenCategory();
    void StagePicturesAgain();
    struct FilingPlan;
    FilingPlan PlanPage(BasePathResolver &base, const QByteArray &title, FilingResult &result) const;
    void PlanPictures(BasePathResolver &base, FilingPlan &plan, QByteArray &body, FilingResult &result) const;
    bool PathsFitWindows(const FilingPlan &plan, const FilingResult &result) const;
    bool FileIntoBase(const QByteArray &title, QByteArray body, LineList &page, FilingResult &result);
    void RemoveWorkingCopies();
    void RemoveStagingFoldersWhenEmpty();
    void ClearArticle();
    QString Confirmation(const FilingResult &result) const;
    QByteArray CurrentBaseVersion() const;

    BaseController *FController;
    QString FProgramFolder;

    QString FImageFile;
    QByteArray FArticleFile;
    QByteArray FCategoryFile;
    QStringList FImages;
    // Where each picture of FImages came from: closing the editor removes the working copies,
    // and the article is filed later with the pictures fetched again.
    QHash<QString, QString> FImageSources;
    TfPreview *FPreview = nullptr;
};

// The editor's error box: the message, the caption "Ошибка", an error icon and an OK button.
void ShowError(const QString &Message);

// Tests can take the messages instead of boxes popping up; an empty function restores the boxes.
void SetShowErrorSink(std::function<void(const QString &message)> sink);
