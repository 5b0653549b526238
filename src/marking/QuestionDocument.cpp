/*
 * Reads questions out of the tables of a Word document or the rows of a worksheet, writes them
 * back as such a table, and prepares pictures for them. A row holds the identifier, the question
 * text and up to five options, and the finders report where a question stands by table, row and
 * option count. Showing questions also decodes their pictures, under pixel limits shared by the
 * whole call; a refused picture becomes a note on its question instead of an error. The last two
 * functions crop a picture and save it as GIF.
 */
#include "marking/QuestionDocument.h"

#include "platform/WholeFile.h"
#include "platform/image/ImageHeader.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/Picture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QRegularExpression>

#include <cmath>

namespace vendrel::marking {

namespace {

// Column numbers count from 1, as in cellText: 1 is the identifier, 2 the text, 3 to 7 the
// options. Code that indexes cells directly has to subtract 1.
constexpr int kFirstOptionColumn = 3;
constexpr int kLastOptionColumn = 7;
constexpr int kMinQuestionTableColumns = 8;

QString cellText(const office::DocxTableRow& row, int column)
{
    // A column the row does not have reads as empty, so rows with fewer cells than the table need
    // no check by the caller.
    if (column < 1 || column > int(row.cells.size())) return {};
    return cleanCellText(row.cells[size_t(column - 1)].wordText());
}

// The options of a row: cells 3 to lastColumn up to the first empty one.
QStringList optionsOf(const office::DocxTableRow& row)
{
    QStringList options;
    const int last = std::min(int(row.cells.size()), kLastOptionColumn);
    for (int c = kFirstOptionColumn; c <= last; ++c) {
        const QString t = cellText(row, c);
        if (t.isEmpty()) break;
        options << t;
    }
    return options;
}

QString paragraphsOf(const office::DocxCell& cell)
{
    QStringList lines;
    for (const QString& p : cell.paragraphs)
        lines << p;
    // Blank paragraphs between lines are kept as part of the text's layout; those at the end are
    // dropped.
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n')).trimmed();
}

// The pictures of one document as shown: each picture part decoded once,
// however many cells show it (the cells share the one image), at most
// kMaxPictureSide pixels a side, and all of them together at most
// kMaxDocumentPixels. Every picture is first checked by the one budget of
// every picture from outside (checkPictureBytes) before it is decoded. A
// picture refused is refused once, with its reason, for each cell showing it.
class DocumentPictures
{
public:
    // The picture of a cell; an error, saying why, for one that cannot be
    // shown: beyond a limit, of a format not shown, damaged or missing.
    Result<QImage> picture(const office::DocxImage& image)
    {
        // The part name alone is the key, for refusals as well as for images, so a part shown in
        // several cells is decoded and charged to the pixel budget once.
        const auto known = m_decoded.constFind(image.partName);
        if (known != m_decoded.constEnd()) return *known;
        const auto refused = m_refused.constFind(image.partName);
        if (refused != m_refused.constEnd()) return Error(-1, *refused);
        Result<QImage> decoded = decode(image);
        if (!decoded) {
            m_refused.insert(image.partName, decoded.error().description);
            return decoded;
        }
        m_decoded.insert(image.partName, *decoded);
        return decoded;
    }

private:
    // A picture at the full side limit has 2048 x 2048 = 4,194,304 pixels, so nine of them fit the
    // document's budget and a tenth does not.
    static constexpr int kMaxPictureSide = 2048;
    static constexpr qint64 kMaxDocumentPixels = 40'000'000;
    // What a picture may hold as stored: decoding it takes that much at once.
    static constexpr qint64 kMaxStoredPixels = 32'000'000;
    // In megabytes, as QImageReader counts it. The largest stored picture allowed takes 128
    // million bytes at four bytes a pixel, so it stays within this limit.
    static constexpr int kDecodeLimitMb = 256;

