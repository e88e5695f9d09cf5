/*
 * Registers the logging categories at the warning level, so info messages stay silent until a rule
 * enables them. LogCurrentFallback recovers the type of the exception being handled by rethrowing
 * it, then passes it to LogFallback, which writes the line.
 */
#include "basefs/logging.h"

#include "basefs/errors.h"

Q_LOGGING_CATEGORY(lcFiles, "mobirum.files", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNames, "mobirum.names", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFormat, "mobirum.format", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSearch, "mobirum.search", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStore, "mobirum.store", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFiling, "mobirum.filing", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWindows, "mobirum.windows", QtWarningMsg)
Q_LOGGING_CATEGORY(lcBase, "mobirum.base", QtWarningMsg)
Q_LOGGING_CATEGORY(lcReader, "mobirum.reader", QtWarningMsg)

void LogFallback(const QLoggingCategory &category, const char *instead, const std::exception &error)
{
    // Tested first, so a quiet category pays for no cast or text conversion.
    if (!category.isInfoEnabled())
        return;
    const auto *storage = dynamic_cast<const StorageError *>(&error);
    const QString why = storage ? storage->message() : QString::fromLocal8Bit(error.what());
    QMessageLogger().info(category).noquote() << instead << "—" << why;
}

void LogCurrentFallback(const QLoggingCategory &category, const char *instead)
{
    try {
        // Needs an exception in flight: a bare throw outside a handler ends the program through
        // std::terminate.
        throw;
    } catch (const std::exception &error) {
        LogFallback(category, instead, error);
    } catch (...) {
        if (category.isInfoEnabled())
            QMessageLogger().info(category).noquote() << instead << "— an unknown failure";
    }
}
