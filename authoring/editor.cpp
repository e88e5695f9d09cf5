#include "authoring/editor.h"

#include "authoring/preview.h"
#include "resources/resources.h"
#include "core/basecontroller.h"
#include "basefs/basefile.h"
#include "basefs/baselayout.h"
#include "basefs/basepath.h"
#include "basefs/codepage.h"
#include "basefs/errors.h"
#include "filing/filing.h"
#include "filing/filinglock.h"
#include "filing/unfiledarticle.h"
#include "format/categoryfile.h"
#include "core/editorlayout.h"
#include "widgets/filedialogs.h"
#include "widgets/messagebox.h"
#include "widgets/themecolours.h"
#include "widgets/windowlook.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <utility>
#include <QListWidget>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>


namespace {

// The classic text field, the smallest the text gets.
constexpr int kTextWidth = 329;
constexpr int kTextHeight = 209;
// A window to write in: its first size, and the width it grows to for the preview beside the text.
constexpr QSize kFirstSize(760, 520);
constexpr int kWidthWithPreview = 980;
// How long after the author's last key the preview shows the text anew.
constexpr int kPreviewAfterMs = 600;

// Every kind of picture the page view shows, PNG first: most pictures of real bases are PNG.
// Names from Windows come in either letter case.
QString PicturesFilter()
{
    QStringList patterns;
    for (const char *extension : {"png", "jpg", "jpeg", "gif", "bmp", "webp", "svg", "ico"})
        patterns << QStringLiteral("*.%1").arg(QLatin1String(extension))
                 << QStringLiteral("*.%1").arg(QString::fromLatin1(extension).toUpper());
    return QStringLiteral("Рисунки (%1)").arg(patterns.join(QLatin1Char(' ')));
}
const QByteArray kDefaultVersion = QByteArrayLiteral("0.01");
const QString kWriteCaption = QStringLiteral("Добавить в архив");
// How often the editor tries again while another copy of the program files into the base.
constexpr int kLockRetryMs = 200;
// How long after the author's last change the article is kept in the user's data folder.
constexpr int kKeepAfterMs = 1500;
// The confirmation line below the classic layout; a longer confirmation makes it taller.
constexpr int kStatusHeight = 32;

// The box is wide enough for its whole caption in the window's frame.
void PrepareInputBox(QInputDialog &box, const char *name, const QString &caption, const QString &prompt)
{
    box.setObjectName(QString::fromLatin1(name));
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setMinimumWidth(QFontMetrics(box.font()).horizontalAdvance(caption) + 160);
}

} // namespace

// The editor's error box: the message under the caption "Ошибка".
void TfAdd::ShowError(const QString &Message)
{
    ::ShowError(this, QStringLiteral("Ошибка"), Message);
}

// text in code page 1251, or false after an error box naming the first character that has no
// place in it.
bool TfAdd::ToCp1251Checked(const QString &text, const QString &where, QByteArray &bytes)
{
    const QString refusal = Cp1251Refusal(text, where, bytes);
    if (!refusal.isEmpty())
        ShowError(refusal);
    return refusal.isEmpty();
}

// ---- window ---------------------------------------------------------------------------------

