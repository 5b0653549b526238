/*
 * Converts a preferences request to the property map that the module opener carries, and back
 * again for the receiving side. openPreferences sends the map to the window registered as MASTER.
 */
#include "shell/PreferencesRequest.h"

namespace vendrel {

namespace {
constexpr QLatin1String PanelKey("MASTERTYPE");
constexpr QLatin1String IdsKey("MASTERIDS");
constexpr QLatin1String SheetKey("MASTERXSHID");
constexpr QLatin1String TestNameKey("ExNM");
constexpr QLatin1String SheetNameKey("ShNM");
constexpr QLatin1String TitleKindKey("fType");
// These two must match the names applySize reads in ModuleOpener.cpp, or the requested size has no
// effect.
constexpr QLatin1String WidthKey("WIDTH");
constexpr QLatin1String HeightKey("HEIGHT");
} // namespace

QVariantMap PreferencesRequest::toProperties() const
{
    QVariantMap p;
    p.insert(PanelKey, panel);
    p.insert(IdsKey, masterIds);
    p.insert(SheetKey, sheetId);
    p.insert(TestNameKey, testName);
    p.insert(SheetNameKey, sheetName);
    p.insert(TitleKindKey, titleKind);
    // A default QSize is -1 by -1 and thus invalid; leaving both keys out keeps the size the
    // window was built with.
    if (size.isValid()) {
        p.insert(WidthKey, size.width());
        p.insert(HeightKey, size.height());
    }
    return p;
}

PreferencesRequest PreferencesRequest::fromProperties(const QVariantMap& p)
{
    PreferencesRequest r;
    r.panel = p.value(PanelKey).toInt();
    r.masterIds = p.value(IdsKey).toString();
    r.sheetId = p.value(SheetKey).toInt();
    r.testName = p.value(TestNameKey).toString();
    r.sheetName = p.value(SheetNameKey).toString();
    r.titleKind = p.value(TitleKindKey).toInt();
    // One key is enough: WIDTH 800 alone gives 800 by 0.
    if (p.contains(WidthKey) || p.contains(HeightKey))
        r.size = QSize(p.value(WidthKey).toInt(), p.value(HeightKey).toInt());
    return r;
}

OpenResult openPreferences(const PreferencesRequest& request, QWidget* owner)
{
    return moduleOpener().open(modules::MASTER, request.toProperties(), owner);
}

} // namespace vendrel
