#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>

namespace vendrel::office {

// Wraps a finished Office package (an .xlsx or .docx as bytes) in the
// standard Office encryption with an open password: ECMA-376 agile
// encryption with AES-256 in CBC mode and SHA-512 (100,000 rounds of key
// derivation), stored as an OLE compound file holding the streams
// EncryptionInfo and EncryptedPackage and the data-space description Office
// looks for. Office, LibreOffice and other readers then ask for the password.
// Fails for an empty password or one holding characters beyond ASCII (which
// not every reader derives the key of alike).
Result<QByteArray> encryptOfficePackage(const QByteArray& package, const QString& password);

// True for bytes that begin like an OLE compound file (an encrypted package
// among them) rather than a zip package.
bool isCompoundFile(const QByteArray& head);

} // namespace vendrel::office
