#pragma once

#include <QByteArray>
#include <QString>

// What a write cut short (a kill, a crash, a power cut) leaves in the base: temporary files that
// never got renamed over their target. Listings leave them out, and the next start removes what
// can be told apart from the user's own files for certain.
//
// Two kinds are known:
//  - the atomic writer's own, ".~mobirum-XXXXXX.tmp" (six letters or digits) beside the file it
//    replaces: always left out, and removed once old enough;
//  - those of the writer the program had before, "<name>.XXXXXX" beside "<name>", six random
//    ASCII letters. Real names can look like that ("Samsung.Galaxy" beside "Samsung"), so such a
//    file counts only when its six letters change between capital and small at least twice
//    (words such as "Galaxy", "backup", "BACKUP" change once or never, random letters twice or
//    more in four cases of five; "iPhone" does too, which is why the content must match as
//    well), both it and "<name>" are regular files, and it is a copy of "<name>" being written:
//      * beside a page ("*.html"), conf.ini or version.txt, it begins with the same first line.
//        Nobody names a file "a.html.QwXyzT"; these are removed once old enough.
//      * beside a category file, "<name>" is it with its last section taken away, or begins so
//        (the category as it was, plus the entry being filed; entries filed later only add to
//        "<name>"). Such a file is left out of the category list but never removed: the rule
//        cannot be sure, and a category wrongly hidden comes back by renaming it, while one
//        wrongly removed would lose its entries.
//    One that fails these rules stays listed and is left alone.

// True when name, an entry of the folder dir, is such a leftover (or the temporary file of a
// write going on right now, perhaps by a second running copy of the program).
bool IsWriterLeftover(const QString &dir, const QString &name);

// A leftover younger than this may belong to a write of a second copy of the program still
// running; it is not removed.
constexpr int WriterLeftoverAge = 10 * 60;

// True when name, an entry of the folder dir (its bytes on disk, ending in '/'), is a leftover that
// may be removed once old enough: the atomic writer's own, or the old writer's beside a page,
// conf.ini or version.txt (see above).
bool IsRemovableWriterLeftover(const QByteArray &dir, const QByteArray &name);
