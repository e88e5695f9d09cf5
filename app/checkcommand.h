#pragma once

#include <QString>

#include <cstdio>

// "mobirum --check BASE [--repair [--accept-readings]]", for scripts: the base check
// (towindows/basecheck.h) printed on out, one finding a line, in Russian; with repair, the safe
// repairs (with acceptReadings, the guessed readings of names accepted too), what they did and
// did not do, and the check again. The exit status: 0 when nothing is found (after the repairs,
// with repair), 1 when something is, 2 when baseFolder is no base folder. Needs no display.
int RunBaseCheckCommand(const QString &baseFolder, bool repair, bool acceptReadings = false, std::FILE *out = stdout);
