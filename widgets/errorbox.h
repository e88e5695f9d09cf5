#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <utility>

class QWidget;

// The box every failed file or list operation ends in: an error icon, an OK button and the
// message of the failure, which names the file.
void ShowFailure(QWidget *owner, const QString &message);
void ShowFailure(QWidget *owner, const std::exception &error);

// Tests can take the messages instead of boxes popping up; an empty function restores the boxes.
void SetFailureSink(std::function<void(const QString &message)> sink);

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
