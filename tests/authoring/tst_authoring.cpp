// The article editor: its window, the markup tools, filing into a fixture base (names that
// collide with other articles and pictures, names Windows cannot hold), the preview, the version
// stamp and the close, with the file-open dialog and the input boxes answered by the test.

#include "about/aboutdialog.h"
#include "app/program.h"
#include "authoring/preview.h"
#include "authoring/editor.h"
#include "browser/replaced.h"
#include "browser/mainwindow.h"
#include "common/fixturebase.h"
#include "common/rawfiles.h"
#include "common/guitestmain.h"
#include "common/smallfs.h"
#include "common/windows.h"
#include "resources/resources.h"
#include "basefs/basefilecalls.h"
#include "basefs/basepath.h"
#include "filing/filinglock.h"
#include "format/inifile.h"
#include "format/linelist.h"
#include "filing/pageprep.h"
#include "filing/replacedarticles.h"
#include "filing/unfiledarticle.h"
#include "format/workdir.h"
#include "core/editorlayout.h"
#include "widgets/messagebox.h"
#include "widgets/pageview.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QAbstractFileIconProvider>
#include <QFileDialog>
#include <QListWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QWebEngineView>

#include <memory>
#include <optional>

#include <sys/stat.h>

using namespace Fixture;

namespace {

const QString kCare = QStringLiteral("Уход"); // the fixture's category, folder Articles/Uhod
const QString kOldTitle = QStringLiteral("Как почистить экран");
const QString kOldPage = QStringLiteral("Articles/Uhod/Kak_pochistit'_ekran.html");
// The filing lock's files: made by the first filing (or while another copy files) and no part of
// what a filing changes.
const QString kFilingLock = QStringLiteral(".~mobirum-filing.");

QStringList gMessages; // every error box, the editor's own and the failure boxes

// A small base: one category with one article, the settings, the program file and a picture of
// the program folder itself that the editor must never touch.
class Base : public TemporaryBase
{
public:
    Base()
    {
        category(kCare, {QLatin1Char('[') + kOldTitle + QLatin1Char(']'),
                         QStringLiteral("path=Articles\\Uhod\\Kak_pochistit'_ekran.html")});
        page(kOldPage, kOldTitle, {QStringLiteral("Тряпочкой.")});
        conf(kCare);
        writeBytes(path(QStringLiteral("mobirum")), "program file");
        writeBytes(path(QStringLiteral("logo.jpg")), "picture of the program folder");
    }

    // Every file but the filing lock, which is no part of what a filing changes.
    QMap<QString, QByteArray> snapshot() const { return TemporaryBase::snapshot({kFilingLock}); }
};

// Paths added, changed or removed between two snapshots, sorted.
QStringList Differences(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after)
{
    QStringList changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()) || before.value(it.key()) != it.value())
            changed << it.key();
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            changed << it.key();
    }
    changed.sort();
    return changed;
}

// The dialogs of one editor, answered in order. An empty file name or a missing text is Cancel.
class Answers
{
public:
    void attach(TfAdd &editor)
    {
        editor.chooseFile = [this](const QString &dir, const QString &filter) {
            fileDialogs << dir + QLatin1Char('|') + filter;
            return files.isEmpty() ? QString() : files.takeFirst();
        };
        editor.chooseCategory = [this](const QStringList &names) {
            categoryLists << names;
            if (categories.isEmpty())
                return int(TfAdd::CategoryCancelled);
            const QString chosen = categories.takeFirst();
            if (chosen == QStringLiteral("Новая…"))
                return int(TfAdd::NewCategory);
            return int(names.indexOf(chosen)); // -1, Cancel, for a name not listed
        };
        editor.askText = [this](const QString &caption, const QString &prompt, const QString &initial,
                                bool &ok) {
            inputBoxes << caption + QLatin1Char('|') + prompt + QLatin1Char('|') + initial;
            const std::optional<QString> answer = texts.isEmpty() ? std::nullopt : texts.takeFirst();
            ok = answer.has_value();
            return answer.value_or(QString());
        };
        editor.askYesNo = [this](const QString &question) {
            questions << question;
            return !yes.isEmpty() && yes.takeFirst();
        };
        // «Да» is the default of the question about an article kept from an earlier run.
        editor.askAboutKeptArticle = [this](const QString &question) {
            questions << question;
            return yes.isEmpty() || yes.takeFirst();
        };
    }

    QStringList files;
    QStringList categories; // chosen from the base's list by name, or «Новая…»; none left: Cancel
    QList<QStringList> categoryLists;
    QList<std::optional<QString>> texts;
    QStringList fileDialogs; // "dir|filter"
    QStringList inputBoxes;  // "caption|prompt|initial"
    QList<bool> yes;         // the answers to the questions; «Нет» when none is left
    QStringList questions;
};

QString TemplateFile()
{
    return WorkDir() + QStringLiteral("template.html");
}

// The fixture base with its main window and an editor on it, and pictures outside the base.
class Desk
{
public:
    Desk()
    {
        QVERIFY(outside.isValid());
        open();
        writeBytes(picture(QStringLiteral("фото.jpg")), "JPEG one");
        writeBytes(picture(QStringLiteral("схема.bmp")), "BMP two");
    }

    // The windows made anew, on the base as it is now.
    void open()
    {
        main.reset(); // the editor with it
        main = std::make_unique<MainWindowOn>(base.folder());
        editor = new TfAdd(&main->controller, &main->window);
        main->window.setDialogs(nullptr, nullptr, editor);
        realAskYesNo = editor->askYesNo;
        answers.attach(*editor);
    }

    QString picture(const QString &name) const { return outside.path() + QLatin1Char('/') + name; }
    // A working copy in the editor's staging folder.
    QString staged(const QString &relative) const { return editor->StagingFolder() + relative; }

    void type(const QString &title, const QString &body)
    {
        Child<QLineEdit>(*editor, "eTitle")->setText(title);
        Child<QPlainTextEdit>(*editor, "text")->setPlainText(body);
        Child<QPlainTextEdit>(*editor, "text")->moveCursor(QTextCursor::End); // where typing leaves the caret
    }
    void insertPicture(const QString &name)
    {
        answers.files << picture(name);
        editor->btnPictureClick();
    }
    void create(const QString &category)
    {
        answers.texts << category;
        editor->btnCreateClick();
    }
    // «Выбрать готовую», and the category picked from the base's list by its name («Новая…»
    // names a new one).
    void choose(const QString &category)
    {
        answers.categories << category;
        editor->btlChooseClick();
    }
    void write() { Guarded(editor, [this] { editor->btnWriteClick(); }); }

    Base base;
    QTemporaryDir outside;
    std::unique_ptr<MainWindowOn> main;
    TfAdd *editor; // the main window's
    Answers answers;
    std::function<bool(const QString &)> realAskYesNo; // the editor's own question box
};

// Answers the next question box as the author does: a click on «Да», Enter (the default
// button) or Escape; keeps the box's text and its default button.
class QuestionBoxAnswer
{
public:
    explicit QuestionBoxAnswer(const QString &answer) : FAnswer(answer)
    {
        FTimer.callOnTimeout([this] { answerBox(); });
        FTimer.start(10);
    }

    QString text;
    QString defaultButton;

private:
    void answerBox()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        FTimer.stop();
        text = box->text();
        defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        if (FAnswer == QLatin1String("yes"))
            box->button(QMessageBox::Yes)->click();
        else
            QTest::keyClick(box, FAnswer == QLatin1String("no") ? Qt::Key_Return : Qt::Key_Escape);
    }

    QString FAnswer;
    QTimer FTimer;
};

QByteArrayList PageLines(const QString &path)
{
    LineList lines;
    lines.loadFromFile(path);
    return lines.lines();
}

QByteArray EntryPath(const Base &base, const QString &category, const QString &title)
{
    return IniFile(base.path(QStringLiteral("Category/") + category))
        .readString(cp1251(title), "path", "(none)");
}

int SectionCount(const Base &base, const QString &category)
{
    return int(readBytes(base.path(QStringLiteral("Category/") + category)).count('['));
}

QStringList ComboItems(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Key by key, as the author types; Cyrillic letters too.
void Type(QWidget *field, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void Select(QPlainTextEdit *field, int anchor, int position)
{
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    field->setTextCursor(cursor);
}

} // namespace

class TestAuthoring : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        gMessages.clear();
        CollectMessages(gMessages);
    }
    void cleanup()
    {
        SetMessageSink({});
    }

    void window_showsEveryControlWholeWithItsCaption_data();
    void window_showsEveryControlWholeWithItsCaption();
    void window_growsFromTheClassicSize_hintsShowMarkupAsText();
    void window_groupBoxesHoldTheirControlsInsideTheFrame();

    void markup_data();
    void markup();
    void picture_chosenTwice_isListedTwice_anotherOfTheName_isRenamed();

    void filing_data();
    void filing();
    void questionMark_data();
    void questionMark();
    void collisions_data();
    void collisions();
    void pictureCollisions_data();
    void pictureCollisions();
    void windowsNames_data();
    void windowsNames();
    void categoryInOtherCase_isTheExistingOne_data();
    void categoryInOtherCase_isTheExistingOne();
    void topFoldersInCapitals_areTheBasesFolders();
    void missingTemplate_isWrittenAgain_data();
    void missingTemplate_isWrittenAgain();
    void preview_showsThePageWithStylesheetAndPictures();
    void failedCopy_losesNothing_data();
    void failedCopy_losesNothing();
    void refusedNames_data();
    void refusedNames();
    void filingRefused_writesNothing_data();
    void filingRefused_writesNothing();
    void anotherCopyFiling_isWaitedFor_withoutBlocking_data();
    void anotherCopyFiling_isWaitedFor_withoutBlocking();
    void programFolderFiles_namedLikeWorkingCopies_areNeverTouched();
    void linksOutOfTheBase_areNotWrittenThrough_data();
    void linksOutOfTheBase_areNotWrittenThrough();

    void versionStamp_data();
    void versionStamp();
    void close_showsTheCategoryFiledIntoLast_data();
    void close_showsTheCategoryFiledIntoLast();
    void close_removesWorkingCopies_keepsFields();
    void baseGone_nothingWrittenAndSaidSo_data();
    void baseGone_nothingWrittenAndSaidSo();

    void wholeRoad_throughTheWindows();

    void sameTitle_askedFirst_undoneAndBroughtBack_data();
    void sameTitle_askedFirst_undoneAndBroughtBack();
    void editArticle_fromThePageShown_filedInPlace_undone();
    void editArticle_unchangedLinesKeepTheirBytes_signsOutside1251AsReferences();
    void categoryChoice_listsRawNames_noPathPrefilled();
    void categoryChoice_preselectsTheCategoryShown();
    void preview_besideTheTextInTheWindow_followsTyping_remembered();
    void close_withAnUnfiledArticle_asks_aSignalKeepsItForTheNextRun();
    void unfiledArticle_keptAsTyped_discardedOnlyWhenSaid();
};

// ---- window ---------------------------------------------------------------------------------

void TestAuthoring::window_showsEveryControlWholeWithItsCaption_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");

    QTest::newRow("gbArtText") << "gbArtText" << "Текстовая часть";
    QTest::newRow("text") << "text" << "";
    QTest::newRow("gbArtTitle") << "gbArtTitle" << "Категория";
    QTest::newRow("eTitle") << "eTitle" << "";
    QTest::newRow("btlChoose") << "btlChoose" << "Выбрать готовую";
    QTest::newRow("btnCreate") << "btnCreate" << "Создать новую";
    QTest::newRow("btnWrite") << "btnWrite" << "Добавить в архив";
    QTest::newRow("btnUpdate") << "btnUpdate" << "Обновить версию базы...";
    for (int n = 1; n <= 6; ++n) {
        const QString name = QStringLiteral("SpeedButton%1").arg(n);
        QTest::newRow(qPrintable(name)) << name << "";
    }
    QTest::newRow("lblStatus") << "lblStatus" << "";
    QTest::newRow("btnPreview") << "btnPreview" << "Просмотр";
}

