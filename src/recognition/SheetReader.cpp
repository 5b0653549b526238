#include "recognition/SheetReader.h"

#include "recognition/IdentifierStep.h"
#include "recognition/ReadingTools.h"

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

SheetReadResult SheetReader::readPass(SheetRaster& image, const std::vector<TemplateRow>& rows,
                                      const SheetReadRequest& req, ReadAgainValues& readAgain,
                                      bool& readAgainAsked, bool marksPlacedBefore)
{
    SheetReadResult res;
    res.marksPlacedByHand = marksPlacedBefore;
    if (!req.settings) {
        res.issueCode = IssueCode::ReadFailed;
        res.issueText = QStringLiteral("UNREADABLE FILE") + bracketed(req.fileName);
        res.logLines
            << QStringLiteral("OMRFORM-READSHEET: no reading settings were given for %1").arg(req.fileName);
        return res;
    }
    const ReadingSettings& settings = *req.settings;
    if (image.dpi() > 0 && std::abs(image.dpi() - settings.dpi) > 0.5) {
        // Positions would be read at the wrong scale: refuse rather than guess.
        res.issueCode = IssueCode::ReadFailed;
        res.issueText = QStringLiteral("UNREADABLE FILE") + bracketed(req.fileName);
        res.logLines << QStringLiteral("OMRFORM-READSHEET: %1 is at %2 dpi, the reading settings at %3 dpi")
                            .arg(req.fileName)
                            .arg(image.dpi())
                            .arg(settings.dpi);
        return res;
    }
    PageFields page = req.page;
    const Texts text(req.texts);
    const bool autoOrAlert = req.mode == ReadMode::Auto || req.mode == ReadMode::Alert;
    auto stop = [&](int code, const QString& issue) {
        res.issueCode = code;
        res.issueText = issue;
        return res;
    };
    const QString unreadableIndex = text(616, "UNREADABLE FILE INDEX") + bracketed(req.fileName);

    IndexSearchOptions search;
    search.markWidth = page.indexWidth;
    search.markHeight = page.indexHeight;
    search.marginTop = page.marginTop;
    search.marginBottom = page.marginBottom;
    search.marginLeft = page.marginLeft;
    search.marginRight = page.marginRight;
    search.searchWindow = settings.searchWindow;
    search.scanVertical = settings.indexScanVertical;

    // Index marks and skew. A sheet whose marks are missing or whose skew is
    // too large ends here or goes to the operator.
    QString skewNote;
    PromptAnswer lastAnswer = PromptAnswer::Accept;
    bool askedPlacement = false;
    QString placementPrompt;
    for (;;) {
        if (!askedPlacement) {
            res.marks = IndexMarkFinder::findIndexMarks(image, search);
            if (!res.marks.allFound()) {
                if (!req.serverStore || req.mode == ReadMode::Auto || res.marksPlacedByHand)
                    return stop(IssueCode::NoIndexMarks, unreadableIndex);
                placementPrompt = text(616, "UNREADABLE FILE INDEX") + QStringLiteral(", ") +
                                  text(617, "MANUAL VERIFICATION NEEDED?") + QStringLiteral("[") +
                                  res.marks.missingCorners() + QStringLiteral("]");
                askedPlacement = true;
            }
        }
        if (askedPlacement) {
            AlertRequest alert;
            alert.kind = AlertKind::PlaceMarks;
            alert.prompt = placementPrompt;
            alert.boxes = estimatedBoxes(res.marks, image.width(), image.height(), page);
            alert.boxWidth = page.indexWidth;
            alert.boxHeight = page.indexHeight;
            res.issueText = placementPrompt;
            askedPlacement = false;
            if (settings.autoAcceptSkew == 1 && autoOrAlert) {
                paintHandPlacedMarks(image, alert.boxes, alert.boxWidth, alert.boxHeight);
                res.marksPlacedByHand = true;
                continue;
            }
            lastAnswer = m_prompt.alert(alert, image);
            if (lastAnswer == PromptAnswer::Skip) return stop(IssueCode::NoIndexMarks, unreadableIndex);
            if (lastAnswer == PromptAnswer::Retry) {
                res.marksPlacedByHand = true;
                continue;
            }
            res.marks = alert.boxes; // accepted as they stand
        }

        if (req.customIndex) applyCustomIndex(res.marks, page, readAgain);
        res.skew =
            measureSkew(res.marks, page.sheetWidth, page.sheetHeight, page.scale, settings.maximumSkew);
        if (!res.skew.valid) return stop(IssueCode::NoIndexMarks, unreadableIndex); // marks on one line
        res.issueText.clear();
        if (res.skew.withinTolerance()) break;
        if (settings.autoAcceptSkew == 1 && autoOrAlert) {
            skewNote = text(618, "SKEWED / ROTATED / MISSING INDEX FILE") + bracketed(req.fileName) +
                       QStringLiteral("\r[") + res.skew.details + QLatin1Char(']');
            break;
        }
        if (req.mode == ReadMode::Auto)
            return stop(IssueCode::Skewed,
                        text(618, "SKEWED / ROTATED FILE SKIPPED") + bracketed(req.fileName));
        if (req.serverStore) {
            skewNote = text(618, "SKEWED / ROTATED / MISSING INDEX FILE") + QStringLiteral(", ") +
                       text(617, "MANUAL VERIFICATION NEEDED?") + bracketed(req.fileName) +
                       QStringLiteral("\r[") + res.skew.details + QLatin1Char(']');
            // Marks just placed by the operator, or an accept of this very
            // note, read on; otherwise the operator may place the marks.
            if (lastAnswer == PromptAnswer::Retry || !placementPrompt.isEmpty()) break;
            placementPrompt = skewNote;
            skewNote.clear();
            askedPlacement = true;
            continue;
        }
        skewNote = text(618, "SKEWED / ROTATED FILE") + QStringLiteral(", ") +
                   text(617, "MANUAL VERIFICATION NEEDED?") + bracketed(req.fileName);
        break;
    }

    const SheetTransform transform(res.marks, page.sheetWidth, page.sheetHeight);
    BlockReadContext ctx{image, page, settings, transform, req.mode, !skewNote.isEmpty(), res.tallies, {}};
    if (req.grey && req.grey->width == image.width() && req.grey->height == image.height()) {
        ctx.grey = req.grey;
        ctx.greyDarkLevel = greyMarkLevel(*req.grey, res.marks);
    }
    if (req.purpose == ReadPurpose::Read)
        for (const auto& [block, suffix] : req.doubleMarkSuffixes)
            ctx.doubleMarkBlocks << block;
    FieldContext fieldContext{ctx, req.allowedCharacters, req.fileName, req.formId, req.duplicateSerial};
    std::optional<IdentifierStep> identifiers;
    if (req.identifiers.checker) {
        const bool hasTestRow = std::any_of(rows.begin(), rows.end(), [](const TemplateRow& r) {
            return r.blockId == QLatin1String("Info1");
        });
        identifiers.emplace(req, m_prompt, hasTestRow);
    }

    for (const TemplateRow& row : rows) {
        BlockReadResult block;
        if (row.blockId == QLatin1String("Info") && (settings.autoId == 1 || settings.autoId == 2)) {
            // The store numbers the sheet, in the transaction that stores it.
            res.autoNumbered = true;
        } else {
            switch (row.blockType) {
            case BlockType::General:
                block = readGeneralBlock(ctx, row);
                break;
            case BlockType::Litho:
                block = readLithoBlock(ctx, row);
                break;
            case BlockType::Numeric:
            case BlockType::NumericDecimal:
                block = readNumericBlock(ctx, row);
                break;
            case BlockType::XMatrix:
            case BlockType::YMatrix:
                block = readMatrixBlock(ctx, row);
                break;
            default: {
                auto field = m_fields.readField(row, image, fieldContext);
                if (!field) {
                    res.logLines << QStringLiteral("OMRFORM-READSHEET: block %1 of %2: %3")
                                        .arg(row.blockId, req.fileName, field.error().description);
                    return stop(IssueCode::ReadFailed,
                                QStringLiteral("UNREADABLE FILE") + bracketed(req.fileName));
                }
                block = *field;
                break;
            }
            }
        }
        if (block.stopped) {
            const QString what = block.stopText == BlockStopText::MultipleMarked
                                     ? text(621, "MULTIPLE MARKED BLOCK")
                                     : text(620, "PROBABLE MARKED BLOCK");
            return stop(IssueCode::ProbableOrMultiple,
                        what + QStringLiteral(", ") + text(285, "SKIPPED") + bracketed(req.fileName));
        }
        if (row.blockType == BlockType::Litho && !block.value.isEmpty())
            block.value = lithoNumber(block.value);
        if (block.multiple) {
            const auto it = req.doubleMarkSuffixes.find(row.blockId);
            if (req.purpose == ReadPurpose::Read && it != req.doubleMarkSuffixes.end())
                block.value += it->second;
        }
        if (identifiers && row.blockId.startsWith(QLatin1String("Info"))) {
            if (!identifiers->onHeaderRow(row.blockId, block.value, block.lineMarks, res)) return res;
            if (!res.formId.isEmpty()) fieldContext.formId = res.formId;
            fieldContext.duplicateSerial = res.duplicateSerial;
        } else if (row.blockId == QLatin1String("Info")) {
            fieldContext.formId = block.value;
        }
        if (row.blockId == QLatin1String("Info2")) res.info2Value = numericValue(block.value);
        if (row.blockId == QLatin1String("Info3")) res.info3Value = numericValue(block.value);
        res.values.push_back({row.blockId, block.value.left(255), block.multiple});
    }
    if (req.purpose != ReadPurpose::Read) return res;

    // The skew note waits until the blocks are read: with them, the
    // operator sees how many blocks lie near the threshold.
    if (!skewNote.isEmpty()) {
        const SheetTallies& t = res.tallies;
        const int thr = page.threshold;
        const int near5 = thr > 5 ? t.near5Count : t.nearCount;
        const int near10 = thr > 10 ? t.near10Count : t.nearCount;
        const bool silent =
            settings.autoAcceptSkew == 1 && autoOrAlert && near5 == t.nearCount && near10 == t.nearCount;
        if (!silent) {
            skewNote += QStringLiteral("\rTHR (%1) = %2").arg(thr).arg(t.nearCount);
            if (thr >= 6) skewNote += QStringLiteral("\rTHR (%1) = %2").arg(thr - 5).arg(t.near5Count);
            if (thr >= 11) skewNote += QStringLiteral("\rTHR (%1) = %2").arg(thr - 10).arg(t.near10Count);
            AlertRequest alert;
            alert.prompt = skewNote;
            alert.kind = AlertKind::Plain;
            if (m_prompt.alert(alert, image) == PromptAnswer::Skip)
                return stop(IssueCode::Skewed,
                            text(619, "SKEWED / ROTATED FILE SKIPPED") + bracketed(req.fileName));
        }
        res.issueText =
            skewNote + (res.issueText.isEmpty() ? QStringLiteral("[") + req.fileName + QLatin1Char(']')
                                                : QStringLiteral(", ") + res.issueText);
    }

    // With the custom index every sheet is confirmed, or read again with new values.
    if (req.customIndex) {
        const QString verify =
            text(617, "MANUAL VERIFICATION NEEDED") + QStringLiteral("! [") + req.fileName + QLatin1Char(']');
        AlertRequest alert;
        alert.prompt = verify;
        alert.kind = AlertKind::ReadAgain;
        ReadAgainValues typed = readAgain;
        alert.readAgain = &typed;
        const PromptAnswer answer = m_prompt.alert(alert, image);
        if (answer == PromptAnswer::Skip || m_prompt.stopRequested())
            return stop(IssueCode::SkippedAtPrompt, text(617, "MANUAL VERIFICATION NEEDED") +
                                                        QStringLiteral(", ") + text(285, "SKIPPED") +
                                                        bracketed(req.fileName));
        if (answer == PromptAnswer::Retry) {
            readAgain = typed;
            readAgainAsked = true;
            return res;
        }
        res.issueText = res.issueText.isEmpty() ? verify : res.issueText + QStringLiteral(", ") + verify;
    }

    // Verification grid.
    const SheetTallies& t = res.tallies;
    const bool probableToShow =
        (settings.probableSort == 2 || settings.probableSort == 3) && t.probableCount > 0;
    const bool multipleToShow =
        (settings.multipleSort == 2 || settings.multipleSort == 3) && t.multipleCount > 0;
    const bool alertGrid =
        req.mode == ReadMode::Alert && settings.indicators != 0 && (probableToShow || multipleToShow);
    if (req.mode == ReadMode::Manual || alertGrid) {
        VerificationRequest grid;
        int code = IssueCode::ManualVerification;
        QString issue;
        if (alertGrid && probableToShow && multipleToShow) {
            grid.title = text(577, "Data Verification [Probable & Multiple]");
            issue = QStringLiteral("DATA VERIFICATION [PROBABLE & MULTIPLE]");
            code = IssueCode::ProbableOrMultiple;
        } else if (alertGrid && probableToShow) {
            grid.title = text(578, "Data Verification [Probable Marked]");
            issue = QStringLiteral("DATA VERIFICATION [PROBABLE MARKED]");
            code = IssueCode::ProbableOrMultiple;
        } else if (alertGrid && multipleToShow) {
            grid.title = text(579, "Data Verification [Multiple Marked]");
            issue = QStringLiteral("DATA VERIFICATION [MULTIPLE MARKED]");
            code = IssueCode::MultipleVerification;
        } else {
            grid.title = text(560, "Data Verification [Manual]");
            issue = QStringLiteral("DATA VERIFICATION [MANUAL]");
        }
        if (settings.probableSort == 3 && t.probableCount > 0) grid.shownBlocks << t.probableBlocks;
        if (settings.multipleSort == 3 && t.multipleCount > 0) grid.shownBlocks << t.multipleBlocks;
        grid.shownBlocks.removeDuplicates();
        if (m_prompt.verifyValues(grid, res.values) == PromptAnswer::Skip)
            return stop(code, issue + bracketed(req.fileName) + QLatin1Char(' ') + text(285, "SKIPPED"));
    }
    return res;
}

} // namespace vendrel
