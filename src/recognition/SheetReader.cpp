#include "recognition/SheetReader.h"

#include "recognition/IdentifierStep.h"
#include "recognition/MarkDecisionSettings.h"
#include "recognition/ReadingSettings.h"
#include "recognition/ReadingTools.h"
#include "recognition/SheetMarkDecision.h"
#include "recognition/SheetOrientation.h"

#include <algorithm>
#include <cmath>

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

void FieldContext::mapRect(const TemplateRow& row, double& x0, double& y0, double& x1, double& y1) const
{
    bubbles.transform.map(row.boxX / 3.0, row.boxY / 3.0, x0, y0);
    bubbles.transform.map((row.boxX + row.hor) / 3.0, (row.boxY + row.ver) / 3.0, x1, y1);
}

SheetReadResult SheetReader::readSheet(SheetRaster& image, const std::vector<TemplateRow>& rows,
                                       const SheetReadRequest& req)
{
    ReadAgainValues values = req.readAgain.value_or(ReadAgainValues{req.page.threshold, 0, 0});
    // Reading again starts from the image as it came, without the painted indicators.
    const SheetRaster source = req.customIndex ? image : SheetRaster{};
    bool handPlaced = false;
    for (;;) {
        bool readAgain = false;
        SheetReadResult res = readPass(image, rows, req, values, readAgain, handPlaced);
        res.readAgain = values;
        if (!readAgain) return res;
        // Marks painted by hand are gone from the fresh copy; the operator
        // is not asked again, so a failing search then ends the sheet.
        handPlaced = res.marksPlacedByHand;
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

// The grey picture when it matches the working image.
const GreyImage* usableGrey(const GreyImage* grey, const SheetRaster& image)
{
    return grey && grey->width == image.width() && grey->height == image.height() ? grey : nullptr;
}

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
          m_page(req.page), m_search(indexSearchOptions(req.page, *req.settings)), m_text(req.texts),
          m_readAgain(readAgain), m_res(res),
          m_autoOrAlert(req.mode == ReadMode::Auto || req.mode == ReadMode::Alert),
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

    bool findMarks(QString& placementPrompt);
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
    std::optional<BlockReadResult> readBlock(const TemplateRow& row, BlockReadContext& ctx,
                                             const FieldContext& fieldContext);
    void finishValue(const TemplateRow& row, BlockReadResult& block) const;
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
    // The request's page; the custom index sets its threshold, the scale the
    // sheet was printed at its bubbles' size.
    PageFields m_page;
    const IndexSearchOptions m_search;
    const Texts m_text;
    ReadAgainValues& m_readAgain;
    SheetReadResult& m_res;
    const bool m_autoOrAlert;
    const QString m_unreadableIndex;
    QString m_skewNote; // shown after the blocks are read
    bool m_orientationSettled = false;
    GreyImage m_turnedGrey; // the grey picture, turned with the sheet
};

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
            }
        }
        if (askPlacement) {
            askPlacement = false;
            const Placement placement = placeMarks(placementPrompt, lastAnswer);
            if (placement == Placement::Skipped) return stop(IssueCode::NoIndexMarks, m_unreadableIndex);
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
    if (m_res.marksPlacedByHand)
        m_res.marks = IndexMarkFinder::findIndexMarks(m_image, m_search);
    else
        m_res.marks = findLayoutMarks(
            m_image, m_search, {m_page.sheetWidth, m_page.sheetHeight, m_page.scale, m_settings.maximumSkew},
            {usableGrey(grey(), m_image), m_settings.blackWhiteThreshold});
    if (m_res.marks.allFound()) {
        // A sheet printed smaller or larger as a whole ("fit to page") has
        // its bubbles at that scale too: the transform places them, and
        // they are measured at their printed size.
        const double printed = m_res.marksPlacedByHand ? 1.0
                                                       : printScale(m_res.marks, m_page.sheetWidth,
                                                                    m_page.sheetHeight, m_page.scale);
        m_page.bubbleWidth = m_req.page.bubbleWidth * printed;
        m_page.bubbleHeight = m_req.page.bubbleHeight * printed;
        return true;
    }
    if (!m_req.serverStore || m_req.mode == ReadMode::Auto || m_res.marksPlacedByHand)
        return stop(IssueCode::NoIndexMarks, m_unreadableIndex);
    placementPrompt = m_text(616, "UNREADABLE FILE INDEX") + QStringLiteral(", ") +
                      m_text(617, "MANUAL VERIFICATION NEEDED?") + QStringLiteral("[") +
                      m_res.marks.missingCorners() + QStringLiteral("]");
    return true;
}

