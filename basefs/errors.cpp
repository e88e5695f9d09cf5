/*
 * Builds an exception that carries its message twice.
 */
#include "basefs/errors.h"

// what() returns the UTF-8 copy, message() the QString.
StorageError::StorageError(const QString &message, int systemError)
    : std::runtime_error(message.toStdString()), FMessage(message), FSystemError(systemError)
{
}
