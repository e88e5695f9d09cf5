#include "authoring/umain.h"

#include "browser/errorbox.h"
#include "browser/windowlook.h"
#include "browser/unit1.h"
#include "resources/resources.h"
#include "storage/basefile.h"
#include "storage/basepath.h"
#include "storage/codepage.h"
#include "storage/errors.h"
#include "storage/inifile.h"
#include "storage/linelist.h"
#include "storage/translit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

TfAdd *fAdd = nullptr;

namespace {

constexpr int kClientWidth = 545;
constexpr int kClientHeight = 241;
constexpr int kMaxFileNameBytes = 255;

const QString kStagingFolder = QStringLiteral("~article.tmp/");
const QString kStagedCategories = QStringLiteral("Category/");
const QString kStagedPictures = QStringLiteral("Pictures/");
const QString kImagesFilter = QStringLiteral("Images (*.jpg *.bmp)");
const QByteArray kPageExtension = QByteArrayLiteral(".html");

std::function<void(const QString &)> &errorSink()
{
    static std::function<void(const QString &)> sink;
    return sink;
}

QString Native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// ---- names ----------------------------------------------------------------------------------

// Why name would not stay a single name inside its folder, or an empty string when it does.
QString CharacterFault(const QByteArray &name)
{
    if (name == "." || name == "..")
        return QStringLiteral("имя «%1» означает папку, а не файл").arg(FromCp1251(name));
    for (const char c : name) {
        if (c == '/' || c == '\\' || c == ':')
            return QStringLiteral("в нём есть знак «%1»").arg(QLatin1Char(c));
        if (uchar(c) < 32 || uchar(c) == 127)
            return QStringLiteral("в нём есть управляющий символ (код %1)").arg(int(uchar(c)));
    }
    return QString();
}

// Why name cannot be one file name inside a folder of the base, or an empty string when it can.
// suffix is what the file system will see appended to it (".html" for a page).
QString NameFault(const QByteArray &name, const QByteArray &suffix = QByteArray())
{
    if (name.isEmpty())
        return QStringLiteral("имя получается пустым");
    if (const QString fault = CharacterFault(name); !fault.isEmpty())
        return fault;
    if (FileNameFromCp1251(name + suffix).toUtf8().size() > kMaxFileNameBytes)
        return QStringLiteral("имя файла длиннее %1 байт").arg(kMaxFileNameBytes);
    return QString();
}

// The title becomes a section name of the category file and, transliterated, a file name.
QString TitleFault(const QByteArray &title)
{
    if (title.contains(']'))
        return QStringLiteral("в нём есть знак «]»");
    return CharacterFault(title);
}

// "Как дела?" -> "Kak_dela": the page file name loses the first question mark of the name.
QByteArray WithoutFirstQuestionMark(QByteArray name)
{
    const qsizetype mark = name.indexOf('?');
    if (mark >= 0)
        name.remove(mark, 1);
    return name;
}

// text in code page 1251, or false after an error box naming the first character that has no
// place in it (it would silently become '?' in the base otherwise).
bool ToCp1251Checked(const QString &text, const QString &where, QByteArray &bytes)
{
    bool ok = false;
    bytes = ToCp1251(text, &ok);
    if (ok)
        return true;
    for (const char32_t code : text.toUcs4()) {
        const QString character = QString::fromUcs4(&code, 1);
        ToCp1251(character, &ok);
        if (!ok) {
            ShowError(QStringLiteral("%1 есть символ «%2» (U+%3), которого нет в кодовой странице "
                                     "1251. Замените его.")
                          .arg(where, character,
                               QString::number(uint(code), 16).toUpper().rightJustified(4, QLatin1Char('0'))));
            return false;
        }
    }
    return false;
}

// ---- files ----------------------------------------------------------------------------------

// Replaces to atomically: a copy that fails half-way leaves the old file as it was. Either
// name may be one that is not UTF-8 (a category file from a Windows copy).
void CopyReplacing(const QString &from, const QString &to)
{
    CopyFileAtomic(from, to);
}

void MakeFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return;
    if (!QDir().mkdir(path))
        throw StorageError(QStringLiteral("Cannot create folder \"%1\"").arg(Native(path)));
}