TfAdd::TfAdd(BaseController *controller, QWidget *parent)
    : QDialog(parent), FController(controller), FProgramFolder(controller->folder()), FDraft(FProgramFolder)
{
    setObjectName(QStringLiteral("fAdd"));
    setWindowTitle(QStringLiteral("Articles Generator"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    UseWindowFont(this);
    createControls();
    RestoreLayout();
    FPreviewTimer = new QTimer(this);
    FPreviewTimer->setObjectName(QStringLiteral("previewTimer"));
    FPreviewTimer->setSingleShot(true);
    FPreviewTimer->setInterval(kPreviewAfterMs);
    connect(FPreviewTimer, &QTimer::timeout, this, [this] { Guarded(this, [this] { UpdatePreview(); }); });
    FLockRetry = new QTimer(this);
    FLockRetry->setObjectName(QStringLiteral("lockRetry"));
    FLockRetry->setInterval(kLockRetryMs);
    FLockRetry->setSingleShot(true);
    connect(FLockRetry, &QTimer::timeout, this, [this] {
        if (!Guarded(this, [this] { TryFiling(); }))
            StopWaitingForLock();
    });

    chooseFile = [this](const QString &dir, const QString &filter) {
        return runOpenDialog(dir, filter);
    };
    askText = [this](const QString &caption, const QString &prompt, const QString &initial, bool &ok) {
        QInputDialog box(this);
        PrepareInputBox(box, "inputBox", caption, prompt);
        box.setTextValue(initial);
        ok = box.exec() == QDialog::Accepted;
        return ok ? box.textValue() : QString();
    };
    chooseCategory = [this](const QStringList &categories) { return runCategoryList(categories); };
    askYesNo = [this](const QString &question) { return AskYesNo(this, question); };
    askAboutKeptArticle = [this](const QString &question) { return AskAboutKeptArticle(question); };
    FKeptIsOwn = !UnfiledArticleStore::forBase(FProgramFolder).holds();
    FKeepTimer = new QTimer(this);
    FKeepTimer->setObjectName(QStringLiteral("keepTimer"));
    FKeepTimer->setSingleShot(true);
    FKeepTimer->setInterval(kKeepAfterMs);
    connect(FKeepTimer, &QTimer::timeout, this, [this] { Guarded(this, [this] { KeepUnfiled(); }); });
    connect(FController, &BaseController::articleEditRequested, this,
            [this](const QString &pageFile, const QByteArray &category) {
                Guarded(this, [&] { EditArticle(pageFile, category); });
            });
    connect(FController, &BaseController::endingBySignal, this, [this] { Guarded(this, [this] { KeepUnfiled(); }); });
    connect(eTitle, &QLineEdit::textChanged, this, &TfAdd::NoteUnfiled);
    connect(text, &QPlainTextEdit::textChanged, this, &TfAdd::NoteUnfiled);
    connect(eTitle, &QLineEdit::textChanged, this, &TfAdd::PreviewSoon);
    connect(text, &QPlainTextEdit::textChanged, this, &TfAdd::PreviewSoon);
}

// The program closes as the author wanted it to: an article left in the editor was given up
// («Закрыть без сохранения?»). Ended by a signal, the article stays kept for the next run.
TfAdd::~TfAdd()
{
    if (FKeptIsOwn && !FController->isEndingBySignal()) {
        try {
            ForgetKept();
        } catch (...) {
            // A kept article that cannot be removed is offered once more: nothing is lost.
        }
    }
}

QString TfAdd::StagingFolder() const
{
    return FDraft.stagingFolder();
}

void TfAdd::createControls()
{
    mnuEditor = new QMenuBar(this);
    mnuEditor->setObjectName(QStringLiteral("mnuEditor"));
    mnuEditor->setNativeMenuBar(false);
    menuEdit = mnuEditor->addMenu(QStringLiteral("&Правка"));
    menuEdit->setObjectName(QStringLiteral("menuEdit"));
    actUndoReplace = menuEdit->addAction(QStringLiteral("&Отменить замену"));
    actUndoReplace->setObjectName(QStringLiteral("actUndoReplace"));
    actUndoReplace->setEnabled(false);
    // Where the focus is in a text field, the field's own undo takes Ctrl+Z first.
    actUndoReplace->setShortcut(QKeySequence::Undo);
    connect(actUndoReplace, &QAction::triggered, this, [this] { Guarded(this, [this] { actUndoReplaceExecute(); }); });

    // The classic layout, grown with the window: the text (and the preview beside it) take what
    // the window gives, the group «Категория» and the markup buttons keep their classic size
    // and places at the right.
    auto *window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->setMenuBar(mnuEditor);
    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    window->addWidget(pnlClient);
    auto *client = new QVBoxLayout(pnlClient);
    client->setContentsMargins(8, 0, 8, 4);
    client->setSpacing(4);

    gbArtText = new QGroupBox(QStringLiteral("Текстовая часть"), pnlClient);
    gbArtText->setObjectName(QStringLiteral("gbArtText"));
    client->addWidget(gbArtText, 1);
    auto *textPart = new QHBoxLayout(gbArtText);
    // The classic places (the box's frame and caption take 1 and 7 pixels): the group 8 pixels
    // inside the box, 8 above the text, the markup buttons below it.
    textPart->setContentsMargins(7, 1, 7, 7);
    textPart->setSpacing(7);

    splitter = new QSplitter(Qt::Horizontal, gbArtText);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(false);
    textPart->addWidget(splitter, 1);
    text = new QPlainTextEdit(splitter);
    text->setObjectName(QStringLiteral("text"));
    text->setMinimumSize(kTextWidth, kTextHeight);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setTabChangesFocus(true);
    splitter->addWidget(text);

    pnlTools = new QWidget(gbArtText);
    pnlTools->setObjectName(QStringLiteral("pnlTools"));
    pnlTools->setFixedSize(177, 217);
    textPart->addWidget(pnlTools, 0, Qt::AlignTop);
    splitter->setContentsMargins(0, 8, 0, 0);

    gbArtTitle = new QGroupBox(QStringLiteral("Категория"), pnlTools);
    gbArtTitle->setObjectName(QStringLiteral("gbArtTitle"));
    gbArtTitle->setGeometry(0, 0, 177, 185);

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
        if (place.isValid())
            button->setGeometry(place);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this,
                [this, handler] { Guarded(this, [this, handler] { (this->*handler)(); }); });
    };
    addButton(btlChoose, gbArtTitle, "btlChoose", QStringLiteral("Выбрать готовую"),
              QRect(8, 56, 161, 25), &TfAdd::btlChooseClick);
    addButton(btnCreate, gbArtTitle, "btnCreate", QStringLiteral("Создать новую"),
              QRect(8, 88, 161, 25), &TfAdd::btnCreateClick);
    addButton(btnWrite, gbArtTitle, "btnWrite", kWriteCaption,
              QRect(8, 120, 161, 25), &TfAdd::btnWriteClick);
    addButton(btnUpdate, gbArtTitle, "btnUpdate", QStringLiteral("Обновить версию базы..."),
              QRect(8, 152, 161, 25), &TfAdd::btnUpdateClick);
    btnWrite->setEnabled(false);

    btnBold = createSpeedButton(1, QStringLiteral("<b>Text</b>"), &TfAdd::btnBoldClick);
    btnItalic = createSpeedButton(2, QStringLiteral("<i>Text</i>"), &TfAdd::btnItalicClick);
    btnLineBreak = createSpeedButton(3, QStringLiteral("<br>"), &TfAdd::btnLineBreakClick);
    btnPreformatted = createSpeedButton(4, QStringLiteral("<pre>Text</pre>"), &TfAdd::btnPreformattedClick);
    btnPicture = createSpeedButton(5, QStringLiteral("<img src=\"[ИМЯ_ФАЙЛА]\">"),
                                     &TfAdd::btnPictureClick);
    btnColour = createSpeedButton(6, QString(), &TfAdd::btnColourClick);

    // Below the classic layout: where the article went, and the preview.
    auto *below = new QHBoxLayout;
    below->setSpacing(8);
    client->addLayout(below);
    lblStatus = new QLabel(pnlClient);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setMinimumHeight(kStatusHeight);
    lblStatus->setWordWrap(true);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    below->addWidget(lblStatus, 1);
    addButton(btnPreview, pnlClient, "btnPreview", QStringLiteral("Просмотр"), QRect(), &TfAdd::btnPreviewClick);
    btnPreview->setFixedSize(81, 25);
    btnPreview->setCheckable(true);
    auto *previewColumn = new QVBoxLayout;
    previewColumn->setContentsMargins(0, 3, 0, 0);
    previewColumn->addWidget(btnPreview);
    previewColumn->addStretch();
    below->addLayout(previewColumn);
    btnPreview->setToolTip(QStringLiteral("Статья так, как её увидят читатели, рядом с текстом (F5)"));
    auto *previewKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(previewKey, &QShortcut::activated, this,
            [this] { Guarded(this, [this] { btnPreviewClick(); }); });

    OD = new QFileDialog(this);
    OD->setObjectName(QStringLiteral("OD"));
    OD->setFileMode(QFileDialog::ExistingFile);
    OD->setAcceptMode(QFileDialog::AcceptOpen);
    SpeakRussian(*OD);
    describeControls();
}

