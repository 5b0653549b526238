#include "reports/ReportTemplateFiles.h"

#include "core/RunState.h"
#include "platform/NumericValue.h"
#include "platform/RegularFile.h"
#include "platform/WholeFile.h"
#include "platform/report/ReportTemplate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace vendrel {

namespace {

// A report name becomes part of a path: it must stay one plain file name.
bool isPlainName(const QString& name)
{
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QChar(0));
}

// Every version of the templates that has shipped, as "<sha256>  <file>" lines
// (the form sha256sum writes), in the shipped folder's ShippedVersionsFile.
bool isShippedVersion(const QString& shippedFolder, const QString& fileName, const QByteArray& contents)
{
    QFile list(withSlash(shippedFolder) + QLatin1String(ShippedVersionsFile));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    const QByteArray hash = QCryptographicHash::hash(contents, QCryptographicHash::Sha256).toHex();
    while (!list.atEnd()) {
        const QList<QByteArray> parts = list.readLine().simplified().split(' ');
        if (parts.size() != 2) continue;
        QByteArray name = parts[1];
        if (name.startsWith('*')) name.remove(0, 1);
        if (parts[0].toLower() == hash && QString::fromUtf8(name) == fileName) return true;
    }
    return false;
}

void copyShippedTemplate(const QString& reportFolder, const QString& reportName, const QString& shippedFolder)
{
    if (shippedFolder.isEmpty()) return;
    const QString target = reportTemplatePath(reportFolder, reportName);
    const QString shipped = reportTemplatePath(withSlash(shippedFolder), reportName);
    if (!QFileInfo::exists(shipped)) return;
    if (!QFileInfo::exists(target)) {
        QDir().mkpath(reportFolder);
        if (QFile::copy(shipped, target))
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
        return;
    }
    // A copy left by an earlier version of the program names the fields that
    // version handed over; the report would be refused with it. It is
    // replaced only while it is exactly as that version shipped it: a
    // template the office changed is theirs and stays.
    // What is there is read only when it is a file of a template's size: a
    // pipe or a device under its name is left for the load to refuse.
    const Result<QByteArray> installed = readRegularFile(target, report::MaxReportTemplateBytes);
    const Result<QByteArray> fresh = readRegularFile(shipped, report::MaxReportTemplateBytes);
    if (!installed || !fresh) return;
    const QByteArray& contents = *fresh;
    if (*installed == contents) return;
    if (!isShippedVersion(shippedFolder, QFileInfo(target).fileName(), *installed)) return;
    (void)writeWholeFile(target, contents);
}

QString valueKind(const QVariant& v)
{
    if (isNumericValue(v)) return QStringLiteral("Number");
    switch (v.typeId()) {
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return QStringLiteral("Date");
    default:
        return QStringLiteral("Text");
    }
}

} // namespace

QString reportTemplatePath(const QString& reportFolder, const QString& reportName)
{
    return withSlash(reportFolder) + reportName + QStringLiteral(".json");
}

std::optional<ReportTemplateFile> findReportTemplate(const QString& reportFolder, const QString& siteCode,
                                                     const QString& reportName, const QString& shippedFolder)
{
    if (!isPlainName(reportName)) return std::nullopt;
    const QString siteName = siteCode + QLatin1Char('_') + reportName;
    copyShippedTemplate(reportFolder, siteName, shippedFolder);
    if (!siteCode.isEmpty() && QFileInfo::exists(reportTemplatePath(reportFolder, siteName)))
        return ReportTemplateFile{siteName, reportTemplatePath(reportFolder, siteName)};
    copyShippedTemplate(reportFolder, reportName, shippedFolder);
    if (QFileInfo::exists(reportTemplatePath(reportFolder, reportName)))
        return ReportTemplateFile{reportName, reportTemplatePath(reportFolder, reportName)};
    return std::nullopt;
}

QString siteCodeText(const RunState& st)
{
    if (!st.siteCodeDigits.isEmpty()) return st.siteCodeDigits;
    bool numeric = false;
    const int code = st.install.siteCode.trimmed().toInt(&numeric);
    return numeric ? QString::number(code) : st.install.siteCode.trimmed();
}

QString safeFileName(const QString& identifier)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9 ._()-]"));
    QString name = identifier.trimmed();
    name.replace(unsafe, QStringLiteral("_"));
    // No hidden files and no "." or ".." folders.
    while (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    return name;
}

bool writeFieldDefinitionFile(const QString& reportFolder, const QString& reportName, const Recordset& source,
                              QString* failure)
{
    if (!isPlainName(reportName) || !source.isOpen()) return false;
    const QString folder = withSlash(reportFolder) + QStringLiteral("TTX/");
    const QString path = folder + reportName + QStringLiteral(".TTX");
    auto fail = [&](const QString& why) {
        if (failure) *failure = path + QStringLiteral(": ") + why;
        return false;
    };
    if (!QDir().mkpath(folder)) return fail(QStringLiteral("the folder cannot be made"));
    // The kind of a column is that of its first value that is not Null.
    Recordset rs = source;
    const int position = rs.absolutePosition();
    QStringList kinds(rs.fieldCount());
    for (rs.moveFirst(); !rs.eof() && kinds.contains(QString()); rs.moveNext())
        for (int c = 0; c < rs.fieldCount(); ++c)
            if (kinds[c].isEmpty() && !rs.value(c).isNull()) kinds[c] = valueKind(rs.value(c));
    if (position > 0) rs.setAbsolutePosition(position);
    QString text;
    for (int c = 0; c < rs.fieldCount(); ++c)
        text += rs.fieldName(c) + QLatin1Char('\t') +
                (kinds[c].isEmpty() ? QStringLiteral("Text") : kinds[c]) + QLatin1Char('\n');
    if (Status written = writeWholeFile(path, text.toUtf8()); !written) {
        if (failure) *failure = written.error().description;
        return false;
    }
    return true;
}

} // namespace vendrel
