/*
 * Shows the rows of one panel's recordset as a Qt table, checks every finished cell edit and
 * writes it back through that recordset. reload has to run first: until it opens the recordset,
 * rowCount is 0. The view then reads through data and hands edits to setData, which asks checkEdit
 * before anything is stored. Text typed into the empty last line first goes through startNewRow,
 * and m_newRow keeps that row's number while the row is pending. Login settings take a path of
 * their own, being masked on the way out and unmasked on the way in.
 */
#include "examsetup/ui/PreferencesModel.h"

#include "core/Database.h"
#include "core/Language.h"
#include "core/ProgramSettings.h"
#include "examsetup/SettingRules.h"
#include "examsetup/ui/EntryRules.h"

#include <QLineEdit>

namespace vendrel {

PreferencesModel::PreferencesModel(const Connection& db, const PanelChoice& choice,
                                   const PanelDefinition& panel, QObject* parent)
    : QAbstractTableModel(parent), m_db(db), m_choice(choice), m_panel(panel)
{
}

Status PreferencesModel::reload()
{
    // The old rows and the pending row number go before the query runs, so a failure leaves
    // nothing stale behind. The reset is ended on the failing path too, or the view would stay in
    // the middle of it.
    beginResetModel();
    m_rs = Recordset();
    m_newRow = -1;
    Status result;
    const auto query = panelQuery(m_choice);
    if (!query.ok()) {
        result = query.error();
    } else {
        auto rs = database().openRecordset(query->sql, m_db, query->params);
        if (rs.ok())
            m_rs = *rs;
        else
            result = rs.error();
    }
    endResetModel();
    return result;
}

int PreferencesModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_rs.isOpen()) return 0;
    // With 3 records and new rows allowed the grid has 4 lines, and isNewRowLine holds for row 3.
    return m_rs.recordCount() + (m_panel.canAddRows ? 1 : 0);
}

int PreferencesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_panel.columns.size());
}

bool PreferencesModel::isNewRowLine(int row) const
{
    return m_panel.canAddRows && row == m_rs.recordCount();
}

QVariant PreferencesModel::cell(int row, const QString& field) const
{
    if (row < 0 || row >= m_rs.recordCount()) return {};
    Recordset r = m_rs;
    // Recordset positions count from 1, so table row 0 is position 1. The position found here is
    // put back when it was a real one, so that reading a cell does not move the current record.
    const int keep = r.absolutePosition();
    r.setAbsolutePosition(row + 1);
    const QVariant v = r.value(field);
    if (keep > 0) r.setAbsolutePosition(keep);
    return v;
}

QVariantMap PreferencesModel::rowValues(int row) const
{
    QVariantMap values;
    if (row < 0 || row >= m_rs.recordCount()) return values;
    // Keys are in upper case. setData lays the typed text over the old value by the column's field
    // name, which meets the same key only when that name is in upper case too.
    for (const QString& f : m_rs.fieldNames())
        values.insert(f.toUpper(), cell(row, f));
    return values;
}

int PreferencesModel::settingOf(int row) const
{
    if (m_choice.panel != panels::Settings) return 0;
    // A row outside the records, or one with a Null ID, gives 0 as well.
    return cell(row, QStringLiteral("ID")).toInt();
}

QVariant PreferencesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    if (isNewRowLine(index.row())) return {};
    const QString field = m_panel.columns[index.column()].field;
    const QVariant v = cell(index.row(), field);
    if (field == QLatin1String("DESCR") && m_choice.panel == panels::Settings) {
        const int id = settingOf(index.row());
        // A login is read through ProgramSettings, not from the cell, and leaves only in masked
        // form. setData gets its old value from here, so it compares masked text with masked text.
        if (ProgramSettings::holdsLogin(id)) {
            const auto clear = ProgramSettings(m_db).loginValue(id);
            const QString text = clear.ok() && clear->has_value() ? (*clear)->toString() : QString();
            return maskedLogin(text);
        }
    }
    // Values go out as text, Null as an empty string. Qt then makes a line edit for the cell,
    // which createEditor relies on; a number would bring a spin box.
    return v.isNull() ? QVariant(QString()) : QVariant(v.toString());
}

QVariant PreferencesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical)
        return isNewRowLine(section) ? QVariant(QStringLiteral("*")) : QVariant();
    if (section < 0 || section >= m_panel.columns.size()) return {};
    const PanelColumn& c = m_panel.columns[section];
    return languageText(c.captionNumber, c.caption);
}

Qt::ItemFlags PreferencesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!m_panel.columns[index.column()].locked) f |= Qt::ItemIsEditable;
    return f;
}