// The hints show the markup a button inserts, so it is shown as text, not rendered.
QToolButton *TfAdd::createSpeedButton(int number, const QString &hint, void (TfAdd::*handler)())
{
    auto *button = new QToolButton(pnlTools);
    button->setObjectName(QStringLiteral("SpeedButton%1").arg(number));
    button->setGeometry(30 * (number - 1), 192, 25, 25);
    // The letters B, I and A are dark grey ink, which a dark theme turns light; the other
    // pictures carry their own background.
    if (number == 1 || number == 2 || number == 6)
        ShowGlyph(button, Res::speedButtonPath(number));
    else
        button->setIcon(QIcon(Res::speedButtonPath(number)));
    button->setIconSize(QSize(16, 16));
    if (!hint.isEmpty())
        button->setToolTip(Qt::convertFromPlainText(hint));
    connect(button, &QToolButton::clicked, this,
            [this, handler] { Guarded(this, [this, handler] { (this->*handler)(); }); });
    return button;
}

int TfAdd::runCategoryList(const QStringList &categories)
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgCategories"));
    dialog.setWindowTitle(QStringLiteral("Выбор категории"));
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("lstCategories"));
    list->addItems(categories);
    // The category the main window shows is the likeliest choice.
    list->setCurrentRow(qMax(0, int(categories.indexOf(ShownCategoryName(FProgramFolder, FController->shownCategory())))));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Выбрать"));
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!categories.isEmpty());
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QPushButton *other = buttons->addButton(QStringLiteral("&Новая…"), QDialogButtonBox::ActionRole);
    other->setObjectName(QStringLiteral("btnNewCategory"));
    int choice = CategoryCancelled;
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    connect(other, &QPushButton::clicked, &dialog, [&] {
        choice = NewCategory;
        dialog.reject();
    });
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Категории базы:"), &dialog));
    layout->addWidget(list);
    layout->addWidget(buttons);
    if (dialog.exec() == QDialog::Accepted)
        choice = list->currentRow();
    return choice;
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
    ShowStatus(FStatusOnShow);
    FStatusOnShow.clear();
    ShowChosenCategory();
    if (FPreview && FPreview->isVisibleTo(this))
        Guarded(this, [this] { UpdatePreview(); });
    else if (FPreviewAtShow)
        Guarded(this, [this] { btnPreviewClick(); });
    // After the window is up, so that the question stands over it.
    QTimer::singleShot(0, this, [this] { Guarded(this, [this] { OfferUnfiled(); }); });
}

