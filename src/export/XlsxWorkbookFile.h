#pragma once

#include "platform/Error.h"

#include <QString>

#include <memory>

struct lxw_workbook;

namespace vendrel::exports {

// Owns a libxlsxwriter workbook from its creation: libxlsxwriter writes the
// file only in workbook_close, which also frees the workbook, so close() is
// called once by the code that finished the workbook and its result checked.
// A workbook dropped without close() is closed all the same (it must be
// freed) and the file it left behind is removed: an abandoned workbook never
// looks like a finished one.
class XlsxWorkbookFile
{
public:
    struct Options
    {
        // Rows are written to disk as soon as the next row starts: a sheet of
        // millions of cells takes little memory, but every sheet must then be
        // written row after row.
        bool rowByRow = true;
        // Where libxlsxwriter keeps the parts it writes before they go into
        // the package (removed as soon as they are made); empty: beside the
        // file, as the system's temporary folder may be a small memory file
        // system.
        QString temporaryFolder;
        // The file the operator asked for, named in a failure (the workbook
        // may be written under a hidden temporary name); empty: the path.
        QString shownName;
    };

    static Result<XlsxWorkbookFile> create(const QString& path, const Options& options);

    XlsxWorkbookFile(XlsxWorkbookFile&& other) noexcept;
    XlsxWorkbookFile& operator=(XlsxWorkbookFile&& other) noexcept;
    ~XlsxWorkbookFile();

    lxw_workbook* get() const { return m_workbook; }
    const QString& path() const { return m_path; }

    // Writes the file and frees the workbook (also when the write fails).
    Status close();

private:
    XlsxWorkbookFile(lxw_workbook* workbook, QString path) : m_workbook(workbook), m_path(std::move(path)) {}
    void abandon();

    lxw_workbook* m_workbook = nullptr;
    QString m_path;
    QString m_shownName;
    // The temporary folder libxlsxwriter must see for as long as the workbook lives.
    std::unique_ptr<QByteArray> m_tmpdir;
};

// libxlsxwriter's text of one of its error codes, as an Error of ours.
Error xlsxError(int lxwError, const QString& what);

} // namespace vendrel::exports
