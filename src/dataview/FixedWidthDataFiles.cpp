/*
 * Turns the read values of a four-page form into fixed-width records, each written to a file of
 * its own. writeDataFiles takes the block list from the layouts, gathers the readings of the four
 * value databases by form number, and only then settles the folder and builds the records.
 * dataFileCode gives the characters of one block; a DataFileRecordState carries block 14 of the
 * first page on to block 15, so blocks must be passed in order and with one state per form.
 */
#include "dataview/FixedWidthDataFiles.h"

#include "core/Database.h"
#include "core/ValueDatabaseFiles.h"
#include "layout/LayoutRepository.h"
#include "platform/db/BulkStatement.h"
#include "platform/office/ZipPackageWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>

#include <vector>

namespace vendrel {

namespace {

// These two numbers count on page 0 only; dataFileCode returns for the other pages before it looks
// at the block number.
constexpr int FirstPageStateBlock = 14;
constexpr int FirstPageSharedBlock = 15;

// Numbers stand at the right and lose their leading characters, texts stand at the left and lose
// their last ones. At width 3, "12" gives " 12" as a number and "12 " as a text; "1234" gives
// "234" and "123".
QString fitted(const QString& value, int width, bool numeric)
{
    if (numeric)
        return value.size() > width ? value.right(width) : value.rightJustified(width, QLatin1Char(' '));
    return value.size() > width ? value.left(width) : value.leftJustified(width, QLatin1Char(' '));
}

// Pads but does not cut: "123" gives "00000123", and a text longer than 8 characters would come
// back whole. writeDataFiles therefore checks the form number first.
QString formNumber(const QString& form)
{
    return form.rightJustified(8, QLatin1Char('0'));
}

QString valueDatabase(const QString& dataFolder, qint64 sheetId)
{
    return valueDatabaseFile(dataFolder, sheetValueDatabaseName(sheetId));
}

} // namespace

// Whether the folder could be made is not asked of mkpath but seen from the isDir test on a new
// QFileInfo, which also turns down a path that is a file. dataFolder is returned as it was given,
// so it must already end in "/", because the file name is appended directly.
QString dataFileFolder(const QString& configured, const QString& dataFolder)
{
    if (configured.trimmed().isEmpty()) return dataFolder;
    // The outside program expects its folder; one not there yet is made.
    if (!QFileInfo(configured).exists()) QDir().mkpath(configured);
    const QFileInfo info(configured);
    // A folder that is there but refuses the files is the export's failure, told as such.
    if (!info.isDir()) return dataFolder;
    QString folder = QDir::cleanPath(info.absoluteFilePath());
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// The length of the result depends on the block and not on the value, which keeps later blocks at
// their places. Null and empty text are treated alike.
QString dataFileCode(const DataFileBlock& block, const QVariant& readValue, DataFileRecordState& state)
{
    const QString value = readValue.isNull() ? QString() : readValue.toString();
    if (block.page > 0) return value.isEmpty() ? QStringLiteral(" ") : value.left(1);
    const int width = std::max(block.width, 0);
    const QString blank(width, QLatin1Char(' '));
    switch (block.blockId) {
    case FirstPageStateBlock:
        state.block14 = value;
        return QString();
    // Block 15 wins over block 14 when it holds anything. Its marks 1 to 3 are moved up by 3: a 2
    // in block 15 gives "5", while a 2 in block 14 with block 15 empty stays "2".
    case FirstPageSharedBlock:
        if (value.isEmpty())
            return state.block14.isEmpty() ? blank : fitted(state.block14, width, block.numeric);
        if (value == QLatin1String("1") || value == QLatin1String("2") || value == QLatin1String("3"))
            return fitted(QString::number(value.toInt() + 3), width, block.numeric);
        // Several marks: the place stays, blank.
        return blank;
    // In blocks 4 and 16 the marks 1 and 2 become letters, set at the left even in a numeric
    // block. Other values leave the switch and are written as they were read.
    case 4:
        if (value == QLatin1String("1")) return fitted(QStringLiteral("Y"), width, false);
        if (value == QLatin1String("2")) return fitted(QStringLiteral("N"), width, false);
        break;
    case 16:
        if (value == QLatin1String("1")) return fitted(QStringLiteral("M"), width, false);
        if (value == QLatin1String("2")) return fitted(QStringLiteral("F"), width, false);
        break;
    default:
        break;
    }
    return value.isEmpty() ? blank : fitted(value, width, block.numeric);
}

// A file that cannot be written ends the run with an error; the files already written for earlier
// forms stay.
Result<DataFileOutcome> writeDataFiles(const Connection& dataDb, const QString& dataFolder,
                                       const QString& configuredFolder)
{
    for (qint64 sheet : DataFilePages)
        if (!QFileInfo::exists(valueDatabase(dataFolder, sheet)))
            return Error(1182, QStringLiteral("DATA FILES NOT FOUND!"));

    // The blocks of each page that hold read values, in block order.
    std::array<std::vector<DataFileBlock>, 4> pages;
    {
        auto layout =
            LayoutRepository(dataDb).load(QList<qint64>(DataFilePages.begin(), DataFilePages.end()));
        if (!layout) return layout.error();
        for (const LayoutBlock& block : layout->blocks) {
            // Information blocks are stored by name and pictures hold no value.
            if (block.name.compare(QLatin1String("Info"), Qt::CaseInsensitive) == 0 ||
                block.name.compare(QLatin1String("Info1"), Qt::CaseInsensitive) == 0 || block.Blocktype == 5)
                continue;
            // The page is the position of the sheet in DataFilePages: 1454003 gives 2. This holds
            // only because load was asked for just these sheets; another identifier would give 4,
            // past the end of pages.
            const int page = int(std::find(DataFilePages.begin(), DataFilePages.end(), block.SheetID) -
                                 DataFilePages.begin());
            pages[size_t(page)].push_back({page, block.BlockID, block.across, block.Blocktype == 1});
        }
    }

    // The first reading of each form on each page: page, block -> value.
    QMap<QString, QHash<qint64, QVariant>> forms; // ordered by form number
    QStringList repeated;
    {
        QString error;
        Connection values = Connection::openSqlite(valueDatabase(dataFolder, DataFilePages[0]), &error);
        if (!values.isOpen()) return Error(-1, error);
        // One connection reads all four databases: the first page is main, the others are attached
        // as page1 to page3. The constant in front of each SELECT tells which page a row came
        // from.
        QStringList reads{QStringLiteral("SELECT 0, FRMID, STN, BLKNM, READVAL FROM main.TBLDATA")};
        for (int p = 1; p < 4; ++p) {
            // Attaching opens no transaction of its own, and may not run in one.
            if (Status attached =
                    database().executeDirect(QStringLiteral("ATTACH DATABASE ? AS page%1").arg(p), values,
                                             {valueDatabase(dataFolder, DataFilePages[size_t(p)])});
                !attached)
                return attached.error();
            reads << QStringLiteral("SELECT %1, FRMID, STN, BLKNM, READVAL FROM page%1.TBLDATA").arg(p);
        }
        {
            BulkStatement q(values, reads.join(QStringLiteral(" UNION ALL ")));
            if (Status started = q.start({}); !started) return started.error();
            while (q.next()) {
                const QString form = q.value(1).toString();
                // A row with a repeat number other than 0 only marks the form as repeated, once in
                // the list, and its value is dropped.
                if (q.value(2).toLongLong() != 0) {
                    if (!repeated.contains(form)) repeated << form;
                    continue;
                }
                bool number = false;
                const int block = q.value(3).toString().toInt(&number);
                if (!number) continue;
                // Looking up forms[form] creates the entry, so it comes after both checks: a form
                // with nothing but repeats or named blocks does not count as read.
                QHash<qint64, QVariant>& read = forms[form];
                // Page and block share one key, page 2 and block 15 giving 2000015. Block numbers
                // must stay below 1000000, and the record loop below must build the key in the
                // same way.
                const qint64 key = q.value(0).toLongLong() * 1000000 + block;
                // A form read twice under repeat 0 keeps its first value.
                if (!read.contains(key)) read.insert(key, q.value(4));
            }
            // The loop ends on a failure just as it does at the last row, so the failure has to be
            // asked for here, or a partial read would pass as complete.
            if (!q.failure()) return q.failure().error();
        }
        // The statement's own scope has ended by now, so no open query is left on the connection
        // when it closes.
        values.close();
    }
    if (forms.isEmpty()) return Error(700, QStringLiteral("NO RECORDS FOUND!"));

    // An export that stops at its checks leaves no new folder behind.
    const QString folder = dataFileFolder(configuredFolder, dataFolder);

    DataFileOutcome outcome;
    outcome.folder = folder;
    outcome.repeatedForms = repeated;
    static const QRegularExpression validForm(QStringLiteral("^[0-9]{1,8}$"));
    for (auto it = forms.cbegin(); it != forms.cend(); ++it) {
        const QString& form = it.key();
        if (!validForm.match(form).hasMatch()) {
            outcome.refusedForms << form;
            continue;
        }
        // A new state for each form keeps block 14 of one form out of the next form's record.
        DataFileRecordState state;
        QString record = QString(40, QLatin1Char(' ')) + formNumber(form);
        // A block without a reading gives a Null value and so blanks, which makes all records
        // equally long. With 3 characters from the first page and 10 blocks on the others, that is
        // 40 + 8 + 3 + 10 + 8 + 2 = 71.
        for (const std::vector<DataFileBlock>& page : pages)
            for (const DataFileBlock& b : page)
                record += dataFileCode(b, it.value().value(qint64(b.page) * 1000000 + b.blockId), state);
        record += formNumber(form) + QStringLiteral("\r\n");
        const QString file =
            folder + QStringLiteral("ExportData_") + formNumber(form) + QStringLiteral(".dat");
        if (Status s = office::writeFileAtomically(file, record.toLatin1()); !s)
            return Error(s.error().number, QStringLiteral("%1: %2").arg(file, s.error().description));
        ++outcome.files;
    }
    return outcome;
}

} // namespace vendrel
