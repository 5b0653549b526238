#include "recognition/SheetReader.h"

#include "recognition/IdentifierStep.h"
#include "recognition/MarkDecisionSettings.h"
#include "recognition/PrintedRows.h"
#include "recognition/ReadingSettings.h"
#include "recognition/ReadingTools.h"
#include "recognition/SheetGroundwork.h"
#include "recognition/SheetMarkDecision.h"
#include "recognition/SheetOrientation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

namespace vendrel {

namespace {

class Texts
{
public:
    explicit Texts(const TextLookup& lookup) : m_lookup(lookup) {}
    QString operator()(int number, const char* english) const
    {
        const QString e = QString::fromLatin1(english);
        return m_lookup ? m_lookup(number, e) : e;
    }

private:
    const TextLookup& m_lookup;
};

QString bracketed(const QString& fileName)
{
    return QStringLiteral(" [") + fileName + QLatin1Char(']');
}

// Fills the corners the search did not find with estimates, so that the
// operator's index boxes start near where the marks should be.
IndexMarks estimatedBoxes(IndexMarks m, int width, int height, const PageFields& page)
{
    CornerMark& lt = m.at(Corner::LeftTop);
    CornerMark& rt = m.at(Corner::RightTop);
    CornerMark& lb = m.at(Corner::LeftBottom);
    CornerMark& rb = m.at(Corner::RightBottom);
    if (lt.x == 0) lt.x = lb.x != 0 ? lb.x : page.marginLeft;
    if (lt.y == 0) lt.y = rt.y != 0 ? rt.y : page.marginTop;
    if (rt.x == 0) rt.x = rb.x != 0 ? rb.x : width - page.marginRight;
    if (rt.y == 0) rt.y = lt.y;
    if (lb.x == 0) lb.x = lt.x;
    if (lb.y == 0) lb.y = rb.y != 0 ? rb.y : height - page.marginBottom;
    if (rb.x == 0) rb.x = rt.x;
    if (rb.y == 0) rb.y = lb.y;
    for (CornerMark& c : m.corners)
        if (c.kind == MarkKind::Rejected) {
            c.centreX = c.x;
            c.centreY = c.y;
        }
    return m;
}

QString cornerName(Corner corner)
{
    static const char* const names[4] = {"LEFT-TOP", "RIGHT-TOP", "LEFT-BOTTOM", "RIGHT-BOTTOM"};
    return QString::fromLatin1(names[int(corner) - 1]);
}

// The corners whose marks were not found, by name ("LEFT-TOP, LEFT-BOTTOM");
// empty when none was found at all, which blames no corner.
QString missingCornerNames(const IndexMarks& marks)
{
    QStringList missing;
    for (size_t i = 0; i < marks.corners.size(); ++i)
        if (!marks.corners[i].found()) missing << cornerName(Corner(int(i) + 1));
    return missing.size() < 4 ? missing.join(QStringLiteral(", ")) : QString();
}

// Four marks that do not stand where the layout puts its own: each side's
// length as a share of the layout's ("TOP 97 %, BOTTOM 91 %, LEFT 99 %,
// RIGHT 94 %"). Opposite sides unlike tell a picture taken at a slant; all
// of them off alike, a page at another scale.
QString sidesAgainstTheLayout(const IndexMarks& marks, double expectedWidth, double expectedHeight,
                              double scale)
{
    const auto side = [&](Corner from, Corner to, double expected) {
        const CornerMark& a = marks.at(from);
        const CornerMark& b = marks.at(to);
        const double length = std::hypot(b.centreX - a.centreX, b.centreY - a.centreY);
        return std::lround(100 * length / (expected * scale));
    };
    if (expectedWidth <= 0 || expectedHeight <= 0 || scale <= 0) return {};
    return QStringLiteral("TOP %1 %, BOTTOM %2 %, LEFT %3 %, RIGHT %4 %")
        .arg(side(Corner::LeftTop, Corner::RightTop, expectedWidth))
        .arg(side(Corner::LeftBottom, Corner::RightBottom, expectedWidth))
        .arg(side(Corner::LeftTop, Corner::LeftBottom, expectedHeight))
        .arg(side(Corner::RightTop, Corner::RightBottom, expectedHeight));
}

double numericValue(const QString& text) // the leading number of a text, 0 when none
{
    const QString t = text.trimmed();
    int end = 0;
    while (end < t.size() && (t.at(end).isDigit() || t.at(end) == QLatin1Char('.') ||
                              (end == 0 && (t.at(0) == QLatin1Char('-') || t.at(0) == QLatin1Char('+')))))
        ++end;
    return t.left(end).toDouble();
}

} // namespace

void paintHandPlacedMarks(SheetRaster& image, const IndexMarks& boxes, int boxWidth, int boxHeight)
{
    for (const CornerMark& c : boxes.corners) {
        const int left = c.x - boxWidth / 2, top = c.y - boxHeight / 2;
        paintFilledRect(image, left, top, left + boxWidth, top + boxHeight, SheetRaster::Black);
    }
}

// The operator sees where each corner mark was taken. The rings go into the
// working image once the sheet is read, so that no step of the reading
// meets them; before that the prompts show them on the sheet as each
// search accepts its marks (OperatorPrompt::indexMarksAccepted).
void paintIndexPointRings(SheetRaster& image, const IndexMarks& marks)
{
    constexpr int radius = 5;
    for (const CornerMark& c : marks.corners) {
        if (!c.found()) continue;
        const SheetRaster::Ink ink = c.kind == MarkKind::Exact ? SheetRaster::Red : SheetRaster::Blue;
        // Each octant's step rounded to the nearest pixel: a closed ring.
        for (int dx = 0; dx <= radius; ++dx) {
            const int dy = int(std::lround(std::sqrt(double(radius * radius - dx * dx))));
            for (const auto& [px, py] : {std::pair{dx, dy}, std::pair{dy, dx}})
                for (int sx : {-1, 1})
                    for (int sy : {-1, 1})
                        image.set(c.x + sx * px, c.y + sy * py, ink);
        }
    }
}

void FieldContext::mapRect(const TemplateRow& row, double& x0, double& y0, double& x1, double& y1) const
{
    bubbles.transform.map(row.boxX / 3.0, row.boxY / 3.0, x0, y0);
    bubbles.transform.map((row.boxX + row.hor) / 3.0, (row.boxY + row.ver) / 3.0, x1, y1);
}

SheetReadResult SheetReader::readSheet(SheetRaster& image, const std::vector<TemplateRow>& rows,
                                       const SheetReadRequest& req)
{
    ReadAgainValues values = req.readAgain.value_or(
        req.settings ? ReadAgainValues{req.settings->responseThreshold, 0, 0} : ReadAgainValues{});
    // Reading again starts from the image as it came, without the painted indicators.
    const SheetRaster source = req.customIndex ? image : SheetRaster{};
    bool handPlaced = false;
    m_prompt.readingStarted();
    // Each pass reads the fields again, and each failure of them is logged.
    std::vector<SheetReadResult::FieldFailure> fieldFailures;
    for (;;) {
        bool readAgain = false;
        SheetReadResult res = readPass(image, rows, req, values, readAgain, handPlaced);
        res.readAgain = values;
        res.fieldFailures.insert(res.fieldFailures.begin(), fieldFailures.begin(), fieldFailures.end());
        if (!readAgain) {
            if (req.settings && req.settings->indicators != Indicators::None)
                paintIndexPointRings(image, res.marks);
            return res;
        }
        // Marks painted by hand are gone from the fresh copy; the operator
        // is not asked again, so a failing search then ends the sheet.
        handPlaced = res.marksPlacedByHand;
        fieldFailures = std::move(res.fieldFailures);
        image = source;
    }
}

namespace {

QString unreadableFile(const QString& fileName)
{
    return QStringLiteral("UNREADABLE FILE") + bracketed(fileName);
}

// The image must come with reading settings and at their resolution;
// otherwise positions would be read at the wrong scale, so the sheet is
// refused rather than guessed at.
bool imageFitsSettings(const SheetRaster& image, const SheetReadRequest& req, SheetReadResult& res)
{
    if (!req.settings) {
        res.issueCode = IssueCode::ReadFailed;
        res.issueText = unreadableFile(req.fileName);
        res.logLines
            << QStringLiteral("OMRFORM-READSHEET: no reading settings were given for %1").arg(req.fileName);
        return false;
    }
    const ReadingSettings& settings = *req.settings;
    if (image.dpi() > 0 && std::abs(image.dpi() - settings.dpi) > 0.5) {
        res.issueCode = IssueCode::ReadFailed;
        res.issueText = unreadableFile(req.fileName);
        res.logLines << QStringLiteral("OMRFORM-READSHEET: %1 is at %2 dpi, the reading settings at %3 dpi")
                            .arg(req.fileName)
                            .arg(image.dpi())
                            .arg(settings.dpi);
        return false;
    }
    return true;
}

// Whether the layout has a test-number row, which the identifier checks read.
bool hasTestRow(const std::vector<TemplateRow>& rows)
{
    return std::any_of(rows.begin(), rows.end(),
                       [](const TemplateRow& r) { return r.blockId == QLatin1String("Info1"); });
}

// The grey picture when it matches the working image.
const GreyImage* usableGrey(const GreyImage* grey, const SheetRaster& image)
{
    return grey && grey->width == image.width() && grey->height == image.height() ? grey : nullptr;
}

// More than this share of the paper between a layout's bubble columns
// inked is print of something else: on the layout's own sheets a fold, a
// streak or a stain crosses a few of those lines.
constexpr double kForeignPrintBetweenColumns = 0.04;

IndexSearchOptions indexSearchOptions(const PageFields& page, const ReadingSettings& settings)
{
    IndexSearchOptions search;
    search.markWidth = page.indexWidth;
    search.markHeight = page.indexHeight;
    search.marginTop = page.marginTop;
    search.marginBottom = page.marginBottom;
    search.marginLeft = page.marginLeft;
    search.marginRight = page.marginRight;
    search.searchWindow = settings.searchWindow;
    search.scanVertical = settings.indexScanVertical;
    return search;
}

// One pass over a sheet, phase by phase, with what the phases hand on to
// each other. Each phase returns false when the pass ends there: the issue
// is then in the result (or, after the custom-index prompt, the sheet is
// to be read again).
class SheetPass
{
public:
    SheetPass(OperatorPrompt& prompt, FieldBlockReader& fields, SheetRaster& image,
              const SheetReadRequest& req, ReadAgainValues& readAgain, SheetReadResult& res)
        : m_prompt(prompt), m_fields(fields), m_image(image), m_req(req), m_settings(*req.settings),
          m_page(req.page), m_threshold(req.settings->responseThreshold),
          m_search(indexSearchOptions(req.page, *req.settings)), m_text(req.texts), m_readAgain(readAgain),
          m_res(res), m_autoOrAlert(req.mode == ReadMode::Auto || req.mode == ReadMode::Alert),
          m_unreadableIndex(m_text(616, "UNREADABLE FILE INDEX") + bracketed(req.fileName))
    {
    }