// Each control lies whole inside the window, overlaps no other control beside it, and shows its
// caption in full; the markup buttons show their pictures.
void TestAuthoring::window_showsEveryControlWholeWithItsCaption()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);

    BaseController controller(QDir::tempPath());
    TfAdd editor(&controller);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const auto *control = editor.findChild<QWidget *>(name);
    QVERIFY(control);
    const QRect inWindow(control->mapTo(&editor, QPoint()), control->size());
    QVERIFY2(editor.rect().contains(inWindow), qPrintable(name));
    QVERIFY(control->parentWidget()->rect().contains(control->geometry()));
    for (const QObject *other : control->parentWidget()->children()) {
        const auto *sibling = qobject_cast<const QWidget *>(other);
        if (sibling && sibling != control && sibling->isVisible() && !sibling->isWindow())
            QVERIFY2(!sibling->geometry().intersects(control->geometry()),
                     qPrintable(name + QStringLiteral(" overlaps ") + sibling->objectName()));
    }
    if (const auto *box = qobject_cast<const QGroupBox *>(control))
        QCOMPARE(box->title(), caption);
    if (const auto *button = qobject_cast<const QPushButton *>(control)) {
        QCOMPARE(button->text(), caption);
        QVERIFY2(button->fontMetrics().horizontalAdvance(caption) < button->width(), qPrintable(caption));
    }
    if (const auto *speed = qobject_cast<const QToolButton *>(control))
        QVERIFY(!speed->icon().isNull());
}

// The label «Заголовок статьи:» and the text field stand below their boxes' frame lines, not on
// them: the frame's top line, found in the drawn box near its right end, is above the control.
void TestAuthoring::window_groupBoxesHoldTheirControlsInsideTheFrame()
{
    BaseController controller(QDir::tempPath());
    TfAdd editor(&controller);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const QList<std::pair<QWidget *, QGroupBox *>> controls = {{Child<QLabel>(editor, "lblLabel"), Child<QGroupBox>(editor, "gbArtTitle")},
                                                               {Child<QPlainTextEdit>(editor, "text"), Child<QGroupBox>(editor, "gbArtText")}};
    for (const auto &[control, box] : controls) {
        const QImage drawn = box->grab().toImage();
        const int x = drawn.width() - 4;
        const int background = qGray(drawn.pixel(x, drawn.height() / 2));
        int frameTop = -1;
        for (int y = 0; y < drawn.height() / 2 && frameTop < 0; ++y) {
            if (qGray(drawn.pixel(x, y)) < background - 20)
                frameTop = y;
        }
        QVERIFY(frameTop >= 0);
        const int top = control->mapTo(box, QPoint(0, 0)).y();
        QVERIFY2(top > frameTop, qPrintable(QStringLiteral("%1 at %2, frame line at %3").arg(control->objectName()).arg(top).arg(frameTop)));
    }
}

void TestAuthoring::window_growsFromTheClassicSize_hintsShowMarkupAsText()
{
    BaseController controller(QDir::tempPath());
    TfAdd editor(&controller);
    QCOMPARE(editor.windowTitle(), QStringLiteral("Articles Generator"));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // The classic client area, below the editor's menu, is the smallest the window gets; it
    // grows, and the text with it.
    const QWidget *client = Child<QWidget>(editor, "pnlClient");
    QVERIFY(client->y() >= Child<QMenuBar>(editor, "mnuEditor")->sizeHint().height());
    QCOMPARE(editor.minimumSize(), QSize(545, client->y() + 273));
    editor.resize(editor.minimumSize());
    QTRY_COMPARE(Child<QLineEdit>(editor, "eTitle")->mapTo(client, QPoint(0, 0)), QPoint(360, 36));
    QCOMPARE(Child<QPlainTextEdit>(editor, "text")->mapTo(client, QPoint(0, 0)), QPoint(16, 16));
    QCOMPARE(Child<QPushButton>(editor, "btnPreview")->mapTo(client, QPoint(0, 0)), QPoint(456, 240));
    QVERIFY(editor.maximumSize().width() > 2000);
    QVERIFY(editor.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(editor.windowFlags() & Qt::WindowSystemMenuHint);
    QVERIFY(editor.windowFlags() & Qt::WindowMaximizeButtonHint);
    editor.resize(1000, 700);
    QTRY_VERIFY(Child<QPlainTextEdit>(editor, "text")->width() > 700);
    QVERIFY(Child<QPlainTextEdit>(editor, "text")->height() > 400);
    // «Категория» keeps its classic place at the right, its controls their classic order.
    QVERIFY(Child<QGroupBox>(editor, "gbArtTitle")->mapTo(&editor, QPoint(0, 0)).x() > Child<QPlainTextEdit>(editor, "text")->mapTo(&editor, QPoint(0, 0)).x() + 700);
    QStringList order;
    QWidget *next = Child<QPlainTextEdit>(editor, "text");
    for (int step = 0; step < 200; ++step, next = next->nextInFocusChain()) {
        if (next->focusPolicy() & Qt::TabFocus && !next->objectName().isEmpty() && !order.contains(next->objectName()))
            order << next->objectName();
    }
    QCOMPARE(order.mid(0, 6), QStringList({QStringLiteral("text"), QStringLiteral("eTitle"), QStringLiteral("btlChoose"),
                                           QStringLiteral("btnCreate"), QStringLiteral("btnWrite"), QStringLiteral("btnUpdate")}));
    QCOMPARE(Child<QLabel>(editor, "lblLabel")->text(), QStringLiteral("Заголовок статьи:"));
    QVERIFY(!Child<QPushButton>(editor, "btnWrite")->isEnabled());
    // Long lines wrap at the field's width.
    QCOMPARE(Child<QPlainTextEdit>(editor, "text")->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(Child<QPlainTextEdit>(editor, "text")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(Child<QFileDialog>(editor, "OD"));
    QCOMPARE(Child<QFileDialog>(editor, "OD")->objectName(), QStringLiteral("OD"));

    // What the author sees in the hint, not what the hint's markup would render.
    const QStringList hints = {QStringLiteral("<b>Text</b>"), QStringLiteral("<i>Text</i>"),
                               QStringLiteral("<br>"), QStringLiteral("<pre>Text</pre>"),
                               QStringLiteral("<img src=\"[ИМЯ_ФАЙЛА]\">")};
    const QList<QToolButton *> buttons = {Child<QToolButton>(editor, "SpeedButton1"), Child<QToolButton>(editor, "SpeedButton2"), Child<QToolButton>(editor, "SpeedButton3"),
                                          Child<QToolButton>(editor, "SpeedButton4"), Child<QToolButton>(editor, "SpeedButton5")};
    for (int i = 0; i < hints.size(); ++i) {
        QTextDocument shown;
        shown.setHtml(buttons.at(i)->toolTip());
        QCOMPARE(shown.toPlainText(), hints.at(i));
    }
    QCOMPARE(Child<QToolButton>(editor, "SpeedButton6")->toolTip(), QString());

    editor.hide();
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const QPoint screenCentre = editor.screen()->availableGeometry().center();
    QVERIFY((editor.frameGeometry().center() - screenCentre).manhattanLength() <= 2);
    editor.reject();
}

// ---- markup ---------------------------------------------------------------------------------

void TestAuthoring::markup_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("caret"); // where the caret stands after; -1: at the end of the text

    QTest::newRow("bold: middle letter") << "abc" << 1 << 2 << 1 << "a<B>b</B>c" << -1;
    QTest::newRow("italic: selected backwards to the start") << "abc" << 2 << 0 << 2 << "<I>ab</I>c" << -1;
    QTest::newRow("line break: caret at the end") << "abc" << 3 << 3 << 3 << "abc<br>" << -1;
    QTest::newRow("line break: after a selection") << "abc" << 0 << 2 << 3 << "ab<br>c" << -1;
    QTest::newRow("pre: across a line break") << "x\ny\nz" << 0 << 3 << 4 << "<PRE>x\ny</PRE>\nz" << -1;
    // With nothing selected, the caret goes between the tags, where the text is to be typed.
    QTest::newRow("bold: caret inside, nothing selected") << "a\nbc" << 3 << 3 << 1 << "a\nb<B></B>c" << 6;
    QTest::newRow("colour: whole text") << "abc" << 0 << 3 << 6 << "<font color=\"blue\">abc</font>" << -1;
    QTest::newRow("bold: caret at the start") << "abc" << 0 << 0 << 1 << "<B></B>abc" << 3;
    QTest::newRow("line break: empty text") << "" << 0 << 0 << 3 << "<br>" << -1;
    QTest::newRow("picture: caret at the start") << "abc" << 0 << 0 << 5 << "<img src=\"a.jpg\">abc" << 17;
    QTest::newRow("colour: empty text") << "" << 0 << 0 << 6 << "<font color=\"blue\"></font>" << 19;
}

void TestAuthoring::markup()
{
    QFETCH(QString, before);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(int, button);
    QFETCH(QString, after);
    QFETCH(int, caret);

    QTemporaryDir folder;
    BaseController controller(folder.path());
    TfAdd editor(&controller);
    Answers answers;
    answers.attach(editor);
    answers.texts << QStringLiteral("blue");
    const QString picture = folder.filePath(QStringLiteral("a.jpg"));
    writeBytes(picture, "JPEG");
    answers.files << picture;

    Child<QPlainTextEdit>(editor, "text")->setPlainText(before);
    Select(Child<QPlainTextEdit>(editor, "text"), anchor, position);
    const QList<void (TfAdd::*)()> handlers = {&TfAdd::btnBoldClick, &TfAdd::btnItalicClick,
                                               &TfAdd::btnLineBreakClick, &TfAdd::btnPreformattedClick,
                                               &TfAdd::btnPictureClick, &TfAdd::btnColourClick};
    (editor.*handlers.at(button - 1))();

    QCOMPARE(Child<QPlainTextEdit>(editor, "text")->toPlainText(), after);
    if (after != before) {
        QCOMPARE(Child<QPlainTextEdit>(editor, "text")->textCursor().position(), caret < 0 ? int(after.size()) : caret);
        QVERIFY(!Child<QPlainTextEdit>(editor, "text")->textCursor().hasSelection());
    }
    if (button == 6)
        QCOMPARE(answers.inputBoxes, QStringList{QStringLiteral("Введите цвет|Введите имя цвета или его номер:|red")});
    QCOMPARE(gMessages, QStringList());
}

void TestAuthoring::picture_chosenTwice_isListedTwice_anotherOfTheName_isRenamed()
{
    Desk desk;
    const auto before = desk.base.snapshot();
    Child<QPlainTextEdit>(*desk.editor, "text")->setPlainText(QStringLiteral("Вид: "));
    Select(Child<QPlainTextEdit>(*desk.editor, "text"), 5, 5);
    desk.insertPicture(QStringLiteral("фото.jpg"));
    desk.insertPicture(QStringLiteral("фото.jpg"));
    // Another camera's picture of the same name must not replace the first one.
    writeBytes(desk.picture(QStringLiteral("другая/фото.jpg")), "JPEG three");
    desk.insertPicture(QStringLiteral("другая/фото.jpg"));
    Child<QPlainTextEdit>(*desk.editor, "text")->selectAll();
    desk.insertPicture(QStringLiteral("схема.bmp"));

    QCOMPARE(desk.editor->images(),
             QStringList({QStringLiteral("фото.jpg"), QStringLiteral("фото.jpg"), QStringLiteral("фото_2.jpg"),
                          QStringLiteral("схема.bmp")}));
    QCOMPARE(desk.editor->imageFile(), desk.picture(QStringLiteral("схема.bmp")));
    // A selected text ends up in front of the name inside the attribute.
    QCOMPARE(Child<QPlainTextEdit>(*desk.editor, "text")->toPlainText(),
             QStringLiteral("<img src=\"Вид: <img src=\"фото.jpg\"><img src=\"фото.jpg\"><img src=\"фото_2.jpg\">"
                            "схема.bmp\">"));
    // Every picture the page view shows, PNG first.
    QVERIFY(desk.answers.fileDialogs.value(0).section(QLatin1Char('|'), 1).startsWith(QStringLiteral("Рисунки (*.png *.PNG *.jpg")));
    // The dialog names the kinds of files in Russian too.
    const QAbstractFileIconProvider *kinds = Child<QFileDialog>(*desk.editor, "OD")->iconProvider();
    QCOMPARE(kinds->type(QFileInfo(desk.base.folder())), QStringLiteral("Папка"));
    QCOMPARE(kinds->type(QFileInfo(desk.picture(QStringLiteral("фото.jpg")))), QStringLiteral("Файл jpg"));
    // The working copies stand outside the base, which other running copies share.
    QCOMPARE(Differences(before, desk.base.snapshot()), QStringList());
    QCOMPARE(readBytes(desk.staged(QStringLiteral("Articles/фото.jpg"))), QByteArray("JPEG one"));
    QCOMPARE(readBytes(desk.staged(QStringLiteral("Articles/фото_2.jpg"))), QByteArray("JPEG three"));
    QVERIFY(!desk.editor->StagingFolder().startsWith(desk.base.folder()));

    // Cancel changes nothing.
    desk.editor->btnPictureClick();
    QCOMPARE(desk.editor->images().size(), 4);
    QCOMPARE(gMessages, QStringList());
}

// ---- filing ---------------------------------------------------------------------------------

void TestAuthoring::filing_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("folder");

    QTest::newRow("existing category, chosen") << true << kCare << "Uhod";
    QTest::newRow("new Russian category, named") << false << "Съёмка и щит" << "S''yomka_i_chshit";
}

// Files, sections and paths of a filing, what is left behind (nothing), and the main window,
// which keeps the old tree until the editor closes.
void TestAuthoring::filing()
{
    QFETCH(bool, existing);
    QFETCH(QString, category);
    QFETCH(QString, folder);

    Desk desk;
    const auto before = desk.base.snapshot();
    const QString title = QStringLiteral("Замена дисплея");
    desk.type(title, QStringLiteral("Снять крышку.\nВынуть дисплей."));
    desk.insertPicture(QStringLiteral("фото.jpg"));
    if (existing)
        desk.choose(category);
    else
        desk.create(category);
    QVERIFY(Child<QPushButton>(*desk.editor, "btnWrite")->isEnabled());
    QCOMPARE(desk.editor->articleFile(), QByteArray("Zamena_displeya"));
    desk.write();
    QCOMPARE(gMessages, QStringList());

    const QString page = QStringLiteral("Articles/%1/Zamena_displeya.html").arg(folder);
    QStringList expected = {QStringLiteral("Category/") + category, page,
                            QStringLiteral("Articles/%1/фото.jpg").arg(folder)};
    if (!existing)
        expected << QStringLiteral("Articles/%1/").arg(folder);
    expected.sort();
    QCOMPARE(Differences(before, desk.base.snapshot()), expected);

    QCOMPARE(EntryPath(desk.base, category, title),
             cp1251(QStringLiteral("Articles\\%1\\Zamena_displeya.html").arg(folder)));
    if (existing)
        QCOMPARE(EntryPath(desk.base, category, kOldTitle), QByteArray("Articles\\Uhod\\Kak_pochistit'_ekran.html"));
    const QByteArrayList lines = PageLines(desk.base.path(page));
    QCOMPARE(lines.size(), 56);
    QCOMPARE(lines.at(24), cp1251(title));
    QCOMPARE(lines.at(29), QByteArray("<p>"));
    QCOMPARE(lines.at(30), cp1251(QStringLiteral("Снять крышку.")));
    QCOMPARE(lines.at(31), cp1251(QStringLiteral("Вынуть дисплей.<img src=\"фото.jpg\">")));
    QCOMPARE(lines.at(32), QByteArray("</p>"));
    QCOMPARE(readBytes(desk.base.path(QStringLiteral("Articles/%1/фото.jpg").arg(folder))), QByteArray("JPEG one"));

    QCOMPARE(Child<QLineEdit>(*desk.editor, "eTitle")->text(), QString());
    QCOMPARE(Child<QPlainTextEdit>(*desk.editor, "text")->toPlainText(), QString());
    QVERIFY(!Child<QPushButton>(*desk.editor, "btnWrite")->isEnabled());
    QCOMPARE(desk.editor->categoryFile(), QByteArray());
    QCOMPARE(desk.editor->articleFile(), QByteArray());
    QCOMPARE(desk.editor->imageFile(), QString());
    QCOMPARE(desk.editor->images(), QStringList());

    QCOMPARE(TreeArticles(desk.main->window), QStringList{kOldTitle});
    desk.editor->reject();
    QVERIFY(ComboItems(Child<QComboBox>(desk.main->window, "cbSec")).contains(category));
    QCOMPARE(TreeArticles(desk.main->window), existing ? QStringList({kOldTitle, title}) : QStringList{title});
    QCOMPARE(gMessages, QStringList());
}

void TestAuthoring::questionMark_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("page");

    QTest::newRow("one question mark") << "Как дела?" << "Kak_dela.html";
    QTest::newRow("only the first goes, the second is no file name character")
        << "Зачем? Почему?" << "Zachem_Pochemu_.html";
}

