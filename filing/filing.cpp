#include "filing/filing.h"

#include "resources/resources.h"
#include "basefs/basefile.h"
#include "basefs/baselayout.h"
#include "basefs/basepath.h"
#include "basefs/basewrite.h"
#include "format/categoryfile.h"
#include "basefs/codepage.h"
#include "basefs/errors.h"
#include "filing/filinglock.h"
#include "format/inifile.h"
#include "format/linelist.h"
#include "basefs/listing.h"
#include "filing/pageprep.h"
#include "format/pagetemplate.h"
#include "filing/replacedarticles.h"
#include "format/translit.h"
#include "filing/unfiledarticle.h"
#include "format/winname.h"
#include "format/workdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxFileNameBytes = 255;

// The staging folder is laid out like a base.
const QString kStagedArticles = BaseLayout::Articles;
const QString kStagedCategories = BaseLayout::Categories;
const QString kPreviewPage = QStringLiteral("preview.html");
const QByteArray kPageExtension = QByteArrayLiteral(".html");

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

// The one rule of a title's length, told before anything else of it.
QString TitleLengthRefusal(const QByteArray &title)
{
    if (title.size() <= MaxTitleLength)
        return QString();
    return QStringLiteral("Заголовок длиннее %1 знаков: в нём %2. Сократите его.").arg(MaxTitleLength).arg(title.size());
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

// A '\\' or ':' in a title or a category name is only a character: "Nokia: экран" ->
// "Nokia__ekran". The name comes from the text alone, whatever the current folder holds and
// however long the text is.
QByteArray TranslitName(QByteArray name)
{
    name.replace('\\', '_').replace(':', '_');
    return LatinName(name);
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

// A page's name (without ".html") cut at its end until it is a file name and, in storedFolder
// ("Articles\\Uhod"), a path that Windows can hold, with room left for reserve more bytes (a
// number "_2" the name may get). Empty when the folder leaves no room at all.
QByteArray FittedPageName(QByteArray name, const QByteArray &storedFolder, int reserve = 0)
{
    const QByteArray room(reserve, '_');
    const auto fits = [&](const QByteArray &candidate) {
        const QByteArray file = candidate + room + kPageExtension;
        return FileNameFromCp1251(file).toUtf8().size() <= kMaxFileNameBytes
               && FitsWindowsPath(storedFolder + '\\' + file);
    };
    while (!name.isEmpty() && !fits(name)) {
        name.chop(1);
        name = WindowsSafeName(name);
    }
    return name;
}

// `src="li-ion.jpg"` -> `src="li-ion_2.jpg"` wherever the text shows the picture by that name.
void RenamePictureInText(QByteArray &body, const QString &from, const QString &to)
{
    const QByteArray quotedFrom = "src=\"" + ToCp1251(from) + '"';
    const QByteArray quotedTo = "src=\"" + ToCp1251(to) + '"';
    body.replace(quotedFrom, quotedTo);
}

// The value of the attribute whose name ends at 'at' (just after "src"), or an empty one.
QString AttributeValue(const QString &text, qsizetype at)
{
    const auto skipSpaces = [&](qsizetype i) {
        while (i < text.size() && text.at(i).isSpace())
            ++i;
        return i;
    };
    qsizetype i = skipSpaces(at);
    if (i >= text.size() || text.at(i) != QLatin1Char('='))
        return QString();
    i = skipSpaces(i + 1);
    if (i >= text.size())
        return QString();
    const QChar quote = text.at(i);
    if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
        const qsizetype end = text.indexOf(quote, i + 1);
        return end < 0 ? QString() : text.mid(i + 1, end - i - 1);
    }
    qsizetype end = i;
    while (end < text.size() && !text.at(end).isSpace() && text.at(end) != QLatin1Char('>'))
        ++end;
    return text.mid(i, end - i);
}

// Only the pictures of the request that the text shows, in the request's order.
QStringList UsedPictures(const FilingRequest &request)
{
    QSet<QString> shown;
    for (const QString &name : PictureNamesInText(request.text))
        shown.insert(UpperCaseName(name));
    QStringList used;
    for (const QString &name : request.pictures) {
        if (shown.contains(UpperCaseName(name)) && !used.contains(name))
            used << name;
    }
    return used;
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
    lines.loadTextFromFile(categoryFile);
    for (const QByteArray &line : lines.lines()) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || line.left(equals).trimmed().toLower() != "path")
            continue;
        pages.insert(UpperCaseName(FromCp1251(line.mid(equals + 1).trimmed()).replace(QLatin1Char('/'), QLatin1Char('\\'))));
    }
    return pages;
}

// Two stored paths of one page: "Articles\\Uhod\\Kak.html" and "articles/uhod/KAK.HTML".
bool SameStoredPath(const QByteArray &a, const QByteArray &b)
{
    const auto folded = [](const QByteArray &path) {
        return UpperCaseName(FromCp1251(path).replace(QLatin1Char('/'), QLatin1Char('\\')));
    };
    return !a.isEmpty() && folded(a) == folded(b);
}

// The article's text in a page: the lines filing wrote it into, or the whole page when it is not
// laid out like the template.
QByteArray PageBodyText(const LineList &page)
{
    const PageLines body = ArticleBodyLines(PageLayoutLineCount(page));
    if (!HasTemplateLayout(page) || body.isEmpty())
        return page.text();
    return page.lines().mid(body.first, body.last - body.first + 1).join("\r\n");
}

// The pictures beside pagePath that its text shows, full paths as on disk.
QStringList PicturesBesidePage(BasePathResolver &base, const QString &pagePath, const QByteArray &text)
{
    const QString folder = pagePath.left(pagePath.lastIndexOf(QLatin1Char('/')) + 1);
    QStringList pictures;
    for (const QString &name : PictureNamesInText(FromCp1251(text))) {
        const QString picture = base.resolve(folder + FileNameFromCp1251(ToCp1251(name)));
        if (IsRegularFile(picture) && !pictures.contains(picture))
            pictures << picture;
    }
    return pictures;
}

