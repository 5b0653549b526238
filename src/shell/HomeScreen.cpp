/*
 * Builds the body of the main window once and places it again for each window size. The
 * constructor creates the fixed tree of panels, labels and tiles; placeFor measures the elements
 * that size to their text, hands the sizes to computeHomeLayout and applies the resulting twip
 * rectangles in pixels. Tile panels are kept in m_tiles by Tile number, and a click on a tile's
 * label leaves as tileClicked with that number. Captions change the measurements, so replace has
 * to follow a caption change.
 */
#include "shell/HomeScreen.h"

#include "shell/HomeTiles.h"
#include "shell/ShellIcons.h"

#include <QLabel>

namespace vendrel {

namespace {

const QColor GroupColour(135, 206, 235); // sky blue: group headings, tiles at rest
const QColor GroupHover(70, 130, 180);   // steel blue
const QColor SettingsColour(132, 194, 119);
const QColor SettingsHover(34, 139, 34);
const QColor TextGrey(105, 105, 105);
const QColor StatusFrame(221, 221, 221);
const QColor ContactBackground(238, 238, 238);

QFont arial(double points, bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

// Each edge is rounded to its pixel, not the width: a tile that ends on its
// half's edge in twips ends on it in pixels too, whatever size the frame
// gives the window.
QRect px(const TwipRect& r)
{
    // The width is the distance between two rounded edges, so rectangles of equal twip width can
    // differ by a pixel, depending on where they start.
    const int left = twipsToPixels(r.left), top = twipsToPixels(r.top);
    return QRect(left, top, twipsToPixels(r.left + r.width) - left, twipsToPixels(r.top + r.height) - top);
}

// A panel that holds others, whose places count from its own corner: at
// least as large as its size alone rounds to, so that what ends on its edge
// in twips stays inside it.
QRect pxHolding(const TwipRect& r)
{
    QRect p = px(r);
    // A child's rectangle is rounded from this panel's corner, so a child ending at r.width ends
    // on twipsToPixels(r.width). px may give a pixel less, which would cut off that child's last
    // column.
    p.setWidth(std::max(p.width(), twipsToPixels(r.width)));
    p.setHeight(std::max(p.height(), twipsToPixels(r.height)));
    return p;
}

TwipSize twips(const QSize& s)
{
    return {pixelsToTwips(s.width()), pixelsToTwips(s.height())};
}

// Indexed by Tile number, so the order must match the enum. The null entry stands where no panel
// is made: question-bank locations is an icon in a heading.
const char* const TileNames[TileCount] = {"AnsO1", "AnsO2", "AnsO3", "AnsO4", "FrmO1",
                                          "FrmO2", "QpgO1", "QpgO2", "SetO1", "SetO2",
                                          "SetO3", "SetO4", "SetO5", "SetO6", nullptr};

} // namespace

const std::array<HomeCaption, 17>& homeCaptions()
{
    // Control names must equal the widgets' object names: the tile "AnsO1" has the label
    // "lblAnsO1". Text numbers are not unique, as 5 serves both lblAnsO3 and lblFrmO1, so an entry
    // is identified by its control.
    static const std::array<HomeCaption, 17> captions{{
        {"lblAnsH", 747, "Answer Sheet Checker"},
        {"lblAnsO1", 2, "Define Test"},
        {"lblAnsO2", 23, "Answer Key"},
        {"lblAnsO3", 5, "Read Sheets"},
        {"lblAnsO4", 246, "View Results"},
        {"lblFrmH", 748, "Survey && Zoze Davozo"},
        {"lblFrmO1", 5, "Read Sheets"},
        {"lblFrmO2", 3, "Manage Data"},
        {"lblQpgH", 749, "Question Paper Generator"},
        {"lblQpgO1", 4, "Question Bank"},
        {"lblQpgO2", 703, "Generate Paper"},
        {"lblSetO1", 181, "Settings"},
        {"lblSetO2", 8, "Support"},
        {"lblSetO3", 446, "Downloads"},
        {"lblSetO4", 6, "Sheet Design"},
        {"lblSetO5", 750, "Scanner"},
        {"lblSetO6", 10, "Backup"},
    }};
    return captions;
}

HomeScreen::HomeScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("picBody"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    picMain = new QWidget(this);
    picMain->setObjectName(QStringLiteral("picMain"));

    // Header line.
    lblOrgNm = new QLabel(picMain);
    lblOrgNm->setObjectName(QStringLiteral("lblOrgNm"));
    lblOrgNm->setFont(arial(20.25, true));
    setTextColour(lblOrgNm, TextGrey);
    lblCID = new QLabel(picMain);
    lblCID->setObjectName(QStringLiteral("lblCID"));
    lblCID->setFont(arial(20.25, true));
    setTextColour(lblCID, TextGrey);
    // The label ends at the help icon: a little air before it.
    lblCID->setContentsMargins(0, 0, 10, 0);
    // No setColours call follows for this icon, so its hover colour stays invalid and the pointer
    // does not recolour it.
    imgHelp = new TileLabel(picMain);
    imgHelp->setObjectName(QStringLiteral("imgHelp"));
    imgHelp->setToolTip(QStringLiteral("Help"));
    imgHelp->setPixmap(shellPicture(QStringLiteral("help"), GroupHover, 24, devicePixelRatioF()));
    imgHelp->setFixedSize(24, 24);
    connect(imgHelp, &TileLabel::clicked, this, &HomeScreen::helpClicked);

    picMainLeft = new QWidget(picMain);
    picMainLeft->setObjectName(QStringLiteral("picMainLeft"));
    picMainRight = new QWidget(picMain);
    picMainRight->setObjectName(QStringLiteral("picMainRight"));

    // Answer-sheet checker and form reader.
    picAnsH = new PlainPanel(QStringLiteral("picAnsH"), GroupColour, QColor(), picMainLeft);
    lblAnsH = makeHeading(QStringLiteral("lblAnsH"), QStringLiteral("Answer Sheet Checker"), picAnsH);
    for (Tile t : {Tile::DefineTest, Tile::AnswerKey, Tile::ReadAnswerSheets, Tile::ViewResults})
        makeTile(QString::fromLatin1(TileNames[int(t)]), t, picMainLeft);
    picFrmH = new PlainPanel(QStringLiteral("picFrmH"), GroupColour, QColor(), picMainLeft);
    lblFrmH = makeHeading(QStringLiteral("lblFrmH"), QStringLiteral("Survey && Zoze Davozo"), picFrmH);
    for (Tile t : {Tile::ReadForms, Tile::ManageData})
        makeTile(QString::fromLatin1(TileNames[int(t)]), t, picMainLeft);

    // Status panel.
    picSerial = new PlainPanel(QStringLiteral("picSerial"), Qt::white, StatusFrame, picMainLeft);
    // Goes over the addresses of the member pointers, so that the new labels are assigned to the
    // members themselves.
    for (QLabel** line : {&lblVersion, &lblProgram, &lblDatabase}) {
        *line = new QLabel(picSerial);
        (*line)->setFont(arial(12));
        setTextColour(*line, TextGrey);
        (*line)->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblProgram->setObjectName(QStringLiteral("lblProgram"));
    lblDatabase->setObjectName(QStringLiteral("lblDatabase"));

    // Question paper and settings.
    picQpgH = new PlainPanel(QStringLiteral("picQpgH"), GroupColour, QColor(), picMainRight);
    lblQpgH = makeHeading(QStringLiteral("lblQpgH"), QStringLiteral("Question Paper Generator"), picQpgH);
    imgQPGSet = new TileLabel(picQpgH);
    imgQPGSet->setObjectName(QStringLiteral("imgQPGSet"));
    imgQPGSet->setToolTip(QStringLiteral("Add / Update / Delete Question Bank Data Location"));
    imgQPGSet->setPixmap(shellPicture(QStringLiteral("qbank"), Qt::white, 24, devicePixelRatioF()));
    imgQPGSet->setFixedSize(24, 24);
    // The icon has no TilePanel and does not pass through makeTile, so its click is turned into a
    // tile click here.
    connect(imgQPGSet, &TileLabel::clicked, this, [this] { emit tileClicked(Tile::QuestionBankLocations); });
    for (Tile t : {Tile::QuestionBank, Tile::GeneratePaper})
        makeTile(QString::fromLatin1(TileNames[int(t)]), t, picMainRight);

    // Matched to the tiles below by position alone: n moves on with each tile, so both lists need
    // the same order and length.
    const char* pictures[] = {"settings", "support", "downloads", "design", "scanner", "backup"};
    int n = 0;
    for (Tile t :
         {Tile::Settings, Tile::Support, Tile::Downloads, Tile::SheetDesign, Tile::Scanner, Tile::Backup}) {
        TilePanel* panel = makeTile(QString::fromLatin1(TileNames[int(t)]), t, picMainRight);
        // Has to follow makeTile, because it replaces the centred alignment set there with a
        // bottom one that leaves room for the picture.
        panel->setPictures(QString::fromLatin1(pictures[n++]), SettingsColour, SettingsHover);
    }

    // Contact panel.
    picLogoAds = new PlainPanel(QStringLiteral("picLogoAds"), ContactBackground, QColor(), picMainRight);
    lblContact = new TileLabel(picLogoAds);
    lblContact->setObjectName(QStringLiteral("lblContact"));
    lblContact->setFont(arial(18));
    lblContact->setText(QStringLiteral("Contact Support"));
    lblContact->setColours(TextGrey, palette().color(QPalette::Highlight));
    connect(lblContact, &TileLabel::clicked, this, &HomeScreen::contactClicked);
    lblMsg = new QLabel(picLogoAds);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setFont(arial(8.25));
    setTextColour(lblMsg, Qt::red);
    lblMsg->hide();

    // Design-time captions; the language texts replace them (ChangeLanguage).
    for (const HomeCaption& c : homeCaptions()) {
        // The search by object name goes down through the panels, so the whole tree must exist by
        // now; a name without a label is skipped silently. Tile labels get their first text here.
        if (auto* label = findChild<QLabel*>(QString::fromLatin1(c.control)))
            label->setText(QString::fromUtf8(c.english));
    }
}

// The panel owns the label. Tile labels, unlike headings, have no buddy, so an ampersand in their
// text shows as written and must not be doubled.
QLabel* HomeScreen::makeHeading(const QString& name, const QString& text, PlainPanel* panel)
{
    auto* label = new QLabel(text, panel);
    label->setObjectName(name);
    label->setFont(arial(18, true));
    setTextColour(label, Qt::white);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // With a buddy the caption's "&&" shows as one ampersand.
    label->setBuddy(panel);
    return label;
}

// Builds one tile and enters it in m_tiles, which only points to it; the parent owns it. The
// name's prefix picks the style: "SetO1" gets the settings colours and 18 points, "AnsO1" the
// group colours and 20.25 points.
TilePanel* HomeScreen::makeTile(const QString& name, Tile tile, QWidget* parent)
{
    const bool settings = name.startsWith(QLatin1String("Set"));
    auto* panel = new TilePanel(name, settings ? SettingsColour : GroupColour, parent);
    TileLabel* label = panel->label();
    label->setFont(settings ? arial(18) : arial(20.25));
    label->setAlignment(Qt::AlignCenter);
    if (settings)
        label->setColours(SettingsColour, SettingsHover);
    else
        label->setColours(GroupColour, GroupHover);
    connect(label, &TileLabel::clicked, this, [this, tile] { emit tileClicked(tile); });
    m_tiles[static_cast<std::size_t>(tile)] = panel;
    return panel;
}

QLabel* HomeScreen::tileLabel(Tile tile) const
{
    // The m_tiles slot of this tile stays null, so the icon must be returned before the array is
    // read.
    if (tile == Tile::QuestionBankLocations) return imgQPGSet;
    return m_tiles[static_cast<std::size_t>(tile)]->label();
}

QWidget* HomeScreen::tilePanel(Tile tile) const
{
    if (tile == Tile::QuestionBankLocations) return imgQPGSet;
    return m_tiles[static_cast<std::size_t>(tile)];
}

// Disables the label and not the panel: TileLabel then refuses hover and clicks, and
// TilePanel::paintEvent reads the label's state to choose the frame colour.
void HomeScreen::setTileEnabled(Tile tile, bool enabled)
{
    tileLabel(tile)->setEnabled(enabled);
    if (tile != Tile::QuestionBankLocations) {
        TilePanel* panel = m_tiles[static_cast<std::size_t>(tile)];
        // A disabled settings tile shows its normal picture greyed, as its
        // caption and frame are: one disabled while the pointer rested on
        // it would keep the hover picture until the pointer left.
        if (panel->isSettingsTile()) {
            panel->picture()->setEnabled(enabled);
            panel->hoverPicture()->setEnabled(enabled);
            if (!enabled) panel->showHover(false);
        }
    }
    // The panel's own state has not changed, so its frame needs an explicit repaint.
    tilePanel(tile)->update();
}

bool HomeScreen::isTileEnabled(Tile tile) const
{
    // isEnabled takes in the parents too, so a tile reads as disabled while the whole screen is,
    // whatever setTileEnabled was last given.
    return tileLabel(tile)->isEnabled();
}

// Text elements give their sizeHint, which follows the present caption and font; the two icons
// have a fixed size and give that.
HomeContent HomeScreen::measure(TwipSize window) const
{
    HomeContent c;
    c.window = window;
    c.orgName = twips(lblOrgNm->sizeHint());
    c.cid = twips(lblCID->sizeHint());
    c.help = twips(imgHelp->size());
    c.ansHeading = twips(lblAnsH->sizeHint());
    c.frmHeading = twips(lblFrmH->sizeHint());
    c.qpgHeading = twips(lblQpgH->sizeHint());
    c.qpgSet = twips(imgQPGSet->size());
    c.contact = twips(lblContact->sizeHint());
    // One height stands for all three status lines, which holds as long as they share one font.
    c.statusLine = pixelsToTwips(lblVersion->sizeHint().height());
    return c;
}

// The size must already be past the minimum-size rule, as it is passed on unchanged. Rectangles
// count from the parent widget, so no offsets are added. The screen's own rectangle, picBody, is
// not applied here.
void HomeScreen::placeFor(TwipSize window)
{
    m_window = window;
    m_geometry = computeHomeLayout(measure(window));
    const HomeGeometry& g = m_geometry;

    picMain->setGeometry(pxHolding(g.picMain));
    lblOrgNm->setGeometry(px(g.lblOrgNm));
    imgHelp->setGeometry(px(g.imgHelp));
    lblCID->setGeometry(px(g.lblCID));
    picMainLeft->setGeometry(pxHolding(g.picMainLeft));
    picMainRight->setGeometry(pxHolding(g.picMainRight));

    picAnsH->setGeometry(px(g.picAnsH));
    lblAnsH->setGeometry(px(g.lblAnsH));
    const Tile ans[] = {Tile::DefineTest, Tile::AnswerKey, Tile::ReadAnswerSheets, Tile::ViewResults};
    for (int i = 0; i < 4; ++i)
        tilePanel(ans[i])->setGeometry(px(g.picAnsO[i]));
    picFrmH->setGeometry(px(g.picFrmH));
    lblFrmH->setGeometry(px(g.lblFrmH));
    tilePanel(Tile::ReadForms)->setGeometry(px(g.picFrmO[0]));
    tilePanel(Tile::ManageData)->setGeometry(px(g.picFrmO[1]));
    picSerial->setGeometry(px(g.picSerial));
    for (auto [label, r] : {std::pair{lblVersion, g.lblVersion}, std::pair{lblProgram, g.lblProgram},
                            std::pair{lblDatabase, g.lblDatabase}}) {
        QRect pr = px(r);
        // The line takes its text's width, limited to what the panel has left less 4 pixels: in a
        // panel 400 wide with the line at 10, a text of 150 gets 150 and one of 500 gets 386.
        // picSerial must be placed before this, as its width is read.
        pr.setWidth(std::min(label->sizeHint().width(), std::max(0, picSerial->width() - pr.left() - 4)));
        label->setGeometry(pr);
    }

    picQpgH->setGeometry(px(g.picQpgH));
    lblQpgH->setGeometry(px(g.lblQpgH));
    imgQPGSet->setGeometry(px(g.imgQPGSet));
    tilePanel(Tile::QuestionBank)->setGeometry(px(g.picQpgO[0]));
    tilePanel(Tile::GeneratePaper)->setGeometry(px(g.picQpgO[1]));
    picLogoAds->setGeometry(px(g.picLogoAds));
    const Tile set[] = {Tile::Settings,    Tile::Support, Tile::Downloads,
                        Tile::SheetDesign, Tile::Scanner, Tile::Backup};
    // setGeometry raises no resizeEvent for a panel whose size stays the same, hence the direct
    // placeContents calls below.
    for (int i = 0; i < 6; ++i)
        tilePanel(set[i])->setGeometry(px(g.picSetO[i]));
    // Captions may have changed while the panels kept their size.
    for (TilePanel* panel : m_tiles)
        if (panel) panel->placeContents();
    lblContact->setGeometry(px(g.lblContact));
    // The message is not part of the computed layout: it takes its text's size and sits in the
    // corner of the contact panel.
    lblMsg->adjustSize();
    lblMsg->move(0, 0);
}

void HomeScreen::replace()
{
    // The stored size is zero until the first placeFor, so an earlier call does nothing.
    if (m_window.width > 0) placeFor(m_window);
}

} // namespace vendrel
