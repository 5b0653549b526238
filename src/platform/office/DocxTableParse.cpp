#include "platform/office/DocxTableParse.h"

#include "platform/office/DocxNamespaces.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <limits>

namespace vendrel::office {

namespace {

// Word's tables have at most 63 columns; a cell said to span more spans the
// widest table there can be, not two thousand million columns.
constexpr int kMaxGridSpan = 63;

// What the things kept cost in memory: a row with its place in the text,
// a cell with its list of pictures, a paragraph besides its characters.
constexpr qint64 kRowCost = 96;
constexpr qint64 kCellCost = 96;
constexpr qint64 kParagraphCost = 48;

// An attribute of the word-processing or relationships namespace, in
// either of their forms (transitional or strict).
QString attributeOf(const QXmlStreamAttributes& attributes, const QString& ns, const QString& strictNs,
                    QLatin1String name)
{
    for (const QXmlStreamAttribute& a : attributes)
        if (a.name() == name && (a.namespaceUri() == ns || a.namespaceUri() == strictNs))
            return a.value().toString();
    return {};
}

class BodyTableWalk
{
public:
    BodyTableWalk(const QString& documentXml, MemoryBudget& budget) : m_x(documentXml), m_budget(budget) {}

    Result<DocxBodyTables> run()
    {
        // A token starts where the one before it ended: the offset is asked
        // once a token, which counts in documents of millions of them.
        qsizetype tokenStart = qsizetype(m_x.characterOffset());
        while (!m_x.atEnd()) {
            m_x.readNext();
            const qsizetype tokenEnd = qsizetype(m_x.characterOffset());
            if (m_x.isCharacters()) {
                if (m_inText && m_cell) m_paragraph += m_x.text();
            } else if (m_x.isStartElement() || m_x.isEndElement()) {
                element(tokenStart, tokenEnd);
            }
            // A skipped element moved the reader on.
            tokenStart = m_skipped ? qsizetype(m_x.characterOffset()) : tokenEnd;
            m_skipped = false;
        }
        if (m_x.hasError()) return Error(-1, m_x.errorString());
        return std::move(m_out);
    }

private:
    void element(qsizetype tokenStart, qsizetype tokenEnd)
    {
        const bool start = m_x.isStartElement();
        const bool isW = m_x.namespaceUri() == nsW || m_x.namespaceUri() == nsWStrict;
        const auto name = m_x.name();
        // Alternate content holds the same text and pictures twice: the
        // modern form and a fallback for old readers. Only the first counts.
        if (start && m_x.namespaceUri() == nsMc && name == QLatin1String("Fallback")) {
            m_x.skipCurrentElement();
            m_skipped = true;
            return;
        }
        if (isW && start && name == QLatin1String("body")) {
            m_out.bodyContentStart = tokenEnd;
        } else if (isW && name == QLatin1String("tbl")) {
            start ? tableStart(tokenEnd) : tableEnd();
        } else if (m_tableDepth == 1 && isW && start && name == QLatin1String("gridCol")) {
            ++m_gridColumns;
        } else if (m_tableDepth == 1 && isW && name == QLatin1String("tr")) {
            start ? rowStart(tokenStart) : rowEnd(tokenEnd);
        } else if (m_tableDepth == 1 && isW && name == QLatin1String("tc")) {
            start ? cellStart() : cellEnd();
        } else if (m_tableDepth == 1 && m_cell && isW && start && name == QLatin1String("gridSpan")) {
            const int span = std::clamp(
                attributeOf(m_x.attributes(), nsW, nsWStrict, QLatin1String("val")).toInt(), 1, kMaxGridSpan);
            m_rowColumns = std::min<qint64>(m_rowColumns + span - 1, std::numeric_limits<int>::max());
        } else if (m_cell && isW && name == QLatin1String("p")) {
            // A paragraph inside another (a text box's) continues the outer one.
            if (start) {
                if (m_paragraphDepth++ == 0) m_paragraph.clear();
            } else if (--m_paragraphDepth == 0) {
                if (!take(kParagraphCost + 2 * m_paragraph.size())) return;
                m_cell->paragraphs << m_paragraph;
            }
        } else if (m_cell && isW && name == QLatin1String("t")) {
            m_inText = start;
        } else if (m_cell && start && isW && name == QLatin1String("tab")) {
            m_paragraph += QLatin1Char('\t');
        } else if (m_cell && start && isW && (name == QLatin1String("br") || name == QLatin1String("cr"))) {
            m_paragraph += QLatin1Char('\n');
        } else if (m_cell && start && name == QLatin1String("blip")) {
            addPicture(attributeOf(m_x.attributes(), nsR, nsRStrict, QLatin1String("embed")));
        } else if (m_cell && start && name == QLatin1String("imagedata")) {
            addPicture(attributeOf(m_x.attributes(), nsR, nsRStrict, QLatin1String("id")));
        }
    }

