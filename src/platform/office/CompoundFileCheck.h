#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace vendrel::office {

// Walks the structure of a compound file (the container of BIFF .xls
// workbooks) before any library is let near it: the header, the sector
// allocation tables and every chain in them, the directory tree and the
// sizes of the streams it reaches. A chain that loops, leaves the file or
// runs into the allocation table itself, a directory that refers outside
// itself or in a circle, or a stream larger than its chain is damage; the
// error says which. On success, the names of the streams directly in the
// root storage.
Result<QStringList> checkCompoundFile(QByteArrayView file);

// The bytes of a stream directly in the root storage (its name compared
// letter case aside), once the whole file passed the same checks; an empty
// result when there is no such stream.
Result<QByteArray> readCompoundStream(QByteArrayView file, const QString& name);

} // namespace vendrel::office
