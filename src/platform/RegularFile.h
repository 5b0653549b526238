#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>

class QFile;

namespace vendrel {

// Every file the operator names or lists (a picture, a workbook, a database,
// a settings file) is opened through here, so that only regular files are
// read. A named pipe waits in open() for a writer that never comes, a device
// such as /dev/zero gives bytes without end, and a socket or a folder holds
// no file at all: each is refused at once with a message naming the path and
// what it is. Links are followed: a link to a device is a device.

// What a path names once links are followed.
enum class FileKind
{
    Missing,
    Regular,
    Folder,
    Pipe,
    Device,
    Socket,
    Other
};

// Looks at the path without opening it (stat): nothing here can wait.
FileKind fileKindOf(const QString& path);

// "a folder", "a named pipe", "a device", "a socket" ...
QString fileKindText(FileKind kind);

// Success for a regular file and for a path that names nothing (the caller
// says "not found" in its own words); a refusal naming the path and what it
// is for anything else.
Status refuseSpecialFile(const QString& path);

// Opens a regular file for reading into `file`. The open never waits, even
// when the path was replaced by a pipe after it was looked at, and what was
// opened is checked again on its descriptor. A missing file, one that cannot
// be opened and anything but a regular file are refused with a message
// naming the path.
Status openRegularFile(QFile& file, const QString& path);

// Reads a whole regular file of at most maxBytes; a larger one is refused
// with a message naming the path and the bound, before its bytes are read.
Result<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);

// Reads a text file saved as UTF-8 (with or without a byte-order mark) or as
// UTF-16 little- or big-endian with its byte-order mark, as editors save
// "Unicode" text, within maxBytes. A file in any other encoding (UTF-32,
// UTF-16 without its mark, a code page) is refused with a message naming
// the path and the encoding found, never read as if it held nothing.
Result<QString> readTextFile(const QString& path, qint64 maxBytes);

// The text of a file's bytes as readTextFile decodes them; the message of a
// refusal names `path`.
Result<QString> decodeTextFile(const QByteArray& bytes, const QString& path);

} // namespace vendrel