void TestAuthoring::questionMark()
{
    QFETCH(QString, title);
    QFETCH(QString, page);

    Desk desk;
    desk.type(title, QStringLiteral("Текст"));
    desk.create(kCare);
    desk.write();
    QCOMPARE(gMessages, QStringList());

    const QByteArray stored = EntryPath(desk.base, kCare, title);
    QCOMPARE(stored, cp1251(QStringLiteral("Articles\\Uhod\\") + page));
    QVERIFY(QFileInfo(NativeBasePath(desk.base.folder(), stored)).isFile());
    QCOMPARE(SectionCount(desk.base, kCare), 2);
}

void TestAuthoring::collisions_data()
{
    QTest::addColumn<QString>("otherTitle"); // an article of the category before the filing
    QTest::addColumn<QString>("otherPage");  // its page under Articles/Uhod/; "-" for none on disk
    QTest::addColumn<QString>("title");      // the article filed into the category
    QTest::addColumn<QString>("page");       // where the filed article's entry points
    QTest::addColumn<bool>("replaces");      // the filing updates the first article

    QTest::newRow("titles differing in the first question mark")
        << "Почему садится?" << "Pochemu_saditsya.html" << "Почему садится" << "Pochemu_saditsya_2.html" << false;
    QTest::newRow("titles differing in Й and И")
        << "Мой телефон" << "Moi_telefon.html" << "Мои телефон" << "Moi_telefon_2.html" << false;
    QTest::newRow("a page named in other letter case")
        << "Зарядка (старое)" << "ZARYADKA.html" << "Зарядка" << "Zaryadka_2.html" << false;
    QTest::newRow("an entry whose page is missing")
        << "Старое" << "-Novoe.html" << "Новое" << "Novoe_2.html" << false;
    QTest::newRow("the same title again") << kOldTitle << "Kak_pochistit'_ekran.html" << kOldTitle
                                          << "Kak_pochistit'_ekran.html" << true;
    QTest::newRow("the same title in other letter case is the same section")
        << kOldTitle << "Kak_pochistit'_ekran.html" << "КАК ПОЧИСТИТЬ ЭКРАН" << "Kak_pochistit'_ekran.html" << true;
}

// A page of another title is never replaced: the new article gets a free name and the author is
// told. Filing a title the category already holds updates that article.
void TestAuthoring::collisions()
{
    QFETCH(QString, otherTitle);
    QFETCH(QString, otherPage);
    QFETCH(QString, title);
    QFETCH(QString, page);
    QFETCH(bool, replaces);

    Desk desk;
    const bool onDisk = !otherPage.startsWith(QLatin1Char('-'));
    const QString otherFile = otherPage.mid(onDisk ? 0 : 1);
    const QString otherPath = QStringLiteral("Articles/Uhod/") + otherFile;
    if (otherTitle != kOldTitle) {
        writeLines(desk.base.path(QStringLiteral("Category/") + kCare),
                   {QLatin1Char('[') + kOldTitle + QLatin1Char(']'),
                    QStringLiteral("path=Articles\\Uhod\\Kak_pochistit'_ekran.html"),
                    QLatin1Char('[') + otherTitle + QLatin1Char(']'),
                    QStringLiteral("path=Articles\\Uhod\\") + otherFile});
        if (onDisk)
            writeLines(desk.base.path(otherPath), templatePage(otherTitle, {QStringLiteral("Старый текст.")}));
    }
    const auto before = desk.base.snapshot();

    desk.type(title, QStringLiteral("Новый текст."));
    desk.choose(kCare);
    desk.answers.yes << true;
    desk.write();
    QCOMPARE(gMessages, QStringList());
    QCOMPARE(desk.answers.questions.size(), replaces ? 1 : 0);

    QCOMPARE(EntryPath(desk.base, kCare, title), cp1251(QStringLiteral("Articles\\Uhod\\") + page));
    QCOMPARE(PageLines(desk.base.path(QStringLiteral("Articles/Uhod/") + page)).at(30),
             cp1251(QStringLiteral("Новый текст.")));
    QCOMPARE(SectionCount(desk.base, kCare), otherTitle == kOldTitle ? 1 : 2 + int(!replaces));
    const QString status = Child<QLabel>(*desk.editor, "lblStatus")->text();
    if (replaces) {
        // The entry takes the title as now spelled.
        const QStringList changed = title == otherTitle ? QStringList{otherPath}
                                                        : QStringList{otherPath, QStringLiteral("Category/") + kCare};
        QCOMPARE(Differences(before, desk.base.snapshot()), changed);
        QVERIFY2(status.contains(QStringLiteral("заменена")), qPrintable(status));
        return;
    }
    QCOMPARE(EntryPath(desk.base, kCare, otherTitle), cp1251(QStringLiteral("Articles\\Uhod\\") + otherFile));
    QCOMPARE(Differences(before, desk.base.snapshot()),
             QStringList({QStringLiteral("Articles/Uhod/") + page, QStringLiteral("Category/") + kCare}));
    QVERIFY2(status.contains(QStringLiteral("занято другой статьёй")) && status.contains(page), qPrintable(status));
    // The whole confirmation shows, wrapped, inside the window.
    desk.editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(desk.editor));
    const QLabel *line = Child<QLabel>(*desk.editor, "lblStatus");
    QVERIFY(line->wordWrap() && line->height() >= line->heightForWidth(line->width()));
    QVERIFY(line->geometry().bottom() < Child<QWidget>(*desk.editor, "pnlClient")->height());
    QCOMPARE(desk.editor->height(), Child<QWidget>(*desk.editor, "pnlClient")->geometry().bottom() + 1);
}

void TestAuthoring::pictureCollisions_data()
{
    QTest::addColumn<QString>("inBase");  // a picture of the category's folder, "" for none
    QTest::addColumn<QByteArray>("bytes"); // its content
    QTest::addColumn<QString>("filed");   // the name the article's picture has in the base
    QTest::addColumn<bool>("copied");

    QTest::newRow("same name, other picture") << "li-ion.jpg" << QByteArray("another picture") << "li-ion_2.jpg" << true;
    QTest::newRow("same name, same picture") << "li-ion.jpg" << QByteArray("new picture") << "li-ion.jpg" << false;
    QTest::newRow("name in other letter case, other picture")
        << "LI-ION.JPG" << QByteArray("another picture") << "li-ion_2.jpg" << true;
    QTest::newRow("name in other letter case, same picture")
        << "Li-Ion.jpg" << QByteArray("new picture") << "Li-Ion.jpg" << false;
    QTest::newRow("a free name") << "" << QByteArray() << "li-ion.jpg" << true;
}

