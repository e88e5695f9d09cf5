#pragma once

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TfMain;

// "Articles Generator": writes a new article and files it into the base.
//
// Until it is filed, the article's parts stand as working copies in a staging folder of their
// own, StagingFolder() (program folder + "~article.tmp/"):
//   Category/<category file>   the category file with the new entry,
//   Pictures/<picture>         the pictures inserted into the text,
//   <page file>.html           the filled page.
// Nothing of the program folder itself is ever overwritten or deleted by the editor.
class TfAdd : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfAdd)

public:
    TfAdd(const QString &programFolder, TfMain *mainWindow, QWidget *parent = nullptr);
    ~TfAdd() override;

    QString StagingFolder() const;

    // The dialogs, replaceable by tests. chooseFile returns the chosen full path, or an empty
    // string on Cancel; askText sets ok to false on Cancel.
    std::function<QString(const QString &dir, const QString &filter)> chooseFile;
    std::function<QString(const QString &caption, const QString &prompt, const QString &initial,
                          bool &ok)> askText;

    // The markup primitive: Open + selected text + Close replaces the selection, or is inserted
    // at the caret; the caret then goes to the end of the text. A caret at the very start with
    // nothing selected leaves the text as it is.
    void WrapSelection(const QString &Open, const QString &Close);

    // Event handlers (public so that tests can drive them like the author does).
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void btlChooseClick();
    void btnCreateClick();
    void btnWriteClick();
    void btnUpdateClick();
    void FormClose();

    // State, read by tests.
    const QString &imageFile() const { return FImageFile; }
    const QByteArray &articleFile() const { return FArticleFile; }
    const QByteArray &categoryFile() const { return FCategoryFile; }
    const QStringList &images() const { return FImages; }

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
    QToolButton *SpeedButton1 = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QToolButton *SpeedButton3 = nullptr;
    QToolButton *SpeedButton4 = nullptr;
    QToolButton *SpeedButton5 = nullptr;
    QToolButton *SpeedButton6 = nullptr;
    QFileDialog *OD = nullptr;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    QToolButton *createSpeedButton(int number, const QString &hint, void (TfAdd::*handler)());
    QString runOpenDialog(const QString &dir, const QString &filter);

    void WriteCategoryEntry();
    QByteArray PageName() const;
    QByteArray StoredPagePath() const;
    QString ArticleFolder() const;
    QString MakeStagingFolder(const QString &subfolder = QString()) const;
    QString StagedCategoryFile() const;
    QString StagedPicture(const QString &name) const;
    QString StagedPage() const;
    bool TitleBytes(QByteArray &title) const;
    bool AcceptCategoryName(const QByteArray &name, const QByteArray &title) const;
    bool PrepareFiling(QByteArray &title, QByteArray &body) const;
    void SetCategoryFile(const QByteArray &name);
    void StagePicturesAgain();
    void CopyIntoBase();
    void RemoveWorkingCopies();
    void RemoveStagingFolderWhenEmpty();
    void ClearArticle();

    QString FProgramFolder;
    TfMain *FMain;

    QString FImageFile;
    QByteArray FArticleFile;
    QByteArray FCategoryFile;
    QStringList FImages;
    // Where each picture of FImages came from: closing the editor removes the working copies,
    // and the article is filed later with the pictures fetched again.
    QHash<QString, QString> FImageSources;
};

extern TfAdd *fAdd;

// The editor's error box: the message, the caption "Ошибка", an error icon and an OK button.
void ShowError(const QString &Message);

// Tests can take the messages instead of boxes popping up; an empty function restores the boxes.
void SetShowErrorSink(std::function<void(const QString &message)> sink);