void RemoveIfExists(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists() && !file.isSymLink())
        return;
    if (file.isDir() || !QFile::remove(path))
        throw StorageError(QStringLiteral("Cannot delete file \"%1\"").arg(Native(path)));
}

} // namespace

// ---- error box ------------------------------------------------------------------------------

void ShowError(const QString &Message)
{
    if (errorSink()) {
        errorSink()(Message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ошибка"), Message, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("errorBox"));
    box.exec();
}

void SetShowErrorSink(std::function<void(const QString &message)> sink)
{
    errorSink() = std::move(sink);
}

// ---- window ---------------------------------------------------------------------------------

TfAdd::TfAdd(const QString &programFolder, TfMain *mainWindow, QWidget *parent)
    : QDialog(parent), FProgramFolder(WithTrailingSlash(programFolder)), FMain(mainWindow)
{
    setObjectName(QStringLiteral("fAdd"));
    setWindowTitle(QStringLiteral("Articles Generator"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    UseWindowFont(this);
    setFixedSize(kClientWidth, kClientHeight);
    createControls();

    chooseFile = [this](const QString &dir, const QString &filter) {
        return runOpenDialog(dir, filter);
    };
    askText = [this](const QString &caption, const QString &prompt, const QString &initial,
                     bool &ok) {
        return QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, initial, &ok);
    };
}

TfAdd::~TfAdd() = default;

QString TfAdd::StagingFolder() const
{
    return FProgramFolder + kStagingFolder;
}

// The staging folder or one of its subfolders, created when missing.
QString TfAdd::MakeStagingFolder(const QString &subfolder) const
{
    MakeFolder(StagingFolder());
    if (!subfolder.isEmpty())
        MakeFolder(StagingFolder() + subfolder);
    return StagingFolder() + subfolder;
}

void TfAdd::createControls()
{
    gbArtText = new QGroupBox(QStringLiteral("Текстовая часть"), this);
    gbArtText->setObjectName(QStringLiteral("gbArtText"));
    gbArtText->setGeometry(8, 0, 529, 233);

    text = new QPlainTextEdit(gbArtText);
    text->setObjectName(QStringLiteral("text"));
    text->setGeometry(8, 16, 329, 209);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setTabChangesFocus(true);

    gbArtTitle = new QGroupBox(QStringLiteral("Категория"), gbArtText);
    gbArtTitle->setObjectName(QStringLiteral("gbArtTitle"));
    gbArtTitle->setGeometry(344, 8, 177, 185);

    // The classic group box: its frame runs through the middle of its caption, so the controls
    // placed a little below the caption (the label at 14, the text field at 16) stand inside it.
    const QString classicBox = QStringLiteral(
        "QGroupBox#%1 { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox#%1::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px;"
        " padding: 0px 2px; background-color: palette(window); }");
    for (QGroupBox *box : {gbArtText, gbArtTitle})
        box->setStyleSheet(classicBox.arg(box->objectName()));

    lblLabel = new QLabel(QStringLiteral("Заголовок статьи:"), gbArtTitle);
    lblLabel->setObjectName(QStringLiteral("lblLabel"));
    lblLabel->move(8, 14);
    lblLabel->adjustSize();

    eTitle = new QLineEdit(gbArtTitle);
    eTitle->setObjectName(QStringLiteral("eTitle"));
    eTitle->setGeometry(8, 28, 161, 21);

    auto addButton = [this](QPushButton *&button, const char *name, const QString &caption,
                            int top, void (TfAdd::*handler)()) {
        button = new QPushButton(caption, gbArtTitle);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(8, top, 161, 25);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this,
                [this, handler] { Guarded(this, [this, handler] { (this->*handler)(); }); });
    };
    addButton(btlChoose, "btlChoose", QStringLiteral("Выбрать готовую"), 56, &TfAdd::btlChooseClick);
    addButton(btnCreate, "btnCreate", QStringLiteral("Создать новую"), 88, &TfAdd::btnCreateClick);
    addButton(btnWrite, "btnWrite", QStringLiteral("Добавить в архив"), 120, &TfAdd::btnWriteClick);
    addButton(btnUpdate, "btnUpdate", QStringLiteral("Обновить версию базы..."), 152,
              &TfAdd::btnUpdateClick);
    btnWrite->setEnabled(false);

    SpeedButton1 = createSpeedButton(1, QStringLiteral("<b>Text</b>"), &TfAdd::SpeedButton1Click);
    SpeedButton2 = createSpeedButton(2, QStringLiteral("<i>Text</i>"), &TfAdd::SpeedButton2Click);
    SpeedButton3 = createSpeedButton(3, QStringLiteral("<br>"), &TfAdd::SpeedButton3Click);
    SpeedButton4 = createSpeedButton(4, QStringLiteral("<pre>Text</pre>"), &TfAdd::SpeedButton4Click);
    SpeedButton5 = createSpeedButton(5, QStringLiteral("<img src=\"[ИМЯ_ФАЙЛА]\">"),
                                     &TfAdd::SpeedButton5Click);
    SpeedButton6 = createSpeedButton(6, QString(), &TfAdd::SpeedButton6Click);

    OD = new QFileDialog(this);
    OD->setObjectName(QStringLiteral("OD"));
    OD->setFileMode(QFileDialog::ExistingFile);
    OD->setAcceptMode(QFileDialog::AcceptOpen);
}

// The hints show the markup a button inserts, so it is shown as text, not rendered.
QToolButton *TfAdd::createSpeedButton(int number, const QString &hint, void (TfAdd::*handler)())
{
    auto *button = new QToolButton(gbArtText);
    button->setObjectName(QStringLiteral("SpeedButton%1").arg(number));
    button->setGeometry(344 + 30 * (number - 1), 200, 25, 25);
    button->setIcon(QIcon(Res::speedButtonPath(number)));
    button->setIconSize(QSize(16, 16));
    if (!hint.isEmpty())
        button->setToolTip(Qt::convertFromPlainText(hint));
    connect(button, &QToolButton::clicked, this,
            [this, handler] { Guarded(this, [this, handler] { (this->*handler)(); }); });
    return button;
}

QString TfAdd::runOpenDialog(const QString &dir, const QString &filter)
{
    OD->setDirectory(dir);
    // An empty filter would leave the pictures' one in place: the category may be any file.
    OD->setNameFilter(filter.isEmpty() ? QStringLiteral("Все файлы (*)") : filter);
    OD->selectFile(QString());
    if (OD->exec() != QDialog::Accepted)
        return QString();
    return OD->selectedFiles().value(0);
}

void TfAdd::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    CentreOnScreen(this);
}

// Every way of closing the editor (the close box, Escape) ends here.
void TfAdd::done(int result)
{
    FormClose();
    QDialog::done(result);
}

// ---- markup ---------------------------------------------------------------------------------

// "abc" with "b" selected and ("<B>", "</B>") -> "a<B>b</B>c", the caret after the "c".
void TfAdd::WrapSelection(const QString &Open, const QString &Close)
{
    QTextCursor cursor = text->textCursor();
    if (cursor.position() == 0 && !cursor.hasSelection())
        return;
    // Line breaks of the selection come back as paragraph separators and go in as line breaks.
    cursor.insertText(Open + cursor.selectedText() + Close);
    cursor.movePosition(QTextCursor::End);
    text->setTextCursor(cursor);
}

void TfAdd::SpeedButton1Click()
{
    WrapSelection(QStringLiteral("<B>"), QStringLiteral("</B>"));
}

void TfAdd::SpeedButton2Click()
{
    WrapSelection(QStringLiteral("<I>"), QStringLiteral("</I>"));
}

void TfAdd::SpeedButton3Click()
{
    WrapSelection(QString(), QStringLiteral("<br>"));
}

void TfAdd::SpeedButton4Click()
{
    WrapSelection(QStringLiteral("<PRE>"), QStringLiteral("</PRE>"));
}

// The picture is copied at once, so that it is there even when the text is left unchanged (the
// caret at the start); it reaches the base beside the page when the article is filed.
void TfAdd::SpeedButton5Click()
{
    const QString file = chooseFile(OD->directory().absolutePath(), kImagesFilter);
    if (file.isEmpty())
        return;
    const QString name = QFileInfo(file).fileName();
    QByteArray nameBytes;
    if (!ToCp1251Checked(name, QStringLiteral("В имени рисунка"), nameBytes))
        return;
    if (const QString fault = NameFault(nameBytes); !fault.isEmpty()) {
        ShowError(QStringLiteral("Рисунок «%1» нельзя положить в базу: %2.").arg(name, fault));
        return;
    }
    FImageFile = file;
    MakeStagingFolder(kStagedPictures);
    CopyReplacing(file, StagedPicture(name));
    WrapSelection(QStringLiteral("<img src=\""), name + QStringLiteral("\">"));
    FImages.append(name);
    FImageSources.insert(name, QFileInfo(file).absoluteFilePath());
}

void TfAdd::SpeedButton6Click()
{
    bool ok = false;
    const QString colour = askText(QStringLiteral("Введите цвет"),
                                   QStringLiteral("Введите имя цвета или его номер:"),
                                   QStringLiteral("red"), ok);
    if (!ok)
        return;
    WrapSelection(QStringLiteral("<font color=\"") + colour + QStringLiteral("\">"),
                  QStringLiteral("</font>"));
}

// ---- filing ---------------------------------------------------------------------------------

bool TfAdd::TitleBytes(QByteArray &title) const
{
    return ToCp1251Checked(eTitle->text(), QStringLiteral("В заголовке"), title);
}

// The category name becomes a file of Category/ and, transliterated, a folder of Articles/; the
// title becomes, transliterated, the page's file name. Nothing is written for a name that
// would not stay where it belongs.
bool TfAdd::AcceptCategoryName(const QByteArray &name, const QByteArray &title) const
{
    const QString shownName = FromCp1251(name);
    if (const QString fault = NameFault(name); !fault.isEmpty()) {
        ShowError(QStringLiteral("Название категории «%1» не годится для имени файла: %2.")
                      .arg(shownName, fault));
        return false;
    }
    if (const QString fault = NameFault(Translit(name)); !fault.isEmpty()) {
        ShowError(QStringLiteral("Из названия категории «%1» не получается имя папки: %2.")
                      .arg(shownName, fault));
        return false;
    }
    if (const QString fault = TitleFault(title); !fault.isEmpty()) {
        ShowError(QStringLiteral("Заголовок «%1» не годится: %2.").arg(FromCp1251(title), fault));
        return false;
    }
    const QByteArray page = WithoutFirstQuestionMark(Translit(title));
    if (const QString fault = NameFault(page, kPageExtension); !fault.isEmpty()) {
        ShowError(QStringLiteral("Из заголовка «%1» не получается имя файла страницы: %2.")
                      .arg(FromCp1251(title), fault));
        return false;
    }
    return true;
}

// A new working copy replaces the one of the category chosen before; that one was only a copy.
void TfAdd::SetCategoryFile(const QByteArray &name)
{
    if (!FCategoryFile.isEmpty() && FCategoryFile != name)
        RemoveIfExists(StagedCategoryFile());
    FCategoryFile = name;
}

void TfAdd::btlChooseClick()
{
    if (eTitle->text().isEmpty()) {
        ShowError(QStringLiteral("Введите заголовок!"));
        return;
    }
    const QString file = chooseFile(FProgramFolder, QString());
    if (file.isEmpty())
        return;
    QByteArray name;
    QByteArray title;
    if (!ToCp1251Checked(QFileInfo(file).fileName(), QStringLiteral("В имени файла категории"), name)
        || !TitleBytes(title) || !AcceptCategoryName(name, title))
        return;

    CopyReplacing(file, MakeStagingFolder(kStagedCategories) + FileNameFromCp1251(name));
    SetCategoryFile(name);
    FArticleFile = Translit(title);
    btnWrite->setEnabled(true);
}

void TfAdd::btnCreateClick()
{
    if (eTitle->text().isEmpty()) {
        ShowError(QStringLiteral("Введите заголовок!"));
        return;
    }
    bool ok = false;
    const QString answer = askText(QStringLiteral("Ввод имени файла"),
                                   QStringLiteral("Введите название категории:"),
                                   FromCp1251(FCategoryFile), ok);
    if (!ok)
        return;
    QByteArray name;
    QByteArray title;
    if (!ToCp1251Checked(answer, QStringLiteral("В названии категории"), name) || !TitleBytes(title)
        || !AcceptCategoryName(name, title))
        return;

    SetCategoryFile(name);
    FArticleFile = Translit(title);
    btnWrite->setEnabled(true);
}

QByteArray TfAdd::PageName() const
{
    return WithoutFirstQuestionMark(FArticleFile);
}

// "Articles\\Uhod\\Kak_pochistit'_ekran.html"
QByteArray TfAdd::StoredPagePath() const
{
    return QByteArrayLiteral("Articles\\") + Translit(FCategoryFile) + '\\' + PageName()
           + kPageExtension;
}

QString TfAdd::ArticleFolder() const
{
    return WithTrailingSlash(
        ResolveStoredPath(FProgramFolder, QByteArrayLiteral("Articles\\") + Translit(FCategoryFile)));
}

QString TfAdd::StagedCategoryFile() const
{
    return StagingFolder() + kStagedCategories + FileNameFromCp1251(FCategoryFile);
}

QString TfAdd::StagedPicture(const QString &name) const
{
    return StagingFolder() + kStagedPictures + name;
}

QString TfAdd::StagedPage() const
{
    return StagingFolder() + FileNameFromCp1251(PageName() + kPageExtension);
}

// A category named in the input box may already be in the base: its entries are kept, the new
// one is added to them. The same holds when the working copy was removed by closing the editor.
void TfAdd::WriteCategoryEntry()
{
    MakeStagingFolder(kStagedCategories);
    const QString workingCopy = StagedCategoryFile();
    if (!QFileInfo::exists(workingCopy)) {
        const QString inBase = ResolveCategoryFile(FProgramFolder, FCategoryFile);
        if (IsRegularFile(inBase))
            CopyReplacing(inBase, workingCopy);
    }
    IniFile(workingCopy).writeString(ToCp1251(eTitle->text()), QByteArrayLiteral("path"),
                                     StoredPagePath());
}

// Everything is checked before anything is written.
bool TfAdd::PrepareFiling(QByteArray &title, QByteArray &body) const
{
    if (eTitle->text().isEmpty()) {
        ShowError(QStringLiteral("Введите заголовок!"));
        return false;
    }
    if (!TitleBytes(title))
        return false;
    QString plain = text->toPlainText();
    plain.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (!ToCp1251Checked(plain, QStringLiteral("В тексте статьи"), body))
        return false;
    if (!AcceptCategoryName(FCategoryFile, title))
        return false;
    if (const QString fault = NameFault(PageName(), kPageExtension); !fault.isEmpty()) {
        ShowError(QStringLiteral("Имя файла страницы «%1.html» не годится: %2.")
                      .arg(FromCp1251(PageName()), fault));
        return false;
    }
    const QString pageFile = FileNameFromCp1251(PageName() + kPageExtension);
    if (FImages.contains(pageFile)) {
        ShowError(QStringLiteral("Рисунок «%1» называется так же, как страница статьи.").arg(pageFile));
        return false;
    }
    return true;
}

// Working copies removed by closing the editor are fetched again from where the pictures were
// chosen.
void TfAdd::StagePicturesAgain()
{
    for (const QString &name : std::as_const(FImages)) {
        if (QFileInfo::exists(StagedPicture(name)))
            continue;
        MakeStagingFolder(kStagedPictures);
        CopyReplacing(FImageSources.value(name, StagedPicture(name)), StagedPicture(name));
    }
}

// Pictures first and the category file last: should a copy fail, the base holds no entry for a
// page or pictures that are not there. A file already there is written under its own name.
void TfAdd::CopyIntoBase()
{
    BasePathResolver base(FProgramFolder);
    const QString folder = ArticleFolder();
    for (const QString &name : std::as_const(FImages))
        CopyReplacing(StagedPicture(name), base.resolve(folder + name));
    CopyReplacing(StagedPage(), base.stored(StoredPagePath()));
    CopyReplacing(StagedCategoryFile(), base.categoryFile(FCategoryFile));
}

void TfAdd::RemoveWorkingCopies()
{
    for (const QString &name : std::as_const(FImages))
        RemoveIfExists(StagedPicture(name));
    if (!FArticleFile.isEmpty())
        RemoveIfExists(StagedPage());
    if (!FCategoryFile.isEmpty())
        RemoveIfExists(StagedCategoryFile());
}

void TfAdd::RemoveStagingFolderWhenEmpty()
{
    QDir staging(StagingFolder());
    staging.rmdir(kStagedPictures);
    staging.rmdir(kStagedCategories);
    QDir(FProgramFolder).rmdir(kStagingFolder);
}

void TfAdd::ClearArticle()
{
    FImageFile.clear();
    FArticleFile.clear();
    FCategoryFile.clear();
    FImages.clear();
    FImageSources.clear();
    eTitle->clear();
    btnWrite->setEnabled(false);
    text->clear();
}

// Any failure stops the filing with everything still in the staging folder and in the editor,
// so the author can put it right and file again.
void TfAdd::btnWriteClick()
{
    const QString templateFile = FMain ? FMain->GetWorkDir() + QStringLiteral("template.html")
                                       : QString();
    if (templateFile.isEmpty() || !QFileInfo(templateFile).isFile()) {
        ShowError(QStringLiteral("Шаблон не найден!"));
        return;
    }
    QByteArray title;
    QByteArray body;
    if (!PrepareFiling(title, body))
        return;

    LineList page;
    page.loadFromFile(templateFile);
    page.replace(24, title);
    page.replace(30, body);
    MakeStagingFolder();
    page.saveToFile(StagedPage());
    WriteCategoryEntry();
    StagePicturesAgain();

    MakeFolder(ResolveInBase(FProgramFolder, QStringLiteral("Articles")));
    MakeFolder(ArticleFolder());
    MakeFolder(ResolveInBase(FProgramFolder, QStringLiteral("Category")));
    CopyIntoBase();

    RemoveWorkingCopies();
    ClearArticle();
    RemoveStagingFolderWhenEmpty();
}

void TfAdd::btnUpdateClick()
{
    bool ok = false;
    const QString answer = askText(QStringLiteral("Ввод версии"),
                                   QStringLiteral("Введите новую версию базы:"),
                                   QStringLiteral("0.01"), ok);
    if (!ok)
        return;
    QByteArray version;
    if (!ToCp1251Checked(answer, QStringLiteral("В номере версии"), version))
        return;
    LineList file;
    file.append(version);
    file.saveToFile(ResolveInBase(FProgramFolder, QStringLiteral("Articles/version.txt")));
}

// The fields stay for the next showing; only the working copies go. The main window then shows
// what the base now holds.
void TfAdd::FormClose()
{
    Guarded(this, [this] {
        if (!FCategoryFile.isEmpty())
            RemoveIfExists(StagedCategoryFile());
        for (const QString &name : std::as_const(FImages))
            RemoveIfExists(StagedPicture(name));
        if (!FArticleFile.isEmpty())
            RemoveIfExists(StagedPage());
        RemoveStagingFolderWhenEmpty();
    });
    if (!FMain)
        return;
    Guarded(this, [this] { FMain->ReadLastCategory(); });
    Guarded(this, [this] { FMain->LoadCategories(); });
    Guarded(this, [this] { FMain->ShowCategory(); });
}
