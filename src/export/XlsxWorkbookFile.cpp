/*
 * Keeps a libxlsxwriter workbook from its creation to its single closing, and leaves a file on
 * disk only when the writing of it succeeded. create() starts the workbook, the caller fills it
 * through get(), and close() writes it and then has syncWrittenPackage examine the package.
 * Whether m_workbook is null steers the rest: while it is set, there is a workbook to free and a
 * file to remove if the object is dropped.
 */
#include "export/XlsxWorkbookFile.h"

#include "platform/WholeFile.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vendrel::exports {

namespace {
// The number our errors carry for a failure inside libxlsxwriter.
constexpr int kWorkbookError = 1004;
} // namespace

// The code comes in as a plain int, so the header needs no xlsxwriter.h; it is cast back here.
Error xlsxError(int lxwError, const QString& what)
{
    return Error(kWorkbookError, QStringLiteral("%1: %2").arg(what, QString::fromUtf8(lxw_strerror(
                                                                        static_cast<lxw_error>(lxwError)))));
}

Result<XlsxWorkbookFile> XlsxWorkbookFile::create(const QString& path, const Options& options)
{
    // On the heap because the workbook keeps a pointer to these bytes: moving the object moves
    // only the unique_ptr, and the address stays valid.
    auto tmpdir = std::make_unique<QByteArray>(QFile::encodeName(
        options.temporaryFolder.isEmpty() ? QFileInfo(path).absolutePath() : options.temporaryFolder));
    lxw_workbook_options lxwOptions = {};
    lxwOptions.constant_memory = options.rowByRow ? LXW_TRUE : LXW_FALSE;
    lxwOptions.tmpdir = tmpdir->data();
    lxwOptions.use_zip64 = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(QFile::encodeName(path).constData(), &lxwOptions);
    if (!workbook)
        return Error(kWorkbookError,
                     QStringLiteral("Cannot start the workbook %1").arg(QDir::toNativeSeparators(path)));
    XlsxWorkbookFile file(workbook, path);
    file.m_tmpdir = std::move(tmpdir);
    file.m_shownName = options.shownName.isEmpty() ? path : options.shownName;
    return file;
}

XlsxWorkbookFile::XlsxWorkbookFile(XlsxWorkbookFile&& other) noexcept
    : m_workbook(std::exchange(other.m_workbook, nullptr)), m_path(std::move(other.m_path)),
      m_shownName(std::move(other.m_shownName)), m_tmpdir(std::move(other.m_tmpdir))
{
}

XlsxWorkbookFile& XlsxWorkbookFile::operator=(XlsxWorkbookFile&& other) noexcept
{
    // Without this test a self-assignment would close the object's own workbook and delete its
    // file.
    if (this != &other) {
        abandon();
        m_workbook = std::exchange(other.m_workbook, nullptr);
        m_path = std::move(other.m_path);
        m_shownName = std::move(other.m_shownName);
        m_tmpdir = std::move(other.m_tmpdir);
    }
    return *this;
}

XlsxWorkbookFile::~XlsxWorkbookFile()
{
    abandon();
}

void XlsxWorkbookFile::abandon()
{
    if (!m_workbook) return;
    workbook_close(std::exchange(m_workbook, nullptr));
    QFile::remove(m_path);
}

Status XlsxWorkbookFile::close()
{
    if (!m_workbook) return Error(kWorkbookError, QStringLiteral("The workbook was already closed"));
    // Cleared so that a cause left by some earlier call is not reported for this write.
    errno = 0;
    // The pointer is null before the result is known, since workbook_close frees the workbook on
    // failure too; the destructor then has nothing left to close.
    const lxw_error result = workbook_close(std::exchange(m_workbook, nullptr));
    if (result != LXW_NO_ERROR) {
        Error failed =
            xlsxError(result, QStringLiteral("Cannot write %1").arg(QDir::toNativeSeparators(m_shownName)));
        // libxlsxwriter keeps the system's cause (a full disk) to itself.
        if (errno != 0)
            failed.description += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(m_path);
        return failed;
    }
    // libxlsxwriter does not always learn that its last bytes failed.
    // Nor of the sheets' rows it kept in temporary files of its own.
    if (Status whole = syncWrittenPackage(m_path, m_shownName, QStringLiteral("xl/worksheets/"),
                                          QByteArrayLiteral("</worksheet>"));
        !whole) {
        QFile::remove(m_path);
        return whole;
    }
    return {};
}

} // namespace vendrel::exports
