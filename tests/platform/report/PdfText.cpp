/*
 * Runs poppler's command-line tools as child processes and turns their exit state and standard
 * output into page counts, text and success flags.
 */
#include "PdfText.h"

#include <QProcess>
#include <QRegularExpression>

namespace vendrel::test {

namespace {
QString run(const QString& program, const QStringList& arguments, bool* ok = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // The exit code means something only after a normal exit, so both are checked; a tool that
    // cannot start or runs past 60 seconds also counts as failed.
    const bool done = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
                      process.exitCode() == 0;
    if (ok) *ok = done;
    return QString::fromUtf8(process.readAllStandardOutput());
}
} // namespace

int pdfPageCount(const QString& pdfPath)
{
    bool ok = false;
    const QString info = run(QStringLiteral("pdfinfo"), {pdfPath}, &ok);
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return ok && m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pdfText(const QString& pdfPath, int page)
{
    // Page 2 gives "-layout -f 2 -l 2 file -"; page 0 leaves out the range. The final "-" sends
    // the text to standard output, where run() collects it.
    QStringList arguments{QStringLiteral("-layout")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
                  << QString::number(page);
    arguments << pdfPath << QStringLiteral("-");
    return run(QStringLiteral("pdftotext"), arguments);
}

bool pdfPageToPng(const QString& pdfPath, int page, const QString& pngPrefix)
{
    bool ok = false;
    // Without -singlefile the tool would add a page number to the prefix.
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"),
         QString::number(page), QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"),
         pdfPath, pngPrefix},
        &ok);
    return ok;
}

} // namespace vendrel::test
