/*
 * Provides zip and form-post operations as CMGEN members that return bool and pass details through
 * message boxes or reference parameters. WindowsZip relies on CreateEmptyZip for a missing
 * archive, and zip failures on that side are shown before false is returned. WindowsUnZip filters
 * entry names before writing and stays silent. PostURL shows no box and fills the caller's strings
 * instead.
 */
#include "core/CMGEN.h"

#include "core/MessagePresenter.h"
#include "platform/net/HttpClient.h"
#include "platform/zip/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vendrel {

namespace {

void showZipError(const QString& description)
{
    PlainMsgBox(description, vbOKOnly, vbExclamation, QStringLiteral("Error"));
}

// An entry may only land inside the destination folder.
QString safeEntryPath(QString name)
{
    // Has to come before the checks, which look for forward slashes only; "..\x" would otherwise
    // pass as a single harmless part.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char(':'))) return {};
    for (const QString& part : name.split(QLatin1Char('/')))
        if (part == QLatin1String("..")) return {};
    return name;
}

} // namespace

bool CMGEN::CreateEmptyZip(const QString& sZipFile)
{
    // The end-of-central-directory record of an archive without entries.
    static const char empty[22] = {'P', 'K', 5, 6};
    QFile f(sZipFile);
    // Truncate discards the content of an existing file. The flush belongs to the test because
    // buffered bytes may fail only when written out, and closing in the destructor could not
    // report that.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(empty, sizeof empty) != qint64(sizeof empty) || !f.flush()) {
        showZipError(f.errorString());
        return false;
    }
    return true;
}

bool CMGEN::WindowsZip(const QString& sFile, const QString& sZipFile)
{
    // The archive is created only when missing, and CreateEmptyZip has then already shown its own
    // failure, so none is shown here.
    if (!QFileInfo::exists(sZipFile) && !CreateEmptyZip(sZipFile)) return false;
    auto archive = ZipArchive::open(sZipFile, ZipArchive::Mode::Update);
    if (!archive) {
        showZipError(archive.error().description);
        return false;
    }
    const QString name = QFileInfo(sFile).fileName();
    // An entry with the same bare name in any letter case counts as done: the result is true and
    // the stored content stays as it was.
    for (const QString& entry : archive->entryNames())
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return true;
    Status added = archive->addFile(name, sFile);
    // Runs only after a successful add, and its status replaces the add's, so one check below
    // covers both steps.
    if (added) added = archive->close();
    if (!added) {
        showZipError(added.error().description);
        return false;
    }
    return true;
}

bool CMGEN::WindowsUnZip(const QString& sUnzipFileName, const QString& sUnzipDestination)
{
    QDir dest(sUnzipDestination);
    if (!dest.exists()) QDir().mkpath(sUnzipDestination);
    auto archive = ZipArchive::open(sUnzipFileName, ZipArchive::Mode::ReadOnly);
    // Every path returns true, an archive that cannot be opened included, so the result does not
    // tell whether anything was extracted.
    if (!archive) return true;
    const QStringList names = archive->entryNames();
    // The index must stay the entry's position in the archive, because extractEntry uses it; skip
    // entries here instead of removing them from names.
    for (int i = 0; i < names.size(); ++i) {
        const QString relative = safeEntryPath(names[i]);
        if (relative.isEmpty()) continue;
        const QString target = dest.absoluteFilePath(relative);
        if (relative.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(target);
            continue;
        }
        // Tested after the folder case, so existing folders are still passed to mkpath while
        // existing files are left alone.
        if (QFileInfo::exists(target)) continue; // a file already there is kept
        QDir().mkpath(QFileInfo(target).absolutePath());
        archive->extractEntry(i, target);
    }
    return true;
}

bool CMGEN::PostURL(const QString& URL, const QString& PostData, QString& Response, QString& StatusText,
                    QString& ErrorText)
{
    // Each reference parameter is assigned only on the path that concerns it; the others keep what
    // the caller had in them, so clear them before the call.
    HttpRequestOptions options;
    options.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    auto answer = httpPost(URL, PostData.toUtf8(), options);
    if (!answer) {
        if (answer.error().number == HttpClientUnavailable) {
            ErrorText = QStringLiteral("UNABLE TO CREATE OBJECT!");
            return false;
        }
        ErrorText = answer.error().description;
        ErrorLog(QStringLiteral("MAIN-PSTURL"), &answer.error());
        return false;
    }
    StatusText = QString::number(answer->status);
    // A reply such as 404 returns false with StatusText "404", while ErrorText and Response stay
    // untouched.
    if (answer->status != 200) return false;
    Response = answer->text();
    return true;
}

} // namespace vendrel
