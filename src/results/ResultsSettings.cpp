/*
 * Reads the program settings and fills one ResultsSettings from them. Several values with a
 * limited range or a fixed number of parts are checked on the way and replaced by defaults when
 * they do not fit. The upload fields get their defaults first and are then overwritten from the
 * stored login text.
 */
#include "results/ResultsSettings.h"

#include "core/ProgramSettings.h"
#include "platform/ProgramSettingIds.h"

namespace vendrel::results {

namespace {

const QString DefaultCaptions = QStringLiteral("CANDIDATE ID,CANDIDATE NAME,FATHER,GROUP,OTHER");
// The online result server until setting 66 names another.
const QString DefaultUploadServer = QStringLiteral("results.vendrel.invalid");

double leadingNumber(const QString& text)
{
    // The whole trimmed text must be a number: " 33.5 " gives 33.5, while "33 marks" gives 0.
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0;
}

} // namespace

QString exportFormatName(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Excel:
        return QStringLiteral("EXCEL");
    case ExportFormat::Access:
        return QStringLiteral("ACCESS");
    case ExportFormat::DBase3:
        return QStringLiteral("dBASE III");
    case ExportFormat::DBase4:
        return QStringLiteral("dBASE IV");
    case ExportFormat::Xml:
        return QStringLiteral("XML");
    case ExportFormat::Csv:
        break;
    }
    return QStringLiteral("CSV");
}

ResultsSettings loadResultsSettings(const Connection& db, bool passwordProtected, const QString& siteCode)
{
    const ProgramSettings settings(db);
    ResultsSettings s;
    s.useTimeStamp = settings.number(settings::TimestampInExport, 0);
    const int format = passwordProtected ? 1 : settings.number(settings::ExportTo, 0);
    // The range is checked before the cast, so a stored 0, 6 or negative number becomes CSV.
    s.exportTo = format >= 1 && format <= 5 ? ExportFormat(format) : ExportFormat::Csv;
    s.exportToName = exportFormatName(s.exportTo);
    const int rankPattern = settings.number(settings::RankingPattern, 0);
    // The byte can hold a number that the pattern does not tell apart: a stored 2 gives byte 2
    // with Regular ranking, and 300 gives byte 0.
    s.rankPatternByte = rankPattern >= 0 && rankPattern <= 255 ? rankPattern : 0;
    s.rankPattern = rankPattern == 1 ? reports::RankPattern::Skipped : reports::RankPattern::Regular;
    s.seriesDigits = settings.number(settings::TestSeriesDigits, 0);
    s.itemSampleSize = settings.number(settings::ItemSampleSize, 25);
    s.writeResultCodes = settings.number(settings::QuestionResults, 0);

    const QStringList captions = settings.text(settings::CandidateFieldCaptions).split(QLatin1Char(','));
    // A text that does not split into exactly five parts is dropped whole for the defaults, so the
    // list has five entries either way.
    s.captions = captions.size() == 5 ? captions : DefaultCaptions.split(QLatin1Char(','));

    QString minimum = settings.text(settings::MinimumMarks);
    // A number on its own is not taken as either part: "40" gives 0 and 0, while "1,33.5" gives 1
    // and 33.5.
    if (!minimum.contains(QLatin1Char(','))) minimum = QStringLiteral("0,0");
    const QStringList minParts = minimum.split(QLatin1Char(','));
    s.setMinimumMarks = int(leadingNumber(minParts.value(0)));
    s.minimumMarks = leadingNumber(minParts.value(1));

    s.sheetExportCount = settings.number(settings::SheetExportCount, 0);
    s.fileLink = settings.number(settings::FileLinkInExcel, 0);

    s.uploadServer = DefaultUploadServer;
    bool ok = false;
    const qint64 site = siteCode.trimmed().toLongLong(&ok);
    // A numeric site code loses its leading zeros, so "0604" gives the prefix "604".
    s.uploadDatabase = (ok ? QString::number(site) : siteCode.trimmed()) + QStringLiteral("Corvale");
    const auto stored = settings.loginValue(settings::UploadServerLogin);
    const QString upload = stored && *stored ? (*stored)->toString() : QString();
    if (upload.contains(QLatin1Char(','))) {
        const QStringList parts = upload.split(QLatin1Char(','));
        QString* targets[] = {&s.uploadServer, &s.uploadLogin, &s.uploadPassword, &s.uploadDatabase};
        // Parts fill the targets in this order, and a short list leaves the rest as they were: two
        // parts change only the server and the login.
        for (int i = 0; i < 4 && i < parts.size(); ++i)
            *targets[i] = parts[i];
    }
    return s;
}

} // namespace vendrel::results