// What of an article is written over when it is replaced: its page and the pictures it shows.
QStringList ReplacedFiles(BasePathResolver &base, const QString &pagePath)
{
    if (!IsRegularFile(pagePath))
        return QStringList();
    LineList page;
    page.loadFromFile(pagePath);
    return QStringList{pagePath} + PicturesBesidePage(base, pagePath, PageBodyText(page));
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


QString StagedFolder(const QString &stagingFolder, const QString &subfolder)
{
    const QString folder = stagingFolder + subfolder;
    MakeFolder(folder);
    return folder;
}

QString StagedPicture(const FilingRequest &request, const QString &name)
{
    return request.stagingFolder + kStagedArticles + name;
}

QString StagedCategoryFile(const QString &stagingFolder, const QByteArray &category)
{
    return stagingFolder + kStagedCategories + FileNameFromCp1251(category);
}

// The category of the base that name stands for, spelled as it is on disk; empty when there is
// none. "аккумуляторы" is «Аккумуляторы» when that one is there.
QByteArray ExistingCategory(const QString &baseFolder, const QByteArray &name)
{
    if (!IsPlainFileName(FileNameFromCp1251(name))
        || !IsRegularFile(ResolveCategoryFile(baseFolder, name)))
        return QByteArray();
    return ExistingCategoryName(baseFolder, name);
}

// The category of the base whose file is path, as the list of categories names it; empty when
// path is not a file of the base's Category/ folder.
QByteArray CategoryOfFile(const QString &baseFolder, const QString &path)
{
    const QString categories = CanonicalPath(ResolveInBase(baseFolder, BaseLayout::Categories));
    const QString file = CanonicalPath(path);
    const QString name = LastName(file);
    if (categories.isEmpty() || file != categories + QLatin1Char('/') + name || !IsRegularFile(file)
        || IsWriterTemporaryName(EncodePath(name)))
        return QByteArray();
    return Cp1251Name(name);
}

// The template comes from the working folder, which is written again when it is missing (a
// second copy of the program removes it when it closes). Should it go again at once, the
// program's own copy, the same bytes, is used.
QString LoadTemplate(LineList &page)
{
    try {
        page.loadFromFile(WorkDirWithResources() + QStringLiteral("template.html"));
        return QString();
    } catch (const StorageError &error) {
        QFile resource(Res::Page);
        if (!resource.open(QIODevice::ReadOnly))
            return QStringLiteral("Шаблон не найден! ") + error.message();
        page.setText(resource.readAll());
        return QString();
    }
}

// The page's body: a line the author left as it was keeps its bytes on disk; a character code
// page 1251 cannot hold becomes a character reference, which the page shows as typed.
QString BodyBytes(const FilingRequest &request, QByteArray &body)
{
    QHash<QString, QByteArray> unchanged;
    for (const QByteArray &line : request.editedBody)
        unchanged.insert(FromCp1251(line), line);
    QByteArrayList lines;
    for (const QString &line : request.text.split(QLatin1Char('\n')))
        lines << unchanged.value(line, ToCp1251WithReferences(line));
    body = lines.join("\r\n");
    return QString();
}

// Everything is checked before anything is written.
QString FilingRefusal(const QString &baseFolder, const FilingRequest &request, QByteArray &title,
                      QByteArray &body)
{
    if (request.title.isEmpty())
        return QStringLiteral("Введите заголовок!");
    if (QString refusal = Cp1251Refusal(request.title, QStringLiteral("В заголовке"), title); !refusal.isEmpty())
        return refusal;
    if (QString refusal = TitleLengthRefusal(title); !refusal.isEmpty())
        return refusal;
    if (QString refusal = BodyBytes(request, body); !refusal.isEmpty())
        return refusal;
    return CategoryRefusal(request.category, ExistingCategory(baseFolder, request.category).isEmpty(), title);
}

// Working copies removed by closing the editor are fetched again from where the pictures were
// chosen.
void StagePicturesAgain(const FilingRequest &request)
{
    for (const QString &name : request.pictures) {
        if (PathExists(StagedPicture(request, name)))
            continue;
        CopyFileAtomic(request.pictureSources.value(name, StagedPicture(request, name)),
                       StagedFolder(request.stagingFolder, kStagedArticles) + name);
    }
}

// Where a filing puts what, decided under the lock from the base as it is at that moment. Paths
// are spelled as on disk (found the way Windows finds them), or as they will be made.
struct FilingPlan
{
    QString categoryPath;
    QString source;          // the category file to add the entry to: the base's, or a copy
    QString articlesFolder;  // native, with a trailing '/'
    QString pageFolder;      // native, with a trailing '/'
    QByteArray storedFolder; // "Articles\\Uhod"
    QString pageFile;
    QStringList copies;      // staged names of the pictures to copy
    QHash<QString, QString> finalNames; // staged name -> name in the base
    // The article the filing replaces: its title as the category spells it, its entry's path, and
    // its page and pictures, kept before they are written over.
    QByteArray replacedTitle;
    QByteArray replacedPath;
    QStringList replacedFiles;
};

// The page's file name, without ".html": "Зарядка 5/10 В" -> "Zaryadka_5_10_V".
QByteArray PageName(const FilingRequest &request)
{
    return WindowsSafeName(WithoutFirstQuestionMark(request.articleFile));
}

// The category's folder under Articles/: "Уход" -> "Uhod".
QByteArray ArticleFolderName(const FilingRequest &request)
{
    return WindowsSafeName(TranslitName(request.category));
}

// The page of the article replaced, when its entry names a page of Articles/ whose folder is
// there: the new article is written over it. An entry naming anything else (a picture, a file
// outside Articles/) is never followed: a new page is made.
bool PlanOwnPage(BasePathResolver &base, const QByteArray &ownPage, FilingPlan &plan)
{
    const qsizetype ownSlash = ownPage.lastIndexOf('\\');
    if (!ownPage.endsWith(kPageExtension) || ownSlash <= 0
        || !ownPage.toLower().startsWith(QByteArray(BaseLayout::StoredArticles).toLower()))
        return false;
    try {
        const QString page = base.stored(ownPage);
        const QString folder = page.left(page.lastIndexOf(QLatin1Char('/')) + 1);
        if (!IsFolder(folder))
            return false;
        plan.pageFolder = folder;
        plan.storedFolder = ownPage.left(ownSlash);
        plan.pageFile = LastName(page);
        return true;
    } catch (const StorageError &) {
        return false; // an entry pointing out of the base is not followed
    }
}

// A page name in the category's article folder that no page there has and no entry points at.
void PlanNewPage(BasePathResolver &base, const FilingRequest &request, FilingPlan &plan,
                 FilingResult &result)
{
    plan.pageFolder = WithTrailingSlash(
        base.resolve(plan.articlesFolder + FileNameFromCp1251(ArticleFolderName(request))));
    plan.storedFolder = BaseLayout::StoredArticles + Cp1251Name(LastName(plan.pageFolder));
    const QSet<QString> entryPages = EntryPages(plan.source);
    const auto taken = [&](const QByteArray &name) {
        return PathExists(base.resolve(plan.pageFolder + FileNameFromCp1251(name)))
               || entryPages.contains(UpperCaseName(FromCp1251(plan.storedFolder + '\\' + name)));
    };
    const QByteArray pageName = PageName(request);
    result.wantedPage = FittedPageName(pageName, plan.storedFolder) + kPageExtension;
    QByteArray name = result.wantedPage;
    for (int number = 2; taken(name); ++number) {
        const int reserve = int(QByteArray::number(number).size()) + 1;
        name = NumberedName(FittedPageName(pageName, plan.storedFolder, reserve) + kPageExtension, number);
    }
    plan.pageFile = FileNameFromCp1251(name);
}

// The article of the category the filing replaces, if any: the title's own entry (in any letter
// case) when the author agreed to replace it, the entry of the article being edited. Else the
// refusal: the title stands and the author was not asked, or the edited article changed.
QString PlanReplaced(const FilingRequest &request, const QByteArray &title, FilingPlan &plan,
                     FilingResult &result)
{
    const IniFile category(plan.source);
    const QByteArray standing = plan.source.isEmpty() ? QByteArray() : category.sectionName(title);
    const QString shownCategory = FromCp1251(result.category);
    if (request.editedPage.isEmpty()) {
        if (standing.isEmpty())
            return QString();
        if (!request.replaceStanding) {
            result.standing = {result.category, standing, category.readString(standing, "path", QByteArray())};
            return QStringLiteral("В категории «%1» уже есть статья «%2». Статья не добавлена.")
                .arg(shownCategory, FromCp1251(standing));
        }
        plan.replacedTitle = standing;
    } else {
        const QByteArray edited = plan.source.isEmpty() ? QByteArray() : category.sectionName(request.editedTitle);
        if (edited.isEmpty() || !SameStoredPath(category.readString(edited, "path", QByteArray()), request.editedPage))
            return QStringLiteral("Статью «%1» в категории «%2» за это время изменили или убрали. Откройте её "
                                  "для правки заново.")
                .arg(FromCp1251(request.editedTitle), shownCategory);
        if (!standing.isEmpty() && standing != edited)
            return QStringLiteral("В категории «%1» уже есть другая статья «%2». Выберите другой заголовок.")
                .arg(shownCategory, FromCp1251(standing));
        plan.replacedTitle = edited;
        result.edited = true;
    }
    plan.replacedPath = category.readString(plan.replacedTitle, "path", QByteArray());
    return QString();
}

// The category file as it is now (another copy of the program may have filed into it a moment
// ago), and the page: the page of the article replaced, else a new one.
FilingPlan PlanPage(const QString &baseFolder, BasePathResolver &base, const FilingRequest &request,
                    const QByteArray &title, FilingResult &result)
{
    FilingPlan plan;
    plan.categoryPath = base.categoryFile(request.category);
    const QString staged = StagedCategoryFile(request.stagingFolder, request.category);
    plan.source = PathExists(plan.categoryPath) ? plan.categoryPath
                  : PathExists(staged)          ? staged
                                                : QString();
    plan.articlesFolder = WithTrailingSlash(base.inBase(BaseLayout::Articles));

    result = FilingResult();
    result.category = PathExists(plan.categoryPath) ? ExistingCategoryName(baseFolder, request.category)
                                                    : request.category;
    result.title = title;
    result.refusal = PlanReplaced(request, title, plan, result);
    if (!result.filed())
        return plan;
    result.replacedOwnPage = PlanOwnPage(base, plan.replacedPath, plan);
    if (!result.replacedOwnPage)
        PlanNewPage(base, request, plan, result);
    result.storedPage = plan.storedFolder + '\\' + Cp1251Name(plan.pageFile);
    if (result.replacedOwnPage)
        plan.replacedFiles = ReplacedFiles(base, plan.pageFolder + plan.pageFile);
    return plan;
}

// Each picture once, beside the page: the same file already there is used as it is, a name
// another picture has is passed over for a free one, and the text's <img> follows.
void PlanPictures(BasePathResolver &base, const FilingRequest &request, FilingPlan &plan,
                  QByteArray &body, FilingResult &result)
{
    QSet<QString> namesOfThisFiling = {UpperCaseName(plan.pageFile)};
    for (const QString &name : request.pictures) {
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
                } else if (IsRegularFile(onDisk) && SameBytes(onDisk, StagedPicture(request, name))) {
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
QString PathsRefusal(const FilingPlan &plan, const FilingResult &result)
{
    QStringList faults;
    if (!result.replacedOwnPage)
        faults << LengthFault(plan.storedFolder, true) << LengthFault(result.storedPage);
    if (!PathExists(plan.categoryPath))
        faults << LengthFault(BaseLayout::StoredCategories + result.category);
    for (const QString &name : std::as_const(plan.copies))
        faults << LengthFault(plan.storedFolder + '\\' + Cp1251Name(plan.finalNames.value(name)));
    faults.removeAll(QString());
    if (faults.isEmpty())
        return QString();
    return QStringLiteral("Статью «%1» нельзя добавить: %2.").arg(FromCp1251(result.title), faults.first());
}

// Nothing of the plan may leave the base, and nothing may stand where a folder or the category
// file goes.
void CheckPlacesFree(const QString &baseFolder, const FilingPlan &plan, const QString &categoryFolder,
                     const QString &pagePath)
{
    for (const QString &folder : {plan.articlesFolder, plan.pageFolder, categoryFolder}) {
        CheckInsideBase(baseFolder, folder);
        CheckInTheWay(folder, true);
    }
    CheckInTheWay(plan.categoryPath, false);
    CheckInsideBase(baseFolder, plan.categoryPath);
    CheckInsideBase(baseFolder, pagePath);
    for (const QString &name : std::as_const(plan.copies))
        CheckInsideBase(baseFolder, plan.pageFolder + plan.finalNames.value(name));
}

// The article replaced is kept in the user's data folder before anything of it is written over.
QString KeepReplaced(const QString &baseFolder, const FilingPlan &plan, const FilingResult &result)
{
    if (plan.replacedTitle.isEmpty())
        return QString();
    return ReplacedArticles::forBase(baseFolder).keep(baseFolder, result.category, plan.replacedTitle,
                                                      plan.replacedPath, plan.replacedFiles,
                                                      plan.replacedTitle == result.title ? QByteArray() : result.title);
}

FilingNote NoteOf(const FilingPlan &plan, const FilingResult &result)
{
    FilingNote note;
    note.folder = plan.storedFolder;
    note.category = BaseLayout::StoredCategories + result.category;
    note.title = result.title;
    if (!result.replacedOwnPage)
        note.page = result.storedPage;
    for (const QString &name : std::as_const(plan.copies))
        note.pictures << plan.storedFolder + '\\' + Cp1251Name(plan.finalNames.value(name));
    return note;
}

// ---- writes another computer may undo -------------------------------------------------------
//
// The filing lock keeps two computers from writing the base at once, but a network folder may
// not hold it (a server that fails an exclusive create, a cache that shows an old file). Every
// file two computers write is read back after the write; what the other computer's write took
// away is written again, a few times at most.

constexpr int kWritesAgain = 3;

// The file, or its folder, replaced by another computer at that very moment: not a failure of
// this write, which is done again.
bool ReplacedMeanwhile(const StorageError &error)
{
    return error.systemError() == ENOENT || error.systemError() == ESTALE;
}

template <typename Write>
void WriteRetryingReplaced(const Write &write, int &writtenAgain)
{
    for (int again = 0;; ++again) {
        try {
            write();
            return;
        } catch (const StorageError &error) {
            if (!ReplacedMeanwhile(error) || again == kWritesAgain)
                throw;
        }
        ++writtenAgain;
    }
}

QByteArray ReadBack(const QString &path, int &writtenAgain)
{
    QByteArray bytes;
    try {
        WriteRetryingReplaced([&] { bytes = ReadRegularFile(path); }, writtenAgain);
    } catch (const StorageError &error) {
        if (!ReplacedMeanwhile(error))
            throw;
    }
    return bytes; // empty when it stayed away: everything is missing then
}

// A category file's entries, each with its lines as they stand:
// "[A]\r\npath=x\r\n[B]\r\npath=y\r\n" -> {"A", "[A]\r\npath=x\r\n"}, {"B", "[B]\r\npath=y\r\n"}.
QList<std::pair<QByteArray, QByteArray>> EntriesOf(const QByteArray &bytes)
{
    QList<std::pair<QByteArray, QByteArray>> entries;
    LineList lines;
    lines.setText(bytes);
    for (const QByteArray &line : lines.lines()) {
        QByteArray title;
        if (TitleOfLine(line, title))
            entries.append({title, QByteArray()});
        if (!entries.isEmpty())
            entries.last().second += line + "\r\n";
    }
    return entries;
}

// The path of title's entry in a category file's bytes; empty when it has none.
QByteArray EntryPath(const QByteArray &entry)
{
    LineList lines;
    lines.setText(entry);
    for (const QByteArray &line : lines.lines()) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && line.left(equals).trimmed().toLower() == "path")
            return line.mid(equals + 1).trimmed();
    }
    return QByteArray();
}

// The category file's text as it is to be written again, in code page 1251: another computer may
// have saved it in UTF-8 meanwhile, which must then fit 1251 whole.
QByteArray Cp1251TextToRewrite(const QString &categoryPath, const QByteArray &bytes)
{
    bool fits = false;
    const QByteArray text = Cp1251OfText(bytes, &fits);
    if (!fits)
        IniFile(categoryPath).checkCanWrite(); // says which character 1251 lacks
    if (!fits)
        throw StorageError(QStringLiteral("Не удалось записать файл «%1»: он сохранён в UTF-8, и в нём есть "
                                          "знаки, которых нет в кодировке Windows-1251.")
                               .arg(QDir::toNativeSeparators(categoryPath)));
    return text;
}

// Writes the entry of title into the category file and makes sure that it and every entry the
// file held before are there when read back; another computer's write may have replaced the
// file with its own version a moment later. From source, the category file as the plan found it
// (the base's, or the working copy that starts a new category).
void WriteEntryKept(const QString &categoryPath, const QString &source, const QString &stagedSource,
                    const QByteArray &title, const QByteArray &storedPage, FilingResult &result)
{
    // Compared as the code page 1251 text they are written in: a file saved in UTF-8 is written
    // back whole in 1251, and its entries are the same entries.
    const QByteArray before =
        source.isEmpty() || !IsRegularFile(source) ? QByteArray() : Cp1251OfText(ReadRegularFile(source));
    if (source == stagedSource) {
        IniFile(source).writeString(title, QByteArrayLiteral("path"), storedPage);
        WriteRetryingReplaced([&] { CopyFileAtomic(source, categoryPath); }, result.writtenAgain);
    } else {
        WriteRetryingReplaced([&] { IniFile(categoryPath).writeString(title, QByteArrayLiteral("path"), storedPage); },
                              result.writtenAgain);
    }
    // Titles are names of sections, which match without regard to letter case.
    const auto folded = [](const QByteArray &name) { return UpperCaseName(FromCp1251(name)); };
    const QString ownTitle = folded(title);
    for (int again = 0;; ++again) {
        const QByteArray after = Cp1251TextToRewrite(categoryPath, ReadBack(categoryPath, result.writtenAgain));
        QSet<QString> present;
        bool ownThere = false;
        for (const auto &[entryTitle, lines] : EntriesOf(after)) {
            present.insert(folded(entryTitle));
            ownThere = ownThere || (folded(entryTitle) == ownTitle && EntryPath(lines) == storedPage);
        }
        QByteArray lost;
        for (const auto &[entryTitle, lines] : EntriesOf(before)) {
            if (folded(entryTitle) != ownTitle && !present.contains(folded(entryTitle)))
                lost += lines;
        }
        if (ownThere && lost.isEmpty())
            return;
        if (again == kWritesAgain)
            throw StorageError(QStringLiteral("Не удалось записать категорию «%1»: другой компьютер "
                                              "переписывал её в то же время, и после %2 попыток в ней "
                                              "всё ещё не хватало статей. Добавьте статью ещё раз.")
                                   .arg(FromCp1251(result.category))
                                   .arg(kWritesAgain + 1));
        ++result.writtenAgain;
        QByteArray merged = after;
        if (!merged.isEmpty() && !merged.endsWith('\n'))
            merged += "\r\n";
        WriteRetryingReplaced([&] {
            WriteFileAtomic(categoryPath, merged + lost);
            if (!ownThere)
                IniFile(categoryPath).writeString(title, QByteArrayLiteral("path"), storedPage);
        }, result.writtenAgain);
    }
}

// A category file saved in UTF-8 is written back whole in code page 1251, which it must fit: the
// refusal naming the character it lacks, before anything is written. A file that cannot be read
// at all is a failure, as everywhere.
QString EncodingRefusal(const QString &source)
{
    if (source.isEmpty() || !IsRegularFile(source))
        return QString();
    bool fits = false;
    Cp1251OfText(ReadRegularFile(source), &fits);
    if (fits)
        return QString();
    try {
        IniFile(source).checkCanWrite();
    } catch (const StorageError &error) {
        return error.message();
    }
    return QString();
}

// Under the base's filing lock, from the base as it is now; nothing is written before
// everything is decided and checked. Pictures, then the page, then the entry: a filing cut
// short leaves no entry pointing at a page that is not there; one that fails takes away what it
// wrote at once, and a killed one's note lets the next holder of the lock remove it.
FilingResult FileIntoBase(const QString &baseFolder, const FilingRequest &request,
                          const QByteArray &title, QByteArray body, LineList &page)
{
    FilingLock lock(baseFolder, request.lockWaitMs);
    BasePathResolver base(baseFolder);
    FilingResult result;
    FilingPlan plan = PlanPage(baseFolder, base, request, title, result);
    result.lockTakenOver = lock.takenOver();
    if (!result.filed())
        return result;
    PlanPictures(base, request, plan, body, result);
    result.refusal = PathsRefusal(plan, result);
    if (!result.filed())
        return result;
    const QString categoryFolder = plan.categoryPath.left(plan.categoryPath.lastIndexOf(QLatin1Char('/')) + 1);
    const QString pagePath = plan.pageFolder + plan.pageFile;
    CheckPlacesFree(baseFolder, plan, categoryFolder, pagePath);
    result.refusal = EncodingRefusal(plan.source);
    if (!result.filed())
        return result;
    result.replacedId = KeepReplaced(baseFolder, plan, result);
    lock.writing(NoteOf(plan, result));

    MadeFolders made;
    try {
        made.make(plan.articlesFolder);
        made.make(plan.pageFolder);
        made.make(categoryFolder);
        for (const QString &name : std::as_const(plan.copies)) {
            WriteRetryingReplaced(
                [&] { CopyFileAtomic(StagedPicture(request, name), plan.pageFolder + plan.finalNames.value(name)); },
                result.writtenAgain);
        }
        page.replace(PageTemplate::BodyLine, body);
        WriteRetryingReplaced([&] { WriteFileAtomic(pagePath, page.text()); }, result.writtenAgain);
        if (!plan.replacedTitle.isEmpty())
            WriteRetryingReplaced([&] { IniFile(plan.categoryPath).renameSection(plan.replacedTitle, title); },
                                  result.writtenAgain);
        WriteEntryKept(plan.categoryPath, plan.source, StagedCategoryFile(request.stagingFolder, request.category),
                       title, result.storedPage, result);
    } catch (...) {
        lock.undo(); // the page and pictures first: the folders made for them go after
        throw;
    }
    made.keep();
    lock.done();
    return result;
}

FilingResult Refused(const QString &refusal)
{
    FilingResult result;
    result.refusal = refusal;
    return result;
}

} // namespace

