#pragma once

#include <QString>

// Where the program keeps what belongs to the user and not to a base, by the XDG base folders:
// the one module that knows them. Each name ends without a slash.
namespace UserPlaces {

// $XDG_CONFIG_HOME/mobirum (~/.config/mobirum): mobirum.conf, the base chosen last.
QString Settings();
// $XDG_DATA_HOME/mobirum (~/.local/share/mobirum): the user's own base and the articles a
// filing replaced.
QString Data();
// $XDG_STATE_HOME/mobirum (~/.local/state/mobirum): the reader's history and places of each
// base, and the article left unfiled in the editor (a draft).
QString State();
// $XDG_CACHE_HOME/mobirum (~/.cache/mobirum): the search's store of page bodies.
QString Cache();
// $XDG_RUNTIME_DIR/mobirum: the notes of the windows open in this session.
QString Runtime();

QString SettingsFile();       // Settings()/mobirum.conf
QString ReaderStates();       // State()/reader
QString UnfiledArticles();    // State()/unfiled
QString ReplacedArticles();   // Data()/replaced
QString WindowNotes();        // Runtime()/windows

// Moves the reader's history and the drafts that an earlier version kept in Data() to State(),
// once (later starts find nothing to move). Nothing is lost whenever the program is stopped: an
// entry is renamed across, or, on another file system, copied under a temporary name, renamed
// into place and only then removed; an entry both places hold is left where it is unless the two
// are the same. A failure leaves the rest in place for the next start.
void MoveStateOutOfData();

// The move of one folder's entries into another, as MoveStateOutOfData() makes it. For the tests:
// copy moves as across file systems; steps >= 0 stops (throws Interrupted) after that many
// changes on disk, as a kill would.
struct Interrupted
{
};
void MoveFolder(const QString &from, const QString &to, bool copy = false, int steps = -1);

} // namespace UserPlaces
