/*
 * Shows a failure in a modal error box, or hands its message to the sink when one is set; both
 * overloads of ShowFailure meet in the one taking a QString.
 */
#include "widgets/errorbox.h"

#include "storage/errors.h"
#include "widgets/windowlook.h"

#include <QMessageBox>

namespace {
std::function<void(const QString &)> &failureSink()
{
    static std::function<void(const QString &)> sink;
    return sink;
}
} // namespace

void SetFailureSink(std::function<void(const QString &message)> sink)
{
    failureSink() = std::move(sink);
}

void ShowFailure(QWidget *owner, const QString &message)
{
    if (failureSink()) {
        failureSink()(message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, ProgramTitle(), message,
                    QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("failureBox"));
    box.exec();
}

void ShowFailure(QWidget *owner, const std::exception &error)
{
    // Only StorageError carries a QString; other exceptions give bytes, read in the system's
    // encoding.
    if (const auto *storageError = dynamic_cast<const StorageError *>(&error))
        ShowFailure(owner, storageError->message());
    else
        ShowFailure(owner, QString::fromLocal8Bit(error.what()));
}