    static Error notShown(const office::DocxImage& image, const QString& why)
    {
        return Error(
            -1,
            QStringLiteral("The picture %1 of the document cannot be shown: %2").arg(image.partName, why));
    }

    // What a picture's bytes are when the decoder knows no format in them.
    static QString unknownFormat(const QByteArray& bytes)
    {
        if (bytes.isEmpty()) return QStringLiteral("the document holds nothing for it");
        // Positions past the end read as 0, so the tests below also work on data shorter than a
        // header.
        const auto at = [&](int i) { return i < bytes.size() ? std::uint8_t(bytes[i]) : 0; };
        // A placeable metafile's key, or a plain one's header (kind 1 or 2, 9 words).
        const bool wmf = (at(0) == 0xD7 && at(1) == 0xCD && at(2) == 0xC6 && at(3) == 0x9A) ||
                         ((at(0) == 1 || at(0) == 2) && at(1) == 0 && at(2) == 9 && at(3) == 0);
        if (wmf) return QStringLiteral("it is a Windows Metafile (WMF), which is not shown");
        if (at(0) == 1 && at(1) == 0 && at(2) == 0 && at(3) == 0 && bytes.mid(40, 4) == " EMF")
            return QStringLiteral("it is an Enhanced Metafile (EMF), which is not shown");
        return QStringLiteral("it is no picture of a format that can be shown");
    }

    Result<QImage> decode(const office::DocxImage& image)
    {
        const Result<FrameHeader> header = checkPictureBytes(image.bytes, PictureCopies::ShownImage);
        if (!header) {
            // Only for bytes that are no known picture is the format guessed from their start;
            // other refusals already carry their own reason.
            if (header.error().number == ImageErrorInvalidPicture)
                return notShown(image, unknownFormat(image.bytes));
            return notShown(image, header.error().description);
        }
        // Tested on the header's size, before any decoding: 8000 x 4000 is exactly the limit and
        // passes, 8000 x 4001 is refused.
        if (header->width * header->height > kMaxStoredPixels)
            return Error(-1, QStringLiteral("The picture %1 of the document is %2 x %3 pixels, more than a "
                                            "question's picture can be.")
                                 .arg(image.partName)
                                 .arg(header->width)
                                 .arg(header->height));
        // The reader keeps a pointer to the buffer, so the buffer has to be declared first and
        // outlive it.
        QBuffer buffer;
        buffer.setData(pictureBytesForDecoding(image.bytes));
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAllocationLimit(kDecodeLimitMb);
        const QSize stored = reader.size();
        // Shrinks while reading and keeps the proportions: 4096 x 1024 comes out as 2048 x 512.
        if (stored.isValid() && (stored.width() > kMaxPictureSide || stored.height() > kMaxPictureSide))
            reader.setScaledSize(stored.scaled(kMaxPictureSide, kMaxPictureSide, Qt::KeepAspectRatio));
        const QSize shown = reader.scaledSize().isValid() ? reader.scaledSize() : stored;
        // The budget is charged before reading, at the size after shrinking, so a picture that no
        // longer fits is never decoded.
        if (shown.isValid() && !takePixels(qint64(shown.width()) * shown.height())) return tooMany();
        QImage picture = reader.read();
        if (picture.isNull())
            return notShown(image, QStringLiteral("it is damaged (%1)").arg(reader.errorString()));
        // Reached when the reader could not tell the size beforehand or delivered another one; the
        // side limit and the budget are then applied to the picture as decoded.
        if (picture.size() != shown) {
            if (picture.width() > kMaxPictureSide || picture.height() > kMaxPictureSide)
                picture = picture.scaled(kMaxPictureSide, kMaxPictureSide, Qt::KeepAspectRatio,
                                         Qt::SmoothTransformation);
            if (!takePixels(qint64(picture.width()) * picture.height())) return tooMany();
        }
        return picture;
    }

