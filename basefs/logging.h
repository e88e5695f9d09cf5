#pragma once

#include <QLoggingCategory>

#include <exception>

// The program's logging categories, one a concern. They are quiet by default: a failure that the
// program turns into a default (a file passed over, a value read as empty, a page shown as it is)
// is logged at the info level, which only a rule turns on:
//   QT_LOGGING_RULES="mobirum.*=true" mobirum
//   QT_LOGGING_RULES="mobirum.filing.info=true;mobirum.store.info=true" mobirum
Q_DECLARE_LOGGING_CATEGORY(lcFiles)   // mobirum.files: listings, leftovers, the disk itself
Q_DECLARE_LOGGING_CATEGORY(lcNames)   // mobirum.names: stored paths resolved, names decoded
Q_DECLARE_LOGGING_CATEGORY(lcFormat)  // mobirum.format: conf.ini, category files, settings
Q_DECLARE_LOGGING_CATEGORY(lcSearch)  // mobirum.search: the search, its threads, found pages
Q_DECLARE_LOGGING_CATEGORY(lcStore)   // mobirum.store: the store of page bodies
Q_DECLARE_LOGGING_CATEGORY(lcFiling)  // mobirum.filing: filing, its lock, kept articles
Q_DECLARE_LOGGING_CATEGORY(lcWindows) // mobirum.windows: the base check, the copy for Windows
Q_DECLARE_LOGGING_CATEGORY(lcBase)    // mobirum.base: the open base, the reader's own files
Q_DECLARE_LOGGING_CATEGORY(lcReader)  // mobirum.reader: the windows' reading of the base

// Logs, once, a failure that was turned into a default: what was done instead, and why.
void LogFallback(const QLoggingCategory &category, const char *instead, const std::exception &error);
// The same inside a catch (...): the exception being handled, whatever it is.
void LogCurrentFallback(const QLoggingCategory &category, const char *instead);
