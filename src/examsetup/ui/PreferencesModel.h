#pragma once

#include "examsetup/PreferenceEditing.h"
#include "examsetup/PreferencePanels.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <functional>

namespace vendrel {

// The rows of one panel of the preferences window, as its grid shows and
// edits them. Panels that take new rows show an empty last line; typing
// into it starts a new row with its identifier and fixed fields.
//
// Every finished cell edit is checked (checkEdit): a refused text is told
// through showRefusal and the cell keeps its value; an accepted text is
// written at once when the row holds its key fields, and otherwise stays
// pending until the row is complete.
class PreferencesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    PreferencesModel(const Connection& db, const PanelChoice& choice, const PanelDefinition& panel,
                     QObject* parent = nullptr);

    // Told when an edit is refused or a write fails.
    std::function<void(const ValueRefusal&)> showRefusal;
    std::function<void(const Error&)> showFailure;
    // Called after every accepted value of the settings panel (a sheet's settings are saved then).
    std::function<void()> afterSettingWritten;

    // (Re)reads the panel's rows; rows not yet written are dropped.
    Status reload();
    void setChoice(const PanelChoice& choice) { m_choice = choice; }
    const PanelChoice& choice() const { return m_choice; }
    const PanelDefinition& panel() const { return m_panel; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The end of a cell edit.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The values of a stored or pending row.
    QVariantMap rowValues(int row) const;
    // The setting number of a row of the settings panel (0 elsewhere).
    int settingOf(int row) const;
    bool isNewRowLine(int row) const;
    // A new row started and not yet written: its row, or -1. In a panel
    // that stores no incomplete rows it stays pending until it is complete.
    int pendingNewRow() const { return m_newRow; }
    // Edits accepted but not yet written (rows without their key fields).
    bool hasUnwrittenRows() const;
    // The rows the grid shows (shared with the model).
    Recordset recordset() const { return m_rs; }

private:
    bool startNewRow();
    QVariant cell(int row, const QString& field) const;
    Status writeSetting(int row, const QString& text);

    Connection m_db;
    PanelChoice m_choice;
    PanelDefinition m_panel;
    Recordset m_rs;
    int m_newRow = -1;
};

// The grid's cell editor: a text box that lets through only the characters
// the panel and the row's setting allow.
class PreferencesDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};

} // namespace vendrel