QStringList PictureNamesInText(const QString &text)
{
    static const QString kSrc = QStringLiteral("src");
    QStringList names;
    for (qsizetype at = text.indexOf(kSrc, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(kSrc, at + kSrc.size(), Qt::CaseInsensitive)) {
        if (at > 0 && (text.at(at - 1).isLetterOrNumber() || text.at(at - 1) == QLatin1Char('-')))
            continue;
        const QString name = AttributeValue(text, at + kSrc.size()).trimmed();
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
            || name.contains(QLatin1Char(':')) || names.contains(name))
            continue;
        names << name;
    }
    return names;
}

QString Cp1251Refusal(const QString &text, const QString &where, QByteArray &bytes)
{
    bool ok = false;
    bytes = ToCp1251(text, &ok);
    if (ok)
        return QString();
    for (const char32_t code : text.toUcs4()) {
        const QString character = QString::fromUcs4(&code, 1);
        ToCp1251(character, &ok);
        if (!ok) {
            return QStringLiteral("%1 есть символ «%2» (U+%3), которого нет в кодовой странице "
                                  "1251. Замените его.")
                .arg(where, character,
                     QString::number(uint(code), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        }
    }
    return QString();
}

QString CategoryRefusal(const QByteArray &name, bool isNew, const QByteArray &title)
{
    if (const QString refusal = TitleLengthRefusal(title); !refusal.isEmpty())
        return refusal;
    const QString shownName = FromCp1251(name);
    QString fault = NameFault(name);
    if (fault.isEmpty() && isNew)
        fault = WindowsNameFault(name);
    if (!fault.isEmpty())
        return QStringLiteral("Название категории «%1» не годится для имени файла: %2.").arg(shownName, fault);
    const QByteArray folder = WindowsSafeName(TranslitName(name));
    if (const QString fault = NameFault(folder); !fault.isEmpty())
        return QStringLiteral("Из названия категории «%1» не получается имя папки: %2.").arg(shownName, fault);
    if (const QString fault = TitleFault(title); !fault.isEmpty())
        return QStringLiteral("Заголовок «%1» не годится: %2.").arg(FromCp1251(title), fault);
    const QByteArray storedFolder = BaseLayout::StoredArticles + folder;
    const QByteArray wholePage = WindowsSafeName(WithoutFirstQuestionMark(TranslitName(title)));
    const QString pageFault = wholePage.isEmpty() ? QStringLiteral("имя получается пустым") : CharacterFault(wholePage);
    if (!pageFault.isEmpty())
        return QStringLiteral("Из заголовка «%1» не получается имя файла страницы: %2.").arg(FromCp1251(title), pageFault);
    // A long title only makes a shorter page name; the folder must leave room for one.
    const QByteArray page = FittedPageName(wholePage, storedFolder);
    for (const QString &fault : {isNew ? LengthFault(BaseLayout::StoredCategories + name) : QString(),
                                 LengthFault(storedFolder, true),
                                 LengthFault(storedFolder + '\\' + (page.isEmpty() ? wholePage.left(1) : page) + kPageExtension)}) {
        if (!fault.isEmpty())
            return QStringLiteral("Статью «%1» нельзя добавить: %2.").arg(FromCp1251(title), fault);
    }
    return QString();
}

// Any refusal or failure stops the filing with everything still in the staging folder, so the
// author can put it right and file again.
FilingResult FileArticle(const QString &baseFolder, const FilingRequest &request)
{
    const QString folder = WithTrailingSlash(baseFolder);
    LineList page;
    if (const QString refusal = LoadTemplate(page); !refusal.isEmpty())
        return Refused(refusal);
    QByteArray title;
    QByteArray body;
    if (const QString refusal = FilingRefusal(folder, request, title, body); !refusal.isEmpty())
        return Refused(refusal);
    page.replace(PageTemplate::TitleLine, title);
    FilingRequest used = request;
    used.pictures = UsedPictures(request);
    StagePicturesAgain(used);
    RemoveStaleStagingDirs();
    return FileIntoBase(folder, used, title, body, page);
}

void StampBaseVersion(const QString &baseFolder, const QByteArray &version)
{
    const QString folder = WithTrailingSlash(baseFolder);
    const FilingLock lock(folder);
    const QString file = ResolveInBase(folder, BaseLayout::VersionFile);
    CheckInsideBase(folder, file);
    const QByteArray bytes = version + "\r\n";
    int writtenAgain = 0;
    for (int again = 0;; ++again) {
        WriteRetryingReplaced([&] { WriteFileAtomic(file, bytes); }, writtenAgain);
        if (ReadBack(file, writtenAgain) == bytes)
            return;
        if (again == kWritesAgain)
            throw StorageError(QStringLiteral("Не удалось записать версию базы в файл «%1»: другой "
                                              "компьютер менял его в то же время. Попробуйте ещё раз.")
                                   .arg(Native(file)));
    }
}

namespace {

QString CategoryAsShown(const QString &baseFolder, const QByteArray &category)
{
    return baseFolder.isEmpty() ? FromCp1251(category) : ShownCategoryName(baseFolder, category);
}

} // namespace

QString FilingConfirmation(const FilingResult &result, const QString &baseFolder)
{
    const QString title = FromCp1251(result.title);
    const QString category = CategoryAsShown(baseFolder, result.category);
    QString message = result.edited            ? QStringLiteral("Статья «%1» в категории «%2» исправлена.").arg(title, category)
                      : result.replacedOwnPage ? QStringLiteral("Статья «%1» в категории «%2» заменена новой.").arg(title, category)
                                               : QStringLiteral("Статья «%1» добавлена в категорию «%2».").arg(title, category);
    const QByteArray pageFile = result.storedPage.mid(result.storedPage.lastIndexOf('\\') + 1);
    if (!result.replacedOwnPage && pageFile != result.wantedPage)
        message += QStringLiteral(" Имя %1 занято другой статьёй, страница названа %2.")
                       .arg(FromCp1251(result.wantedPage), FromCp1251(pageFile));
    for (const auto &[from, to] : result.renamedPictures)
        message += QStringLiteral(" Имя %1 занято другим рисунком, рисунок назван %2.").arg(from, to);
    if (!result.lockTakenOver.isEmpty())
        message += QLatin1Char(' ') + result.lockTakenOver;
    return message;
}

StandingArticle FindStandingArticle(const QString &baseFolder, const FilingRequest &request)
{
    const QString folder = WithTrailingSlash(baseFolder);
    bool ok = false;
    const QByteArray title = ToCp1251(request.title, &ok);
    const QByteArray category = ExistingCategory(folder, request.category);
    if (!ok || title.isEmpty() || category.isEmpty() || !request.editedPage.isEmpty())
        return StandingArticle();
    const IniFile file(ResolveCategoryFile(folder, category));
    const QByteArray standing = file.sectionName(title);
    if (standing.isEmpty())
        return StandingArticle();
    return {category, standing, file.readString(standing, "path", QByteArray())};
}

QString ReplaceQuestion(const StandingArticle &article, const QString &baseFolder)
{
    return QStringLiteral("В категории «%1» уже есть статья «%2». Заменить её?")
        .arg(CategoryAsShown(baseFolder, article.category), FromCp1251(article.title));
}

QString RestoreReplacedArticle(const QString &baseFolder, const QString &replacedId)
{
    const QString folder = WithTrailingSlash(baseFolder);
    FilingLock lock(folder);
    return ReplacedArticles::forBase(folder).restore(folder, replacedId);
}

namespace {

// The category's entry that names pageFile (as the base's paths resolve), and its title.
bool FindEntryOfPage(BasePathResolver &base, const QString &categoryFile, const QString &pageFile,
                     QByteArray &title, QByteArray &storedPage)
{
    if (!IsRegularFile(categoryFile))
        return false;
    const IniReader entries(categoryFile);
    for (const QByteArray &candidate : ReadCategoryTitles(categoryFile)) {
        const QByteArray path = entries.readString(candidate, "path", QByteArray());
        try {
            if (!path.isEmpty() && CanonicalPath(base.stored(path)) == pageFile) {
                title = candidate;
                storedPage = path;
                return true;
            }
        } catch (const StorageError &) {
            // An entry pointing out of the base names no page of it.
        }
    }
    return false;
}

// A page the editor made: the template's lines around the body where the template has them.
bool IsEditorsPage(const LineList &page)
{
    LineList model;
    if (!LoadTemplate(model).isEmpty() || !HasTemplateLayout(page))
        return false;
    const PageLines body = ArticleBodyLines(PageLayoutLineCount(page));
    const PageLines modelBody = ArticleBodyLines(PageLayoutLineCount(model));
    return !body.isEmpty() && page.at(PageTemplate::TitleLine - 1) == model.at(PageTemplate::TitleLine - 1)
           && page.at(body.first - 1) == model.at(modelBody.first - 1)
           && page.at(body.last + 1) == model.at(modelBody.last + 1);
}

} // namespace

ArticleForEditing ReadArticleForEditing(const QString &baseFolder, const QString &pageFile,
                                        const QByteArray &category)
{
    const QString folder = WithTrailingSlash(baseFolder);
    BasePathResolver base(folder);
    ArticleForEditing article;
    const QString page = CanonicalPath(pageFile);
    QByteArrayList categories = CategoryChoices(folder);
    if (!category.isEmpty())
        categories.prepend(category);
    for (const QByteArray &name : std::as_const(categories)) {
        if (IsPlainFileName(FileNameFromCp1251(name))
            && FindEntryOfPage(base, base.categoryFile(name), page, article.title, article.storedPage)) {
            article.category = ExistingCategoryName(folder, name);
            break;
        }
    }
    if (article.category.isEmpty()) {
        article.refusal = QStringLiteral("Страница «%1» не записана ни в одну категорию базы: править в "
                                         "редакторе можно только статью категории.")
                              .arg(Native(pageFile));
        return article;
    }
    LineList lines;
    lines.loadFromFile(page);
    if (!IsEditorsPage(lines)) {
        article.refusal = QStringLiteral("Страница «%1» устроена не так, как страницы редактора: её нельзя "
                                         "править в редакторе.")
                              .arg(Native(pageFile));
        return article;
    }
    const QByteArray body = PageBodyText(lines);
    article.text = FromCp1251(body).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    article.bodyLines = body.split('\n');
    for (QByteArray &line : article.bodyLines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    article.pictures = PicturesBesidePage(base, page, body);
    return article;
}

QByteArrayList CategoryChoices(const QString &baseFolder)
{
    const QString folder = WithTrailingSlash(ResolveInBase(WithTrailingSlash(baseFolder), BaseLayout::Categories));
    QByteArrayList names;
    ListFiles(folder, QStringLiteral("*.*"), names);
    BasePathResolver base(WithTrailingSlash(baseFolder));
    QByteArrayList categories;
    for (const QByteArray &name : std::as_const(names)) {
        if (IsPlainFileName(FileNameFromCp1251(name)) && IsRegularFile(base.categoryFile(name)))
            categories << name;
    }
    return categories;
}

PreviewPage StagePreview(const FilingRequest &request)
{
    PreviewPage preview;
    LineList page;
    QByteArray title;
    QByteArray body;
    preview.refusal = LoadTemplate(page);
    if (preview.refusal.isEmpty())
        preview.refusal = Cp1251Refusal(request.title, QStringLiteral("В заголовке"), title);
    if (preview.refusal.isEmpty())
        preview.refusal = BodyBytes(request, body);
    if (!preview.refusal.isEmpty())
        return preview;
    page.replace(PageTemplate::TitleLine, title);
    page.replace(PageTemplate::BodyLine, body);
    FilingRequest used = request;
    used.pictures = UsedPictures(request);
    StagePicturesAgain(used);
    preview.page = StagedFolder(request.stagingFolder, kStagedArticles) + kPreviewPage;
    page.saveToFile(preview.page);
    preview.workDir = WorkDirWithResources();
    PreparePageFile(preview.page, preview.workDir, request.stagingFolder);
    return preview;
}

// ---- the draft ------------------------------------------------------------------------------

// What killed runs left: their staging folders, and the writer's files of a filing cut short.
ArticleDraft::ArticleDraft(const QString &baseFolder) : FBaseFolder(WithTrailingSlash(baseFolder))
{
    try {
        RemoveStaleStagingDirs();
        TidyAfterInterruptedFiling(FBaseFolder);
    } catch (const StorageError &) {
        // Tidying is tried again at every filing.
    }
}

ArticleDraft::~ArticleDraft()
{
    try {
        RemoveOwnStagingDir();
    } catch (const StorageError &) {
        // The next start removes it.
    }
}

QString ArticleDraft::stagingFolder() const
{
    return StagingDir();
}

QString ArticleDraft::stagedPicture(const QString &name) const
{
    return stagingFolder() + kStagedArticles + name;
}

QString ArticleDraft::stagedPreview() const
{
    return stagingFolder() + kStagedArticles + kPreviewPage;
}

QString ArticleDraft::stagedCategoryFile() const
{
    return StagedCategoryFile(stagingFolder(), FCategory);
}

// Two different pictures of one name in one article (phones name them all "1.jpg"): the second
// gets a free name. The same picture again keeps its name.
QString ArticleDraft::pictureNameFor(const QString &file, const QString &name) const
{
    QString candidate = name;
    for (int number = 2; FPictures.contains(candidate); ++number) {
        const QString source = FPictureSources.value(candidate);
        if (source == QFileInfo(file).absoluteFilePath() || SameBytes(source, file))
            return candidate;
        candidate = FileNameFromCp1251(NumberedName(Cp1251FromFileName(name), number));
    }
    return candidate;
}

QString ArticleDraft::addPicture(const QString &file, QString &refusal)
{
    const QString chosenName = QFileInfo(file).fileName();
    QByteArray nameBytes;
    refusal = Cp1251Refusal(chosenName, QStringLiteral("В имени рисунка"), nameBytes);
    if (!refusal.isEmpty())
        return QString();
    const QByteArray safeName = WindowsSafeName(nameBytes);
    QString fault = NameFault(safeName);
    if (fault.isEmpty() && safeName.toLower().endsWith(kPageExtension))
        fault = QStringLiteral("файл .html стал бы страницей базы");
    if (!fault.isEmpty()) {
        refusal = QStringLiteral("Рисунок «%1» нельзя положить в базу: %2.").arg(chosenName, fault);
        return QString();
    }
    const QString name = pictureNameFor(file, FileNameFromCp1251(safeName));
    CopyFileAtomic(file, StagedFolder(stagingFolder(), kStagedArticles) + name);
    FPictures.append(name);
    FPictureSources.insert(name, QFileInfo(file).absoluteFilePath());
    return name;
}

// A category file of the base is used where it is, and read afresh when the article is filed;
// a file from elsewhere named like a category of the base (in any letter case) is that category.
// Only a file that starts a new category is copied, and its copy starts the category file; a new
// working copy replaces the one of the category chosen before, which was only a copy.
QByteArray ArticleDraft::chooseCategory(QByteArray name, const QByteArray &title, const QString &chosenFile,
                                        bool &isNew, QString &refusal)
{
    if (!chosenFile.isEmpty()) {
        name = CategoryOfFile(FBaseFolder, chosenFile);
        if (name.isEmpty()) {
            refusal = QStringLiteral("«%1» — не категория этой базы: категорией может быть только файл "
                                     "из её папки Category.")
                          .arg(Native(chosenFile));
            return QByteArray();
        }
    }
    const QByteArray existing = ExistingCategory(FBaseFolder, name);
    isNew = existing.isEmpty();
    if (!isNew)
        name = existing;
    refusal = CategoryRefusal(name, isNew, title);
    if (!refusal.isEmpty())
        return QByteArray();
    setCategory(name);
    if (!isNew)
        RemoveIfExists(stagedCategoryFile());
    FArticleFile = TranslitName(title);
    return name;
}

// Another category makes the article edited a new one there; the edited one stays as it is.
void ArticleDraft::setCategory(const QByteArray &name)
{
    if (!FCategory.isEmpty() && FCategory != name) {
        RemoveIfExists(stagedCategoryFile());
        FEditedTitle.clear();
        FEditedPage.clear();
    }
    FCategory = name;
}

QString ArticleDraft::edit(const ArticleForEditing &article)
{
    if (!article.refusal.isEmpty())
        return article.refusal;
    removeWorkingCopies();
    clear();
    for (const QString &picture : article.pictures) {
        QString refusal;
        addPicture(picture, refusal); // a picture that cannot be staged stays in the base as it is
    }
    setCategory(article.category);
    const QByteArray pageFile = article.storedPage.mid(article.storedPage.lastIndexOf('\\') + 1);
    FArticleFile = pageFile.left(pageFile.size() - kPageExtension.size());
    FEditedTitle = article.title;
    FEditedPage = article.storedPage;
    FEditedBody = article.bodyLines;
    return QString();
}

FilingRequest ArticleDraft::request(const QString &title, const QString &text) const
{
    FilingRequest request;
    request.title = title;
    request.text = text;
    request.category = FCategory;
    request.articleFile = FArticleFile;
    request.stagingFolder = stagingFolder();
    request.pictures = FPictures;
    request.pictureSources = FPictureSources;
    request.editedTitle = FEditedTitle;
    request.editedPage = FEditedPage;
    request.editedBody = FEditedBody;
    return request;
}

UnfiledArticle ArticleDraft::withoutPictures(const QString &title, const QString &text) const
{
    UnfiledArticle article;
    article.title = title;
    article.text = text;
    article.category = FCategory;
    article.articleFile = FArticleFile;
    article.editedTitle = FEditedTitle;
    article.editedPage = FEditedPage;
    article.editedBody = FEditedBody;
    return article;
}

UnfiledArticle ArticleDraft::unfiled(const QString &title, const QString &text) const
{
    UnfiledArticle article = withoutPictures(title, text);
    FilingRequest staged = request(title, text);
    staged.pictures.removeDuplicates();
    for (const QString &name : std::as_const(staged.pictures)) {
        FilingRequest one = staged;
        one.pictures = QStringList{name};
        try {
            StagePicturesAgain(one);
            article.pictures << stagedPicture(name);
        } catch (const StorageError &) {
            // A picture gone from where it was chosen is not kept; the text is.
        }
    }
    return article;
}

void ArticleDraft::resume(const UnfiledArticle &article)
{
    removeWorkingCopies();
    clear();
    for (const QString &picture : article.pictures) {
        QString refusal;
        addPicture(picture, refusal);
    }
    FCategory = article.category;
    FArticleFile = article.articleFile;
    FEditedTitle = article.editedTitle;
    FEditedPage = article.editedPage;
    FEditedBody = article.editedBody;
}

UnfiledArticle ArticleDraft::filedAgainLater(const QString &title, const QString &text) const
{
    UnfiledArticle article = withoutPictures(title, text);
    for (const QString &name : PictureNamesInText(text)) {
        if (FPictures.contains(name))
            article.pictures << FPictureSources.value(name, stagedPicture(name));
    }
    return article;
}

void ArticleDraft::removeWorkingCopies() const
{
    for (const QString &name : std::as_const(FPictures))
        RemoveIfExists(stagedPicture(name));
    RemoveIfExists(stagedPreview());
    if (!FCategory.isEmpty())
        RemoveIfExists(stagedCategoryFile());
}

void ArticleDraft::removeStagingFoldersWhenEmpty() const
{
    for (const QString &subfolder : {kStagedArticles, kStagedCategories})
        ::rmdir(EncodePath(stagingFolder() + subfolder).constData());
}

void ArticleDraft::clear()
{
    FCategory.clear();
    FArticleFile.clear();
    FEditedTitle.clear();
    FEditedPage.clear();
    FEditedBody.clear();
    FPictures.clear();
    FPictureSources.clear();
}
