/*
 * Creates, fills and unpacks zip archives and posts form data over HTTP. Adding a file creates the
 * archive if needed, skips a name already present, closes the archive and then waits; failures
 * pass through one helper that shows them and returns the same status. Unpacking filters each
 * entry name before it becomes a path and reports nothing. A post returns all its outcomes in one
 * reply structure.
 */
#include "core/ZipFiles.h"

#include "core/ErrorLog.h"
#include "core/MessagePresenter.h"
#include "platform/Errors.h"
#include "platform/WholeFile.h"
#include "platform/net/HttpClient.h"
#include "platform/zip/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace vendrel {

namespace {

// An entry may only land inside the destination folder.
QString safeEntryPath(QString name)
{
    // Backslashes are converted first so that the checks below also see "..\x" as a step upwards.
    // A colon rules out drive letters.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char(':'))) return {};
    // Parts are compared whole, so a name such as "a..b" is still accepted.
    for (const QString& part : name.split(QLatin1Char('/')))
        if (part == QLatin1String("..")) return {};
    return name;
}

// The archive's own failures are shown here, in the platform's plain box;
// callers only test the result.
Status shown(Status status)
{
    if (!status)
        showPlainMessage(status.error().description, MessageButtons::Ok, MessageIcon::Warning,
                         QStringLiteral("Error"));
    return status;
}

} // namespace

int ZipFiles::settleMilliseconds(qint64 bytes)
{
    const double megabytes = double(bytes) / 1024 / 1024;
    // Each limit belongs to the next step: exactly 1 MB waits 1000 ms, not 500.
    if (megabytes < 0.1) return 100;
    if (megabytes < 1) return 500;
    if (megabytes < 5) return 1000;
    return 2000;
}

Status ZipFiles::createEmpty(const QString& zipFile)
{
    // The end-of-central-directory record of an archive without entries.
    static const char empty[22] = {'P', 'K', 5, 6};
    // The size is passed explicitly because the record contains zero bytes, at which a plain C
    // string would end.
    if (Status s = writeWholeFile(zipFile, QByteArray(empty, sizeof empty)); !s) return shown(s.error());
    return {};
}

Status ZipFiles::addFile(const QString& file, const QString& zipFile)
{
    if (!QFileInfo::exists(zipFile)) {
        // createEmpty has already shown its failure; wrapping it in shown again would open a
        // second box.
        if (Status created = createEmpty(zipFile); !created) return created;
    }
    auto archive = ZipArchive::open(zipFile, ZipArchive::Mode::Update);
    if (!archive) return shown(archive.error());
    const QString name = QFileInfo(file).fileName();
    // Entries are stored under the bare file name, so files of the same name from different
    // folders count as one. A match is a success that neither replaces the entry nor pauses.
    for (const QString& entry : archive->entryNames())
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return {};
    Status added = archive->addFile(name, file);
    // Closing is part of the result: a failure there is shown and returned just like a failed add.
    if (added) added = archive->close();
    if (!added) return shown(added);
    // The pause by the file's size that callers have always had before they
    // delete or use the file.
    QThread::msleep(settleMilliseconds(QFileInfo(file).size()));
    return {};
}

void ZipFiles::extractAll(const QString& zipFile, const QString& folder)
{
    QDir dest(folder);
    if (!dest.exists()) QDir().mkpath(folder);
    auto archive = ZipArchive::open(zipFile, ZipArchive::Mode::ReadOnly);
    if (!archive) return;
    const QStringList names = archive->entryNames();
    // extractEntry takes the position in the archive's list, so unwanted entries are skipped in
    // the loop; filtering names beforehand would shift the indexes.
    for (int i = 0; i < names.size(); ++i) {
        const QString relative = safeEntryPath(names[i]);
        if (relative.isEmpty()) continue;
        const QString target = dest.absoluteFilePath(relative);
        if (relative.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(target);
            continue;
        }
        if (QFileInfo::exists(target)) continue; // a file already there is kept
        // The parent folder is made here because an archive need not contain an entry for it.
        QDir().mkpath(QFileInfo(target).absolutePath());
        archive->extractEntry(i, target);
    }
}

FormPostReply FormPost::post(const QString& url, const QString& formData)
{
    FormPostReply reply;
    HttpRequestOptions options;
    options.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    // The text is only converted to UTF-8; names and values must already be percent-encoded.
    auto answer = httpPost(url, formData.toUtf8(), options);
    if (!answer) {
        // This case gets a fixed text and no log entry, unlike the other failures.
        if (answer.error().number == HttpClientUnavailable) {
            reply.error = QStringLiteral("UNABLE TO CREATE OBJECT!");
            return reply;
        }
        reply.error = answer.error().description;
        logError(QStringLiteral("MAIN-PSTURL"), answer.error());
        return reply;
    }
    reply.status = QString::number(answer->status);
    // For another status ok stays false and error stays empty; only status tells the caller what
    // happened.
    if (answer->status != 200) return reply;
    reply.body = answer->text();
    reply.ok = true;
    return reply;
}

} // namespace vendrel
