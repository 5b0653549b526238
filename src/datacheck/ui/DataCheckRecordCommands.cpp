// The check tab's commands on reads: deleting, setting aside and stripping
// the ticked reads, compaction of the value database, and the record view
// with its value corrections.

#include "core/Database.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/PanelPassword.h"
#include "core/RunState.h"
#include "core/ValueDatabaseFiles.h"
#include "core/ui/BusyCursor.h"
#include "datacheck/CheckKinds.h"
#include "datacheck/RecordChanges.h"
#include "datacheck/RecordView.h"
#include "datacheck/SheetLists.h"
#include "datacheck/ValueCorrection.h"
#include "datacheck/ui/DataCheckWindow.h"
#include "datacheck/ui/RecordListModel.h"
#include "platform/image/Picture.h"
#include "reading/SheetPictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>

namespace vendrel {

namespace {

int px(int twips)
{
    return twips / 15;
}

} // namespace

// ---- Deleting, setting aside, stripping -----------------------------------------

void DataCheckWindow::deleteData(RecordListModel& list)
{
    if (list.rowCount() == 0) {
        tell(languageText(1204, QStringLiteral("NO RECORDS FOR DELETE!")));
        return;
    }
    const QStringList tags = list.checkedTags();
    if (tags.isEmpty()) {
        tell(languageText(1222, QStringLiteral("SELECT RECORDS FOR DELETE!")));
        m_list->setFocus();
        return;
    }
    // The check tab asked for the panel password when it was opened; another
    // tab's list (the upload tab's) asks here.
    if (m_tabs->currentIndex() != CheckTab && !panelPasswordGranted(this)) return;
    // No question: the Delete tick alone says delete or set aside.
    const Removal removal = m_checkDelete->isChecked() ? Removal::Delete : Removal::SetAside;
    // The store of the list, opened afresh on a connection of its own.
    auto store = openStore();
    if (!store) return;
    BusyCursor wait;
    auto removed = removeReads(*store, m_sheetId, tags, removal);
    if (!removed) tell(removed.error().description);
    loadDataList(list);
}

void DataCheckWindow::updateData(RecordListModel& list, int mode)
{
    if (list.rowCount() == 0) {
        tell(languageText(1206, QStringLiteral("NO RECORDS FOR UPDATE!")));
        return;
    }
    const QStringList tags = list.checkedTags();
    if (tags.isEmpty()) {
        tell(languageText(1224, QStringLiteral("SELECT RECORDS FOR UPDATE!")));
        m_list->setFocus();
        return;
    }
    const Strip strip = mode == 0 ? Strip::Text : Strip::Digits1234;
    // The store the record list left open; else the value database opened
    // series first (a series file is stripped before the test's own).
    std::optional<OpenedValueStore> store = m_store;
    if (!store) store = openStore(/*seriesFirst=*/true);
    if (!store) return;
    BusyCursor wait;
    m_progress->setMaximum(std::max<int>(int(tags.size()), 1));
    m_progress->setValue(0);
    // The bar counts the reads as they are stripped.
    auto stripped = stripValues(*store, m_sheetId, tags, strip, m_value->text(),
                                m_block->currentData().toString(), [this](int readsDone) {
                                    m_progress->setValue(readsDone);
                                    m_progress->repaint();
                                });
    m_progress->setValue(0);
    if (!stripped) {
        tell(stripped.error().description);
    } else {
        tell(languageText(1250, QStringLiteral("VALUE REPLACED!")));
    }
    loadDataList(list);
}

void DataCheckWindow::onCompact()
{
    QComboBox* sheets = m_sheetLists[CheckTab];
    if (m_sheetId == 0) {
        if (m_formType == FormType::TestWise)
            tell(languageText(343, QStringLiteral("Select Test First!")));
        else
            tell(languageText(1227, QStringLiteral("SELECT SHEETS FIRST!")));
        return;
    }
    QString name = sheetValueDatabaseName(m_sheetId);
    const QString folder = storeAccess().dataFolder;
    if (m_formType == FormType::TestWise) {
        const qint64 test = testIdOfEntry(sheets->currentText());
        const QString testName = testValueDatabaseName(m_sheetId, test);
        name = QFileInfo::exists(valueDatabaseFile(folder, testName))
                   ? testName
                   : seriesValueDatabaseName(m_sheetId, seriesOfTest(test, m_settings.seriesDigits));
    }
    sheets->setCurrentIndex(-1);
    // The window lets go of the file before it is copied.
    m_store.reset();
    m_records->clear();
    showRecord(QString());
    BusyCursor wait;
    setEnabled(false);
    database().compactDatabase(folder, name, Feedback::ShowMessages);
    setEnabled(true);
}

// ---- Record view --------------------------------------------------------------

void DataCheckWindow::showRecord(const QString& tag)
{
    m_fillingValues = true;
    m_values->clear();
    m_fillingValues = false;
    m_gridCaption->clear();
    m_imagePath->clear();
    showSheetImage(QImage(), QString());
    if (tag.isEmpty()) return;
    m_viewTag = tag;
    if (!m_store) {
        if (!openStore()) return;
    }
    RecordViewRequest request;
    request.sheetId = m_sheetId;
    request.formType = m_formType;
    request.read = recordOfTag(tag);
    request.filtered = m_filtered->isChecked() && m_tabs->currentIndex() == CheckTab;
    request.kind = chosenCheckKind();
    request.block = m_block->currentData().toString();
    request.valueText = m_value->text();
    const QString caption = QStringLiteral("FORM NO : ") + request.read.formId;
    m_gridCaption->setText(caption);
    auto values = recordValues(*m_store, runState().dataConnection, request);
    if (!values) {
        tell(values.error().description);
        return;
    }
    m_fillingValues = true;
    m_values->setHorizontalHeaderLabels(
        {QStringLiteral("ID"), QStringLiteral("BLKNM"), QStringLiteral("BLKNAME"),
         m_store->isServer() ? QStringLiteral("RVAL") : QStringLiteral("READVAL"), QStringLiteral("FILENM")});
    for (const RecordValue& v : *values) {
        QList<QStandardItem*> row{new QStandardItem(QString::number(v.rowId)), new QStandardItem(v.block),
                                  new QStandardItem(v.title), new QStandardItem(v.value),
                                  new QStandardItem(v.fileName)};
        for (QStandardItem* item : row)
            item->setEditable(false);
        row[3]->setEditable(m_update->isChecked());
        row[3]->setData(v.value, Qt::UserRole); // the value as stored, put back when an edit is refused
        m_values->appendRow(row);
    }
    m_fillingValues = false;
    for (int hidden : {0, 1, 4})
        m_valueGrid->setColumnHidden(hidden, true);
    m_valueGrid->setColumnWidth(2, std::max(60, m_valueGrid->width() / 2 - px(1100)));
    const QString readFile = values->empty() ? QString() : values->front().fileName;
    m_imagePath->setText(readFile);

    // The stored sheet picture, else the scanned file under the names reading gives it.
    auto stored = storedSheetPicture(*m_store, request.read);
    if (stored && !stored->isEmpty()) {
        // Decoded within the budget of every picture from outside.
        auto decoded = Picture::decode(*stored);
        showSheetImage(decoded ? decoded->toImage() : QImage(), readFile);
        return;
    }
    const QString file = findSheetImage(readFile, m_sheetId, m_formType, request.read);
    if (file.isEmpty()) return;
    // At the scan's own size; the box fits or scrolls it.
    auto preview = loadSheetAtItsSize(file);
    if (!preview) {
        m_imagePath->setText(file + QStringLiteral(": ") + preview.error().description);
        return;
    }
    if (*preview) showSheetImage(**preview, file);
}

void DataCheckWindow::onValueEdited(QStandardItem* item)
{
    if (m_fillingValues || !item || item->column() != 3 || !m_store) return;
    const int row = item->row();
    ValueEdit edit;
    edit.sheetId = m_sheetId;
    edit.read = recordOfTag(m_viewTag);
    edit.block = m_values->item(row, 1)->text();
    edit.rowId = m_values->item(row, 0)->text().toLongLong();
    edit.value = item->text();
    auto edited = applyValueEdit(*m_store, edit);
    if (!edited) {
        tell(edited.error().description);
        m_fillingValues = true;
        item->setText(item->data(Qt::UserRole).toString());
        m_fillingValues = false;
        return;
    }
    m_fillingValues = true;
    item->setData(edit.value, Qt::UserRole);
    m_fillingValues = false;
    const QString oldTag = m_viewTag;
    m_viewTag = edited->tag();
    const bool identity = edit.block == QLatin1String("Info") || edit.block == QLatin1String("Info1");
    const int kind = chosenCheckKind();
    const bool blockValue = m_store->isServer() && !m_block->currentData().toString().isEmpty() &&
                            (kind == CheckKind::Duplicates || kind == CheckKind::Unregistered);
    if (!identity && !blockValue) return;
    const QModelIndex listed = m_list->currentIndex();
    if (!listed.isValid() || listed.data(RecordListModel::TagRole).toString() != oldTag) return;
    ReadRecord updated = *edited;
    updated.blockValue = m_records->record(listed.row()).blockValue;
    if (blockValue && edit.block == m_block->currentData().toString()) updated.blockValue = edit.value;
    m_records->replaceRecord(listed.row(), updated);
}

void DataCheckWindow::showSheetImage(const QImage& image, const QString& path)
{
    m_image = image;
    if (!path.isEmpty()) m_imagePath->setText(path);
    fitSheetImage();
}

void DataCheckWindow::fitSheetImage()
{
    if (m_image.isNull()) {
        m_sheetImage->clear();
        m_sheetImage->resize(0, 0);
        return;
    }
    if (m_stretch->isChecked()) {
        // The box's height, and the width scaled by the whole per cent that
        // height is of the picture's; a wide sheet runs past the box's right.
        const int boxHeight = std::max(1, m_sheetPicture->viewport()->height());
        const int percent = boxHeight * 100 / std::max(1, m_image.height());
        const QSize size(std::max(1, m_image.width() * percent / 100), boxHeight);
        const QImage fitted = m_image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_sheetImage->setPixmap(QPixmap::fromImage(fitted));
        m_sheetImage->resize(fitted.size());
        for (QScrollBar* bar : {m_horizontalBar, m_verticalBar}) {
            bar->setValue(0);
            bar->hide();
        }
        m_sheetPicture->horizontalScrollBar()->setValue(0);
        m_sheetPicture->verticalScrollBar()->setValue(0);
        return;
    }
    // At its own size, from where the bars stand: they reach 1000 twips past
    // the picture (a capped bar the whole picture), and the box's scrolled
    // area is made as large as they move it.
    const QSize box = m_sheetPicture->viewport()->size();
    const int across = pictureBarMaximum(m_image.width(), box.width());
    const int down = pictureBarMaximum(m_image.height(), box.height());
    m_sheetImage->setPixmap(QPixmap::fromImage(m_image));
    m_sheetImage->resize(QSize(box.width() + pictureShift(across, across, m_image.width()),
                               box.height() + pictureShift(down, down, m_image.height()))
                             .expandedTo(m_image.size()));
    const QScopedValueRollback moving(m_movingPicture, true);
    m_horizontalBar->setMaximum(across);
    m_verticalBar->setMaximum(down);
    m_sheetPicture->horizontalScrollBar()->setValue(
        pictureShift(m_horizontalBar->value(), across, m_image.width()));
    m_sheetPicture->verticalScrollBar()->setValue(
        pictureShift(m_verticalBar->value(), down, m_image.height()));
    m_horizontalBar->show();
    m_verticalBar->show();
}

void DataCheckWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutControls();
    if (m_stretch && m_stretch->isChecked() && !m_image.isNull()) fitSheetImage();
}

void DataCheckWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window shown again after it was minimised or hidden is laid out for
    // the size it has now.
    layOutControls();
}

} // namespace vendrel
