#pragma once

// Short ways to the reading template and the read request of a drawn test
// layout, shared by the sheet-reading tests.

#include "SheetGenerator.h"
#include "recognition/ReadingSettings.h"
#include "recognition/SheetReader.h"

namespace vendrel::testing {

// The reading template of one drawn layout (its sheet and blocks).
inline Result<ReadingTemplate> templateOfLayout(const TestLayout& layout)
{
    TemplateSource src;
    src.sheets = {layout.sheet};
    src.blocks = layout.blocks;
    return buildReadingTemplate(src);
}

// A request to read the front page of `tmpl` with `settings` as they are
// now; the request keeps a pointer to `settings`.
inline SheetReadRequest readRequest(const ReadingSettings& settings, const ReadingTemplate& tmpl,
                                    ReadMode mode, const QString& fileName)
{
    SheetReadRequest req;
    req.settings = &settings;
    req.page = pageFieldsFor(settings, tmpl.pages[0]);
    req.mode = mode;
    req.fileName = fileName;
    return req;
}

} // namespace vendrel::testing