    // Index marks, the sheet's way round and skew. A sheet whose marks are
    // missing, whose way round cannot be told or whose skew is too large
    // ends here or goes to the operator. A sheet fed upside down is turned.
    bool locateIndexMarks(const std::vector<TemplateRow>& rows);
    // Every row in template order: bubble blocks, other blocks through the
    // field reader, and the header rows through the identifier checks.
    bool readBlocks(const std::vector<TemplateRow>& rows);
    // The skew note waits until the blocks are read: with them, the
    // operator sees how many blocks lie near the threshold.
    bool confirmSkew();
    // With the custom index every sheet is confirmed, or read again with
    // new values (readAgainAsked).
    bool confirmCustomIndex(bool& readAgainAsked);
    // The verification grid, in manual mode or when doubtful marks are to be shown.
    bool verifyValues();
    // The groundwork of the sheet (workOutGroundwork): the pass as far as
    // its bubbles are judged, each step's finding kept in `out`; it ends
    // where it would ask the operator, paint into the picture or turn it.
    void workOutGroundwork(const std::vector<TemplateRow>& rows, SheetGroundwork& out);

private:
    enum class Placement
    {
        SearchAgain, // marks were painted in: look for them again
        Accepted,    // the estimated boxes stand as the marks
        Skipped
    };
    enum class SkewCheck
    {
        ReadOn,
        PlaceMarks, // the operator may place the marks (the prompt is the skew note)
        Stopped
    };

    // The verification grid's title, and the issue of a sheet skipped at it.
    struct GridHeading
    {
        QString title;
        QString issue;
        int code;
    };
    GridHeading gridHeading(bool probableShown, bool multipleShown) const;

    // The groundwork worked out ahead, where this pass has come to the
    // same step with the same inputs: the picture as loaded, the marks it
    // found, the same page and threshold. Null otherwise.
    const SheetGroundwork* groundworkOfThisPicture() const;
    const SheetGroundwork* groundworkForTheseMarks() const;