    bool takePixels(qint64 pixels)
    {
        // A refusal takes nothing from the budget, so a smaller picture later in the document may
        // still fit.
        if (m_pixelsLeft < pixels) return false;
        m_pixelsLeft -= pixels;
        return true;
    }
    static Error tooMany()
    {
        return Error(-1, QStringLiteral("The pictures of the document hold more than %1 million pixels.")
                             .arg(kMaxDocumentPixels / 1'000'000));
    }

    QHash<QString, QImage> m_decoded;
    QHash<QString, QString> m_refused;
    qint64 m_pixelsLeft = kMaxDocumentPixels;
};

Result<QuestionContent> contentOf(const office::DocxTableRow& row, int table, int rowNumber,
                                  DocumentPictures& pictures)
{
    QuestionContent q;
    q.location = {table, rowNumber, 0};
    q.identifier = cellText(row, 1);
    if (row.cells.size() >= 2) q.text = paragraphsOf(row.cells[1]);
    q.options = optionsOf(row);
    q.location.optionCount = int(q.options.size());
    // Indexes 1 to 6 are columns 2 to 7, the text and the options; pictures in the identifier cell
    // or beyond the last option are not collected.
    for (size_t c = 1; c < row.cells.size() && c < size_t(kLastOptionColumn); ++c)
        for (const office::DocxImage& image : row.cells[c].images) {
            // A picture not shown leaves the question shown without it, and
            // says why; the other questions are shown as they are.
            Result<QImage> picture = pictures.picture(image);
            if (!picture) {
                // A picture that appears in two cells of the question gives the same reason twice,
                // and it is noted once.
                if (!q.notes.contains(picture.error().description)) q.notes << picture.error().description;
                continue;
            }
            q.images.push_back(*picture);
        }
    return q;
}

} // namespace

QString questionDocumentFilter()
{
    return QStringLiteral("Microsoft Word Document (*.doc;*.docx)");
}

QString keepDigits(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c.unicode() > 127 || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) out += c;
    return out;
}

// Returns 0 when there is no usable number, which callers treat as a row without a question.
// Digits are joined across ASCII characters, so "1-2" gives 12, while a character above 127 ends
// the number, or gives 0 when it stands before the first digit.
qint64 questionIdOf(const QString& firstCell)
{
    const QString digits = keepDigits(firstCell);
    qsizetype n = 0;
    while (n < digits.size() && digits[n] >= QLatin1Char('0') && digits[n] <= QLatin1Char('9'))
        ++n;
    bool ok = false;
    // Eighteen digits always fit a qint64; longer runs give 0 instead of overflowing. With no
    // digits, ok stays false.
    const qint64 v = n > 0 && n <= 18 ? digits.left(n).toLongLong(&ok) : 0;
    return ok ? v : 0;
}

QString cleanCellText(const QString& text)
{
    QString t = text;
    // Word ends a cell's text with these two characters. They go first, so that spaces standing
    // before them count as trailing. Only spaces are trimmed afterwards: a cell holding just a tab
    // is not empty.
    t.remove(QChar(7));
    t.remove(QChar(13));
    qsizetype start = 0, end = t.size();
    while (start < end && t[start] == QLatin1Char(' '))
        ++start;
    while (end > start && t[end - 1] == QLatin1Char(' '))
        --end;
    return t.mid(start, end - start);
}

Result<std::vector<QuestionRow>> findQuestions(const QString& path, BlankCheck blankCheck,
                                               ProgressObserver* progress)
{
    Result<std::vector<office::DocxTable>> tables = office::readDocxTables(path);
    if (!tables) return tables.error();
    std::vector<QuestionRow> rows;
    int tableNumber = 0;
    for (const office::DocxTable& table : *tables) {
        // Narrow tables are skipped but still counted, so the number reported is the table's place
        // in the document.
        ++tableNumber;
        if (table.columnCount < kMinQuestionTableColumns) continue;
        const int rowCount = int(table.rows.size());
        if (progress) progress->progress(0, rowCount, path);
        for (int r = 0; r < rowCount; ++r) {
            const office::DocxTableRow& row = table.rows[size_t(r)];
            const qint64 id = questionIdOf(cellText(row, 1));
            // With the blank check on, a row that has an identifier but no text in column 2 is
            // left out.
            const bool blank = blankCheck == BlankCheck::On && cellText(row, 2).isEmpty();
            if (id > 0 && !blank) rows.push_back({id, r + 1, tableNumber, int(optionsOf(row).size())});
            if (progress) progress->progress(r + 1, rowCount, path);
        }
    }
    return rows;
}