// Told once, from the marks the search found: marks placed by hand are
// where the operator saw the sheet's corners.
SheetPass::Orientation SheetPass::settleOrientation(const std::vector<TemplateRow>& rows)
{
    if (m_orientationSettled || m_res.marksPlacedByHand) return Orientation::AsItLies;
    m_orientationSettled = true;
    const GreyImage* greyPicture = usableGrey(m_req.grey, m_image);
    const OrientationInput input{.raster = m_image,
                                 .marks = m_res.marks,
                                 .page = m_page,
                                 .settings = m_settings,
                                 .grey = greyPicture,
                                 .greyDarkLevel = greyPicture ? greyMarkLevel(*greyPicture, m_res.marks) : 0};
    switch (tellOrientation(input, rows).turn) {
    case SheetTurn::Upright:
        return Orientation::AsItLies;
    case SheetTurn::HalfTurn:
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
    if (m_req.customIndex) applyCustomIndex(m_res.marks, m_page, m_readAgain);
    m_res.skew =
        measureSkew(m_res.marks, m_page.sheetWidth, m_page.sheetHeight, m_page.scale, m_settings.maximumSkew);
    if (!m_res.skew.valid) { // marks on one line
        stop(IssueCode::NoIndexMarks, m_unreadableIndex);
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

bool SheetPass::readBlocks(const std::vector<TemplateRow>& rows)
{
    const SheetTransform transform(m_res.marks, m_page.sheetWidth, m_page.sheetHeight);
    const bool notePending = !m_skewNote.isEmpty();
    BlockReadContext ctx{m_image, m_page, m_settings, transform, m_req.mode, notePending, m_res.tallies, {}};
    ctx.grey = usableGrey(grey(), m_image); // the field readers cut their pictures from it
    // Every bubble is judged against the sheet's own ink before any block is read.
    MarkDecisionSettings decisionSettings = markDecisionSettingsFor(m_settings);
    decisionSettings.threshold = m_page.threshold; // the operator's, for a sheet read again
    const SheetMarkDecision marks({m_image, ctx.grey, m_res.marks}, m_page, decisionSettings, transform,
                                  rows);
    ctx.decision = &marks;
    if (m_req.purpose == ReadPurpose::Read)
        for (const auto& [block, suffix] : m_req.doubleMarkSuffixes)
            ctx.doubleMarkBlocks << block;
    FieldContext fieldContext{ctx, m_req.allowedCharacters, m_req.fileName, m_req.formId,
                              m_req.duplicateSerial};
    std::optional<IdentifierStep> identifiers;
    if (m_req.identifiers.checker) {
        const bool hasTestRow = std::any_of(rows.begin(), rows.end(), [](const TemplateRow& r) {
            return r.blockId == QLatin1String("Info1");
        });
        identifiers.emplace(m_req, m_prompt, hasTestRow);
    }

    for (const TemplateRow& row : rows) {
        std::optional<BlockReadResult> block = readBlock(row, ctx, fieldContext);
        if (!block) return false;
        if (block->stopped) {
            const QString what = block->stopText == BlockStopText::MultipleMarked
                                     ? m_text(621, "MULTIPLE MARKED BLOCK")
                                     : m_text(620, "PROBABLE MARKED BLOCK");
            return stop(IssueCode::ProbableOrMultiple,
                        what + QStringLiteral(", ") + m_text(285, "SKIPPED") + bracketed(m_req.fileName));
        }
        finishValue(row, *block);
        if (identifiers && row.blockId.startsWith(QLatin1String("Info"))) {
            if (!identifiers->onHeaderRow(row.blockId, block->value, block->lineMarks, m_res)) return false;
            if (!m_res.formId.isEmpty()) fieldContext.formId = m_res.formId;
            fieldContext.duplicateSerial = m_res.duplicateSerial;
        } else if (row.blockId == QLatin1String("Info")) {
            fieldContext.formId = block->value;
        }
        if (row.blockId == QLatin1String("Info2")) m_res.info2Value = numericValue(block->value);
        if (row.blockId == QLatin1String("Info3")) m_res.info3Value = numericValue(block->value);
        m_res.values.push_back({row.blockId, block->value.left(255), block->multiple});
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

bool SheetPass::confirmSkew()
{
    if (m_skewNote.isEmpty()) return true;
    const SheetTallies& t = m_res.tallies;
    const int thr = m_page.threshold;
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
    const bool probableToShow =
        (m_settings.probableSort == 2 || m_settings.probableSort == 3) && t.probableCount > 0;
    const bool multipleToShow =
        (m_settings.multipleSort == 2 || m_settings.multipleSort == 3) && t.multipleCount > 0;
    const bool alertGrid =
        m_req.mode == ReadMode::Alert && m_settings.indicators != 0 && (probableToShow || multipleToShow);
    if (m_req.mode != ReadMode::Manual && !alertGrid) return true;
    VerificationRequest grid;
    int code = IssueCode::ManualVerification;
    QString issue;
    if (alertGrid && probableToShow && multipleToShow) {
        grid.title = m_text(577, "Data Verification [Probable & Multiple]");
        issue = QStringLiteral("DATA VERIFICATION [PROBABLE & MULTIPLE]");
        code = IssueCode::ProbableOrMultiple;
    } else if (alertGrid && probableToShow) {
        grid.title = m_text(578, "Data Verification [Probable Marked]");
        issue = QStringLiteral("DATA VERIFICATION [PROBABLE MARKED]");
        code = IssueCode::ProbableOrMultiple;
    } else if (alertGrid && multipleToShow) {
        grid.title = m_text(579, "Data Verification [Multiple Marked]");
        issue = QStringLiteral("DATA VERIFICATION [MULTIPLE MARKED]");
        code = IssueCode::MultipleVerification;
    } else {
        grid.title = m_text(560, "Data Verification [Manual]");
        issue = QStringLiteral("DATA VERIFICATION [MANUAL]");
    }
    if (m_settings.probableSort == 3 && t.probableCount > 0) grid.shownBlocks << t.probableBlocks;
    if (m_settings.multipleSort == 3 && t.multipleCount > 0) grid.shownBlocks << t.multipleBlocks;
    grid.shownBlocks.removeDuplicates();
    if (m_prompt.verifyValues(grid, m_res.values) == PromptAnswer::Skip)
        return stop(code, issue + bracketed(m_req.fileName) + QLatin1Char(' ') + m_text(285, "SKIPPED"));
    return true;
}

} // namespace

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
