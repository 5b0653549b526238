#include "platform/report/ReportPdf.h"

#include "platform/Errors.h"
#include "platform/WholeFile.h"
#include "platform/report/ReportDocument.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace vendrel::report {

Status writeReportPdf(ReportDocument& doc, const QString& filePath, int firstPage, int lastPage)
{
    const int pages = doc.pageCount();
    const int first = std::max(firstPage, 1);
    const int last = lastPage <= 0 ? pages : std::min(lastPage, pages);
    if (first > last)
        return Error(9, QStringLiteral("%1: pages %2 to %3 are not in the report (%4 pages)")
                            .arg(filePath)
                            .arg(firstPage)
                            .arg(lastPage)
                            .arg(pages));
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return errors::fileAccess(
            QStringLiteral("%1: cannot be written (%2)").arg(filePath, file.errorString()));
    {
        QPdfWriter writer(&file);
        constexpr int dpi = 300;
        writer.setResolution(dpi);
        writer.setTitle(doc.reportTemplate().title);
        writer.setCreator(QStringLiteral("Vendrel"));
        const ReportTemplate& t = doc.reportTemplate();
        writer.setPageLayout(QPageLayout(t.qPageSize(),
                                         t.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0)));
        QPainter painter;
        if (!painter.begin(&writer))
            return errors::fileAccess(filePath + QStringLiteral(": the PDF writer did not start"));
        for (int page = first; page <= last; ++page) {
            if (page > first) writer.newPage();
            doc.paintPage(painter, page - 1, dpi / 25.4);
        }
        painter.end();
    }
    return commitWholeFile(file);
}

} // namespace vendrel::report
