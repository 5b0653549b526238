/*
 * Builds the new name of a sheet image from its issue, its read identifier or its test, and moves
 * the file there without replacing another. The three renaming functions build a preferred name
 * and hand moveToFirstFree a rule for numbered alternatives. Each candidate not seen as taken goes
 * through renameWithoutReplacing, where the system call decides whether the name is free; the
 * earlier look at the folder only saves attempts. readFilePath works out a name and moves nothing.
 * No state is kept between calls.
 */
#include "reading/SheetFileNames.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vendrel {

namespace {

// Keeps the trailing slash so that a name can be appended directly; a bare file name gives an
// empty folder, and the new path then stays relative too.
QString folderOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

// Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole text is the name.
QString nameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Takes a bare name, since a dot in a folder name would otherwise count. The last part alone is
// returned: "gz" for "a.tar.gz".
QString extensionOf(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

bool pathExists(const QString& path)
{
    // A dangling symbolic link still occupies the name.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

// Tries candidate names in turn until one is free and the move into it
// succeeds; a name taken between the look and the move is skipped too.
template <typename Candidate> Result<QString> moveToFirstFree(const QString& from, Candidate candidate)
{
    // Bounded, so that a folder full of taken names ends in an error instead of an endless search.
    for (int n = 0; n < 100000; ++n) {
        const QString to = candidate(n);
        // An empty candidate is the caller's way to leave out a number.
        if (to.isEmpty() || pathExists(to)) continue;
        const Status moved = renameWithoutReplacing(from, to);
        if (moved.ok()) return to;
        // Only a name taken in the meantime leads on to the next number; another failure, such as
        // a missing source, would just repeat for the following candidates.
        if (moved.error().number != FileExists) return moved.error();
    }
    return Error(FileExists, QStringLiteral("No free name for ") + from);
}

} // namespace

QString issueCodePrefix(int issueCode, const QString& issueText)
{
    switch (issueCode) {
    case 100:
        return QStringLiteral("UNR");
    case 101:
        return QStringLiteral("IDX");
    case 102:
        return QStringLiteral("SKW");
    case 103:
        return QStringLiteral("MNL");
    case 104:
        return QStringLiteral("FRM");
    case 105:
        return QStringLiteral("IDC");
    case 106:
        return QStringLiteral("DAT");
    case 107:
        return QStringLiteral("THR");
    case 108:
        return {};
    case 109:
        return QStringLiteral("MUL");
    case 201:
        return QStringLiteral("BLT");
    case 202:
        return QStringLiteral("DBT");
    case 203:
        return QStringLiteral("ILT");
    case 204:
        return QStringLiteral("IVT");
    case 301:
        return QStringLiteral("BID");
    case 302:
        return QStringLiteral("DID");
    case 303:
        return QStringLiteral("DUP");
    case 304:
        return QStringLiteral("IID");
    case 305:
        return QStringLiteral("LID");
    default:
        // An issue text can hold spaces or slashes, so its three characters are cleaned as well:
        // "A/B" gives "A_B". An empty text gives an empty prefix, and the file then keeps its
        // name.
        return fileNamePart(issueText.left(3)); // "SHEET SKIPPED" -> "SHE"
    }
}

QString nameWithIssuePrefix(const QString& fileName, int issueCode, const QString& issueText)
{
    QString prefix = issueCodePrefix(issueCode, issueText);
    if (prefix.isEmpty()) return fileName;
    // Joined before the search, so that the prefix is taken out only together with its underscore:
    // "UNRELATED.jpg" with 100 becomes "UNR_UNRELATED.jpg".
    prefix += QLatin1Char('_');
    QString rest = fileName;
    rest.remove(prefix, Qt::CaseSensitive);
    return prefix + rest;
}

// Works on UTF-16 units, one out for each one in, so the length stays the same: "7.B/2" becomes
// "7_B_2".
QString fileNamePart(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value)
        out +=
            (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')) ? c : QLatin1Char('_');
    return out;
}

Status renameWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0) return {};
    // These two errors can mean that the file system or the kernel does not know the flag, so they
    // fall through to the hard link below; other errors are final.
    if (errno != EINVAL && errno != ENOSYS) {
        // Kept at once, because building the message can change errno.
        const int e = errno;
        if (e == EEXIST) return Error(FileExists, QStringLiteral("File already exists: ") + to, e);
        return errors::fileAccess(QStringLiteral("Cannot rename %1 to %2: %3")
                                      .arg(from, to, QString::fromLocal8Bit(std::strerror(e))),
                                  e);
    }
#endif
    // File systems without the flag: a hard link fails on an existing name.
    if (::link(src.constData(), dst.constData()) != 0) {
        const int e = errno;
        if (e == EEXIST) return Error(FileExists, QStringLiteral("File already exists: ") + to, e);
        return errors::fileAccess(QStringLiteral("Cannot rename %1 to %2: %3")
                                      .arg(from, to, QString::fromLocal8Bit(std::strerror(e))),
                                  e);
    }
    // Until this succeeds the file has both names. If it fails, the new link is taken away again,
    // so that the file goes on under its old name.
    if (::unlink(src.constData()) != 0) {
        const int e = errno;
        ::unlink(dst.constData());
        return Error(
            75, QStringLiteral("Cannot rename %1: %2").arg(from, QString::fromLocal8Bit(std::strerror(e))),
            e);
    }
    return {};
}