// A picture of the base is never replaced; the article's <img> follows the name its picture gets.
void TestAuthoring::pictureCollisions()
{
    QFETCH(QString, inBase);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, filed);
    QFETCH(bool, copied);

    Desk desk;
    if (!inBase.isEmpty())
        writeBytes(desk.base.path(QStringLiteral("Articles/Uhod/") + inBase), bytes);
    writeBytes(desk.picture(QStringLiteral("li-ion.jpg")), "new picture");
    const auto before = desk.base.snapshot();

    desk.type(QStringLiteral("Аккумулятор"), QStringLiteral("Вот он: "));
    desk.insertPicture(QStringLiteral("li-ion.jpg"));
    desk.create(kCare);
    desk.write();
    QCOMPARE(gMessages, QStringList());

    QCOMPARE(PageLines(desk.base.path(QStringLiteral("Articles/Uhod/Akkumulyator.html"))).at(30),
             cp1251(QStringLiteral("Вот он: <img src=\"%1\">").arg(filed)));
    QCOMPARE(readBytes(desk.base.path(QStringLiteral("Articles/Uhod/") + filed)), QByteArray("new picture"));
    QStringList changed = {QStringLiteral("Articles/Uhod/Akkumulyator.html"), QStringLiteral("Category/") + kCare};
    if (copied)
        changed << QStringLiteral("Articles/Uhod/") + filed;
    changed.sort();
    QCOMPARE(Differences(before, desk.base.snapshot()), changed);
    if (filed != QStringLiteral("li-ion.jpg") && copied)
        QVERIFY(Child<QLabel>(*desk.editor, "lblStatus")->text().contains(QStringLiteral("рисунок назван ") + filed));
}

void TestAuthoring::windowsNames_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("stored"); // the entry's page path, or "!" and part of the refusal

    QTest::newRow("title with a slash") << kCare << "Зарядка 5/10 В" << "Articles\\Uhod\\Zaryadka_5_10_V.html";
    QTest::newRow("title with quotes, angle brackets and a star")
        << kCare << "Кабель \"USB\" <-> ПК * 2" << "Articles\\Uhod\\Kabel'__USB___-__PK___2.html";
    QTest::newRow("title with two question marks") << kCare << "Два вопроса? Почему?"
                                                   << "Articles\\Uhod\\Dva_voprosa_Pochemu_.html";
    QTest::newRow("title with a colon and a backslash") << kCare << "Nokia: экран \\ корпус"
                                                        << "Articles\\Uhod\\Nokia__ekran___korpus.html";
    QTest::newRow("title a device name") << kCare << "CON" << "Articles\\Uhod\\CON_.html";
    QTest::newRow("title a device name in other case") << kCare << "com1" << "Articles\\Uhod\\com1_.html";
    QTest::newRow("title ending in a dot") << kCare << "Итоги." << "Articles\\Uhod\\Itogi.html";
    QTest::newRow("category transliterated to a device name") << "Нул" << "Заметка" << "Articles\\Nul_\\Zametka.html";
    QTest::newRow("title of 101 characters") << kCare << QString(101, QLatin1Char('a')) << "!длиннее 100 знаков";
    QTest::newRow("category path too long") << QString(240, QLatin1Char('b')) << "Заметка" << "!259";
    QTest::newRow("category a device name") << "CON" << "Заметка" << "!«CON»";
    QTest::newRow("category a device name with an extension") << "Aux.txt" << "Заметка" << "!«Aux»";
    QTest::newRow("category ending in a dot") << "Итоги." << "Заметка" << "!точкой";
    QTest::newRow("category ending in a space") << "Итоги " << "Заметка" << "!пробелом";
    QTest::newRow("category with quotes") << "Кабель \"USB\"" << "Заметка" << "!«\"»";
    QTest::newRow("category with a question mark") << "Два вопроса?" << "Заметка" << "!«?»";
    QTest::newRow("category with a bar") << "Вход|Выход" << "Заметка" << "!«|»";
}

// Names Windows cannot hold never reach a file name: a title keeps its characters and its page
// gets a safe name; a new category (its name is its file name) is refused with the reason, as is
// a path Windows could not open, before anything is written.
void TestAuthoring::windowsNames()
{
    QFETCH(QString, category);
    QFETCH(QString, title);
    QFETCH(QString, stored);

    Desk desk;
    const auto before = desk.base.snapshot();
    desk.type(title, QStringLiteral("Текст"));
    desk.create(category);
    if (stored.startsWith(QLatin1Char('!'))) {
        QCOMPARE(gMessages.size(), 1);
        QVERIFY2(gMessages.first().contains(stored.mid(1)), qPrintable(gMessages.first()));
        QVERIFY(!Child<QPushButton>(*desk.editor, "btnWrite")->isEnabled());
        QCOMPARE(Differences(before, desk.base.snapshot()), QStringList());
        return;
    }
    desk.write();
    QCOMPARE(gMessages, QStringList());
    QCOMPARE(EntryPath(desk.base, category, title), cp1251(stored));
    const QString page = NativeBasePath(desk.base.folder(), stored);
    QVERIFY(QFileInfo(page).isFile());
    QCOMPARE(PageLines(page).at(24), cp1251(title));
}

void TestAuthoring::categoryInOtherCase_isTheExistingOne_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folderOnDisk"); // the category's article folder as it is spelled

    QTest::newRow("typed in lower case") << "уход" << "Uhod";
    QTest::newRow("typed in capitals, folder on disk in lower case") << "УХОД" << "uhod";
}

// No second category file and no second article folder that differ from the first only in
// letter case: on a Windows disk one would overwrite the other.
void TestAuthoring::categoryInOtherCase_isTheExistingOne()
{
    QFETCH(QString, name);
    QFETCH(QString, folderOnDisk);

    Desk desk;
    if (folderOnDisk != QStringLiteral("Uhod"))
        QVERIFY(QDir(desk.base.path(QStringLiteral("Articles"))).rename(QStringLiteral("Uhod"), folderOnDisk));
    desk.type(QStringLiteral("Заметка"), QStringLiteral("Текст"));
    desk.create(name);
    QCOMPARE(desk.editor->categoryFile(), cp1251(kCare));
    QCOMPARE(Child<QGroupBox>(*desk.editor, "gbArtTitle")->title(), QStringLiteral("Категория: ") + kCare);
    desk.write();

    QCOMPARE(gMessages, QStringList());
    QCOMPARE(QDir(desk.base.path(QStringLiteral("Category"))).entryList(QDir::Files), QStringList{kCare});
    QCOMPARE(QDir(desk.base.path(QStringLiteral("Articles"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{folderOnDisk});
    QCOMPARE(EntryPath(desk.base, kCare, QStringLiteral("Заметка")),
             cp1251(QStringLiteral("Articles\\%1\\Zametka.html").arg(folderOnDisk)));
    QCOMPARE(SectionCount(desk.base, kCare), 2);
}

// A base from an old copy or a CD spells its folders in capitals: filing goes into them, and
// makes no second, lower-case set beside them.
void TestAuthoring::topFoldersInCapitals_areTheBasesFolders()
{
    Desk desk;
    QVERIFY(QDir(desk.base.folder()).rename(QStringLiteral("Category"), QStringLiteral("CATEGORY")));
    QVERIFY(QDir(desk.base.folder()).rename(QStringLiteral("Articles"), QStringLiteral("ARTICLES")));
    writeBytes(desk.picture(QStringLiteral("li-ion.jpg")), "picture");
    desk.type(QStringLiteral("Заметка"), QStringLiteral("Текст"));
    desk.insertPicture(QStringLiteral("li-ion.jpg"));
    desk.create(QStringLiteral("уход"));
    desk.write();

    QCOMPARE(gMessages, QStringList());
    QCOMPARE(QDir(desk.base.folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("ARTICLES"), QStringLiteral("CATEGORY")}));
    QCOMPARE(IniFile(desk.base.path(QStringLiteral("CATEGORY/") + kCare)).readString(cp1251(QStringLiteral("Заметка")), "path", "-"),
             QByteArray("Articles\\Uhod\\Zametka.html"));
    QVERIFY(desk.base.exists(QStringLiteral("ARTICLES/Uhod/Zametka.html")));
    QVERIFY(desk.base.exists(QStringLiteral("ARTICLES/Uhod/li-ion.jpg")));
}

void TestAuthoring::missingTemplate_isWrittenAgain_data()
{
    QTest::addColumn<bool>("blocked"); // a folder stands in the template's place

    QTest::newRow("working folder removed: written again") << false;
    QTest::newRow("template cannot be written: the program's own copy") << true;
}

// Another copy of the program that closed took the working folder with it: filing writes the
// template again, as showing a page does, and never fails for want of it.
void TestAuthoring::missingTemplate_isWrittenAgain()
{
    QFETCH(bool, blocked);

    Desk desk;
    desk.type(QStringLiteral("Заголовок"), QStringLiteral("Текст"));
    desk.create(kCare);
    DeletePageResourceFiles(WorkDir());
    auto unblock = qScopeGuard([] { QDir().rmdir(TemplateFile()); });
    if (blocked)
        QVERIFY(QDir().mkdir(TemplateFile()));
    desk.write();

    QCOMPARE(gMessages, QStringList());
    if (!blocked)
        QCOMPARE(readBytes(TemplateFile()), readBytes(Res::Page));
    const QByteArrayList lines = PageLines(desk.base.path(QStringLiteral("Articles/Uhod/Zagolovok.html")));
    QCOMPARE(lines.size(), 55);
    QCOMPARE(lines.at(24), cp1251(QStringLiteral("Заголовок")));
}

// The preview is the page as filing makes it, shown in the program's page view with the
// stylesheet and the pictures; nothing reaches the base. F5 shows it too.
void TestAuthoring::preview_showsThePageWithStylesheetAndPictures()
{
    Desk desk;
    const QImage image = [] {
        QImage dot(3, 2, QImage::Format_RGB32);
        dot.fill(Qt::red);
        return dot;
    }();
    QVERIFY(image.save(desk.picture(QStringLiteral("точка.jpg")), "JPEG"));
    const auto before = desk.base.snapshot();
    desk.type(QStringLiteral("Проба"), QStringLiteral("Первая\nВторая "));
    desk.insertPicture(QStringLiteral("точка.jpg"));
    desk.editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(desk.editor));
    QTest::keyClick(desk.editor, Qt::Key_F5);

    TfPreview *preview = desk.editor->preview();
    QVERIFY(preview && preview->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!Child<PageView>(*preview, "text")->currentLocalPath().isEmpty(), 20000);
    const QString page = Child<PageView>(*preview, "text")->currentLocalPath();
    QVERIFY(page.startsWith(desk.editor->StagingFolder()));
    const QByteArrayList lines = PageLines(page);
    QCOMPARE(lines.at(4), WorkDirAddress(WorkDir()) + "css.css");
    QCOMPARE(lines.at(24), cp1251(QStringLiteral("Проба")));
    QCOMPARE(lines.at(31), cp1251(QStringLiteral("Вторая <img src=\"точка.jpg\">")));

    const auto evaluate = [&preview](const QString &script) {
        QVariant result;
        bool done = false;
        Child<PageView>(*preview, "text")->page()->runJavaScript(script, [&](const QVariant &value) {
            result = value;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 20000))
            qWarning("script did not finish: %s", qPrintable(script));
        return result;
    };
    const QString ready = QStringLiteral(
        "document.readyState == 'complete' && document.images.length == 2 && "
        "Array.from(document.images).every(i => i.complete && i.naturalWidth > 0)");
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(ready).toBool(), 20000);
    QCOMPARE(evaluate(QStringLiteral("document.images[1].naturalWidth")).toInt(), 3);
    QVERIFY(evaluate(QStringLiteral("getComputedStyle(document.body).fontFamily")).toString().contains(QStringLiteral("Verdana")));

    desk.editor->reject();
    QVERIFY(!preview->isVisible());
    QCOMPARE(Differences(before, desk.base.snapshot()), QStringList());
    QVERIFY(!QFileInfo::exists(page));
    QCOMPARE(gMessages, QStringList());
}

void TestAuthoring::failedCopy_losesNothing_data()
{
    QTest::addColumn<QString>("obstacle"); // a folder; with a trailing '*' a file, '@' a dangling
                                           // link, '|' a FIFO
    QTest::addColumn<QString>("named");    // what the error message names

    QTest::newRow("category target is a folder") << "Category/Новое" << "Новое";
    QTest::newRow("article folder is a file") << "Articles/Novoe*" << "Novoe";
    QTest::newRow("category folder is a file") << "Category*" << "Category";
    QTest::newRow("category target is a dangling link") << "Category/Новое@" << "никуда не ведёт";
    QTest::newRow("category target is a FIFO") << "Category/Новое|" << "не обычный файл";
    // The folders are made by then: the filing takes them away again.
    QTest::newRow("the disk turns out full") << "=full" << "на диске нет места";
}

