#pragma once

// Things under a file's name that are no file, as an operator may pick or
// list them: a named pipe (an open for reading waits for a writer), a link
// to /dev/zero (endless bytes), a socket, a folder, and a link to a pipe.

#include <QDir>
#include <QFile>
#include <QString>

#include <functional>
#include <vector>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vendrel::test {

struct SpecialFile
{
    const char* name;
    const char* kind; // as the refusal names it
    std::function<bool(const QString& path)> make;
};

inline bool makePipe(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A socket bound at the path; the descriptor is left open for the test's life.
inline bool makeSocket(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (size_t(name.size()) >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    return fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

inline std::vector<SpecialFile> specialFiles()
{
    return {
        {"named pipe", "a named pipe", makePipe},
        {"link to /dev/zero", "a device",
         [](const QString& path) { return QFile::link(QStringLiteral("/dev/zero"), path); }},
        {"socket", "a socket", makeSocket},
        {"folder", "a folder", [](const QString& path) { return QDir().mkpath(path); }},
        {"link to a named pipe", "a named pipe",
         [](const QString& path) {
             return makePipe(path + QStringLiteral(".pipe")) &&
                    QFile::link(path + QStringLiteral(".pipe"), path);
         }},
    };
}

// The refusal's text for `path` made as `file`.
inline QString specialFileRefusal(const QString& path, const SpecialFile& file)
{
    return QStringLiteral("%1 is not a file but %2")
        .arg(QDir::toNativeSeparators(path), QString::fromLatin1(file.kind));
}

} // namespace vendrel::test
