// A layout made the designer window's way on each page preset, at the
// margins of a new data database (which the canvas raises), saved, opened
// again as the window opens it and saved again: every stored row and the
// exported SVG stay as they were, and the reopened canvas shows the layout
// where it was drawn.

#include "designer/CanvasEdits.h"
#include "designer/DesignerTestSupport.h"
#include "designer/LayoutStore.h"
#include "designer/LayoutSvgExport.h"

namespace vendrel {
namespace {

class LayoutResave : public test::DesignerDatabaseTest
{
protected:
    LayoutSaveOptions saveOptions() const
    {
        LayoutSaveOptions o;
        o.siteCode = 1234;
        o.now = QDateTime(QDate(2026, 12, 14), QTime(9, 30));
        o.quiet = true;
        o.svg.textLabel = true;
        o.svg.twoColour = true;
        return o;
    }

    LayoutDocument reopened(qint64 sheetId)
    {
        auto settings = loadDesignerSettings(data.db);
        EXPECT_TRUE(settings.ok());
        auto opened = openStoredLayout(data.db, sheetId, settings.valueOr(DesignerSettings{}));
        EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().description.toStdString());
        return opened.ok() ? opened->doc : LayoutDocument();
    }
};

TEST_P(LayoutResave, SaveReloadSaveChangesNothingOnEveryPreset)
{
    // A new data database's margins, which lie too near the paper's edge.
    ASSERT_TRUE(data.exec("UPDATE T000MASTER SET DESCR='50,50' WHERE MSTID=602 AND ID=41"));
    for (const PagePreset& preset : pagePresets()) {
        SCOPED_TRACE(preset.text.toStdString());
        ASSERT_TRUE(data.exec("DELETE FROM T600BLOCK"));
        ASSERT_TRUE(data.exec("DELETE FROM T600DESIGN"));
        ASSERT_TRUE(data.exec("DELETE FROM T600SHEET"));
        auto settings = loadDesignerSettings(data.db);
        ASSERT_TRUE(settings.ok());
        ASSERT_EQ(settings->marginLeft, 50);
        LayoutDocument doc = newLayoutDocument(preset, settings->marginLeft, settings->marginTop);
        const int canvasLeft = doc.geometry.marginLeft, canvasTop = doc.geometry.marginTop;
        ASSERT_GT(canvasLeft, 50) << "the canvas raises margins that would lose the corner marks";
        doc.geometry.title = QStringLiteral("Mock \"exam\" of Ann's class");

        // Elements from the element bar at their default sizes.
        DesignerState state;
        const auto cell = [&](int column, int row) {
            return QPointF(canvasLeft + column * double(doc.geometry.spacingX),
                           canvasTop + row * double(doc.geometry.spacingY));
        };
        // Apart from one another, within the smallest grid (31 x 40).
        placeElement(doc, state, 1, QStringLiteral("FORM ID"), cell(1, 1));
        placeElement(doc, state, 0, QStringLiteral("QUESTION"), cell(10, 1));
        placeElement(doc, state, 3, QStringLiteral("NAME"), cell(1, 12));
        placeElement(doc, state, 7, QStringLiteral("CODE"), cell(14, 1));
        placeElement(doc, state, 4, QStringLiteral("OCR"), cell(20, 3) + QPointF(7.5, 3));
        placeElement(doc, state, 6, QStringLiteral("BARCODE"), cell(26, 3));
        placeElement(doc, state, LabelElementType, {}, QPointF(0, 12.5));
        placeElement(doc, state, ImageElementType, {}, QPointF(300, 40),
                     imagePlaceholder(1, 50, 50, QColor(200, 220, 180)));

        LayoutSaveResult first = saveLayout(data.db, doc, who, saveOptions());
        ASSERT_EQ(first.outcome, SaveOutcome::Saved) << first.message.toStdString();
        EXPECT_TRUE(first.cornersOutside.isEmpty()) << first.cornersOutside.join(", ").toStdString();
        const qint64 id = doc.geometry.sheetId;
        // The first save writes the document's elements in the order they
        // were placed; a stored layout's in stored order: from the first
        // reload on, saving again changes nothing.
        LayoutDocument stored = reopened(id);
        stored.paper = preset.paper;
        ASSERT_EQ(saveLayout(data.db, stored, who, saveOptions()).outcome, SaveOutcome::Saved);
        const QStringList rowsBefore = test::storedLayoutRows(data.db, id);
        bool stop = false;
        const QByteArray svgBefore = layoutSvgDocument(stored, saveOptions().svg, stop);

        LayoutDocument again = reopened(id);
        again.paper = preset.paper; // the window's preset list keeps the paper
        EXPECT_EQ(again.geometry.marginLeft, canvasLeft);
        EXPECT_EQ(again.geometry.marginTop, canvasTop);
        EXPECT_EQ(again.blocks, doc.blocks);
        EXPECT_EQ(again.labels, doc.labels);
        EXPECT_EQ(again.images, doc.images);
        const LayoutSaveResult second = saveLayout(data.db, again, who, saveOptions());
        ASSERT_EQ(second.outcome, SaveOutcome::Saved) << second.message.toStdString();
        EXPECT_TRUE(second.cornersOutside.isEmpty()) << second.cornersOutside.join(", ").toStdString();
        EXPECT_EQ(test::storedLayoutRows(data.db, id), rowsBefore);
        EXPECT_EQ(layoutSvgDocument(again, saveOptions().svg, stop), svgBefore);
        ASSERT_EQ(rowsBefore.size(), 1 + 6 + 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, LayoutResave, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return test::engineName(info.param); });

} // namespace
} // namespace vendrel