// The whole confirmation, wrapped: the window grows by what it takes beyond its line.
// A long confirmation wraps; the window grows when the line needs more room than it has.
void TfAdd::ShowStatus(const QString &message)
{
    lblStatus->setText(message);
    lblStatus->setToolTip(QString());
    FitStatusLine();
}

// A window's layout leaves a wrapping line's height to it: the line takes what its text needs
// at the width it has.
void TfAdd::FitStatusLine()
{
    const int width = qMax(1, (pnlClient->width() > 0 ? pnlClient->width() : this->width()) - 16 - 8 - btnPreview->width());
    lblStatus->setFixedHeight(qMax(kStatusHeight, lblStatus->heightForWidth(width)));
    layout()->activate();
}

void TfAdd::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    FitStatusLine();
}

// Every way of closing the editor (the close box, Escape) ends here.
void TfAdd::done(int result)
{
    FormClose();
    QDialog::done(result);
}

// ---- markup ---------------------------------------------------------------------------------

// "abc" with "b" selected and ("<B>", "</B>") -> "a<B>b</B>c", the caret after the "c"; with
// nothing selected the caret stands after what went in, or between the tags.
void TfAdd::WrapSelection(const QString &Open, const QString &Close, bool caretInside)
{
    QTextCursor cursor = text->textCursor();
    const bool nothingSelected = !cursor.hasSelection();
    const int start = cursor.selectionStart();
    // Line breaks of the selection come back as paragraph separators and go in as line breaks.
    const QString inserted = Open + cursor.selectedText() + Close;
    cursor.insertText(inserted);
    if (!nothingSelected)
        cursor.movePosition(QTextCursor::End);
    else
        cursor.setPosition(start + int(caretInside ? Open.size() : inserted.size()));
    text->setTextCursor(cursor);
}

void TfAdd::btnBoldClick()
{
    WrapSelection(QStringLiteral("<B>"), QStringLiteral("</B>"), true);
}

