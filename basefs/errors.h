#pragma once

#include <QString>
#include <stdexcept>

// A failed file, folder or list operation. The message names the file and the reason;
// windows catch it at their event handlers and show it in an error box.
class StorageError : public std::runtime_error
{
public:
    explicit StorageError(const QString &message, int systemError = 0);
    const QString &message() const noexcept { return FMessage; }
    // The system's error number behind it (ENOENT, ESTALE, ...), 0 when there is none: a caller
    // may try again where a file was replaced by another computer at that very moment.
    int systemError() const noexcept { return FSystemError; }

private:
    QString FMessage;
    int FSystemError = 0;
};
