#pragma once

#include "basefs/leftovers.h"

#include <QString>

// Removes the leftovers at least minimumAge seconds old beside conf.ini, in Category/ and in
// Articles/ at any depth (links to folders are not followed), those of the old writer beside a
// category file excepted (see basefs/leftovers.h). Never fails: what cannot be removed (a
// read-only base) stays, still left out of the listings. Returns how many went.
int RemoveWriterLeftovers(const QString &programFolder, int minimumAge = WriterLeftoverAge);