void TfAdd::btnItalicClick()
{
    WrapSelection(QStringLiteral("<I>"), QStringLiteral("</I>"), true);
}

void TfAdd::btnLineBreakClick()
{
    WrapSelection(QString(), QStringLiteral("<br>"));
}

void TfAdd::btnPreformattedClick()
{
    WrapSelection(QStringLiteral("<PRE>"), QStringLiteral("</PRE>"), true);
}

// The picture is copied at once, so that it is there for the preview.
void TfAdd::btnPictureClick()
{
    const QString file = chooseFile(OD->directory().absolutePath(), PicturesFilter());
    if (file.isEmpty())
        return;
    QString refusal;
    const QString name = FDraft.addPicture(file, refusal);
    if (!refusal.isEmpty()) {
        ShowError(refusal);
        return;
    }
    FImageFile = file;
    WrapSelection(QStringLiteral("<img src=\""), name + QStringLiteral("\">"));
}

void TfAdd::btnColourClick()
{
    bool ok = false;
    const QString colour = askText(QStringLiteral("Введите цвет"),
                                   QStringLiteral("Введите имя цвета или его номер:"),
                                   QStringLiteral("red"), ok);
    if (!ok)
        return;
    WrapSelection(QStringLiteral("<font color=\"") + colour + QStringLiteral("\">"),
                  QStringLiteral("</font>"), true);
}

// ---- choosing the category ------------------------------------------------------------------

bool TfAdd::TitleBytes(QByteArray &title)
{
    return ToCp1251Checked(eTitle->text(), QStringLiteral("В заголовке"), title);
}

// The group "Категория" names the chosen category; a long name is cut, its tooltip shows it all.
void TfAdd::ShowChosenCategory()
{
    const QString caption = QStringLiteral("Категория");
    if (FDraft.category().isEmpty()) {
        gbArtTitle->setTitle(caption);
        gbArtTitle->setToolTip(QString());
        return;
    }
    const QString name = ShownCategoryName(FProgramFolder, FDraft.category());
    const QString shown = QFontMetrics(gbArtTitle->font())
                              .elidedText(caption + QStringLiteral(": ") + name, Qt::ElideRight,
                                          gbArtTitle->width() - 16);
    gbArtTitle->setTitle(shown);
    gbArtTitle->setToolTip(caption + QStringLiteral(": ") + name);
}

// The base's categories are listed by their names, whatever the names of their files on disk
// (a file dialog cannot show names that are not UTF-8), and «Новая…» names a new one: nothing
// but a category of this base can be chosen.
void TfAdd::btlChooseClick()
{
    if (eTitle->text().isEmpty()) {
        ShowError(QStringLiteral("Введите заголовок!"));
        return;
    }
    const QByteArrayList names = FController->categoryNames();
    QStringList shown;
    for (const QByteArray &name : names)
        shown << ShownCategoryName(FProgramFolder, name);
    const int choice = chooseCategory(shown);
    if (choice >= 0 && choice < names.size()) {
        QByteArray title;
        if (TitleBytes(title))
            UseCategory(names.at(choice), title, QString(), QStringLiteral("Статья будет добавлена в категорию «%1»."));
        return;
    }
    if (choice == NewCategory)
        ChooseNewCategory(QString());
}

void TfAdd::btnCreateClick()
{
    if (eTitle->text().isEmpty()) {
        ShowError(QStringLiteral("Введите заголовок!"));
        return;
    }
    ChooseNewCategory(ShownCategoryName(FProgramFolder, FDraft.category()));
}

// A name typed: an existing category of that name (in any letter case) is that category; so is
// one whose name code page 1251 cannot hold, typed as it is shown («📱 Смартфоны»).
void TfAdd::ChooseNewCategory(const QString &initial)
{
    bool ok = false;
    const QString answer = askText(QStringLiteral("Ввод имени файла"),
                                   QStringLiteral("Введите название категории:"), initial, ok);
    if (!ok)
        return;
    QByteArray name;
    for (const QByteArray &category : FController->categoryNames()) {
        if (category.contains('?') && ShownCategoryName(FProgramFolder, category) == answer)
            name = category;
    }
    QByteArray title;
    if ((name.isEmpty() && !ToCp1251Checked(answer, QStringLiteral("В названии категории"), name)) || !TitleBytes(title))
        return;
    UseCategory(name, title, QString(), QStringLiteral("Статья будет добавлена в новую категорию «%1»."));
}