// Nothing that has not reached the base is deleted, the editor keeps everything, and once the
// obstacle is gone the same filing goes through.
void TestAuthoring::failedCopy_losesNothing()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, named);

    Desk desk;
    const QString title = QStringLiteral("Статья");
    const QString body = QStringLiteral("Первая строка\nВторая строка");
    const bool asFile = obstacle.endsWith(QLatin1Char('*'));
    const bool asLink = obstacle.endsWith(QLatin1Char('@'));
    const bool asFifo = obstacle.endsWith(QLatin1Char('|'));
    const QString obstaclePath = desk.base.path(obstacle.chopped(asFile || asLink || asFifo ? 1 : 0));
    const bool fullDisk = obstacle == QLatin1String("=full");
    if (asLink) {
        QVERIFY(QFile::link(desk.base.path(QStringLiteral("Category/gone/nowhere")), obstaclePath));
    } else if (asFifo) {
        QCOMPARE(::mkfifo(QFile::encodeName(obstaclePath).constData(), 0644), 0);
    } else if (asFile) {
        if (obstacle == QStringLiteral("Category*")) {
            QVERIFY(QDir(desk.base.path(QStringLiteral("Category"))).removeRecursively());
            desk.open(); // a base opened with Category/ refuses to be written once it is gone
        }
        writeBytes(obstaclePath, "in the way");
    } else if (!fullDisk) {
        QVERIFY(QDir().mkpath(obstaclePath));
    }
    const auto before = desk.base.snapshot();

    desk.type(title, body);
    desk.insertPicture(QStringLiteral("фото.jpg"));
    desk.create(QStringLiteral("Новое"));
    std::optional<AtomicWriteCalls> systemCalls;
    const auto restoreCalls = qScopeGuard([&systemCalls] {
        if (systemCalls)
            SetAtomicWriteCalls(*systemCalls);
    });
    if (fullDisk) {
        AtomicWriteCalls full = SystemAtomicWriteCalls();
        full.fsync = [](int) {
            errno = ENOSPC;
            return -1;
        };
        systemCalls = SetAtomicWriteCalls(full);
    }
    desk.write();

    QCOMPARE(gMessages.size(), 1);
    QVERIFY2(gMessages.first().contains(named), qPrintable(gMessages.first()));
    QCOMPARE(Child<QLineEdit>(*desk.editor, "eTitle")->text(), title);
    QCOMPARE(Child<QPlainTextEdit>(*desk.editor, "text")->toPlainText(), body + QStringLiteral("<img src=\"фото.jpg\">"));
    QVERIFY(Child<QPushButton>(*desk.editor, "btnWrite")->isEnabled());
    QCOMPARE(desk.editor->images(), QStringList{QStringLiteral("фото.jpg")});
    QVERIFY(QFileInfo::exists(desk.staged(QStringLiteral("Articles/фото.jpg"))));
    // Nothing reaches the base when a folder cannot be made or a file cannot be written.
    QCOMPARE(Differences(before, desk.base.snapshot()), QStringList());

    gMessages.clear();
    if (fullDisk)
        SetAtomicWriteCalls(*systemCalls);
    else if (asFile || asLink || asFifo)
        QVERIFY(QFile::remove(obstaclePath));
    else
        QVERIFY(QDir(obstaclePath).removeRecursively());
    desk.write();
    QCOMPARE(gMessages, QStringList());
    QCOMPARE(EntryPath(desk.base, QStringLiteral("Новое"), title), QByteArray("Articles\\Novoe\\Stat'ya.html"));
    QCOMPARE(PageLines(desk.base.path(QStringLiteral("Articles/Novoe/Stat'ya.html"))).at(31),
             cp1251(QStringLiteral("Вторая строка<img src=\"фото.jpg\">")));
    QVERIFY(desk.base.exists(QStringLiteral("Articles/Novoe/фото.jpg")));
    QVERIFY(!QFileInfo::exists(desk.staged(QStringLiteral("Articles"))));
}

void TestAuthoring::refusedNames_data()
{
    QTest::addColumn<bool>("chosen"); // the category file is picked in the dialog, not typed
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("reason"); // part of the message

    const QString title = QStringLiteral("Заголовок");
    QTest::newRow("category: slash") << false << "Телефоны/Старые" << title << "«/»";
    QTest::newRow("category: backslash") << false << "..\\..\\conf.ini" << title << "«\\»";
    QTest::newRow("category: colon") << false << "C:Windows" << title << "«:»";
    QTest::newRow("category: two dots") << false << ".." << title << "«..»";
    QTest::newRow("category: one dot") << false << "." << title << "«.»";
    QTest::newRow("category: empty") << false << "" << title << "пуст";
    QTest::newRow("category: tab") << false << "a\tb" << title << "управляющий";
    QTest::newRow("category: NUL") << false << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << title
                                   << "управляющий";
    QTest::newRow("category: not in code page 1251") << false << "Телефоны 日本" << title << "U+65E5";
    QTest::newRow("category: too long a file name") << false << QString(130, QChar(0x0436)) << title << "255";
    QTest::newRow("category: folder name too long") << false << QString(100, QChar(0x0449)) << title << "255";
    QTest::newRow("category: 256 characters") << false << QString(256, QLatin1Char('a')) << title << "255";
    QTest::newRow("title: two dots") << false << kCare << ".." << "пуст";
    QTest::newRow("title: bracket") << false << kCare << "Список]" << "«]»";
    QTest::newRow("title: only a question mark") << false << kCare << "?" << "пуст";
    QTest::newRow("title: 101 characters") << false << kCare << QString(101, QChar(0x0448)) << "длиннее 100 знаков";
    QTest::newRow("title: not in code page 1251") << true << kCare << "Экран 😀" << "U+1F600";
}

// A refused name writes nothing, neither into the base nor into the staging folder.
void TestAuthoring::refusedNames()
{
    QFETCH(bool, chosen);
    QFETCH(QString, category);
    QFETCH(QString, title);
    QFETCH(QString, reason);

    Desk desk;
    const auto before = desk.base.snapshot();
    desk.type(title, QStringLiteral("Текст"));
    if (chosen)
        desk.choose(category);
    else
        desk.create(category);

    QCOMPARE(gMessages.size(), 1);
    QVERIFY2(gMessages.first().contains(reason), qPrintable(gMessages.first()));
    QVERIFY(!Child<QPushButton>(*desk.editor, "btnWrite")->isEnabled());
    QCOMPARE(desk.editor->categoryFile(), QByteArray());
    QCOMPARE(Differences(before, desk.base.snapshot()), QStringList());
}

void TestAuthoring::filingRefused_writesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");

    QTest::newRow("title not in code page 1251") << "text" << "U+2603";
    QTest::newRow("title emptied after choosing") << "title" << "Введите заголовок!";
    QTest::newRow("title changed to hold a bracket") << "bracket" << "«]»";
}

void TestAuthoring::filingRefused_writesNothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);

    Desk desk;
    desk.type(QStringLiteral("Заголовок"), QStringLiteral("Текст"));
    desk.create(QStringLiteral("Новое"));
    QVERIFY(Child<QPushButton>(*desk.editor, "btnWrite")->isEnabled());
    if (fault == QStringLiteral("text"))
        Child<QLineEdit>(*desk.editor, "eTitle")->setText(QStringLiteral("Снег ☃"));
    if (fault == QStringLiteral("title"))
        Child<QLineEdit>(*desk.editor, "eTitle")->clear();
    if (fault == QStringLiteral("bracket"))
        Child<QLineEdit>(*desk.editor, "eTitle")->setText(QStringLiteral("Список]"));
    const auto before = desk.base.snapshot();
    desk.write();

    QCOMPARE(gMessages.size(), 1);
    QVERIFY2(gMessages.first().contains(message), qPrintable(gMessages.first()));
    QCOMPARE(Differences(before, desk.base.snapshot()), QStringList());
    QVERIFY(Child<QPushButton>(*desk.editor, "btnWrite")->isEnabled());
}

// Working copies stand in a folder of their own: a category named like the settings file and a
// picture named like the program file leave the program folder's own files as they were.
void TestAuthoring::anotherCopyFiling_isWaitedFor_withoutBlocking_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("the other copy ends: filed") << false;
    QTest::newRow("the author cancels: nothing filed") << true;
}

// While another copy of the program files into the base, the editor says so and goes on trying
// on its timer, the window free meanwhile; the same button cancels the wait.
void TestAuthoring::anotherCopyFiling_isWaitedFor_withoutBlocking()
{
    QFETCH(bool, cancelled);

    Desk desk;
    const QString title = QStringLiteral("Замена дисплея");
    desk.type(title, QStringLiteral("Снять крышку."));
    desk.choose(kCare);
    auto other = std::make_unique<FilingLock>(desk.base.folder());
    const auto before = desk.base.snapshot();
    desk.write();
    QCOMPARE(gMessages, QStringList());
    QVERIFY(desk.editor->waitingForLock());
    QVERIFY2(Child<QLabel>(*desk.editor, "lblStatus")->text().startsWith(QStringLiteral("Другая копия программы сейчас добавляет статью")),
             qPrintable(Child<QLabel>(*desk.editor, "lblStatus")->text()));
    QCOMPARE(Child<QPushButton>(*desk.editor, "btnWrite")->text(), QStringLiteral("Отменить ожидание"));
    QSignalSpy tries(desk.editor->findChild<QTimer *>(QStringLiteral("lockRetry")), &QTimer::timeout);
    QVERIFY(tries.wait()); // tried again, the window's events running meanwhile
    QVERIFY(desk.editor->waitingForLock());
    QCOMPARE(Differences(before, desk.base.snapshot()), QStringList());

    if (cancelled) {
        desk.write();
        QCOMPARE(Child<QLabel>(*desk.editor, "lblStatus")->text(), QStringLiteral("Ожидание отменено, статья не добавлена."));
    }
    other.reset();
    if (!cancelled)
        QTRY_VERIFY(!desk.editor->waitingForLock());
    QVERIFY(!desk.editor->waitingForLock());
    QCOMPARE(Child<QPushButton>(*desk.editor, "btnWrite")->text(), QStringLiteral("Добавить в архив"));
    QCOMPARE(EntryPath(desk.base, kCare, title),
             cancelled ? QByteArray("(none)") : QByteArray("Articles\\Uhod\\Zamena_displeya.html"));
    QCOMPARE(Child<QLineEdit>(*desk.editor, "eTitle")->text(), cancelled ? title : QString());
    QCOMPARE(gMessages, QStringList());
}

void TestAuthoring::programFolderFiles_namedLikeWorkingCopies_areNeverTouched()
{
    Desk desk;
    writeBytes(desk.picture(QStringLiteral("mobirum")), "a picture called like the program");
    writeBytes(desk.picture(QStringLiteral("logo.jpg")), "another logo");
    const auto before = desk.base.snapshot();

    desk.type(QStringLiteral("Настройки"), QStringLiteral("Текст"));
    desk.insertPicture(QStringLiteral("mobirum"));
    desk.insertPicture(QStringLiteral("logo.jpg"));
    desk.create(QStringLiteral("conf.ini"));
    desk.editor->reject(); // closing removes the working copies only
    QCOMPARE(Differences(before, desk.base.snapshot()), QStringList());

    desk.write();
    QCOMPARE(gMessages, QStringList());
    QCOMPARE(Differences(before, desk.base.snapshot()),
             QStringList({QStringLiteral("Articles/conf.ini/"), QStringLiteral("Articles/conf.ini/Nastroiki.html"),
                          QStringLiteral("Articles/conf.ini/logo.jpg"), QStringLiteral("Articles/conf.ini/mobirum"),
                          QStringLiteral("Category/conf.ini")}));
    QCOMPARE(readBytes(desk.base.path(QStringLiteral("Articles/conf.ini/mobirum"))),
             QByteArray("a picture called like the program"));
}