Result<QString> renameByIssue(const QString& folder, const QString& fileName, int issueCode,
                              const QString& issueText)
{
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    const QString oldPath = dir + fileName;
    const QString prefixed = nameWithIssuePrefix(fileName, issueCode, issueText);
    // Covers code 108 and a file that already carries the prefix in front; below this line the
    // prefix is not empty.
    if (prefixed == fileName) return oldPath;
    const QString prefix = issueCodePrefix(issueCode, issueText) + QLatin1Char('_');
    const QString rest = prefixed.mid(prefix.size());
    return moveToFirstFree(oldPath, [&](int n) {
        return n == 0 ? dir + prefixed : dir + prefix + QString::number(n) + QLatin1Char('_') + rest;
    });
}

QString readFilePath(const QString& imagePath, const ReadFileName& name)
{
    const QString dir = folderOf(imagePath);
    const QString ext = extensionOf(nameOf(imagePath));
    const QString stem = QString::number(name.prefix) + QLatin1Char('_') + fileNamePart(name.readId);
    const QString dot = ext.isEmpty() ? QString() : QStringLiteral(".") + ext;
    // With prefix 12, identifier "A/7" and duplicate 2, "x.jpg" becomes "12_A_7_2.jpg".
    const QString first =
        dir + stem + (name.duplicate > 0 ? QStringLiteral("_%1").arg(name.duplicate) : QString()) + dot;
    // Nothing is reserved here, so the later move has to cope with a name taken in the meantime.
    if (first == imagePath || !pathExists(first)) return first;
    for (int n = 1;; ++n) {
        // The counter follows the identifier and stands in place of the duplicate number:
        // 12_A_7_1.jpg is tried next when 12_A_7_2.jpg is taken.
        const QString candidate = dir + stem + QStringLiteral("_%1").arg(n) + dot;
        if (candidate == imagePath || !pathExists(candidate)) return candidate;
    }
}

Result<QString> renameAfterRead(const QString& imagePath, const ReadFileName& name)
{
    const QString dir = folderOf(imagePath);
    const QString ext = extensionOf(nameOf(imagePath));
    const QString stem = QString::number(name.prefix) + QLatin1Char('_') + fileNamePart(name.readId);
    const QString dot = ext.isEmpty() ? QString() : QStringLiteral(".") + ext;
    const QString first =
        dir + stem + (name.duplicate > 0 ? QStringLiteral("_%1").arg(name.duplicate) : QString()) + dot;
    // Without this the file's own name would count as taken and the file would move to a numbered
    // one.
    if (first == imagePath) return imagePath;
    return moveToFirstFree(imagePath, [&](int n) {
        if (n == 0) return first;
        const QString c = dir + stem + QStringLiteral("_%1").arg(n) + dot;
        return c == imagePath ? QString() : c; // never "rename" onto itself
    });
}

Result<QString> renameAfterSort(const QString& imagePath, qint64 testId)
{
    const QString dir = folderOf(imagePath);
    const QString name = nameOf(imagePath);
    const QString test = QString::number(testId);
    // The old name stays whole behind the test: "scan.jpg" sorted to test 7 becomes "7_scan.jpg",
    // or "7_1_scan.jpg" when that is taken.
    const QString first = dir + test + QLatin1Char('_') + name;
    if (first == imagePath) return imagePath;
    return moveToFirstFree(imagePath, [&](int n) {
        return n == 0 ? first : dir + test + QLatin1Char('_') + QString::number(n) + QLatin1Char('_') + name;
    });
}

} // namespace vendrel