// The article goes into that category: its page name is fixed now, and filing is possible.
// A new category is announced with newConfirmation, one of the base always as such.
void TfAdd::UseCategory(const QByteArray &name, const QByteArray &title, const QString &copyFrom,
                        const QString &newConfirmation)
{
    bool isNew = false;
    QString refusal;
    const QByteArray settled = FDraft.chooseCategory(name, title, copyFrom, isNew, refusal);
    if (!refusal.isEmpty()) {
        ShowError(refusal);
        return;
    }
    ShowChosenCategory();
    btnWrite->setEnabled(true);
    ShowStatus((isNew ? newConfirmation : QStringLiteral("Статья будет добавлена в категорию «%1»."))
                   .arg(ShownCategoryName(FProgramFolder, settled)));
}

// ---- filing ---------------------------------------------------------------------------------

void TfAdd::ClearArticle()
{
    FImageFile.clear();
    FDraft.clear();
    eTitle->clear();
    btnWrite->setEnabled(false);
    text->clear();
    ShowChosenCategory();
}

// While another copy of the program files into the base, the editor waits without blocking:
// it says so, tries again on a timer, and the same button cancels the wait.
void TfAdd::btnWriteClick()
{
    if (FLockRetry->isActive()) {
        StopWaitingForLock();
        ShowStatus(QStringLiteral("Ожидание отменено, статья не добавлена."));
        return;
    }
    FReplaceAgreed = false;
    const StandingArticle standing = FindStandingArticle(FProgramFolder, FDraft.request(eTitle->text(), ArticleText()));
    if (standing.exists() && !AgreedToReplace(standing)) {
        ShowNotReplaced(standing);
        return;
    }
    TryFiling();
}

// An article of the title that the category already has is replaced only when the author says so.
bool TfAdd::AgreedToReplace(const StandingArticle &article)
{
    FReplaceAgreed = askYesNo(ReplaceQuestion(article, FProgramFolder));
    return FReplaceAgreed;
}

void TfAdd::ShowNotReplaced(const StandingArticle &article)
{
    ShowStatus(QStringLiteral("Ничего не добавлено: статья «%1» в категории «%2» осталась прежней.")
                   .arg(FromCp1251(article.title), ShownCategoryName(FProgramFolder, article.category)));
}

bool TfAdd::waitingForLock() const
{
    return FLockRetry->isActive();
}

void TfAdd::WaitForLock(const QString &message)
{
    ShowStatus(message + QStringLiteral(" Статья будет добавлена, как только она закончит."));
    btnWrite->setText(QStringLiteral("Отменить ожидание"));
    FLockRetry->start();
}

void TfAdd::StopWaitingForLock()
{
    FLockRetry->stop();
    btnWrite->setText(kWriteCaption);
}

// A refusal or failure leaves everything in the staging folder and in the editor, so the author
// can put it right and file again.
void TfAdd::TryFiling()
{
    FilingResult result;
    try {
        FilingRequest request = FDraft.request(eTitle->text(), ArticleText());
        request.replaceStanding = FReplaceAgreed;
        result = FController->fileArticle(request);
    } catch (const FilingLockBusy &busy) {
        WaitForLock(busy.message());
        return;
    }
    StopWaitingForLock();
    // Another copy of the program filed the title in the meantime.
    if (!result.filed() && result.standing.exists()) {
        if (AgreedToReplace(result.standing))
            TryFiling();
        else
            ShowNotReplaced(result.standing);
        return;
    }
    if (!result.filed()) {
        ShowError(result.refusal);
        return;
    }
    FLastFiled = FDraft.filedAgainLater(eTitle->text(), ArticleText());
    FDraft.removeWorkingCopies();
    ClearArticle();
    FDraft.removeStagingFoldersWhenEmpty();
    ForgetKept();
    FLastReplacedId = result.replacedId;
    actUndoReplace->setEnabled(!FLastReplacedId.isEmpty());
    QString confirmation = FilingConfirmation(result, FProgramFolder);
    if (!FLastReplacedId.isEmpty())
        confirmation += QStringLiteral(" Прежнюю статью вернёт «Правка» → «Отменить замену».");
    ShowStatus(confirmation);
}