    bool findMarks(QString& placementPrompt);
    LayoutRectangle layoutRectangle() const
    {
        return {m_page.sheetWidth, m_page.sheetHeight, m_page.scale, m_settings.maximumSkew};
    }
    // Code 101 for marks that lie inside the search margins, where no search
    // looks: the text names their corners.
    bool stopWithMarksInsideMargins(const std::vector<Corner>& corners);
    enum class Orientation
    {
        AsItLies,
        Turned, // the picture was turned: search the marks again
        Stopped
    };
    Orientation settleOrientation(const std::vector<TemplateRow>& rows);
    const GreyImage* grey() const { return m_res.halfTurned ? &m_turnedGrey : m_req.grey; }
    Placement placeMarks(const QString& placementPrompt, PromptAnswer& lastAnswer);
    SkewCheck checkSkew(PromptAnswer lastAnswer, const QString& placementPrompt);
    bool placeRows(const std::vector<TemplateRow>& rows, const GreyImage* greyPicture,
                   SheetTransform& transform);
    // Ends the sheet (true) when it is not one sheet of the layout.
    bool stopIfNotTheLayout(const std::vector<TemplateRow>& rows, const GreyImage* greyPicture,
                            const SheetTransform& transform);
    // The sheet's bubbles judged against its own ink, all at once.
    SheetMarkDecision judgeMarks(const GreyImage* greyPicture, const SheetTransform& transform,
                                 const std::vector<TemplateRow>& rows,
                                 const MarkDecisionSettings& decisionSettings) const;
    std::optional<BlockReadResult> readBlock(const TemplateRow& row, BlockReadContext& ctx,
                                             const FieldContext& fieldContext);
    // A block the settings stop the sheet at (a probable or multiple mark).
    bool stopAtDoubtfulBlock(const BlockReadResult& block);
    void finishValue(const TemplateRow& row, BlockReadResult& block) const;
    // Where the row's block and its bubbles lie, as the operator is shown them.
    BlockPlace placeOf(const TemplateRow& row, const BlockReadContext& ctx) const;
    // A header row through the identifier checks, which may change its
    // value or end the sheet; the form and serial it sets reach the field
    // reader for the rows after it.
    bool checkHeaderRow(const TemplateRow& row, BlockReadResult& block,
                        std::optional<IdentifierStep>& identifiers, FieldContext& fieldContext);
    // The value into the result, as stored (at most 255 characters).
    void keepValue(const TemplateRow& row, const BlockReadResult& block);
    // Code 101, or 102 for a page turned beyond the skew tolerance (setting
    // 25) whose marks lie outside their windows: a page set aside for its
    // marks says why. Its text names the corners whose marks are missing (a
    // dog-eared or torn corner) on a line of its own, as the skew note gives
    // its details.
    bool stopWithoutMarks(bool turnedIsSkewed = false);
    bool bubblesWithinCoordinateRange(const std::vector<TemplateRow>& rows, const SheetTransform& transform);
    bool stop(int code, const QString& issue)
    {
        m_res.issueCode = code;
        m_res.issueText = issue;
        return false;
    }

