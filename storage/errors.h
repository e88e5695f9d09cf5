#pragma once

#include <QString>
#include <stdexcept>

// A failed file, folder or list operation. The message names the file and the reason;
// windows catch it at their event handlers and show it in an error box.
class StorageError : public std::runtime_error
{
public:
    explicit StorageError(const QString &message);
    const QString &message() const noexcept { return FMessage; }

private:
    QString FMessage;
};
