/*
 * Carries one message twice: UTF-8 for what(), QString for message().
 */
#include "storage/errors.h"

StorageError::StorageError(const QString &message)
    : std::runtime_error(message.toStdString()), FMessage(message)
{
}