std::optional<QuestionLocation> findQuestionId(const std::vector<office::DocxTable>& tables,
                                               qint64 questionId, BlankCheck blankCheck)
{
    // The number must stand alone: 12 is found in "Q.12)" but not in "112" or "12a". Tables of any
    // width are searched here, unlike in findQuestions.
    const QRegularExpression word(QStringLiteral("(?<![\\w])") + QString::number(questionId) +
                                  QStringLiteral("(?![\\w])"));
    int tableNumber = 0;
    for (const office::DocxTable& table : tables) {
        ++tableNumber;
        for (size_t r = 0; r < table.rows.size(); ++r) {
            const office::DocxTableRow& row = table.rows[r];
            if (!word.match(cellText(row, 1)).hasMatch()) continue;
            // The first row with the identifier decides: if its text is blank the search ends,
            // even if a later row carries the same number.
            if (blankCheck == BlankCheck::On && cellText(row, 2).isEmpty()) return std::nullopt;
            return QuestionLocation{tableNumber, int(r) + 1, int(optionsOf(row).size())};
        }
    }
    return std::nullopt;
}

std::optional<QuestionLocation> findQuestionInWorksheet(const std::vector<QStringList>& usedRange,
                                                        qint64 questionId, BlankCheck blankCheck,
                                                        int optionColumns)
{
    const QString wanted = QString::number(questionId);
    // Four option columns are 3 to 6; any other setting reads up to column 7.
    const int lastOption = optionColumns == 4 ? 6 : kLastOptionColumn;
    for (size_t r = 0; r < usedRange.size(); ++r) {
        const QStringList& row = usedRange[r];
        // The cell must hold exactly the number apart from surrounding white space; "Q.12" or
        // "012" does not match 12.
        if (row.isEmpty() || row[0].trimmed() != wanted) continue;
        auto cell = [&](int column) {
            return column <= row.size() ? cleanCellText(row[column - 1]) : QString();
        };
        if (blankCheck == BlankCheck::On && cell(2).isEmpty()) return std::nullopt;
        int options = 0;
        for (int c = kFirstOptionColumn; c <= std::min(int(row.size()), lastOption); ++c) {
            if (cell(c).isEmpty()) break;
            ++options;
        }
        // A worksheet has no table, so that part is 0; the row counts from 1 within the given
        // range.
        return QuestionLocation{0, int(r) + 1, options};
    }
    return std::nullopt;
}

Result<std::vector<QuestionContent>> questionsToShow(const QString& path, std::optional<qint64> questionId)
{
    Result<std::vector<office::DocxTable>> tables = office::readDocxTables(path);
    if (!tables) return tables.error();
    std::vector<QuestionContent> shown;
    // Created once for the call, so the picture cache and the pixel budget span all tables and
    // questions shown.
    DocumentPictures pictures;
    int tableNumber = 0;
    for (const office::DocxTable& table : *tables) {
        ++tableNumber;
        for (size_t r = 0; r < table.rows.size(); ++r) {
            const office::DocxTableRow& row = table.rows[r];
            // One rule for an identifier wherever it is read: the number
            // its digits make ("Q.1)" is question 1).
            const qint64 id = questionIdOf(cellText(row, 1));
            const bool wanted = questionId ? id == *questionId : id > 0;
            if (!wanted) continue;
            Result<QuestionContent> content = contentOf(row, tableNumber, int(r) + 1, pictures);
            if (!content) return content.error();
            shown.push_back(std::move(*content));
            // Only the inner loop ends, so a later table with the same identifier adds its
            // question as well.
            if (questionId) break; // the rest of this table is not read
        }
    }
    return shown;
}

