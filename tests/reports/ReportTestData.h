#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportPresenter.h"

#include <QString>
#include <QVariantList>

#include <vector>

namespace vendrel::test {

// A table made in an SQLite database and opened as a recordset, the way a
// window hands its data to the report adapter.
Recordset tableRecordset(const Connection& db, const QString& table, const QStringList& columnDefinitions,
                         const std::vector<QVariantList>& rows, const QString& orderBy = {});

// A member database of the sibling product in the file: T007MEMBER (REFID,
// NAME, FNM, MCODE, MODID, PH1, PH2, C1N, C2N, C3N) and T000MASTER (ID,
// NAME, MSTID), filled by the statements.
Connection memberDatabase(const QString& file, const QStringList& statements);

// Writes a template file into the folder.
void writeTemplate(const QString& folder, const QString& name, const QByteArray& json);

// Records what the adapter shows instead of opening a window.
class RecordingPresenter : public report::ReportPresenter
{
public:
    RecordingPresenter();
    ~RecordingPresenter() override;
    Result<std::unique_ptr<report::ReportView>> present(std::shared_ptr<report::ReportDocument> doc,
                                                        const report::PreviewOptions& options) override;

    std::shared_ptr<report::ReportDocument> lastDocument;
    report::PreviewOptions lastOptions;
    int shown = 0;
    int released = 0; // views let go of
};

} // namespace vendrel::test
