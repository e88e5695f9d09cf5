/*
 * Shows failures, refusals and questions in modal boxes. ShowFailure and ShowError differ in
 * caption and object name and meet in ShowBox, which hands the message to the sink instead when
 * one is set. AskYesNo needs an answer, so it builds its own box and does not consult the sink.
 */
#include "widgets/messagebox.h"

#include "basefs/errors.h"
#include "widgets/windowlook.h"

#include <QMessageBox>

namespace {

std::function<void(const ShownMessage &)> &messageSink()
{
    // Built on the first call, so a sink can be set at any time.
    static std::function<void(const ShownMessage &)> sink;
    return sink;
}

void ShowBox(QWidget *owner, const QString &caption, const QString &text, const char *name)
{
    if (messageSink()) {
        messageSink()({owner, caption, text});
        return;
    }
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
    box.setObjectName(QString::fromLatin1(name));
    box.exec();
}

} // namespace

void SetMessageSink(std::function<void(const ShownMessage &message)> sink)
{
    messageSink() = std::move(sink);
}

void ShowFailure(QWidget *owner, const QString &message)
{
    ShowBox(owner, ProgramTitle(), message, "failureBox");
}

void ShowFailure(QWidget *owner, const std::exception &error)
{
    // The cast picks out StorageError for its QString message; what() of others is read in the
    // system's encoding.
    if (const auto *storageError = dynamic_cast<const StorageError *>(&error))
        ShowFailure(owner, storageError->message());
    else
        ShowFailure(owner, QString::fromLocal8Bit(error.what()));
}

void ShowError(QWidget *owner, const QString &caption, const QString &message)
{
    ShowBox(owner, caption, message, "errorBox");
}

bool AskYesNo(QWidget *owner, const QString &question)
{
    // window() climbs to the top-level window, so a child control as owner still gives the right
    // caption.
    QMessageBox box(QMessageBox::Question, owner ? owner->window()->windowTitle() : ProgramTitle(), question,
                    QMessageBox::Yes | QMessageBox::No, owner);
    box.setObjectName(QStringLiteral("questionBox"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