void TestAuthoring::linksOutOfTheBase_areNotWrittenThrough_data()
{
    QTest::addColumn<QString>("link"); // in the base, leading to the outside file or folder
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("stamp");   // the version stamp writes, not the filing

    QTest::newRow("category file") << "Category/Ссылка" << false << false;
    QTest::newRow("article folder") << "Articles/Ssylka" << true << false;
    QTest::newRow("version file") << "Articles/version.txt" << false << true;
}

// A base can come from anyone: a link in it must not make filing write somewhere else.
void TestAuthoring::linksOutOfTheBase_areNotWrittenThrough()
{
    QFETCH(QString, link);
    QFETCH(bool, folder);
    QFETCH(bool, stamp);

    Desk desk;
    const QString target = desk.picture(folder ? QStringLiteral("папка") : QStringLiteral("файл"));
    if (folder)
        QVERIFY(QDir().mkpath(target));
    else
        writeBytes(target, "[Чужое]\r\npath=x\r\n");
    QVERIFY(QFile::link(target, desk.base.path(link)));
    const auto outsideBefore = readBytes(target);

    if (stamp) {
        desk.answers.texts << QStringLiteral("9.99");
        Guarded(desk.editor, [&desk] { desk.editor->btnUpdateClick(); });
    } else {
        desk.type(QStringLiteral("Заметка"), QStringLiteral("Текст"));
        desk.create(QStringLiteral("Ссылка"));
        desk.write();
    }

    QCOMPARE(gMessages.size(), 1);
    QVERIFY2(gMessages.first().contains(link.section(QLatin1Char('/'), -1)), qPrintable(gMessages.first()));
    QCOMPARE(readBytes(target), outsideBefore);
    if (folder)
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(!QFileInfo::exists(desk.base.path(QStringLiteral("Articles/Ssylka/Zametka.html"))));
}

// ---- version and close ----------------------------------------------------------------------

void TestAuthoring::versionStamp_data()
{
    QTest::addColumn<QByteArray>("current"); // "(none)": no version file
    QTest::addColumn<bool>("withArticles");
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QByteArray>("file"); // "(none)" when no file is left

    const std::optional<QString> next(QStringLiteral("0.02"));
    QTest::newRow("stamped") << QByteArray("(none)") << true << next << "0.01" << QByteArray("0.02\r\n");
    QTest::newRow("the current version is offered")
        << QByteArray("1.15\r\n") << true << next << "1.15" << QByteArray("0.02\r\n");
    QTest::newRow("cancelled") << QByteArray("1.15\r\n") << true << std::optional<QString>() << "1.15"
                               << QByteArray("1.15\r\n");
    QTest::newRow("no Articles folder") << QByteArray("(none)") << false << next << "0.01" << QByteArray("(none)");
}

// Through the program's windows: the About window shows the new version at once.
void TestAuthoring::versionStamp()
{
    QFETCH(QByteArray, current);
    QFETCH(bool, withArticles);
    QFETCH(std::optional<QString>, answer);
    QFETCH(QString, offered);
    QFETCH(QByteArray, file);

    Base base;
    const QString version = base.path(QStringLiteral("Articles/version.txt"));
    if (!withArticles)
        QVERIFY(QDir(base.path(QStringLiteral("Articles"))).removeRecursively());
    if (current != "(none)")
        writeBytes(version, current);
    Program program(base.folder());
    auto *editor = program.mainWindow()->findChild<TfAdd *>(QStringLiteral("fAdd"));
    Answers answers;
    answers.attach(*editor);
    answers.texts << answer;
    Guarded(editor, [editor] { editor->btnUpdateClick(); });

    QCOMPARE(answers.inputBoxes, QStringList{QStringLiteral("Ввод версии|Введите новую версию базы:|") + offered});
    QCOMPARE(QFileInfo::exists(version) ? readBytes(version) : QByteArray("(none)"), file);
    QCOMPARE(gMessages.size(), withArticles ? 0 : 1);
    if (!withArticles)
        QVERIFY2(gMessages.first().contains(QStringLiteral("version.txt")), qPrintable(gMessages.first()));
    if (withArticles && answer)
        QCOMPARE(Child<QLabel>(*editor, "lblStatus")->text(), QStringLiteral("Версия базы «%1» записана.").arg(*answer));
    const QString shown = file == "(none)" ? QStringLiteral("<неизвестно>") : unicode(file);
    QCOMPARE(Child<QLabel>(*program.mainWindow(), "lblBaseVer")->text(), QStringLiteral("Версия базы: ") + shown);
}

void TestAuthoring::close_showsTheCategoryFiledIntoLast_data()
{
    QTest::addColumn<QStringList>("filings"); // categories, typed into "Создать новую", in order
    QTest::addColumn<QString>("shown");

    QTest::newRow("nothing filed: the category shown, not the one conf.ini names")
        << QStringList() << kCare;
    QTest::newRow("filed into another category") << QStringList{QStringLiteral("Другое")}
                                                 << QStringLiteral("Другое");
    QTest::newRow("filed twice: the last") << QStringList{QStringLiteral("Другое"), QStringLiteral("Третье")}
                                           << QStringLiteral("Третье");
    QTest::newRow("typed in other letter case: the category of the base")
        << QStringList{QStringLiteral("УХОД")} << kCare;
}

// Closing the editor shows where the article went, and the main window's current category is
// what it shows (and what it remembers at close). The working copies go; the fields stay.
void TestAuthoring::close_showsTheCategoryFiledIntoLast()
{
    QFETCH(QStringList, filings);
    QFETCH(QString, shown);

    Desk desk;
    writeLines(desk.base.path(QStringLiteral("Category/Другое")), {QStringLiteral("[Одна]"), QStringLiteral("path=x")});
    writeLines(desk.base.path(QStringLiteral("conf.ini")), {QStringLiteral("[DB]"), QStringLiteral("last=Другое")});
    for (const QString &category : std::as_const(filings)) {
        desk.type(QStringLiteral("Статья для ") + category, QStringLiteral("Текст"));
        desk.create(category);
        desk.write();
    }
    desk.editor->reject();

    QCOMPARE(gMessages, QStringList());
    QCOMPARE(desk.main->window.currentCategory(), cp1251(shown));
    QCOMPARE(Child<QComboBox>(desk.main->window, "cbSec")->currentText(), shown);
    QCOMPARE(TreeRoot(desk.main->window), shown);
    QCOMPARE(ComboItems(Child<QComboBox>(desk.main->window, "cbSec")).size(), 2 + int(filings.contains(QStringLiteral("Третье"))));
    if (!filings.isEmpty())
        QVERIFY(TreeArticles(desk.main->window).contains(QStringLiteral("Статья для ") + filings.last()));
}

// Closing without filing removes the working copies but keeps the fields; filing on the next
// showing still keeps the category's entries and brings the pictures.
void TestAuthoring::close_removesWorkingCopies_keepsFields()
{
    Desk desk;
    const auto before = desk.base.snapshot();
    const QString title = QStringLiteral("Новая статья");
    desk.type(title, QStringLiteral("Текст"));
    desk.insertPicture(QStringLiteral("фото.jpg"));
    desk.choose(kCare);
    // The category came from the base's list: no file dialog, no path of the picture in it.
    QCOMPARE(desk.answers.fileDialogs.size(), 1); // the picture's
    QCOMPARE(desk.answers.categoryLists.value(0), QStringList{kCare});
    QVERIFY(QFileInfo::exists(desk.staged(QStringLiteral("Articles/фото.jpg"))));
    desk.editor->reject();

    QCOMPARE(Differences(before, desk.base.snapshot()), QStringList());
    QVERIFY(!QFileInfo::exists(desk.staged(QStringLiteral("Articles/фото.jpg"))));
    QCOMPARE(desk.editor->categoryFile(), cp1251(kCare));
    QCOMPARE(desk.editor->articleFile(), QByteArray("Novaya_stat'ya"));
    QCOMPARE(desk.editor->images(), QStringList{QStringLiteral("фото.jpg")});
    QVERIFY(Child<QPushButton>(*desk.editor, "btnWrite")->isEnabled());
    QCOMPARE(Child<QLineEdit>(*desk.editor, "eTitle")->text(), title);

    desk.write();
    QCOMPARE(gMessages, QStringList());
    QCOMPARE(SectionCount(desk.base, kCare), 2);
    QCOMPARE(EntryPath(desk.base, kCare, kOldTitle), QByteArray("Articles\\Uhod\\Kak_pochistit'_ekran.html"));
    QCOMPARE(readBytes(desk.base.path(QStringLiteral("Articles/Uhod/фото.jpg"))), QByteArray("JPEG one"));
    QVERIFY(!QFileInfo::exists(desk.staged(QStringLiteral("Articles"))));
}

// Every name below folder, folders ending in '/'.
QStringList NamesBelow(const QString &folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        names << QDir(folder).relativeFilePath(name) + (QFileInfo(name).isDir() ? QStringLiteral("/") : QString());
    }
    names.sort();
    return names;
}

void CopyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        writeBytes(to + QLatin1Char('/') + QDir(from).relativeFilePath(file), readBytes(file));
    }
}

void TestAuthoring::baseGone_nothingWrittenAndSaidSo_data()
{
    QTest::addColumn<bool>("pulled"); // the file system goes away; else the base's contents do

    QTest::newRow("the stick is pulled (the mount goes, its empty folder stays)") << true;
    QTest::newRow("the base's contents are deleted") << false;
}

// A base on a mount whose file system goes away leaves an empty folder: a filing, a version stamp,
// a search and the close each say that the base is gone, and not one file is written there (no
// ghost base on the disk below), nor into a base whose folders were deleted.
void TestAuthoring::baseGone_nothingWrittenAndSaidSo()
{
    QFETCH(bool, pulled);
    Base source;
    QTemporaryDir holder;
    const QString folder = holder.path() + QStringLiteral("/stick");
    std::unique_ptr<SmallFileSystem> disk;
    if (pulled) {
        disk = std::make_unique<SmallFileSystem>(folder, 1024);
        if (!disk->isMounted())
            QSKIP(qPrintable(disk->why()));
    }
    CopyTree(source.folder(), folder);
    {
        MainWindowOn on(folder);
        TfMain &main = on.window;
        TfAdd &editor = *new TfAdd(&on.controller, &main);
        main.setDialogs(nullptr, nullptr, &editor);
        Answers answers;
        answers.attach(editor);
        QCOMPARE(TreeArticles(main), QStringList{kOldTitle});

        if (pulled) {
            QVERIFY(disk->pull());
        } else {
            for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                QVERIFY(QFileInfo(folder + QLatin1Char('/') + name).isDir()
                            ? QDir(folder + QLatin1Char('/') + name).removeRecursively()
                            : QFile::remove(folder + QLatin1Char('/') + name));
        }
        const QStringList before = NamesBelow(holder.path());

        Child<QLineEdit>(editor, "eTitle")->setText(QStringLiteral("Флешка"));
        Child<QPlainTextEdit>(editor, "text")->setPlainText(QStringLiteral("Текст"));
        answers.texts << kCare;
        editor.btnCreateClick();
        Guarded(&editor, [&editor] { editor.btnWriteClick(); });
        answers.texts << QStringLiteral("2.0");
        Guarded(&editor, [&editor] { editor.btnUpdateClick(); });
        QVERIFY(SearchAndWait(main, QStringLiteral("Тряпочкой")));
        QVERIFY2(main.statusText().startsWith(QStringLiteral("Папка базы недоступна: ")), qPrintable(main.statusText()));
        main.askYesNo = [](const QString &) { return true; }; // the article is left unfiled
        main.close();

        QCOMPARE(NamesBelow(holder.path()), before);
        QCOMPARE(gMessages.size(), 3); // the filing, the stamp, the close
        for (const QString &message : std::as_const(gMessages)) {
            QVERIFY2(message.startsWith(QStringLiteral("Папка базы недоступна: ")) && message.contains(folder),
                     qPrintable(message));
        }
        QVERIFY2(!Child<QLabel>(editor, "lblStatus")->text().contains(QStringLiteral("«Флешка» добавлена")), qPrintable(Child<QLabel>(editor, "lblStatus")->text()));
    }
}