bool PreferencesModel::startNewRow()
{
    // One pending new row at a time; a second start does nothing.
    if (m_newRow >= 0) return false;
    // Fetched before the table changes, so a failure leaves the rows and the view as they were.
    const auto values = newRowValues(m_db, m_choice);
    if (!values.ok()) {
        if (showFailure) showFailure(values.error());
        return false;
    }
    // The line typed into becomes the new row and a new line follows it:
    // the cell being edited stays in its row, so Tab goes on within it.
    const int row = m_rs.recordCount();
    beginInsertRows(QModelIndex(), row + 1, row + 1);
    m_rs.addNew();
    for (auto it = values->cbegin(); it != values->cend(); ++it)
        m_rs.setValue(it.key(), it.value());
    endInsertRows();
    emit headerDataChanged(Qt::Vertical, row, row + 1);
    m_newRow = row;
    return true;
}

Status PreferencesModel::writeSetting(int row, const QString& text)
{
    const int id = settingOf(row);
    ProgramSettings settings(m_db);
    if (ProgramSettings::holdsLogin(id)) {
        // The operator edited the masked text, so the stored one is needed to turn it back. If it
        // cannot be read, nothing is written.
        const auto clear = settings.loginValue(id);
        if (!clear.ok()) return clear.error();
        const QString stored = clear->has_value() ? (*clear)->toString() : QString();
        return settings.setLoginText(id, unmaskedLogin(text, stored));
    }
    Recordset r = m_rs;
    r.setAbsolutePosition(row + 1);
    r.setValue(QStringLiteral("DESCR"), text);
    return r.updateBatch();
}

bool PreferencesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole) return false;
    const QString text = value.toString();
    const QString field = m_panel.columns[index.column()].field;
    int row = index.row();
    if (isNewRowLine(row)) {
        // Leaving the last line's cell empty starts no row.
        if (text.isEmpty() || !startNewRow()) return false;
        row = m_newRow;
    }
    // Read after startNewRow, so the values a new row begins with count as the old ones. An empty
    // old text is passed to checkEdit as no value.
    const QVariant old = data(this->index(row, index.column()), Qt::EditRole);
    QVariantMap values = rowValues(row);
    values.insert(field, text);
    const EditVerdict verdict =
        checkEdit(m_db, m_choice, values, field, text, old.toString().isEmpty() ? QVariant() : old);
    if (verdict.kind == EditVerdict::Kind::Unchanged) return false;
    if (verdict.kind == EditVerdict::Kind::Refused) {
        // A refusal with neither a number nor a text means that the check itself failed, and its
        // error is told instead.
        if (verdict.refusal.messageNumber != 0 || !verdict.refusal.english.isEmpty()) {
            if (showRefusal) showRefusal(verdict.refusal);
        } else if (showFailure) {
            showFailure(verdict.error);
        }
        return false;
    }

    Status written;
    if (m_choice.panel == panels::Settings) {
        written = writeSetting(row, text);
        if (written.ok() && afterSettingWritten) afterSettingWritten();
    } else {
        Recordset r = m_rs;
        r.setAbsolutePosition(row + 1);
        const bool number = field == QLatin1String("QNO") || field == QLatin1String("LQNO");
        r.setValue(field, number ? QVariant(text.toLongLong()) : QVariant(text));
        // The typed value is already in the recordset, so rowValues includes it in the test for
        // completeness.
        const bool complete = rowComplete(m_panel, rowValues(row));
        if (complete) written = r.updateBatch();
        if (row == m_newRow && !complete && !m_panel.storesIncompleteRows) {
            // The row stays the pending one until its last key field is in.
            emit dataChanged(this->index(row, 0), this->index(row, columnCount() - 1));
            return true;
        }
    }
    m_newRow = -1;
    if (!written.ok() && showFailure) showFailure(written.error());
    emit dataChanged(this->index(row, 0), this->index(row, columnCount() - 1));
    return written.ok();
}

bool PreferencesModel::hasUnwrittenRows() const
{
    return m_rs.isOpen() && m_rs.hasPendingChanges();
}

QWidget* PreferencesDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    auto* editor = qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
    const auto* model = qobject_cast<const PreferencesModel*>(index.model());
    if (!editor || !model) return editor;
    std::optional<QString> allowed;
    if (model->choice().panel == panels::Settings)
        allowed = settingKeyFilter(model->settingOf(index.row()));
    else if (model->choice().panel == panels::QuestionLinks)
        allowed = QStringLiteral("1234567890");
    // A setting without a character set keeps the plain editor. The filter is a child of the
    // editor and is deleted with it.
    if (allowed) {
        auto* filter = new KeyFilter(editor, KeyFilter::Mode::Allow, *allowed);
        editor->installEventFilter(filter);
    }
    return editor;
}

} // namespace vendrel
