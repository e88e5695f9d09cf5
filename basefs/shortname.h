#pragma once

#include <QString>
#include <QStringList>

// Windows gives every file whose name does not fit the old 8.3 form a short alias too, and old
// programs and pages written with them link by that alias: "AKKUMU~1\KAK_PO~1.HTM" opens
// Akkumulyatory\Kak_pochistit'_ekran.html there. The alias is made from the long name:
// capitals, without spaces and inner dots, each character of + , ; = [ ] and each character the
// OEM code page (866 on a Russian Windows) lacks as '_'; then its first six characters (fewer
// as the number grows) with "~1" for the first name of that beginning and extension in a folder,
// "~2" for the second, and so on; the extension's first three characters after a dot.
// "Akkumulyatory" -> "AKKUMU~1"; "Kak_pochistit'_ekran.html" -> "KAK_PO~1.HTM";
// "Уход за телефоном" -> "УХОДЗА~1".

// True when name has the form of an alias: up to eight characters with a "~" and a number, and
// up to three after a dot ("AKKUMU~1", "KAK_PO~1.HTM").
bool IsShortAlias(const QString &name);

// The one of names (a folder's entries as text, in the order Windows lists them, which stands
// for the order they were made in) that alias stands for, or -1. Names that fit 8.3 themselves
// get no alias and are not counted. Windows numbers the names it makes after the fourth with a
// checksum of the long name instead ("AK3F2B~5"); those are not found here.
qsizetype EntryOfShortAlias(const QString &alias, const QStringList &names);

// Every one of names that an alias of that beginning and extension can stand for, in the order
// of names: the ones EntryOfShortAlias numbers. Where the order Windows made them in is not
// known (a copy lists them in an order of its own), an alias finds its name for sure only when
// it is the one of them.
QList<qsizetype> EntriesOfAliasBeginning(const QString &alias, const QStringList &names);