// ---- the whole road -------------------------------------------------------------------------

// The program's own windows: the menu opens the editor modally, the author types, marks up,
// names a new category and files; closing the editor shows the new category in the main window,
// and its title opens the new page.
void TestAuthoring::wholeRoad_throughTheWindows()
{
    Base base;
    Program program(base.folder());
    TfMain *fMain = program.mainWindow();
    auto *fAdd = fMain->findChild<TfAdd *>(QStringLiteral("fAdd"));
    Answers answers;
    answers.attach(*fAdd);
    answers.texts << QStringLiteral("Зарядка");
    fMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(fMain));

    bool driven = false;
    QTimer::singleShot(0, fAdd, [&] {
        auto close = qScopeGuard([fAdd] { fAdd->close(); });
        QVERIFY(fAdd->isVisible() && fAdd->isModal());
        QTest::mouseClick(Child<QPushButton>(*fAdd, "btnCreate"), Qt::LeftButton);
        QCOMPARE(gMessages, QStringList{QStringLiteral("Введите заголовок!")});
        gMessages.clear();
        Type(Child<QLineEdit>(*fAdd, "eTitle"), QStringLiteral("Быстрая зарядка"));
        Type(Child<QPlainTextEdit>(*fAdd, "text"), QStringLiteral("Это важно"));
        Select(Child<QPlainTextEdit>(*fAdd, "text"), 4, 9);
        QTest::mouseClick(Child<QToolButton>(*fAdd, "SpeedButton1"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(*fAdd, "btnCreate"), Qt::LeftButton);
        QVERIFY(Child<QPushButton>(*fAdd, "btnWrite")->isEnabled());
        QCOMPARE(Child<QGroupBox>(*fAdd, "gbArtTitle")->title(), QStringLiteral("Категория: Зарядка"));
        QTest::mouseClick(Child<QPushButton>(*fAdd, "btnWrite"), Qt::LeftButton);
        QCOMPARE(Child<QLineEdit>(*fAdd, "eTitle")->text(), QString());
        // The author is told where the article went, in the editor itself.
        QCOMPARE(Child<QLabel>(*fAdd, "lblStatus")->text(),
                 QStringLiteral("Статья «Быстрая зарядка» добавлена в категорию «Зарядка»."));
        QCOMPARE(Child<QGroupBox>(*fAdd, "gbArtTitle")->title(), QStringLiteral("Категория"));
        QCOMPARE(QApplication::activeModalWidget(), fAdd);
        driven = true;
    });
    Child<QAction>(*fMain, "Action5")->trigger();
    QVERIFY(driven);
    QVERIFY(!fAdd->isVisible());
    QCOMPARE(gMessages, QStringList());
    QCOMPARE(answers.inputBoxes, QStringList{QStringLiteral("Ввод имени файла|Введите название категории:|")});

    const QString page = base.path(QStringLiteral("Articles/Zaryadka/Bystraya_zaryadka.html"));
    QCOMPARE(PageLines(page).at(30), cp1251(QStringLiteral("Это <B>важно</B>")));
    QCOMPARE(fMain->currentCategory(), cp1251(QStringLiteral("Зарядка")));
    QCOMPARE(Child<QComboBox>(*fMain, "cbSec")->currentText(), QStringLiteral("Зарядка"));
    QCOMPARE(TreeArticles(*fMain), QStringList{QStringLiteral("Быстрая зарядка")});
    SelectInTree(*fMain, 0);
    fMain->treeClick();
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(fMain->history().value(0)), QFileInfo(page), 20000);
    QCOMPARE(gMessages, QStringList());
    QCOMPARE(PageLines(page).at(4), WorkDirAddress(fMain->GetWorkDir()) + "css.css");
    QVERIFY(!QFileInfo::exists(fAdd->StagingFolder() + QStringLiteral("Articles")));
}

void TestAuthoring::sameTitle_askedFirst_undoneAndBroughtBack_data()
{
    QTest::addColumn<QString>("answer"); // "yes", "no" (Enter: the default button), "cancel" (Escape)
    QTest::addColumn<QString>("title");
    for (const char *answer : {"yes", "no", "cancel"}) {
        QTest::addRow("%s, the same spelling", answer) << answer << kOldTitle;
        QTest::addRow("%s, other letter case", answer) << answer << kOldTitle.toLower();
    }
}

// A title the category has, in any letter case, is replaced only when the author says yes; the
// old page and its picture come back byte for byte by «Отменить замену» and by «Заменённые
// статьи…».
void TestAuthoring::sameTitle_askedFirst_undoneAndBroughtBack()
{
    QFETCH(QString, answer);
    QFETCH(QString, title);

    Desk desk;
    writeLines(desk.base.path(kOldPage), templatePage(kOldTitle, {QStringLiteral("Тряпочкой <img src=\"old.jpg\">")}));
    writeBytes(desk.base.path(QStringLiteral("Articles/Uhod/old.jpg")), "old picture");
    writeBytes(desk.picture(QStringLiteral("old.jpg")), "new picture");
    const auto before = desk.base.snapshot();
    desk.editor->askYesNo = desk.realAskYesNo;
    const auto fileAgain = [&](const QString &reply) {
        desk.type(title, QStringLiteral("Новый текст "));
        desk.insertPicture(QStringLiteral("old.jpg"));
        desk.choose(kCare);
        QuestionBoxAnswer box(reply);
        desk.write();
        QCOMPARE(box.text, QStringLiteral("В категории «Уход» уже есть статья «Как почистить экран». Заменить её?"));
        QCOMPARE(box.defaultButton, QMessageBox(QMessageBox::Question, QString(), QString(), QMessageBox::No).button(QMessageBox::No)->text());
    };
    fileAgain(answer);
    QCOMPARE(gMessages, QStringList());
    if (answer != QLatin1String("yes")) {
        QCOMPARE(Differences(before, desk.base.snapshot()), QStringList());
        QCOMPARE(Child<QLineEdit>(*desk.editor, "eTitle")->text(), title); // the article stays to be put right
        QVERIFY2(Child<QLabel>(*desk.editor, "lblStatus")->text().startsWith(QStringLiteral("Ничего не добавлено")),
                 qPrintable(Child<QLabel>(*desk.editor, "lblStatus")->text()));
        QVERIFY(!Child<QAction>(*desk.editor, "actUndoReplace")->isEnabled());
        QVERIFY(ReplacedArticles::forBase(desk.base.folder()).list().isEmpty());
        return;
    }
    const QStringList replaced = {QStringLiteral("Articles/Uhod/Kak_pochistit'_ekran.html"), QStringLiteral("Articles/Uhod/old_2.jpg")};
    const QStringList changed = Differences(before, desk.base.snapshot());
    QCOMPARE(changed, title == kOldTitle ? replaced : replaced + QStringList{QStringLiteral("Category/") + kCare});
    QCOMPARE(SectionCount(desk.base, kCare), 1);
    QVERIFY2(Child<QLabel>(*desk.editor, "lblStatus")->text().contains(QStringLiteral("Отменить замену")), qPrintable(Child<QLabel>(*desk.editor, "lblStatus")->text()));

    // Undone while the editor is open: only the new article's own picture stays.
    QVERIFY(Child<QAction>(*desk.editor, "actUndoReplace")->isEnabled());
    Child<QAction>(*desk.editor, "actUndoReplace")->trigger();
    QCOMPARE(gMessages, QStringList());
    QCOMPARE(Differences(before, desk.base.snapshot()), QStringList{QStringLiteral("Articles/Uhod/old_2.jpg")});
    QVERIFY(!Child<QAction>(*desk.editor, "actUndoReplace")->isEnabled());
    // The text just filed is back in the editor, to be put right and filed again.
    QCOMPARE(Child<QLineEdit>(*desk.editor, "eTitle")->text(), title);
    QCOMPARE(Child<QPlainTextEdit>(*desk.editor, "text")->toPlainText(), QStringLiteral("Новый текст <img src=\"old.jpg\">"));
    QVERIFY(Child<QPushButton>(*desk.editor, "btnWrite")->isEnabled());

    // Replaced again, and brought back from the list of the service menu.
    fileAgain(answer);
    QVERIFY(Differences(before, desk.base.snapshot()).contains(QStringLiteral("Articles/Uhod/Kak_pochistit'_ekran.html")));
    const QString pageFile = desk.base.path(QStringLiteral("Articles/Uhod/Kak_pochistit'_ekran.html"));
    const QByteArray newer = readBytes(pageFile);
    TfReplaced list(&desk.main->controller);
    QStringList asked;
    bool agree = false;
    list.askYesNo = [&](const QString &question) {
        asked << question;
        return agree;
    };
    list.show();
    // The filing, the undo (which kept the newer text) and the filing again.
    QCOMPARE(list.list->topLevelItemCount(), 3);
    QCOMPARE(list.list->topLevelItem(0)->text(2), kOldTitle);
    list.btnRestoreClick();
    QCOMPARE(asked, QStringList{QStringLiteral("Текущая статья будет заменена. Продолжить?")});
    QCOMPARE(readBytes(pageFile), newer);
    agree = true;
    list.btnRestoreClick();
    QCOMPARE(gMessages, QStringList());
    QCOMPARE(Differences(before, desk.base.snapshot()), QStringList{QStringLiteral("Articles/Uhod/old_2.jpg")});
    QCOMPARE(TreeArticles(desk.main->window), QStringList{kOldTitle});
    // What the restore replaced is the newest version now, and the one restored is marked.
    QCOMPARE(list.list->topLevelItemCount(), 4);
    QVERIFY(list.list->topLevelItem(1)->text(3).startsWith(QStringLiteral("возвращена")));
    list.list->setCurrentItem(list.list->topLevelItem(0));
    list.btnRestoreClick();
    QCOMPARE(readBytes(pageFile), newer);
}

// «Страница» → «Править статью…» opens the page shown in the editor: its title, its text as the
// page holds it; filing writes it over its own page, and «Отменить замену» brings the old back.
void TestAuthoring::editArticle_fromThePageShown_filedInPlace_undone()
{
    Desk desk;
    const auto before = desk.base.snapshot();
    TfMain &main = desk.main->window;
    SelectInTree(main, 0);
    main.treeClick();
    auto *edit = Child<QAction>(main, "actEditArticle");
    QTRY_VERIFY_WITH_TIMEOUT(edit->isEnabled(), 20000);
    desk.editor->show();
    QSignalSpy asked(&desk.main->controller, &BaseController::articleEditRequested);
    edit->trigger();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(gMessages, QStringList());
    QCOMPARE(Child<QLineEdit>(*desk.editor, "eTitle")->text(), kOldTitle);
    QCOMPARE(Child<QPlainTextEdit>(*desk.editor, "text")->toPlainText(), QStringLiteral("Тряпочкой."));
    QCOMPARE(desk.editor->categoryFile(), cp1251(kCare));
    QVERIFY(Child<QPushButton>(*desk.editor, "btnWrite")->isEnabled());

    Child<QPlainTextEdit>(*desk.editor, "text")->setPlainText(QStringLiteral("Мягкой тряпочкой."));
    desk.write();
    QCOMPARE(gMessages, QStringList());
    QCOMPARE(Differences(before, desk.base.snapshot()), QStringList{kOldPage});
    QCOMPARE(PageLines(desk.base.path(kOldPage)).at(30), cp1251(QStringLiteral("Мягкой тряпочкой.")));
    QCOMPARE(SectionCount(desk.base, kCare), 1);
    QVERIFY(Child<QLabel>(*desk.editor, "lblStatus")->text().contains(QStringLiteral("исправлена")));
    Child<QAction>(*desk.editor, "actUndoReplace")->trigger();
    QCOMPARE(Differences(before, desk.base.snapshot()), QStringList());
    desk.editor->reject();
}