    // One more thing kept; when the budget is spent the walk stops with the reason.
    bool take(qint64 bytes)
    {
        if (m_budget.take(bytes)) return true;
        m_x.raiseError(m_budget.refusal());
        return false;
    }

    void addPicture(QStringView id)
    {
        if (take(kParagraphCost + 2 * id.size())) *m_cellPictures << id.toString();
    }

    void tableStart(qsizetype contentStart)
    {
        if (++m_tableDepth > 1 || !take(kRowCost)) return;
        m_out.tables.emplace_back();
        m_out.sources.emplace_back();
        m_out.sources.back().propertiesStart = m_out.sources.back().propertiesEnd = contentStart;
        m_gridColumns = m_widestRow = 0;
    }
    void tableEnd()
    {
        if (m_tableDepth-- != 1) return;
        // The grid's columns, or those of the widest row where the rows ask for more.
        m_out.tables.back().columnCount = std::max(m_gridColumns, m_widestRow);
    }
    void rowStart(qsizetype tokenStart)
    {
        if (!take(kRowCost)) return;
        DocxTableSource& source = m_out.sources.back();
        if (source.rows.empty()) source.propertiesEnd = tokenStart;
        m_out.tables.back().rows.emplace_back();
        source.rows.push_back({tokenStart, tokenStart, {}});
        m_rowColumns = 0;
    }
    void rowEnd(qsizetype tokenEnd)
    {
        if (m_out.sources.back().rows.empty()) return; // its start was refused
        m_out.sources.back().rows.back().end = tokenEnd;
        m_widestRow = std::max(m_widestRow, int(m_rowColumns));
    }
    void cellStart()
    {
        if (m_out.tables.back().rows.empty()) return; // a cell outside any row
        if (!take(kCellCost)) return;
        m_cell = &m_out.tables.back().rows.back().cells.emplace_back();
        m_cellPictures = &m_out.sources.back().rows.back().pictureIds.emplace_back();
    }
    void cellEnd()
    {
        if (!m_cell) return;
        m_cell = nullptr;
        m_cellPictures = nullptr;
        m_rowColumns = std::min<qint64>(m_rowColumns + 1, std::numeric_limits<int>::max());
    }

    QXmlStreamReader m_x;
    DocxBodyTables m_out;
    int m_tableDepth = 0;
    MemoryBudget& m_budget;
    int m_gridColumns = 0, m_widestRow = 0;
    qint64 m_rowColumns = 0;
    DocxCell* m_cell = nullptr;
    QStringList* m_cellPictures = nullptr;
    QString m_paragraph;
    int m_paragraphDepth = 0;
    bool m_inText = false;
    bool m_skipped = false;
};

} // namespace

Result<DocxBodyTables> parseDocxBodyTables(const QString& documentXml, MemoryBudget& budget)
{
    return BodyTableWalk(documentXml, budget).run();
}

Result<QString> documentText(const QByteArray& utf8, MemoryBudget& budget)
{
    // Each byte makes a character at most, of two bytes; the bytes are
    // held while their text is made.
    if (!budget.take(3 * utf8.size())) return Error(-1, budget.refusal());
    return QString::fromUtf8(utf8);
}

} // namespace vendrel::office
