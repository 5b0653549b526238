// The end-to-end tests print sheets and reports and read them back. Text is
// set in whatever the machine's fonts make of the layout's Arial and Courier
// New, and a twin of those (Liberation, Nimbus) prints letters lighter than
// DejaVu, which is all a fresh machine has: the rounds would pass here and
// fail on a new machine. fonts.conf shows the tests DejaVu only, before Qt
// first looks for a font.

#include <QtGlobal>

namespace {

const bool freshMachineFonts = [] {
    qputenv("FONTCONFIG_FILE", VENDREL_E2E_FONTS_CONF);
    return true;
}();

} // namespace