// A page of a real base holds no-break spaces and bytes 1251 has no letter for: edited and filed,
// every line the author left is written back byte for byte; what is typed beyond 1251 becomes a
// character reference the page shows as typed (a title with it is still refused).
void TestAuthoring::editArticle_unchangedLinesKeepTheirBytes_signsOutside1251AsReferences()
{
    Desk desk;
    const QString pageFile = desk.base.path(kOldPage);
    QByteArray page = cp1251(templatePage(kOldTitle, {QStringLiteral("LINE-1"), QStringLiteral("LINE-2")}).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    page.replace("LINE-1", cp1251(QStringLiteral("Тряпочкой")) + "\xA0\xA0" + cp1251(QStringLiteral("и водой")) + "\xA0.");
    page.replace("LINE-2", "<p>\x98 \x97</p>");
    writeBytes(pageFile, page);
    const auto before = desk.base.snapshot();
    desk.editor->show();
    desk.editor->EditArticle(pageFile, cp1251(kCare));
    QCOMPARE(gMessages, QStringList());
    desk.write();
    QCOMPARE(gMessages, QStringList());
    QCOMPARE(readBytes(pageFile), page);
    QCOMPARE(Differences(before, desk.base.snapshot()), QStringList());

    desk.editor->EditArticle(pageFile, cp1251(kCare));
    auto *text = Child<QPlainTextEdit>(*desk.editor, "text");
    text->moveCursor(QTextCursor::End);
    text->insertPlainText(QStringLiteral("\n1 → 2 ≥ 1 ✓ 😀"));
    desk.write();
    QCOMPARE(gMessages, QStringList());
    QByteArray expected = page;
    expected.replace("<p>\x98 \x97</p>", "<p>\x98 \x97</p>\r\n1 &#8594; 2 &#8805; 1 &#10003; &#128512;");
    QCOMPARE(readBytes(pageFile), expected);

    desk.editor->EditArticle(pageFile, cp1251(kCare));
    Child<QLineEdit>(*desk.editor, "eTitle")->setText(QStringLiteral("Экран → чистый"));
    desk.write();
    QCOMPARE(gMessages.size(), 1);
    QVERIFY2(gMessages.first().contains(QStringLiteral("U+2192")), qPrintable(gMessages.first()));
    QCOMPARE(readBytes(pageFile), expected);
    desk.editor->reject();
}

// The list offers every category of the base by its Russian name, one whose file name is raw
// code page 1251 too (which the file dialog could not show), and filing goes into that file.
void TestAuthoring::categoryChoice_listsRawNames_noPathPrefilled()
{
    Desk desk;
    const QByteArray raw = cp1251(QStringLiteral("Разное"));
    const QByteArray file = QFile::encodeName(desk.base.path(QStringLiteral("Category/"))) + raw;
    Raw::writeFile(file, "");
    const auto removeRaw = qScopeGuard([&file] { ::unlink(file.constData()); }); // Qt cannot name it
    desk.main->window.LoadCategories();
    desk.type(QStringLiteral("Заметка"), QStringLiteral("Текст "));
    desk.insertPicture(QStringLiteral("фото.jpg"));
    desk.choose(QStringLiteral("Разное"));
    QCOMPARE(desk.answers.categoryLists.value(0), QStringList({QStringLiteral("Разное"), kCare}));
    QCOMPARE(desk.answers.fileDialogs.size(), 1); // the picture's
    QCOMPARE(desk.editor->categoryFile(), raw);
    desk.write();
    QCOMPARE(gMessages, QStringList());
    QVERIFY2(Raw::readFile(file).contains("Articles\\Raznoe\\Zametka.html"), Raw::readFile(file).constData());
    QCOMPARE(Raw::names(QFile::encodeName(desk.base.path(QStringLiteral("Category")))).size(), 2);

    // «Новая…» asks for a name; an existing one, typed, is that category.
    desk.type(QStringLiteral("Вторая"), QStringLiteral("Текст"));
    desk.answers.texts << QStringLiteral("уход");
    desk.choose(QStringLiteral("Новая…"));
    QCOMPARE(desk.editor->categoryFile(), cp1251(kCare));
}

void TestAuthoring::preview_besideTheTextInTheWindow_followsTyping_remembered()
{
    Desk desk;
    desk.type(QStringLiteral("Проба"), QStringLiteral("Текст"));
    desk.editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(desk.editor));
    desk.editor->resize(1100, 700);
    QTest::keyClick(desk.editor, Qt::Key_F5);
    TfPreview *preview = desk.editor->preview();
    QVERIFY(preview && preview->isVisible());
    QCOMPARE(preview->window(), desk.editor);
    QVERIFY(Child<QPushButton>(*desk.editor, "btnPreview")->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!Child<PageView>(*preview, "text")->currentLocalPath().isEmpty(), 20000);
    const QString page = Child<PageView>(*preview, "text")->currentLocalPath();
    // Beside the text, inside the window, both of a size to read and write in.
    auto *text = Child<QPlainTextEdit>(*desk.editor, "text");
    const QRect textPlace(text->mapTo(desk.editor, QPoint(0, 0)), text->size());
    const QRect previewPlace(preview->mapTo(desk.editor, QPoint(0, 0)), preview->size());
    QVERIFY(previewPlace.left() > textPlace.right());
    QVERIFY(desk.editor->rect().contains(previewPlace));
    QVERIFY2(textPlace.width() > 250 && previewPlace.width() > 250 && previewPlace.height() > 400,
             qPrintable(QStringLiteral("%1 and %2 x %3").arg(textPlace.width()).arg(previewPlace.width()).arg(previewPlace.height())));

    // Typing shows the text anew after a pause.
    text->moveCursor(QTextCursor::End);
    text->insertPlainText(QStringLiteral(" и ещё"));
    QTRY_VERIFY_WITH_TIMEOUT(PageLines(page).join('\n').contains(cp1251(QStringLiteral("Текст и ещё"))), 10000);

    // Escape in the page hides the preview, not the editor.
    PageView *view = Child<PageView>(*preview, "text");
    QTest::keyClick(view->focusProxy() ? view->focusProxy() : view, Qt::Key_Escape);
    QTRY_VERIFY(!preview->isVisible());
    QVERIFY(desk.editor->isVisible());
    QVERIFY(!Child<QPushButton>(*desk.editor, "btnPreview")->isChecked());
    desk.editor->btnPreviewClick();
    QVERIFY(preview->isVisible());
    desk.editor->reject();

    // The size and the preview come back with the next editor.
    TfAdd next(&desk.main->controller, &desk.main->window);
    QCOMPARE(next.size(), QSize(1100, 700));
    next.show();
    QVERIFY(QTest::qWaitForWindowExposed(&next));
    QTRY_VERIFY(next.preview() && next.preview()->isVisible());
    next.btnPreviewClick();
    next.reject();
    QVERIFY(!RememberedEditorLayout().preview);
}

// The program closed by the user with an article in the editor asks first; closed by a signal,
// it keeps the article, which the editor offers at its next start.
void TestAuthoring::close_withAnUnfiledArticle_asks_aSignalKeepsItForTheNextRun()
{
    Desk desk;
    desk.type(QStringLiteral("Черновик"), QStringLiteral("Текст "));
    desk.insertPicture(QStringLiteral("фото.jpg"));
    desk.create(QStringLiteral("Новая"));
    desk.editor->reject();
    QStringList asked;
    QList<bool> replies = {false, true};
    desk.main->window.askYesNo = [&](const QString &question) {
        asked << question;
        return replies.takeFirst();
    };
    QVERIFY(!desk.main->window.close());
    QVERIFY(desk.main->window.close());
    QCOMPARE(asked, QStringList(2, QStringLiteral("Статья не добавлена в базу. Закрыть без сохранения?")));

    Desk ended;
    ended.type(QStringLiteral("Черновик"), QStringLiteral("Текст "));
    ended.insertPicture(QStringLiteral("фото.jpg"));
    ended.create(QStringLiteral("Новая"));
    ended.main->controller.endBySignal();
    QVERIFY(ended.main->window.close()); // nobody asked
    const UnfiledArticle kept = UnfiledArticleStore::forBase(ended.base.folder()).read();
    QCOMPARE(kept.title, QStringLiteral("Черновик"));

    // The next run on that base: Enter takes the article up again, and it stays kept until it
    // is filed.
    MainWindowOn next(ended.base.folder());
    auto *editor = new TfAdd(&next.controller, &next.window);
    const auto realQuestion = editor->askAboutKeptArticle;
    Answers answers;
    answers.attach(*editor);
    editor->askAboutKeptArticle = realQuestion;
    {
        QuestionBoxAnswer box(QStringLiteral("no")); // Enter
        editor->show();
        QTRY_COMPARE(Child<QLineEdit>(*editor, "eTitle")->text(), QStringLiteral("Черновик"));
        QVERIFY(box.text.contains(QStringLiteral("«Черновик»")));
        QCOMPARE(box.defaultButton, QMessageBox(QMessageBox::Question, QString(), QString(), QMessageBox::Yes).button(QMessageBox::Yes)->text());
    }
    QCOMPARE(Child<QPlainTextEdit>(*editor, "text")->toPlainText(), QStringLiteral("Текст <img src=\"фото.jpg\">"));
    QCOMPARE(editor->categoryFile(), cp1251(QStringLiteral("Новая")));
    QVERIFY(UnfiledArticleStore::forBase(ended.base.folder()).holds());
    Guarded(editor, [editor] { editor->btnWriteClick(); });
    QCOMPARE(gMessages, QStringList());
    QCOMPARE(readBytes(ended.base.path(QStringLiteral("Articles/Novaya/фото.jpg"))), QByteArray("JPEG one"));
    QVERIFY(!UnfiledArticleStore::forBase(ended.base.folder()).holds());
    editor->reject();
}

// The chooser opens on the category the main window shows, not on the first of the list.
void TestAuthoring::categoryChoice_preselectsTheCategoryShown()
{
    Desk desk;
    QCOMPARE(desk.main->controller.shownCategory(), cp1251(kCare));
    TfAdd editor(&desk.main->controller, &desk.main->window);
    int row = -1;
    QTimer poll;
    poll.callOnTimeout([&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        row = Child<QListWidget>(*dialog, "lstCategories")->currentRow();
        dialog->reject();
    });
    poll.start(10);
    QCOMPARE(editor.chooseCategory({QStringLiteral("Аккумуляторы"), kCare, QStringLiteral("Экраны")}),
             int(TfAdd::CategoryCancelled));
    QCOMPARE(row, 1);
}

// An end that closes nothing (a lost display, a crash) finds the article kept a moment after the
// author's last change; only «Удалить черновик» discards it.
void TestAuthoring::unfiledArticle_keptAsTyped_discardedOnlyWhenSaid()
{
    Desk desk;
    desk.editor->show();
    desk.type(QStringLiteral("Черновик"), QStringLiteral("Первая строка"));
    QTRY_COMPARE_WITH_TIMEOUT(UnfiledArticleStore::forBase(desk.base.folder()).read().text, QStringLiteral("Первая строка"), 10000);
    Child<QPlainTextEdit>(*desk.editor, "text")->appendPlainText(QStringLiteral("Вторая"));
    QTRY_COMPARE_WITH_TIMEOUT(UnfiledArticleStore::forBase(desk.base.folder()).read().text, QStringLiteral("Первая строка\nВторая"), 10000);

    // The next run, on the same base: not taken up, the article is gone only then.
    TfAdd editor(&desk.main->controller, &desk.main->window);
    Answers answers;
    answers.attach(editor);
    answers.yes << false; // «Удалить черновик»
    editor.show();
    QTRY_COMPARE(answers.questions.size(), 1);
    QVERIFY(answers.questions.first().endsWith(QStringLiteral("Продолжить работу над ней?")));
    QVERIFY(!UnfiledArticleStore::forBase(desk.base.folder()).holds());
    QCOMPARE(Child<QLineEdit>(editor, "eTitle")->text(), QString());
    editor.reject();
    desk.editor->reject();
}

MOBIRUM_GUI_TEST_MAIN(TestAuthoring)

#include "tst_authoring.moc"