// The article the last filing replaced comes back as it was; the one filed goes back into the
// editor (and stays among the replaced articles), unless the editor holds another one by now.
void TfAdd::actUndoReplaceExecute()
{
    if (FLastReplacedId.isEmpty())
        return;
    FController->restoreReplacedArticle(FLastReplacedId);
    FLastReplacedId.clear();
    actUndoReplace->setEnabled(false);
    if (HoldsArticle() || FLastFiled.isEmpty()) {
        ShowStatus(QStringLiteral("Замена отменена: прежняя статья возвращена."));
        return;
    }
    TakeUp(std::exchange(FLastFiled, UnfiledArticle()));
    ShowStatus(QStringLiteral("Замена отменена: прежняя статья возвращена, новый текст остался в редакторе."));
}

// F5 and «Просмотр» show the preview beside the text, or hide it.
void TfAdd::btnPreviewClick()
{
    const bool show = !(FPreview && FPreview->isVisibleTo(this));
    btnPreview->setChecked(show);
    if (!show) {
        FPreview->hide();
        return;
    }
    if (!FPreview) {
        FPreview = new TfPreview(splitter);
        splitter->addWidget(FPreview);
        connect(FPreview, &TfPreview::hidden, this, [this] { btnPreview->setChecked(false); });
        splitter->setStretchFactor(0, 1);
        splitter->setStretchFactor(1, 1);
    }
    FPreview->show();
    if (width() < kWidthWithPreview && !isMaximized()) {
        const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->availableGeometry();
        resize(qMin(kWidthWithPreview, screen.width() - (frameGeometry().width() - width())), height());
    }
    layout()->activate();
    // Half and half the first time, then where the author left the divider.
    if (!std::exchange(FSplitterPlaced, true) && (FSplitterState.isEmpty() || !splitter->restoreState(FSplitterState)))
        splitter->setSizes({splitter->width() / 2, splitter->width() / 2});
    UpdatePreview();
}

// The text as readers will see it; what keeps it from being shown is said in the status line,
// not in a box while the author types.
void TfAdd::UpdatePreview()
{
    FPreviewTimer->stop();
    if (!FPreview || !FPreview->isVisibleTo(this))
        return;
    const PreviewPage page = StagePreview(FDraft.request(eTitle->text(), ArticleText()));
    if (!page.refusal.isEmpty()) {
        ShowStatus(page.refusal);
        return;
    }
    FPreview->ShowPage(page.page, StagingFolder(), page.workDir);
}

void TfAdd::PreviewSoon()
{
    if (FPreview && FPreview->isVisibleTo(this))
        FPreviewTimer->start();
}

void TfAdd::RestoreLayout()
{
    const EditorLayout layout = RememberedEditorLayout();
    resize(layout.size.isValid() ? layout.size : kFirstSize);
    FSplitterState = layout.splitter;
    FPreviewAtShow = layout.preview;
}

void TfAdd::RememberLayout()
{
    EditorLayout layout;
    layout.size = isMaximized() ? normalGeometry().size() : size();
    if (FPreview)
        FSplitterState = splitter->saveState();
    layout.splitter = FSplitterState;
    layout.preview = FPreview && FPreview->isVisibleTo(this);
    FPreviewAtShow = layout.preview;
    RememberEditorLayout(layout);
}

