#include "authoring/umain.h"

#include "authoring/preview.h"
#include "browser/errorbox.h"
#include "browser/windowlook.h"
#include "browser/unit1.h"
#include "resources/resources.h"
#include "storage/basefile.h"
#include "storage/basepath.h"
#include "storage/codepage.h"
#include "storage/errors.h"
#include "storage/filinglock.h"
#include "storage/inifile.h"
#include "storage/linelist.h"
#include "storage/listing.h"
#include "storage/pageprep.h"
#include "storage/translit.h"
#include "storage/winname.h"
#include "storage/workdir.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

TfAdd *fAdd = nullptr;

namespace {

constexpr int kClientWidth = 545;
constexpr int kClientHeight = 273;
constexpr int kMaxFileNameBytes = 255;

const QString kStagedArticles = QStringLiteral("Articles/");
const QString kStagedCategories = QStringLiteral("Category/");
const QString kPreviewPage = QStringLiteral("preview.html");
const QString kImagesFilter = QStringLiteral("Images (*.jpg *.bmp)");
const QByteArray kPageExtension = QByteArrayLiteral(".html");
const QByteArray kDefaultVersion = QByteArrayLiteral("0.01");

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

bool IsControl(char c)
{
    return uchar(c) < 32 || uchar(c) == 127;
}

// Why name would not stay a single name inside its folder, or an empty string when it does.
QString CharacterFault(const QByteArray &name)
{
    if (name == "." || name == "..")
        return QStringLiteral("имя «%1» означает папку, а не файл").arg(FromCp1251(name));
    for (const char c : name) {
        if (c == '/' || c == '\\' || c == ':')
            return QStringLiteral("в нём есть знак «%1»").arg(QLatin1Char(c));
        if (IsControl(c))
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

// The title becomes a section name of the category file; its file name is made separately.
QString TitleFault(const QByteArray &title)
{
    if (title.contains(']'))
        return QStringLiteral("в нём есть знак «]»");
    for (const char c : title) {
        if (IsControl(c))
            return QStringLiteral("в нём есть управляющий символ (код %1)").arg(int(uchar(c)));
    }
    return QString();
}

// "Как дела?" -> "Kak_dela": the page file name loses the first question mark of the name.
QByteArray WithoutFirstQuestionMark(QByteArray name)
{
    const qsizetype mark = name.indexOf('?');
    if (mark >= 0)
        name.remove(mark, 1);
    return name;
}

// The transliteration takes a '\\' or ':' for the end of a folder path and drops what stands
// before it; in a title or a category name they are only characters. "Nokia: экран" ->
// "Nokia__ekran", not "_ekran".
QByteArray TranslitName(QByteArray name)
{
    name.replace('\\', '_').replace(':', '_');
    return Translit(name);
}

QString LengthFault(const QByteArray &storedPath, bool isFolder = false)
{
    if (FitsWindowsPath(storedPath, isFolder))
        return QString();
    return QStringLiteral("путь «%1%2» длиннее, чем допускает Windows: в нём %3 знаков, а можно "
                          "не больше %4. Сократите заголовок или название категории")
        .arg(QString::fromLatin1(WindowsInstallFolder), FromCp1251(storedPath))
        .arg(qsizetype(sizeof(WindowsInstallFolder) - 1) + storedPath.size())
        .arg(isFolder ? WindowsMaxFolderPath : WindowsMaxFilePath);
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

// `src="li-ion.jpg"` -> `src="li-ion_2.jpg"` wherever the text shows the picture by that name.
void RenamePictureInText(QByteArray &body, const QString &from, const QString &to)
{
    const QByteArray quotedFrom = "src=\"" + ToCp1251(from) + '"';
    const QByteArray quotedTo = "src=\"" + ToCp1251(to) + '"';
    body.replace(quotedFrom, quotedTo);
}

// ---- files ----------------------------------------------------------------------------------

// Paths of the base may hold names that are not UTF-8, which Qt's file classes cannot name.
qint64 FileSize(const QString &path)
{
    struct stat status;
    return ::stat(EncodePath(path).constData(), &status) == 0 ? qint64(status.st_size) : -1;
}

// True when the folder was made now, false when it was there.
bool MakeFolder(const QString &path)
{
    if (::mkdir(EncodePath(path).constData(), 0777) == 0)
        return true;
    if (errno == EEXIST && IsFolder(path))
        return false;
    throw StorageError(QStringLiteral("Не удалось создать папку «%1».").arg(Native(path)));
}

// The folders a filing made, taken away again (those still empty) when the filing fails.
class MadeFolders
{
public:
    ~MadeFolders()
    {
        for (auto it = FMade.crbegin(); !FKept && it != FMade.crend(); ++it)
            ::rmdir(EncodePath(*it).constData());
    }
    void make(const QString &path)
    {
        if (MakeFolder(path))
            FMade.append(path);
    }
    void keep() { FKept = true; }

private:
    QStringList FMade;
    bool FKept = false;
};

// A folder filing will make, or use, must not be a file; nor may the category file be a folder.
void CheckInTheWay(const QString &path, bool folder)
{
    if (!PathExists(path) || (folder ? IsFolder(path) : IsRegularFile(path)))
        return;
    const QString what = IsFolder(path)        ? QStringLiteral("папка")
                         : IsRegularFile(path) ? QStringLiteral("файл")
                         : CanonicalPath(path).isEmpty()
                             ? QStringLiteral("символическая ссылка, которая никуда не ведёт")
                             : QStringLiteral("не обычный файл (канал или устройство)");
    throw StorageError((folder ? QStringLiteral("Не удалось создать папку «%1»: на её месте стоит %2.")
                               : QStringLiteral("Не удалось записать файл «%1»: на его месте стоит %2."))
                           .arg(Native(path), what));
}

void RemoveIfExists(const QString &path)
{
    if (!PathExists(path))
        return;
    if (::unlink(EncodePath(path).constData()) != 0)
        throw StorageError(QStringLiteral("Не удалось удалить файл «%1».").arg(Native(path)));
}

bool SameBytes(const QString &a, const QString &b)
{
    return FileSize(a) == FileSize(b) && ReadRegularFile(a) == ReadRegularFile(b);
}

// The page paths a category file's entries name, folded: a name an entry points at is taken
// even while its page is missing.
QSet<QString> EntryPages(const QString &categoryFile)
{
    QSet<QString> pages;
    if (categoryFile.isEmpty() || !IsRegularFile(categoryFile))
        return pages;
    LineList lines;
    lines.loadFromFile(categoryFile);
    for (const QByteArray &line : lines.lines()) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || line.left(equals).trimmed().toLower() != "path")
            continue;
        pages.insert(UpperCaseName(FromCp1251(line.mid(equals + 1).trimmed()).replace(QLatin1Char('/'), QLatin1Char('\\'))));
    }
    return pages;
}

// "/base/Articles/Uhod/" -> "Uhod"; "/base/Category/Уход" -> "Уход".
QString LastName(const QString &path)
{
    const QString trimmed = path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

// A name found on disk as code page 1251 text, the way entries of the base hold names.
QByteArray Cp1251Name(const QString &name)
{
    return Cp1251OfFileName(EncodePath(name));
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

    // What killed runs left: their staging folders, and the writer's files of a filing cut short.
    try {
        RemoveStaleStagingDirs();
        TidyAfterInterruptedFiling(FProgramFolder);
    } catch (const StorageError &) {
        // Tidying is tried again at every filing.
    }
}

TfAdd::~TfAdd()
{
    try {
        RemoveOwnStagingDir();
    } catch (const StorageError &) {
        // The next start removes it.
    }
}

QString TfAdd::StagingFolder() const
{
    return StagingDir();
}

// A subfolder of the staging folder, created when missing.
QString TfAdd::StagedFolder(const QString &subfolder) const
{
    const QString folder = StagingFolder() + subfolder;
    MakeFolder(folder);
    return folder;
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

    auto addButton = [this](QPushButton *&button, QWidget *parent, const char *name,
                            const QString &caption, const QRect &place, void (TfAdd::*handler)()) {
        button = new QPushButton(caption, parent);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(place);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this,
                [this, handler] { Guarded(this, [this, handler] { (this->*handler)(); }); });
    };
    addButton(btlChoose, gbArtTitle, "btlChoose", QStringLiteral("Выбрать готовую"),
              QRect(8, 56, 161, 25), &TfAdd::btlChooseClick);
    addButton(btnCreate, gbArtTitle, "btnCreate", QStringLiteral("Создать новую"),
              QRect(8, 88, 161, 25), &TfAdd::btnCreateClick);
    addButton(btnWrite, gbArtTitle, "btnWrite", QStringLiteral("Добавить в архив"),
              QRect(8, 120, 161, 25), &TfAdd::btnWriteClick);
    addButton(btnUpdate, gbArtTitle, "btnUpdate", QStringLiteral("Обновить версию базы..."),
              QRect(8, 152, 161, 25), &TfAdd::btnUpdateClick);
    btnWrite->setEnabled(false);

    SpeedButton1 = createSpeedButton(1, QStringLiteral("<b>Text</b>"), &TfAdd::SpeedButton1Click);
    SpeedButton2 = createSpeedButton(2, QStringLiteral("<i>Text</i>"), &TfAdd::SpeedButton2Click);
    SpeedButton3 = createSpeedButton(3, QStringLiteral("<br>"), &TfAdd::SpeedButton3Click);
    SpeedButton4 = createSpeedButton(4, QStringLiteral("<pre>Text</pre>"), &TfAdd::SpeedButton4Click);
    SpeedButton5 = createSpeedButton(5, QStringLiteral("<img src=\"[ИМЯ_ФАЙЛА]\">"),
                                     &TfAdd::SpeedButton5Click);
    SpeedButton6 = createSpeedButton(6, QString(), &TfAdd::SpeedButton6Click);

    // Below the classic layout: where the article went, and the preview.
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(8, 237, 440, 32);
    lblStatus->setWordWrap(true);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    addButton(btnPreview, this, "btnPreview", QStringLiteral("Просмотр"), QRect(456, 240, 81, 25),
              &TfAdd::btnPreviewClick);
    btnPreview->setToolTip(QStringLiteral("Статья так, как её увидят читатели (F5)"));
    auto *previewKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(previewKey, &QShortcut::activated, this,
            [this] { Guarded(this, [this] { btnPreviewClick(); }); });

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
    FLastFiledCategory.clear();
    lblStatus->clear();
    ShowChosenCategory();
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

// Two different pictures of one name in one article (phones name them all "1.jpg"): the second
// gets a free name. The same picture again keeps its name.
QString TfAdd::PictureNameFor(const QString &file, const QString &name) const
{
    QString candidate = name;
    for (int number = 2; FImages.contains(candidate); ++number) {
        const QString source = FImageSources.value(candidate);
        if (source == QFileInfo(file).absoluteFilePath() || SameBytes(source, file))
            return candidate;
        candidate = FileNameFromCp1251(NumberedName(Cp1251FromFileName(name), number));
    }
    return candidate;
}

// The picture is copied at once, so that it is there for the preview; it reaches the base beside
// the page when the article is filed, under a name no other picture there has.
void TfAdd::SpeedButton5Click()
{
    const QString file = chooseFile(OD->directory().absolutePath(), kImagesFilter);
    if (file.isEmpty())
        return;
    const QString chosenName = QFileInfo(file).fileName();
    QByteArray nameBytes;
    if (!ToCp1251Checked(chosenName, QStringLiteral("В имени рисунка"), nameBytes))
        return;
    const QByteArray safeName = WindowsSafeName(nameBytes);
    QString fault = NameFault(safeName);
    if (fault.isEmpty() && safeName.toLower().endsWith(kPageExtension))
        fault = QStringLiteral("файл .html стал бы страницей базы");
    if (!fault.isEmpty()) {
        ShowError(QStringLiteral("Рисунок «%1» нельзя положить в базу: %2.").arg(chosenName, fault));
        return;
    }
    const QString name = PictureNameFor(file, FileNameFromCp1251(safeName));
    CopyFileAtomic(file, StagedFolder(kStagedArticles) + name);
    FImageFile = file;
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

// ---- choosing the category ------------------------------------------------------------------

bool TfAdd::TitleBytes(QByteArray &title) const
{
    return ToCp1251Checked(eTitle->text(), QStringLiteral("В заголовке"), title);
}

// The page's file name, without ".html": "Зарядка 5/10 В" -> "Zaryadka_5_10_V".
QByteArray TfAdd::PageName() const
{
    return WindowsSafeName(WithoutFirstQuestionMark(FArticleFile));
}

// The category's folder under Articles/: "Уход" -> "Uhod".
QByteArray TfAdd::ArticleFolderName() const
{
    return WindowsSafeName(TranslitName(FCategoryFile));
}

// The category of the base that name stands for, spelled as it is on disk; empty when there is
// none. "аккумуляторы" is «Аккумуляторы» when that one is there.
QByteArray TfAdd::ExistingCategory(const QByteArray &name) const
{
    if (!IsPlainFileName(FileNameFromCp1251(name))
        || !IsRegularFile(ResolveCategoryFile(FProgramFolder, name)))
        return QByteArray();
    return ExistingCategoryName(FProgramFolder, name);
}

// The category name becomes a file of Category/ and, transliterated, a folder of Articles/; the
// title becomes, transliterated, the page's file name. Nothing is written for a name that would
// not stay where it belongs, or that Windows could not hold. A category already in the base
// keeps its name as it is.
bool TfAdd::AcceptCategoryName(const QByteArray &name, bool isNew, const QByteArray &title) const
{
    const QString shownName = FromCp1251(name);
    QString fault = NameFault(name);
    if (fault.isEmpty() && isNew)
        fault = WindowsNameFault(name);
    if (!fault.isEmpty()) {
        ShowError(QStringLiteral("Название категории «%1» не годится для имени файла: %2.")
                      .arg(shownName, fault));
        return false;
    }
    const QByteArray folder = WindowsSafeName(TranslitName(name));
    if (const QString fault = NameFault(folder); !fault.isEmpty()) {
        ShowError(QStringLiteral("Из названия категории «%1» не получается имя папки: %2.")
                      .arg(shownName, fault));
        return false;
    }
    if (const QString fault = TitleFault(title); !fault.isEmpty()) {
        ShowError(QStringLiteral("Заголовок «%1» не годится: %2.").arg(FromCp1251(title), fault));
        return false;
    }
    const QByteArray page = WindowsSafeName(WithoutFirstQuestionMark(TranslitName(title)));
    if (const QString fault = NameFault(page, kPageExtension); !fault.isEmpty()) {
        ShowError(QStringLiteral("Из заголовка «%1» не получается имя файла страницы: %2.")
                      .arg(FromCp1251(title), fault));
        return false;
    }
    const QByteArray storedFolder = QByteArrayLiteral("Articles\\") + folder;
    for (const QString &fault : {isNew ? LengthFault(QByteArrayLiteral("Category\\") + name) : QString(),
                                 LengthFault(storedFolder, true),
                                 LengthFault(storedFolder + '\\' + page + kPageExtension)}) {
        if (!fault.isEmpty()) {
            ShowError(QStringLiteral("Статью «%1» нельзя добавить: %2.").arg(FromCp1251(title), fault));
            return false;
        }
    }
    return true;
}

// A new working copy replaces the one of the category chosen before; that one was only a copy.
void TfAdd::SetCategoryFile(const QByteArray &name)
{
    if (!FCategoryFile.isEmpty() && FCategoryFile != name)
        RemoveIfExists(StagedCategoryFile());
    FCategoryFile = name;
    ShowChosenCategory();
}

// The group "Категория" names the chosen category; a long name is cut, its tooltip shows it all.
void TfAdd::ShowChosenCategory()
{
    const QString caption = QStringLiteral("Категория");
    if (FCategoryFile.isEmpty()) {
        gbArtTitle->setTitle(caption);
        gbArtTitle->setToolTip(QString());
        return;
    }
    const QString name = FromCp1251(FCategoryFile);
    const QString shown = QFontMetrics(gbArtTitle->font())
                              .elidedText(caption + QStringLiteral(": ") + name, Qt::ElideRight,
                                          gbArtTitle->width() - 16);
    gbArtTitle->setTitle(shown);
    gbArtTitle->setToolTip(caption + QStringLiteral(": ") + name);
}

// A category file of the base is used where it is, and read afresh when the article is filed;
// a file from elsewhere named like a category of the base (in any letter case) is that category.
// Only a file that starts a new category is copied, and its copy starts the category file.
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
        || !TitleBytes(title))
        return;
    bool isNew = false;
    if (!SettleCategoryName(name, title, isNew))
        return;
    if (isNew)
        CopyFileAtomic(file, StagedFolder(kStagedCategories) + FileNameFromCp1251(name));
    UseCategory(name, isNew, title, QStringLiteral("Статья будет добавлена в категорию «%1»."));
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
    if (!ToCp1251Checked(answer, QStringLiteral("В названии категории"), name) || !TitleBytes(title))
        return;
    bool isNew = false;
    if (!SettleCategoryName(name, title, isNew))
        return;
    UseCategory(name, isNew, title,
                isNew ? QStringLiteral("Статья будет добавлена в новую категорию «%1».")
                      : QStringLiteral("Статья будет добавлена в категорию «%1»."));
}

// The category name means an existing category in any letter case, under that one's own name;
// false when the name cannot be a category here (the author has been told why).
bool TfAdd::SettleCategoryName(QByteArray &name, const QByteArray &title, bool &isNew) const
{
    const QByteArray existing = ExistingCategory(name);
    isNew = existing.isEmpty();
    if (!isNew)
        name = existing;
    return AcceptCategoryName(name, isNew, title);
}

// The article goes into that category: its page name is fixed now, and filing is possible.
// A category of the base is read afresh at filing, so no staged copy of it is kept.
void TfAdd::UseCategory(const QByteArray &name, bool isNew, const QByteArray &title,
                        const QString &confirmation)
{
    SetCategoryFile(name);
    if (!isNew)
        RemoveIfExists(StagedCategoryFile());
    FArticleFile = TranslitName(title);
    btnWrite->setEnabled(true);
    lblStatus->setText(confirmation.arg(FromCp1251(name)));
}

// ---- filing ---------------------------------------------------------------------------------

QString TfAdd::StagedCategoryFile() const
{
    return StagingFolder() + kStagedCategories + FileNameFromCp1251(FCategoryFile);
}

QString TfAdd::StagedPicture(const QString &name) const
{
    return StagingFolder() + kStagedArticles + name;
}

QString TfAdd::StagedPreview() const
{
    return StagingFolder() + kStagedArticles + kPreviewPage;
}

// The template comes from the working folder, which is written again when it is missing (a
// second copy of the program removes it when it closes). Should it go again at once, the
// program's own copy, the same bytes, is used.
bool TfAdd::LoadTemplate(LineList &page) const
{
    try {
        page.loadFromFile(WorkDirWithResources() + QStringLiteral("template.html"));
        return true;
    } catch (const StorageError &error) {
        QFile resource(Res::Page);
        if (!resource.open(QIODevice::ReadOnly)) {
            ShowError(QStringLiteral("Шаблон не найден! ") + error.message());
            return false;
        }
        page.setText(resource.readAll());
        return true;
    }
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
    return AcceptCategoryName(FCategoryFile, ExistingCategory(FCategoryFile).isEmpty(), title);
}

// Working copies removed by closing the editor are fetched again from where the pictures were
// chosen.
void TfAdd::StagePicturesAgain()
{
    for (const QString &name : std::as_const(FImages)) {
        if (PathExists(StagedPicture(name)))
            continue;
        CopyFileAtomic(FImageSources.value(name, StagedPicture(name)), StagedFolder(kStagedArticles) + name);
    }
}

// Where a filing puts what, decided under the lock from the base as it is at that moment. Paths
// are spelled as on disk (found the way Windows finds them), or as they will be made.
struct TfAdd::FilingPlan
{
    QString categoryPath;
    QString source;          // the category file to add the entry to: the base's, or a copy
    QString articlesFolder;  // native, with a trailing '/'
    QString pageFolder;      // native, with a trailing '/'
    QByteArray storedFolder; // "Articles\\Uhod"
    QString pageFile;
    QStringList copies;      // staged names of the pictures to copy
    QHash<QString, QString> finalNames; // staged name -> name in the base
};

// The category file as it is now (another copy of the program may have filed into it a moment
// ago), and the page: the title's own when the category holds the title (the author updates the
// article), else a name no page of the folder has and no entry points at.
TfAdd::FilingPlan TfAdd::PlanPage(BasePathResolver &base, const QByteArray &title, FilingResult &result) const
{
    FilingPlan plan;
    plan.categoryPath = base.categoryFile(FCategoryFile);
    const QString staged = StagedCategoryFile();
    plan.source = PathExists(plan.categoryPath) ? plan.categoryPath
                  : PathExists(staged)          ? staged
                                                : QString();
    plan.articlesFolder = WithTrailingSlash(base.inBase(QStringLiteral("Articles")));

    result = FilingResult();
    result.category = PathExists(plan.categoryPath) ? ExistingCategoryName(FProgramFolder, FCategoryFile)
                                                    : FCategoryFile;
    result.title = title;
    result.wantedPage = PageName() + kPageExtension;

    const QByteArray ownPage = plan.source.isEmpty()
                                   ? QByteArray()
                                   : IniFile(plan.source).readString(title, "path", QByteArray());
    const qsizetype ownSlash = ownPage.lastIndexOf('\\');
    if (ownPage.endsWith(kPageExtension) && ownSlash > 0) {
        try {
            const QString page = base.stored(ownPage);
            const QString folder = page.left(page.lastIndexOf(QLatin1Char('/')) + 1);
            if (IsFolder(folder)) {
                plan.pageFolder = folder;
                plan.storedFolder = ownPage.left(ownSlash);
                plan.pageFile = LastName(page);
                result.replacedOwnPage = true;
            }
        } catch (const StorageError &) {
            // An entry pointing out of the base is not followed: the article gets a page of its own.
        }
    }
    if (!result.replacedOwnPage) {
        plan.pageFolder = WithTrailingSlash(
            base.resolve(plan.articlesFolder + FileNameFromCp1251(ArticleFolderName())));
        plan.storedFolder = QByteArrayLiteral("Articles\\") + Cp1251Name(LastName(plan.pageFolder));
        const QSet<QString> entryPages = EntryPages(plan.source);
        const auto taken = [&](const QByteArray &name) {
            return PathExists(base.resolve(plan.pageFolder + FileNameFromCp1251(name)))
                   || entryPages.contains(UpperCaseName(FromCp1251(plan.storedFolder + '\\' + name)));
        };
        QByteArray name = result.wantedPage;
        for (int number = 2; taken(name); ++number)
            name = NumberedName(result.wantedPage, number);
        plan.pageFile = FileNameFromCp1251(name);
    }
    result.storedPage = plan.storedFolder + '\\' + Cp1251Name(plan.pageFile);
    return plan;
}

// Each picture once, beside the page: the same file already there is used as it is, a name
// another picture has is passed over for a free one, and the text's <img> follows.
void TfAdd::PlanPictures(BasePathResolver &base, FilingPlan &plan, QByteArray &body, FilingResult &result) const
{
    QSet<QString> namesOfThisFiling = {UpperCaseName(plan.pageFile)};
    for (const QString &name : std::as_const(FImages)) {
        if (plan.finalNames.contains(name))
            continue;
        QString candidate = name;
        QString finalName;
        for (int number = 2; finalName.isEmpty(); ++number) {
            const QString onDisk = base.resolve(plan.pageFolder + candidate);
            if (!namesOfThisFiling.contains(UpperCaseName(candidate))) {
                if (!PathExists(onDisk)) {
                    finalName = candidate;
                    plan.copies << name;
                } else if (IsRegularFile(onDisk) && SameBytes(onDisk, StagedPicture(name))) {
                    finalName = LastName(onDisk);
                }
            }
            candidate = FileNameFromCp1251(NumberedName(Cp1251FromFileName(name), number));
        }
        plan.finalNames.insert(name, finalName);
        namesOfThisFiling.insert(UpperCaseName(finalName));
        if (finalName != name) {
            result.renamedPictures.append({name, finalName});
            RenamePictureInText(body, name, finalName);
        }
    }
}

// The names a free name or a new picture gave must fit Windows' path limit too.
bool TfAdd::PathsFitWindows(const FilingPlan &plan, const FilingResult &result) const
{
    QStringList faults;
    if (!result.replacedOwnPage)
        faults << LengthFault(plan.storedFolder, true) << LengthFault(result.storedPage);
    if (!PathExists(plan.categoryPath))
        faults << LengthFault(QByteArrayLiteral("Category\\") + result.category);
    for (const QString &name : std::as_const(plan.copies))
        faults << LengthFault(plan.storedFolder + '\\' + Cp1251Name(plan.finalNames.value(name)));
    faults.removeAll(QString());
    if (faults.isEmpty())
        return true;
    ShowError(QStringLiteral("Статью «%1» нельзя добавить: %2.").arg(FromCp1251(result.title), faults.first()));
    return false;
}

// Under the base's filing lock, from the base as it is now; nothing is written before
// everything is decided and checked. Pictures, then the page, then the entry: a filing cut
// short leaves no entry pointing at a page that is not there, and its note lets the next
// holder of the lock remove what it did write.
bool TfAdd::FileIntoBase(const QByteArray &title, QByteArray body, LineList &page, FilingResult &result)
{
    FilingLock lock(FProgramFolder);
    BasePathResolver base(FProgramFolder);
    FilingPlan plan = PlanPage(base, title, result);
    PlanPictures(base, plan, body, result);
    if (!PathsFitWindows(plan, result))
        return false;
    const QString categoryFolder = plan.categoryPath.left(plan.categoryPath.lastIndexOf(QLatin1Char('/')) + 1);
    const QString pagePath = plan.pageFolder + plan.pageFile;
    for (const QString &folder : {plan.articlesFolder, plan.pageFolder, categoryFolder}) {
        CheckInsideBase(FProgramFolder, folder);
        CheckInTheWay(folder, true);
    }
    CheckInTheWay(plan.categoryPath, false);
    CheckInsideBase(FProgramFolder, plan.categoryPath);
    CheckInsideBase(FProgramFolder, pagePath);
    for (const QString &name : std::as_const(plan.copies))
        CheckInsideBase(FProgramFolder, plan.pageFolder + plan.finalNames.value(name));

    FilingNote note;
    note.folder = plan.storedFolder;
    note.category = QByteArrayLiteral("Category\\") + result.category;
    note.title = title;
    if (!result.replacedOwnPage)
        note.page = result.storedPage;
    for (const QString &name : std::as_const(plan.copies))
        note.pictures << plan.storedFolder + '\\' + Cp1251Name(plan.finalNames.value(name));
    lock.writing(note);

    MadeFolders made;
    made.make(plan.articlesFolder);
    made.make(plan.pageFolder);
    made.make(categoryFolder);
    for (const QString &name : std::as_const(plan.copies))
        CopyFileAtomic(StagedPicture(name), plan.pageFolder + plan.finalNames.value(name));
    page.replace(30, body);
    WriteFileAtomic(pagePath, page.text());
    if (plan.source == StagedCategoryFile()) {
        IniFile(plan.source).writeString(title, QByteArrayLiteral("path"), result.storedPage);
        CopyFileAtomic(plan.source, plan.categoryPath);
    } else {
        IniFile(plan.categoryPath).writeString(title, QByteArrayLiteral("path"), result.storedPage);
    }
    made.keep();
    lock.done();
    return true;
}

void TfAdd::RemoveWorkingCopies()
{
    for (const QString &name : std::as_const(FImages))
        RemoveIfExists(StagedPicture(name));
    RemoveIfExists(StagedPreview());
    if (!FCategoryFile.isEmpty())
        RemoveIfExists(StagedCategoryFile());
}

// The staging folder itself stays while the program runs: it holds this copy's lock.
void TfAdd::RemoveStagingFoldersWhenEmpty()
{
    for (const QString &subfolder : {kStagedArticles, kStagedCategories})
        ::rmdir(EncodePath(StagingFolder() + subfolder).constData());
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
    ShowChosenCategory();
}

// "Статья «Как дела» добавлена в категорию «Разное»." and what had to be named otherwise.
QString TfAdd::Confirmation(const FilingResult &result) const
{
    const QString title = FromCp1251(result.title);
    const QString category = FromCp1251(result.category);
    QString message = result.replacedOwnPage
                          ? QStringLiteral("Статья «%1» в категории «%2» заменена новой.").arg(title, category)
                          : QStringLiteral("Статья «%1» добавлена в категорию «%2».").arg(title, category);
    const QByteArray pageFile = result.storedPage.mid(result.storedPage.lastIndexOf('\\') + 1);
    if (!result.replacedOwnPage && pageFile != result.wantedPage)
        message += QStringLiteral(" Имя %1 занято другой статьёй, страница названа %2.")
                       .arg(FromCp1251(result.wantedPage), FromCp1251(pageFile));
    for (const auto &[from, to] : result.renamedPictures)
        message += QStringLiteral(" Имя %1 занято другим рисунком, рисунок назван %2.").arg(from, to);
    return message;
}

// Any failure stops the filing with everything still in the staging folder and in the editor,
// so the author can put it right and file again.
void TfAdd::btnWriteClick()
{
    LineList page;
    if (!LoadTemplate(page))
        return;
    QByteArray title;
    QByteArray body;
    if (!PrepareFiling(title, body))
        return;
    page.replace(24, title);
    StagePicturesAgain();
    RemoveStaleStagingDirs();

    FilingResult result;
    if (!FileIntoBase(title, body, page, result))
        return;
    RemoveWorkingCopies();
    ClearArticle();
    RemoveStagingFoldersWhenEmpty();
    FLastFiledCategory = result.category;
    lblStatus->setText(Confirmation(result));
    lblStatus->setToolTip(lblStatus->text());
}

// The page as filing would make it, prepared like a page of the base, in the staging folder
// beside the pictures: the view then shows the stylesheet, the header and the pictures.
void TfAdd::btnPreviewClick()
{
    LineList page;
    if (!LoadTemplate(page))
        return;
    QByteArray title;
    QByteArray body;
    if (!TitleBytes(title))
        return;
    QString plain = text->toPlainText();
    plain.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (!ToCp1251Checked(plain, QStringLiteral("В тексте статьи"), body))
        return;
    page.replace(24, title);
    page.replace(30, body);
    StagePicturesAgain();
    StagedFolder(kStagedArticles);
    page.saveToFile(StagedPreview());
    const QString workDir = WorkDirWithResources();
    PreparePageFile(StagedPreview(), workDir, StagingFolder());
    if (!FPreview)
        FPreview = new TfPreview(this);
    FPreview->ShowPage(StagedPreview(), StagingFolder(), workDir);
}

// The first line of Articles/version.txt, the version the base has now.
QByteArray TfAdd::CurrentBaseVersion() const
{
    const QString file = ResolveInBase(FProgramFolder, QStringLiteral("Articles/version.txt"));
    if (!IsRegularFile(file))
        return kDefaultVersion;
    try {
        const QByteArray version = ReadFirstLine(file).trimmed();
        return version.isEmpty() ? kDefaultVersion : version;
    } catch (const StorageError &) {
        return kDefaultVersion;
    }
}

void TfAdd::btnUpdateClick()
{
    bool ok = false;
    const QString answer = askText(QStringLiteral("Ввод версии"),
                                   QStringLiteral("Введите новую версию базы:"),
                                   FromCp1251(CurrentBaseVersion()), ok);
    if (!ok)
        return;
    QByteArray version;
    if (!ToCp1251Checked(answer, QStringLiteral("В номере версии"), version))
        return;
    WriteBaseFileAtomic(FProgramFolder, ResolveInBase(FProgramFolder, QStringLiteral("Articles/version.txt")),
                        version + "\r\n");
    emit BaseVersionStamped();
}

// The fields stay for the next showing; only the working copies go. The main window then shows
// what the base now holds: the category filed into last, or the one it showed.
void TfAdd::FormClose()
{
    Guarded(this, [this] {
        if (FPreview)
            FPreview->hide();
        RemoveWorkingCopies();
        RemoveStagingFoldersWhenEmpty();
    });
    if (!FMain)
        return;
    const QByteArray category = FLastFiledCategory.isEmpty() ? FMain->currentCategory() : FLastFiledCategory;
    Guarded(this, [this, &category] { FMain->ShowCategoryNamed(category); });
}