Status writeQuestionDocument(const QString& path, const QString& heading,
                             const std::vector<QuestionEntry>& questions)
{
    office::DocxTable table;
    // This width is the least that findQuestions accepts, so the written table can be found again.
    table.columnCount = kMinQuestionTableColumns;
    for (const QuestionEntry& q : questions) {
        office::DocxTableRow row;
        row.cells.resize(kMinQuestionTableColumns);
        row.cells[0].paragraphs << QString::number(q.questionId);
        // One paragraph per line, the reverse of how paragraphsOf joins them when reading.
        row.cells[1].paragraphs = q.text.split(QLatin1Char('\n'));
        for (const QImage& image : q.images) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            // A picture that fails to encode ends the call before the document is written.
            if (!image.save(&buffer, "PNG"))
                return Error(-1,
                             QStringLiteral("A picture of question %1 cannot be written.").arg(q.questionId));
            row.cells[1].images.push_back({{}, png});
        }
        // Options go to cell indexes 2 to 6, which are columns 3 to 7; any beyond the fifth are
        // not written.
        for (int i = 0; i < std::min<int>(int(q.options.size()), 5); ++i)
            row.cells[size_t(kFirstOptionColumn - 1 + i)].paragraphs << q.options[i];
        table.rows.push_back(std::move(row));
    }
    return office::writeDocxTables(path, heading, {table});
}

QImage cropToDrawnPart(const QImage& picture)
{
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    int a = 0, b = 0;
    // Finds the rightmost and lowest pixels that are not white. The mask drops the fourth byte of
    // a pixel, which carries no colour in this format.
    for (int y = source.height() - 1; y >= 1; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = source.width() - 1; x >= 1; --x) {
            if ((line[x] & 0xFFFFFF) != 0xFFFFFF) {
                a = std::max(a, x);
                b = std::max(b, y);
            }
        }
    }
    // The top left corner stays in place, only the right and bottom are cut. With the last drawn
    // column at 100 the width is 105, which leaves four white columns; an all-white picture
    // becomes 5 x 5.
    QImage cropped(a + 5, b + 5, QImage::Format_RGB32);
    cropped.fill(Qt::white);
    // Copies only the area both pictures share: when the drawing reaches the source's edge the
    // result is larger than the source, and the surplus keeps the white fill.
    for (int y = 0; y < std::min(cropped.height(), source.height()); ++y)
        std::memcpy(cropped.scanLine(y), source.constScanLine(y),
                    size_t(std::min(cropped.width(), source.width())) * sizeof(QRgb));
    return cropped;
}

Status saveAsGif(const QImage& picture, const QString& path, int dotsPerInch)
{
    if (picture.isNull()) return Error(-1, QStringLiteral("There is no picture to save."));
    // Through Qt's 24-bit form, which takes a premultiplied picture's colours as they are.
    Picture colour = Picture::fromImage(picture.convertToFormat(QImage::Format_RGB888)).toBits(24);
    if (!colour) return Error(-1, QStringLiteral("The picture cannot be converted."));
    // GIF holds at most 256 colours.
    Picture indexed = colour.toPalette256();
    if (!indexed) return Error(-1, QStringLiteral("The picture cannot be reduced to 256 colours."));
    // Set on the reduced picture, since that is the one encoded.
    indexed.setDpi(dotsPerInch);
    const auto gif = indexed.encode(PictureEncoding::gif());
    if (!gif) return Error(-1, QStringLiteral("The picture cannot be written as GIF."));
    // The file is touched only here, so a failed conversion leaves whatever stood at the path
    // unchanged.
    return writeWholeFile(path, *gif);
}

} // namespace vendrel::marking