// The first line of Articles/version.txt, the version the base has now.
QByteArray TfAdd::CurrentBaseVersion() const
{
    if (!FController->hasBaseVersion())
        return kDefaultVersion;
    try {
        const QByteArray version = FController->baseVersion().trimmed();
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
    FController->stampBaseVersion(version);
    ShowStatus(QStringLiteral("Версия базы «%1» записана.").arg(answer));
}

// The fields stay for the next showing; only the working copies go.
void TfAdd::FormClose()
{
    StopWaitingForLock();
    try {
        RememberLayout();
    } catch (const StorageError &) {
        // The window's size is a convenience: settings that take no writes cost only that.
    }
    Guarded(this, [this] {
        FPreviewTimer->stop();
        FDraft.removeWorkingCopies();
        FDraft.removeStagingFoldersWhenEmpty();
    });
    FLastReplacedId.clear();
    actUndoReplace->setEnabled(false);
}

// The text as typed: the field's plain text would turn no-break spaces into spaces.
QString TfAdd::ArticleText() const
{
    QString typed = text->document()->toRawText();
    typed.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    typed.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return typed;
}

bool TfAdd::HoldsArticle() const
{
    return !eTitle->text().isEmpty() || !ArticleText().isEmpty();
}

void TfAdd::NoteUnfiled()
{
    FController->setUnfiledArticle(HoldsArticle());
    if (HoldsArticle())
        FKeepTimer->start();
}

// A moment after a change, and when the program is ended by a signal: the article goes to the
// user's data folder for the next run. An empty editor keeps what was kept: only filing and the
// author's own word discard it.
void TfAdd::KeepUnfiled()
{
    FKeepTimer->stop();
    if (HoldsArticle() && FKeptIsOwn)
        UnfiledArticleStore::forBase(FProgramFolder).keep(FDraft.unfiled(eTitle->text(), ArticleText()));
}

void TfAdd::ForgetKept()
{
    FKeepTimer->stop();
    if (FKeptIsOwn)
        UnfiledArticleStore::forBase(FProgramFolder).forget();
}

bool TfAdd::AskAboutKeptArticle(const QString &question)
{
    QMessageBox box(QMessageBox::Question, windowTitle(), question, QMessageBox::Yes, this);
    box.setObjectName(QStringLiteral("questionBox"));
    QPushButton *discard = box.addButton(QStringLiteral("&Удалить черновик"), QMessageBox::DestructiveRole);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Yes);
    box.exec();
    return box.clickedButton() != discard;
}

// An article kept when the program was ended last time is offered while the editor is empty.
void TfAdd::OfferUnfiled()
{
    const UnfiledArticleStore store = UnfiledArticleStore::forBase(FProgramFolder);
    const UnfiledArticle kept = store.read();
    if (kept.isEmpty() || HoldsArticle() || !isVisible())
        return;
    const QString named = kept.title.isEmpty() ? QStringLiteral("без заголовка") : QStringLiteral("«%1»").arg(kept.title);
    const bool resumed = askAboutKeptArticle(QStringLiteral("Программа была закрыта, когда статья %1 ещё не была "
                                                            "добавлена в базу. Продолжить работу над ней?").arg(named));
    FKeptIsOwn = true;
    if (!resumed) {
        store.forget();
        return;
    }
    // It stays kept until it is filed or discarded.
    TakeUp(kept);
    FKeepTimer->stop();
}

// The article, with its category and pictures, in the editor to be filed again.
void TfAdd::TakeUp(const UnfiledArticle &article)
{
    FDraft.resume(article);
    eTitle->setText(article.title);
    text->setPlainText(article.text);
    btnWrite->setEnabled(!FDraft.category().isEmpty());
    ShowChosenCategory();
}

// The article opened in place of what the editor holds, once the author agrees to that.
void TfAdd::EditArticle(const QString &pageFile, const QByteArray &category)
{
    const ArticleForEditing article = ReadArticleForEditing(FProgramFolder, pageFile, category);
    if (!article.refusal.isEmpty()) {
        ShowError(article.refusal);
        return;
    }
    if (HoldsArticle() && FDraft.editedTitle() != article.title
        && !askYesNo(QStringLiteral("В редакторе есть статья, не добавленная в базу. Открыть вместо неё статью «%1»?")
                         .arg(FromCp1251(article.title))))
        return;
    const QString refusal = FDraft.edit(article);
    if (!refusal.isEmpty()) {
        ShowError(refusal);
        return;
    }
    FImageFile.clear();
    eTitle->setText(FromCp1251(article.title));
    text->setPlainText(article.text);
    btnWrite->setEnabled(true);
    ShowChosenCategory();
    const QString opened = QStringLiteral("Статья «%1» открыта для правки: «Добавить в архив» запишет её на место "
                                          "прежней.").arg(FromCp1251(article.title));
    if (isVisible()) {
        ShowStatus(opened);
        return;
    }
    FStatusOnShow = opened;
    exec();
}
