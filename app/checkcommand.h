#pragma once

#include <QString>

#include <cstdio>

// "mobirum --check BASE [--repair]", for scripts: the base check (towindows/basecheck.h) printed
// on out, one finding a line, in Russian; with repair, the safe repairs, what they did and did
// not do, and the check again. The exit status: 0 when nothing is found (after the repairs,
// with repair), 1 when something is, 2 when baseFolder is no base folder. Needs no display.
int RunBaseCheckCommand(const QString &baseFolder, bool repair, std::FILE *out = stdout);