    OperatorPrompt& m_prompt;
    FieldBlockReader& m_fields;
    SheetRaster& m_image;
    const SheetReadRequest& m_req;
    const ReadingSettings& m_settings;
    // The request's page; the scale the sheet was printed at sets its
    // bubbles' size.
    PageFields m_page;
    // Marked at or above it: setting 5, or the operator's once the custom
    // index applies. The orientation check, the mark decision and the
    // tallies judge by it.
    int m_threshold;
    const IndexSearchOptions m_search;
    const Texts m_text;
    ReadAgainValues& m_readAgain;
    SheetReadResult& m_res;
    const bool m_autoOrAlert;
    const QString m_unreadableIndex;
    QString m_skewNote; // shown after the blocks are read
    // The marks at a scale the reader does not follow, sought once the
    // search found none at the page's own.
    MarksAtScale m_marksAtScale;
    bool m_orientationSettled = false;
    GreyImage m_turnedGrey; // the grey picture, turned with the sheet
    // Working out the groundwork: where each step's finding goes.
    SheetGroundwork* m_groundworkOut = nullptr;
    bool m_rowsFromGroundwork = false; // the rows' shifts came from the groundwork
};

const SheetGroundwork* SheetPass::groundworkOfThisPicture() const
{
    const SheetGroundwork* ahead = m_req.groundwork;
    return ahead && !m_res.halfTurned && !m_res.marksPlacedByHand ? ahead : nullptr;
}

const SheetGroundwork* SheetPass::groundworkForTheseMarks() const
{
    const SheetGroundwork* ahead = groundworkOfThisPicture();
    return ahead && ahead->marksSought && sameMarks(ahead->marks, m_res.marks) &&
                   ahead->threshold == m_threshold && ahead->bubbleWidth == m_page.bubbleWidth &&
                   ahead->bubbleHeight == m_page.bubbleHeight
               ? ahead
               : nullptr;
}

void SheetPass::workOutGroundwork(const std::vector<TemplateRow>& rows, SheetGroundwork& out)
{
    m_groundworkOut = &out;
    out.threshold = m_threshold;
    if (locateIndexMarks(rows)) readBlocks(rows);
    m_groundworkOut = nullptr;
}

bool SheetPass::locateIndexMarks(const std::vector<TemplateRow>& rows)
{
    PromptAnswer lastAnswer = PromptAnswer::Accept;
    bool askPlacement = false;
    QString placementPrompt;
    for (;;) {
        if (!askPlacement) {
            if (!findMarks(placementPrompt)) return false;
            askPlacement = !m_res.marks.allFound();
            if (!askPlacement) {
                const Orientation orientation = settleOrientation(rows);
                if (orientation == Orientation::Stopped) return false;
                if (orientation == Orientation::Turned) continue;
                if (!m_groundworkOut)
                    m_prompt.indexMarksFound(m_res.marks, m_page.indexWidth, m_page.indexHeight);
            }
        }
        if (askPlacement) {
            if (m_groundworkOut) return false; // the operator, or marks painted in
            askPlacement = false;
            const Placement placement = placeMarks(placementPrompt, lastAnswer);
            if (placement == Placement::Skipped) return stopWithoutMarks();
            if (placement == Placement::SearchAgain) continue;
        }
        switch (checkSkew(lastAnswer, placementPrompt)) {
        case SkewCheck::ReadOn:
            return true;
        case SkewCheck::Stopped:
            return false;
        case SkewCheck::PlaceMarks:
            placementPrompt = m_skewNote;
            m_skewNote.clear();
            askPlacement = true;
            break;
        }
    }
}

// Searches the marks; when some are missing and the operator may place
// them, `placementPrompt` says which.
bool SheetPass::findMarks(QString& placementPrompt)
{
    // Four marks that do not form the layout's rectangle mean one of them
    // is something else (a filled bubble where a mark was cut off): the
    // sheet has no usable marks. Marks the operator placed stand as placed.
    const SheetGroundwork* ahead = groundworkOfThisPicture();
    if (ahead && !ahead->marksSought) ahead = nullptr;
    if (m_res.marksPlacedByHand)
        m_res.marks = IndexMarkFinder::findIndexMarks(m_image, m_search);
    else if (ahead)
        m_res.marks = ahead->marks;
    else
        m_res.marks = findLayoutMarks(m_image, m_search, layoutRectangle(),
                                      {usableGrey(grey(), m_image), m_settings.blackWhiteThreshold});
    // Each mark accepted is ringed for the operator at once (not on the
    // picture the reading reads).
    if (!m_groundworkOut && m_settings.indicators != Indicators::None)
        m_prompt.indexMarksAccepted(m_res.marks);
    const bool keep = m_groundworkOut && !m_res.marksPlacedByHand && !m_res.halfTurned;
    if (keep) {
        m_groundworkOut->marksSought = true;
        m_groundworkOut->marks = m_res.marks;
    }
    if (m_res.marks.allFound() && !m_res.marksPlacedByHand) {
        // The page's own marks inside the margins and something else below
        // them, taken in their place, would place every bubble off.
        const std::vector<Corner> inside =
            ahead ? ahead->marksInsideMargins
                  : marksInsideMargins(m_image, m_search, layoutRectangle(), m_res.marks);
        if (keep) m_groundworkOut->marksInsideMargins = inside;
        if (!inside.empty()) return stopWithMarksInsideMargins(inside);
    }
    if (!m_res.marks.allFound() && !m_res.marksPlacedByHand) {
        // A file that states no resolution, or a wrong one, read at another
        // than it was scanned at: the caller may load it again at the scale
        // its marks show, before any operator is asked.
        // Without a resolution, at the scale of every scan a page may be.
        const FileScales scales =
            m_req.fileStatesResolution ? FileScales{} : fileScalesFor(m_req.readAtDpi, int(m_settings.dpi));
        m_marksAtScale = findMarksAtAnyScale(m_image, m_search, layoutRectangle(), scales);
        if (m_marksAtScale.oneScale()) {
            m_res.markScale = m_marksAtScale.scale();
            return stop(IssueCode::NoIndexMarks,
                        m_unreadableIndex + QStringLiteral("\r[MARKS AT %1 % OF THE LAYOUT'S SIZE]")
                                                .arg(std::lround(100 * m_res.markScale)));
        }
    }
    if (m_res.marks.allFound()) {
        // A sheet printed smaller or larger as a whole ("fit to page") has
        // its bubbles at that scale too: the transform places them, and
        // they are measured at their printed size.
        const double printed = m_res.marksPlacedByHand ? 1.0
                                                       : printScale(m_res.marks, m_page.sheetWidth,
                                                                    m_page.sheetHeight, m_page.scale);
        m_page.bubbleWidth = m_req.page.bubbleWidth * printed;
        m_page.bubbleHeight = m_req.page.bubbleHeight * printed;
        if (keep) {
            m_groundworkOut->bubbleWidth = m_page.bubbleWidth;
            m_groundworkOut->bubbleHeight = m_page.bubbleHeight;
        }
        return true;
    }
    if (!m_req.serverStore || m_req.mode == ReadMode::Auto || m_res.marksPlacedByHand)
        return stopWithoutMarks(!m_res.marksPlacedByHand);
    placementPrompt = m_text(616, "UNREADABLE FILE INDEX") + QStringLiteral(", ") +
                      m_text(617, "MANUAL VERIFICATION NEEDED?") + QStringLiteral("[") +
                      m_res.marks.missingCorners() + QStringLiteral("]");
    return true;
}

bool SheetPass::stopWithMarksInsideMargins(const std::vector<Corner>& corners)
{
    QStringList names;
    for (const Corner c : corners)
        names << cornerName(c);
    return stop(IssueCode::NoIndexMarks, m_unreadableIndex +
                                             QStringLiteral("\r[MARKS INSIDE THE SEARCH MARGIN: ") +
                                             names.join(QStringLiteral(", ")) + QLatin1Char(']'));
}

bool SheetPass::stopWithoutMarks(bool turnedIsSkewed)
{
    if (!m_res.marksPlacedByHand) {
        // The windows' own marks, also four that did not fit together: one
        // of them may stand where the page's mark lies inside a margin.
        const std::vector<Corner> inside = marksInsideMargins(
            m_image, m_search, layoutRectangle(), IndexMarkFinder::findIndexMarks(m_image, m_search));
        if (!inside.empty()) return stopWithMarksInsideMargins(inside);
    }
    IndexMarks seen = m_res.marks;
    const IndexMarks quarters = findMarksInQuarters(m_image, m_search);
    if (turnedIsSkewed && quarters.allFound() &&
        marksFormLayoutRectangle(quarters, m_page.sheetWidth, m_page.sheetHeight, m_page.scale,
                                 m_settings.maximumSkew)) {
        const SkewMeasure skew = measureSkew(quarters, m_page.sheetWidth, m_page.sheetHeight, m_page.scale,
                                             m_settings.maximumSkew);
        if (skew.valid && !skew.withinTolerance()) {
            m_res.marks = quarters;
            m_res.skew = skew;
            return stop(IssueCode::Skewed,
                        m_text(618, "SKEWED / ROTATED FILE SKIPPED") + bracketed(m_req.fileName));
        }
    }
    if (!m_res.marksPlacedByHand && m_marksAtScale.found() && !m_marksAtScale.oneScale())
        return stop(
            IssueCode::NoIndexMarks,
            m_unreadableIndex +
                QStringLiteral("\r[MARKS AT A SCALE THE LAYOUT DOES NOT HAVE: %1 % ACROSS, %2 % DOWN]")
                    .arg(std::lround(100 * m_marksAtScale.ratios.across))
                    .arg(std::lround(100 * m_marksAtScale.ratios.down)));
    for (size_t i = 0; i < seen.corners.size(); ++i)
        if (!seen.corners[i].found()) seen.corners[i] = quarters.corners[i];
    const QString missing = missingCornerNames(seen);
    QString text = missing.isEmpty()
                       ? m_unreadableIndex
                       : m_unreadableIndex + QStringLiteral("\r[MISSING: ") + missing + QLatin1Char(']');
    // Every mark found, in its window or in its quarter of the page, and
    // still no sheet: the text says why, as it names a missing corner.
    // After the operator skipped the marks there is nothing more to tell.
    if (turnedIsSkewed && seen.allFound()) {
        QStringList outsideWindows;
        for (size_t i = 0; i < m_res.marks.corners.size(); ++i)
            if (!m_res.marks.corners[i].found()) outsideWindows << cornerName(Corner(int(i) + 1));
        if (!marksFormLayoutRectangle(seen, m_page.sheetWidth, m_page.sheetHeight, m_page.scale,
                                      m_settings.maximumSkew))
            text += QStringLiteral("\r[ALL FOUR FOUND, NOT WHERE THE LAYOUT PUTS THEM: ") +
                    sidesAgainstTheLayout(seen, m_page.sheetWidth, m_page.sheetHeight, m_page.scale) +
                    QStringLiteral(" OF ITS SIDES]");
        else if (!outsideWindows.isEmpty())
            text += QStringLiteral("\r[OUTSIDE THE SEARCH WINDOWS: ") +
                    outsideWindows.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    // Without a resolution the scale was not known: the text says none fits.
    if (!m_res.marksPlacedByHand && m_marksAtScale.sought && !m_req.fileStatesResolution)
        text += QStringLiteral("\r[THE FILE STATES NO RESOLUTION: NO MARKS AT ANY SCALE FROM %1 TO %2 DPI]")
                    .arg(LeastScanDpi)
                    .arg(MostScanDpi);
    return stop(IssueCode::NoIndexMarks, text);
}

// Told once, from the marks the search found: marks placed by hand are
// where the operator saw the sheet's corners.
SheetPass::Orientation SheetPass::settleOrientation(const std::vector<TemplateRow>& rows)
{
    if (m_orientationSettled || m_res.marksPlacedByHand) return Orientation::AsItLies;
    m_orientationSettled = true;
    const GreyImage* greyPicture = usableGrey(m_req.grey, m_image);
    OrientationVerdict told;
    bool mirrored = false;
    if (const SheetGroundwork* ahead = groundworkForTheseMarks(); ahead && ahead->orientation) {
        told = *ahead->orientation;
        mirrored = ahead->mirrored;
    } else {
        const MarkDecisionSettings decisionSettings = markDecisionSettingsFor(m_settings, m_threshold);
        const OrientationInput input{.raster = m_image,
                                     .marks = m_res.marks,
                                     .page = m_page,
                                     .settings = m_settings,
                                     .decisionSettings = decisionSettings,
                                     .grey = greyPicture,
                                     .greyDarkLevel =
                                         greyPicture ? greyMarkLevel(*greyPicture, m_res.marks) : 0};
        told = tellOrientation(input, rows);
        mirrored = fitsOnlyMirrored(input, rows, told);
    }
    if (m_groundworkOut) {
        m_groundworkOut->orientation = told;
        m_groundworkOut->mirrored = mirrored;
    }
    if (mirrored) {
        // No turn reads a mirrored picture.
        m_res.logLines << QStringLiteral("OMRFORM-READSHEET: %1: the picture is mirrored: its marks or its "
                                         "print fit the layout only mirrored")
                              .arg(m_req.fileName);
        stop(IssueCode::Skewed, m_text(619, "SKEWED / ROTATED FILE SKIPPED") + bracketed(m_req.fileName));
        return Orientation::Stopped;
    }
    const SheetTurn turn = told.turn;
    // A page whose way round nothing tells may be no sheet of the layout.
    if (turn == SheetTurn::Unknown &&
        stopIfNotTheLayout(rows, greyPicture,
                           SheetTransform(m_res.marks, m_page.sheetWidth, m_page.sheetHeight)))
        return Orientation::Stopped;
    switch (turn) {
    case SheetTurn::Upright:
        return Orientation::AsItLies;
    case SheetTurn::HalfTurn:
        if (m_groundworkOut) return Orientation::Stopped; // the picture is not turned ahead
        turnHalf(m_image);
        if (greyPicture) {
            m_turnedGrey = *greyPicture;
            turnHalf(m_turnedGrey);
        }
        m_res.halfTurned = true;
        return Orientation::Turned;
    case SheetTurn::Unknown:
        break;
    }
    stop(IssueCode::Skewed, m_text(619, "SKEWED / ROTATED FILE SKIPPED") + bracketed(m_req.fileName));
    return Orientation::Stopped;
}

SheetPass::Placement SheetPass::placeMarks(const QString& placementPrompt, PromptAnswer& lastAnswer)
{
    AlertRequest alert;
    alert.kind = AlertKind::PlaceMarks;
    alert.prompt = placementPrompt;
    alert.boxes = estimatedBoxes(m_res.marks, m_image.width(), m_image.height(), m_page);
    alert.boxWidth = m_page.indexWidth;
    alert.boxHeight = m_page.indexHeight;
    m_res.issueText = placementPrompt;
    if (m_settings.autoAcceptSkew == 1 && m_autoOrAlert) {
        paintHandPlacedMarks(m_image, alert.boxes, alert.boxWidth, alert.boxHeight);
        m_res.marksPlacedByHand = true;
        return Placement::SearchAgain;
    }
    lastAnswer = m_prompt.alert(alert, m_image);
    if (lastAnswer == PromptAnswer::Skip) return Placement::Skipped;
    if (lastAnswer == PromptAnswer::Retry) {
        m_res.marksPlacedByHand = true;
        return Placement::SearchAgain;
    }
    m_res.marks = alert.boxes; // accepted as they stand
    return Placement::Accepted;
}

SheetPass::SkewCheck SheetPass::checkSkew(PromptAnswer lastAnswer, const QString& placementPrompt)
{
    m_prompt.marksStage(50);
    if (m_req.customIndex) applyCustomIndex(m_res.marks, m_threshold, m_readAgain);
    m_res.skew =
        measureSkew(m_res.marks, m_page.sheetWidth, m_page.sheetHeight, m_page.scale, m_settings.maximumSkew);
    if (!m_res.skew.valid) { // marks on one line
        stop(IssueCode::NoIndexMarks,
             m_unreadableIndex +
                 QStringLiteral("\r[THE FOUR MARKS LIE ON ONE LINE: %1 PX ACROSS, %2 PX DOWN]")
                     .arg(std::max(0, m_res.skew.spanX))
                     .arg(std::max(0, m_res.skew.spanY)));
        return SkewCheck::Stopped;
    }
    m_res.issueText.clear();
    if (m_res.skew.withinTolerance()) return SkewCheck::ReadOn;
    const QString& file = m_req.fileName;
    if (m_settings.autoAcceptSkew == 1 && m_autoOrAlert) {
        m_skewNote = m_text(618, "SKEWED / ROTATED / MISSING INDEX FILE") + bracketed(file) +
                     QStringLiteral("\r[") + m_res.skew.details + QLatin1Char(']');
        return SkewCheck::ReadOn;
    }
    if (m_req.mode == ReadMode::Auto) {
        stop(IssueCode::Skewed, m_text(618, "SKEWED / ROTATED FILE SKIPPED") + bracketed(file));
        return SkewCheck::Stopped;
    }
    if (m_req.serverStore) {
        m_skewNote = m_text(618, "SKEWED / ROTATED / MISSING INDEX FILE") + QStringLiteral(", ") +
                     m_text(617, "MANUAL VERIFICATION NEEDED?") + bracketed(file) + QStringLiteral("\r[") +
                     m_res.skew.details + QLatin1Char(']');
        // Marks just placed by the operator, or an accept of this very
        // note, read on; otherwise the operator may place the marks.
        if (lastAnswer == PromptAnswer::Retry || !placementPrompt.isEmpty()) return SkewCheck::ReadOn;
        return SkewCheck::PlaceMarks;
    }
    m_skewNote = m_text(618, "SKEWED / ROTATED FILE") + QStringLiteral(", ") +
                 m_text(617, "MANUAL VERIFICATION NEEDED?") + bracketed(file);
    return SkewCheck::ReadOn;
}

bool SheetPass::readBlocks(const std::vector<TemplateRow>& pageRows)
{
    m_prompt.marksStage(100);
    // A sort reads the test number alone, on a page placed and judged as
    // reading the whole sheet places and judges it, so that a sheet sorts
    // as it reads.
    std::vector<TemplateRow> testRows;
    if (m_req.purpose == ReadPurpose::Sort)
        std::copy_if(pageRows.begin(), pageRows.end(), std::back_inserter(testRows),
                     [](const TemplateRow& row) { return row.blockId == QLatin1String("Info1"); });
    const std::vector<TemplateRow>& rows = m_req.purpose == ReadPurpose::Sort ? testRows : pageRows;
    const int total = int(rows.size());
    int done = 0;
    if (total > 0) m_prompt.rowsRead(done, total);
    SheetTransform transform(m_res.marks, m_page.sheetWidth, m_page.sheetHeight);
    const bool notePending = !m_skewNote.isEmpty();
    const MarkDecisionSettings decisionSettings = markDecisionSettingsFor(m_settings, m_threshold);
    BlockReadContext ctx{m_image,     m_page,        m_settings, decisionSettings, transform, m_req.mode,
                         notePending, m_res.tallies, {}};
    ctx.grey = usableGrey(grey(), m_image); // the field readers cut their pictures from it
    if (!bubblesWithinCoordinateRange(rows, transform)) return false;
    if (!placeRows(pageRows, ctx.grey, transform)) return false;
    // Every bubble is judged against the sheet's own ink before any block is read.
    const SheetGroundwork* ahead = m_rowsFromGroundwork ? groundworkForTheseMarks() : nullptr;
    std::optional<SheetMarkDecision> judged;
    if (!ahead || !ahead->decision)
        judged.emplace(judgeMarks(ctx.grey, transform, pageRows, decisionSettings));
    if (m_groundworkOut) {
        m_groundworkOut->decision = std::move(judged);
        return false;
    }
    const SheetMarkDecision& marks = judged ? *judged : *ahead->decision;
    ctx.decision = &marks;
    if (m_req.purpose == ReadPurpose::Read)
        for (const auto& [block, suffix] : m_req.doubleMarkSuffixes)
            ctx.doubleMarkBlocks << block;
    FieldContext fieldContext{ctx, m_req.allowedCharacters, m_req.fileName, m_req.formId,
                              m_req.duplicateSerial};
    bool fieldPictureUp = false;
    fieldContext.showFieldPicture = [this, &fieldPictureUp](const GreyImage& picture) {
        fieldPictureUp = true;
        m_prompt.fieldPictureShown(picture);
    };
    std::optional<IdentifierStep> identifiers;
    if (m_req.identifiers.checker) identifiers.emplace(m_req, m_prompt, hasTestRow(rows));

    if (!m_groundworkOut) m_prompt.rowsStarting(m_image);
    // Only an operator who may be asked is shown where the blocks lie.
    const bool placesShown = !m_groundworkOut && m_req.mode != ReadMode::Auto;
    if (placesShown) m_prompt.greyPictureOfRows(ctx.grey);
    for (const TemplateRow& row : rows) {
        std::optional<BlockReadResult> block = readBlock(row, ctx, fieldContext);
        if (block && block->characterField) m_prompt.characterFieldRead(block->value);
        if (std::exchange(fieldPictureUp, false)) m_prompt.fieldPictureDone();
        if (!block) return false;
        if (block->stopped) return stopAtDoubtfulBlock(*block);
        finishValue(row, *block);
        if (placesShown) m_prompt.blockPlaced(placeOf(row, ctx));
        if (!checkHeaderRow(row, *block, identifiers, fieldContext)) return false;
        keepValue(row, *block);
        if (m_req.valueSettled) m_req.valueSettled(row, m_res.values.back().value);
        m_prompt.rowsRead(++done, total);
    }
    m_res.paintedShown = m_settings.indicators != Indicators::None || !m_skewNote.isEmpty();
    if (m_res.paintedShown && !m_groundworkOut) m_prompt.paintedSheetShown();
    return true;
}

SheetMarkDecision SheetPass::judgeMarks(const GreyImage* greyPicture, const SheetTransform& transform,
                                        const std::vector<TemplateRow>& rows,
                                        const MarkDecisionSettings& decisionSettings) const
{
    return SheetMarkDecision({m_image, greyPicture, m_res.marks}, m_page, decisionSettings, transform, rows);
}

bool SheetPass::stopAtDoubtfulBlock(const BlockReadResult& block)
{
    m_res.paintedShown = true; // the operator sees the block that stopped it
    const QString what = block.stopText == BlockStopText::MultipleMarked
                             ? m_text(621, "MULTIPLE MARKED BLOCK")
                             : m_text(620, "PROBABLE MARKED BLOCK");
    return stop(IssueCode::ProbableOrMultiple,
                what + QStringLiteral(", ") + m_text(285, "SKIPPED") + bracketed(m_req.fileName));
}

bool SheetPass::checkHeaderRow(const TemplateRow& row, BlockReadResult& block,
                               std::optional<IdentifierStep>& identifiers, FieldContext& fieldContext)
{
    if (identifiers && row.blockId.startsWith(QLatin1String("Info"))) {
        if (!identifiers->onHeaderRow(row.blockId, block.value, block.lineMarks, block.digitLost, m_res))
            return false;
        // A candidate number the operator typed over the one read is the
        // sheet's: its "Info" row holds it whole, as the form number does,
        // not the digits read.
        if (const QString typed = identifiers->identifierTypedOver(); !typed.isEmpty()) {
            const QString& read = identifiers->identifierAsRead();
            if (row.blockId == QLatin1String("Info") && block.value == read) block.value = typed;
            for (BlockValue& kept : m_res.values)
                if (kept.blockId == QLatin1String("Info") && kept.value == read.left(255)) kept.value = typed;
        }
        if (!m_res.formId.isEmpty()) fieldContext.formId = m_res.formId;
        fieldContext.duplicateSerial = m_res.duplicateSerial;
    } else if (row.blockId == QLatin1String("Info")) {
        fieldContext.formId = block.value;
    }
    return true;
}

void SheetPass::keepValue(const TemplateRow& row, const BlockReadResult& block)
{
    if (row.blockId == QLatin1String("Info2")) m_res.info2Value = numericValue(block.value);
    if (row.blockId == QLatin1String("Info3")) m_res.info3Value = numericValue(block.value);
    m_res.values.push_back({row.blockId, block.value.left(255), block.multiple});
}

// The bubble rows where the sheet's own print has them, when they lie off
// the marks' fit (an unevenly stretched page); a row that lies off but
// cannot be found ends the sheet rather than be read as blank. Offsets the
// operator typed for the custom index stand as typed.
bool SheetPass::placeRows(const std::vector<TemplateRow>& rows, const GreyImage* greyPicture,
                          SheetTransform& transform)
{
    if (m_req.customIndex) return true;
    const SheetGroundwork* ahead = groundworkForTheseMarks();
    m_rowsFromGroundwork = ahead && ahead->printedRows;
    const PrintedRowSearch found = m_rowsFromGroundwork
                                       ? *ahead->printedRows
                                       : findPrintedRows(m_image, greyPicture, m_page, transform, rows);
    if (m_groundworkOut) m_groundworkOut->printedRows = found;
    if (found.printNotFound && !m_res.marksPlacedByHand && stopIfNotTheLayout(rows, greyPicture, transform))
        return false;
    if (found.lost) {
        m_res.logLines << QStringLiteral("OMRFORM-READSHEET: %1: the rows of block %2 lie off the index "
                                         "marks' place and their printed bubbles were not found")
                              .arg(m_req.fileName, found.lostBlock);
        return stop(IssueCode::Skewed,
                    m_text(619, "SKEWED / ROTATED FILE SKIPPED") + bracketed(m_req.fileName));
    }
    if (found.shifts) transform.setLocalShifts(found.shifts);
    return true;
}

// A page whose four marks fit, but whose print or marks are not the
// layout's where the marks put it: two sheets printed small on one paper,
// a sheet of another layout. Such a page ends here, whatever setting 39
// would let through: nothing read from it is the candidate's. A print the
// scan drops (a drop-out colour) leaves paper between the bubbles and the
// pen's fills on their places, and reads on.
bool SheetPass::stopIfNotTheLayout(const std::vector<TemplateRow>& rows, const GreyImage* greyPicture,
                                   const SheetTransform& transform)
{
    const MarkDecisionSettings decisionSettings = markDecisionSettingsFor(m_settings, m_threshold);
    const OrientationInput input{.raster = m_image,
                                 .marks = m_res.marks,
                                 .page = m_page,
                                 .settings = m_settings,
                                 .decisionSettings = decisionSettings};
    QString what;
    if (marksLieOffTheLayout(input, rows)) {
        what = QStringLiteral("its filled bubbles lie off the layout's places");
    } else {
        const double between = inkBetweenColumns(m_image, greyPicture, m_page, transform, rows);
        if (between <= kForeignPrintBetweenColumns) return false;
        what =
            QStringLiteral("other print lies between its bubbles (%1 % inked)").arg(100 * between, 0, 'f', 1);
    }
    m_res.logLines << QStringLiteral("OMRFORM-READSHEET: %1: the layout's bubbles are not printed where the "
                                     "index marks put them, and %2")
                          .arg(m_req.fileName, what);
    return !stop(IssueCode::NoIndexMarks,
                 m_unreadableIndex +
                     QStringLiteral("\r[THE LAYOUT'S BUBBLE ROWS ARE NOT WHERE ITS INDEX MARKS "
                                    "PUT THEM: NOT ONE SHEET OF THE LAYOUT]"));
}

// A bubble's sampled rectangle is measured in 16-bit pixel coordinates: a
// block placed beyond them (a layout's position gone wrong) is an overflow
// that ends the sheet, never a block read as paper.
bool SheetPass::bubblesWithinCoordinateRange(const std::vector<TemplateRow>& rows,
                                             const SheetTransform& transform)
{
    constexpr double lowest = std::numeric_limits<std::int16_t>::min();
    constexpr double highest = std::numeric_limits<std::int16_t>::max();
    const bool autoId = m_settings.autoId == 1 || m_settings.autoId == 2;
    for (const TemplateRow& row : rows) {
        switch (row.blockType) {
        case BlockType::General:
        case BlockType::Numeric:
        case BlockType::XMatrix:
        case BlockType::AlphaNumeric:
        case BlockType::YMatrix:
        case BlockType::Litho:
        case BlockType::NumericDecimal:
            break;
        default:
            continue;
        }
        if (autoId && row.blockId == QLatin1String("Info")) continue; // not measured
        // The centres are an affine map of column and row: the corners of
        // the block hold the extremes.
        for (int column : {1, std::max(row.hor, 1)})
            for (int line : {1, std::max(row.ver, 1)}) {
                double x = 0, y = 0;
                bubbleCentre(transform, m_page, row, column, line, x, y);
                const double left = std::nearbyint(x - m_page.bubbleWidth / 2),
                             right = std::nearbyint(x + m_page.bubbleWidth / 2),
                             top = std::nearbyint(y - m_page.bubbleHeight / 2),
                             bottom = std::nearbyint(y + m_page.bubbleHeight / 2);
                if (std::isfinite(left + right + top + bottom) && left >= lowest && right <= highest &&
                    top >= lowest && bottom <= highest)
                    continue;
                m_res.logLines << QStringLiteral(
                                      "OMRFORM-READSHEET: block %1 of %2: [6] Overflow: the bubble "
                                      "in column %3, row %4 lies at (%5, %6), beyond the 16-bit "
                                      "range of a pixel coordinate")
                                      .arg(row.blockId, m_req.fileName)
                                      .arg(column)
                                      .arg(line)
                                      .arg(x, 0, 'f', 0)
                                      .arg(y, 0, 'f', 0);
                return stop(IssueCode::ReadFailed, unreadableFile(m_req.fileName));
            }
    }
    return true;
}

// The block of one row; nothing when the field reader failed, which ends the sheet.
std::optional<BlockReadResult> SheetPass::readBlock(const TemplateRow& row, BlockReadContext& ctx,
                                                    const FieldContext& fieldContext)
{
    if (row.blockId == QLatin1String("Info") && (m_settings.autoId == 1 || m_settings.autoId == 2)) {
        // The store numbers the sheet, in the transaction that stores it.
        m_res.autoNumbered = true;
        return BlockReadResult{};
    }
    switch (row.blockType) {
    case BlockType::General:
        return readGeneralBlock(ctx, row);
    case BlockType::Litho:
        return readLithoBlock(ctx, row);
    case BlockType::Numeric:
    case BlockType::NumericDecimal:
        return readNumericBlock(ctx, row);
    case BlockType::XMatrix:
    case BlockType::YMatrix:
        return readMatrixBlock(ctx, row);
    default:
        break;
    }
    auto field = m_fields.readField(row, m_image, fieldContext);
    if (!field) {
        m_res.logLines << QStringLiteral("OMRFORM-READSHEET: block %1 of %2: %3")
                              .arg(row.blockId, m_req.fileName, field.error().description);
        stop(IssueCode::ReadFailed, unreadableFile(m_req.fileName));
        return std::nullopt;
    }
    if (field->failure) m_res.fieldFailures.push_back({field->failureTag, *field->failure});
    return *field;
}

// The stored form of a read value: litho digits as their number, and the
// double-mark suffix of a block with a second mark.
void SheetPass::finishValue(const TemplateRow& row, BlockReadResult& block) const
{
    if (row.blockType == BlockType::Litho && !block.value.isEmpty()) block.value = lithoNumber(block.value);
    if (block.multiple) {
        const auto it = m_req.doubleMarkSuffixes.find(row.blockId);
        if (m_req.purpose == ReadPurpose::Read && it != m_req.doubleMarkSuffixes.end())
            block.value += it->second;
    }
}

BlockPlace SheetPass::placeOf(const TemplateRow& row, const BlockReadContext& ctx) const
{
    BlockPlace place;
    place.blockId = row.blockId;
    place.blockType = row.blockType;
    place.columns = row.hor;
    place.rows = row.ver;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ctx.transform.map(row.boxX / 3.0, row.boxY / 3.0, x0, y0);
    ctx.transform.map((row.boxX + row.hor) / 3.0, (row.boxY + row.ver) / 3.0, x1, y1);
    place.area = QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized().toAlignedRect();
    if (!isBubbleBlockType(row.blockType) || row.hor <= 0 || row.ver <= 0) return place;
    const BubbleJudgement* judged = ctx.decision ? ctx.decision->blockJudgements(row) : nullptr;
    const double hw = m_page.bubbleWidth / 2, hh = m_page.bubbleHeight / 2;
    QRect bubbles;
    for (int r = 1; r <= row.ver; ++r)
        for (int c = 1; c <= row.hor; ++c) {
            double x = 0, y = 0;
            bubbleCentre(ctx.transform, m_page, row, c, r, x, y);
            BubblePlace bubble;
            bubble.rect = QRect(QPoint(int(std::lround(x - hw)), int(std::lround(y - hh))),
                                QPoint(int(std::lround(x + hw)), int(std::lround(y + hh))));
            bubble.character = bubbleCharacter(row, m_page, c, r);
            if (judged) bubble.state = judged[size_t(r - 1) * size_t(row.hor) + size_t(c - 1)].state;
            bubbles |= bubble.rect;
            place.bubbles.push_back(bubble);
        }
    place.area = bubbles;
    return place;
}

bool SheetPass::confirmSkew()
{
    if (m_skewNote.isEmpty()) return true;
    const SheetTallies& t = m_res.tallies;
    const int thr = m_threshold;
    const int near5 = thr > 5 ? t.near5Count : t.nearCount;
    const int near10 = thr > 10 ? t.near10Count : t.nearCount;
    const bool silent =
        m_settings.autoAcceptSkew == 1 && m_autoOrAlert && near5 == t.nearCount && near10 == t.nearCount;
    if (!silent) {
        m_skewNote += QStringLiteral("\rTHR (%1) = %2").arg(thr).arg(t.nearCount);
        if (thr >= 6) m_skewNote += QStringLiteral("\rTHR (%1) = %2").arg(thr - 5).arg(t.near5Count);
        if (thr >= 11) m_skewNote += QStringLiteral("\rTHR (%1) = %2").arg(thr - 10).arg(t.near10Count);
        AlertRequest alert;
        alert.prompt = m_skewNote;
        alert.kind = AlertKind::Plain;
        if (m_prompt.alert(alert, m_image) == PromptAnswer::Skip)
            return stop(IssueCode::Skewed,
                        m_text(619, "SKEWED / ROTATED FILE SKIPPED") + bracketed(m_req.fileName));
    }
    m_res.issueText =
        m_skewNote + (m_res.issueText.isEmpty() ? QStringLiteral("[") + m_req.fileName + QLatin1Char(']')
                                                : QStringLiteral(", ") + m_res.issueText);
    return true;
}

bool SheetPass::confirmCustomIndex(bool& readAgainAsked)
{
    if (!m_req.customIndex) return true;
    const QString verify =
        m_text(617, "MANUAL VERIFICATION NEEDED") + QStringLiteral("! [") + m_req.fileName + QLatin1Char(']');
    AlertRequest alert;
    alert.prompt = verify;
    alert.kind = AlertKind::ReadAgain;
    ReadAgainValues typed = m_readAgain;
    alert.readAgain = &typed;
    const PromptAnswer answer = m_prompt.alert(alert, m_image);
    if (answer == PromptAnswer::Skip || m_prompt.stopRequested())
        return stop(IssueCode::SkippedAtPrompt, m_text(617, "MANUAL VERIFICATION NEEDED") +
                                                    QStringLiteral(", ") + m_text(285, "SKIPPED") +
                                                    bracketed(m_req.fileName));
    if (answer == PromptAnswer::Retry) {
        m_readAgain = typed;
        readAgainAsked = true;
        return false;
    }
    m_res.issueText = m_res.issueText.isEmpty() ? verify : m_res.issueText + QStringLiteral(", ") + verify;
    return true;
}

bool SheetPass::verifyValues()
{
    const SheetTallies& t = m_res.tallies;
    const bool probableToShow = (m_settings.probableSort == DoubtfulMarkSort::ShowAll ||
                                 m_settings.probableSort == DoubtfulMarkSort::ShowMarked) &&
                                t.probableCount > 0;
    const bool multipleToShow = (m_settings.multipleSort == DoubtfulMarkSort::ShowAll ||
                                 m_settings.multipleSort == DoubtfulMarkSort::ShowMarked) &&
                                t.multipleCount > 0;
    const bool alertGrid = m_req.mode == ReadMode::Alert && m_settings.indicators != Indicators::None &&
                           (probableToShow || multipleToShow);
    if (m_req.mode != ReadMode::Manual && !alertGrid) return true;
    const GridHeading heading = gridHeading(alertGrid && probableToShow, alertGrid && multipleToShow);
    VerificationRequest grid;
    grid.title = heading.title;
    if (m_settings.probableSort == DoubtfulMarkSort::ShowMarked && t.probableCount > 0)
        grid.shownBlocks << t.probableBlocks;
    if (m_settings.multipleSort == DoubtfulMarkSort::ShowMarked && t.multipleCount > 0)
        grid.shownBlocks << t.multipleBlocks;
    grid.shownBlocks.removeDuplicates();
    if (m_prompt.verifyValues(grid, m_res.values) == PromptAnswer::Skip)
        return stop(heading.code,
                    heading.issue + bracketed(m_req.fileName) + QLatin1Char(' ') + m_text(285, "SKIPPED"));
    // A template row holds 255 characters: a longer correction is kept as
    // far as it goes there, the same as a value read.
    for (BlockValue& v : m_res.values)
        if (v.value.size() > 255) v.value.truncate(255);
    return true;
}

SheetPass::GridHeading SheetPass::gridHeading(bool probableShown, bool multipleShown) const
{
    if (probableShown && multipleShown)
        return {m_text(577, "Data Verification [Probable & Multiple]"),
                QStringLiteral("DATA VERIFICATION [PROBABLE & MULTIPLE]"), IssueCode::ProbableOrMultiple};
    if (probableShown)
        return {m_text(578, "Data Verification [Probable Marked]"),
                QStringLiteral("DATA VERIFICATION [PROBABLE MARKED]"), IssueCode::ProbableOrMultiple};
    if (multipleShown)
        return {m_text(579, "Data Verification [Multiple Marked]"),
                QStringLiteral("DATA VERIFICATION [MULTIPLE MARKED]"), IssueCode::MultipleVerification};
    return {m_text(560, "Data Verification [Manual]"), QStringLiteral("DATA VERIFICATION [MANUAL]"),
            IssueCode::ManualVerification};
}

} // namespace

bool sameMarks(const IndexMarks& a, const IndexMarks& b)
{
    for (size_t i = 0; i < a.corners.size(); ++i) {
        const CornerMark &p = a.corners[i], &q = b.corners[i];
        if (p.x != q.x || p.y != q.y || p.kind != q.kind || p.centreX != q.centreX || p.centreY != q.centreY)
            return false;
    }
    return true;
}

SheetGroundwork workOutGroundwork(const SheetRaster& workingImage, const std::vector<TemplateRow>& rows,
                                  const SheetReadRequest& request)
{
    SheetGroundwork groundwork;
    SheetReadResult res;
    // The custom index sets each sheet's threshold at the operator's word.
    if (request.customIndex || request.groundwork || !imageFitsSettings(workingImage, request, res))
        return groundwork;
    AutoModePrompt nobody;
    EmptyFieldReader noFields;
    ReadAgainValues readAgain{request.settings->responseThreshold, 0, 0};
    // The pass paints and turns the picture only beyond where it stops here.
    SheetPass pass(nobody, noFields, const_cast<SheetRaster&>(workingImage), request, readAgain, res);
    pass.workOutGroundwork(rows, groundwork);
    return groundwork;
}

SheetReadResult SheetReader::readPass(SheetRaster& image, const std::vector<TemplateRow>& rows,
                                      const SheetReadRequest& req, ReadAgainValues& readAgain,
                                      bool& readAgainAsked, bool marksPlacedBefore)
{
    SheetReadResult res;
    res.marksPlacedByHand = marksPlacedBefore;
    if (!imageFitsSettings(image, req, res)) return res;
    SheetPass pass(m_prompt, m_fields, image, req, readAgain, res);
    if (!pass.locateIndexMarks(rows) || !pass.readBlocks(rows)) return res;
    // Sorting and key reading take the values as read.
    if (req.purpose != ReadPurpose::Read) return res;
    if (pass.confirmSkew() && pass.confirmCustomIndex(readAgainAsked)) pass.verifyValues();
    return res;
}

} // namespace vendrel
