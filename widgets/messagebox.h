#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <utility>

class QWidget;

// Every message box the program shows goes through here: an error icon, a caption, the message
// and an OK button, modal over the window it is about.

// A failed file or list operation: its message names the file; the caption is the program's name.
void ShowFailure(QWidget *owner, const QString &message);
void ShowFailure(QWidget *owner, const std::exception &error);

// A refusal of what the user asked for, under the caption of the window that refuses: "Ошибка" in
// the editor, "Ошибка ввода" in the search dialog.
void ShowError(QWidget *owner, const QString &caption, const QString &message);

// A question for the user, with «Да» and «Нет», «Нет» being the default (also for Escape and the
// close box): true for «Да». Captioned like owner's window.
bool AskYesNo(QWidget *owner, const QString &question);

// What a box would have shown.
struct ShownMessage
{
    QWidget *owner = nullptr;
    QString caption;
    QString text;
};

// Tests take every message here instead of a box popping up; an empty function brings the boxes
// back.
void SetMessageSink(std::function<void(const ShownMessage &message)> sink);

// Runs an event handler's body; a failure abandons the handler and is shown, and the
// program goes on. Returns whether the body ran to its end.
template <typename Body>
bool Guarded(QWidget *owner, Body &&body)
{
    try {
        std::forward<Body>(body)();
        return true;
    } catch (const std::exception &error) {
        ShowFailure(owner, error);
        return false;
    }
}
