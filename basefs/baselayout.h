#pragma once

#include <QLatin1String>

// The names a base is made of, relative to its folder (the program folder). A base made on
// Windows may spell them in another letter case (CATEGORY/, CONF.INI): they are found on disk
// through BasePathResolver (basefs/basepath.h), never used as they are for a file that exists.
namespace BaseLayout {

// The settings: the last category, the window's placement, the links of the menus.
inline constexpr QLatin1String Settings("conf.ini");
// One file a category, named as the category; each entry names a page of Articles/.
inline constexpr QLatin1String Categories("Category/");
inline constexpr QLatin1String CategoriesFolder("Category");
// The pages, one folder a category (its transliterated name), their pictures beside them.
inline constexpr QLatin1String Articles("Articles/");
inline constexpr QLatin1String ArticlesFolder("Articles");
// The base's version, its first line: "1.07".
inline constexpr QLatin1String VersionFile("Articles/version.txt");
inline constexpr QLatin1String VersionFileName("version.txt");

// The two folders as category entries and filing notes store paths: "Category\\Уход",
// "Articles\\Uhod\\Kak.html".
inline constexpr char StoredCategories[] = "Category\\";
inline constexpr char StoredArticles[] = "Articles\\";
// The page an entry names when its own path is missing: the base's template.
inline constexpr char StoredTemplatePage[] = "Articles\\template.html";

// The program's own files in the base, hidden and named apart from anything a base holds.
// The filing lock (filing/filinglock.h), in the base folder itself: the flock between copies on
// one computer, the file naming the holder for copies on others, the folder under which a stale
// holder's file is replaced, the file in it naming who replaces it, the replacement as it is
// written, and the prefixes of the holder's file and of the takeover folder while they are made
// (then six random letters).
inline constexpr QLatin1String FilingLock(".~mobirum-filing.lock");
inline constexpr QLatin1String FilingOwner(".~mobirum-filing.owner");
inline constexpr QLatin1String FilingTakeover(".~mobirum-filing.takeover");
inline constexpr QLatin1String FilingTakeoverHolder("holder");
inline constexpr QLatin1String FilingOwnerReplacement(".~mobirum-filing.new");
inline constexpr char FilingOwnerMakingPrefix[] = ".~mobirum-owner-";
inline constexpr char FilingTakeoverMakingPrefix[] = ".~mobirum-takeover-";
// The atomic writer's temporary file beside the file it replaces (basefs/basefile.h):
// ".~mobirum-" + six random letters + ".tmp".
inline constexpr char WriterTemporaryPrefix[] = ".~mobirum-";
inline constexpr char WriterTemporarySuffix[] = ".tmp";

} // namespace BaseLayout
