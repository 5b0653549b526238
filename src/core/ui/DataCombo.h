#pragma once

#include "core/FormRecords.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariant>

class QComboBox;
class QWidget;

namespace vendrel {

// The rows of a selection list: the text shown (the list field) and the
// value the program reads back (the bound column), taken from a recordset
// that the list keeps, as a data-bound combo keeps its data control's.
class DataComboModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int BoundRole = Qt::UserRole;

    explicit DataComboModel(QObject* parent = nullptr);

    // Shows the recordset's rows; listField and boundColumn name its columns.
    void setRecordset(const Recordset& rs, const QString& listField, const QString& boundColumn);
    // The recordset the list shows (shared: sort or filter it, then call reload()).
    Recordset recordset() const { return m_rs; }
    // Reads the rows again from the recordset, in its current view.
    void reload();

    QString listField() const { return m_listField; }
    QString boundColumn() const { return m_boundColumn; }
    QVariant boundValue(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    Recordset m_rs;
    QString m_listField, m_boundColumn;
    QStringList m_texts;
    QVariantList m_bound;
};

// Fills a combo with list field and bound column of a table or derived
// table (see comboStatement), binds it and leaves nothing chosen. A
// failing statement is handed back and leaves the combo as it was.
Status fillCombo(QComboBox* combo, const Connection& db, const QString& tableName, const QString& listField,
                 const QString& boundColumn, const QList<ComboCriterion>& criteria = {},
                 const QString& orderBy = {}, const QVariantList& sourceParams = {});
// Fills a combo with the distinct values of one column; it shows and binds that column.
Status fillComboDistinct(QComboBox* combo, const Connection& db, const QString& tableName,
                         const QString& listField, const QList<ComboCriterion>& criteria = {},
                         const QVariantList& sourceParams = {});

// The list's model, or null for a combo that fillCombo has not filled.
DataComboModel* dataComboModel(QComboBox* combo);
// The bound value of the chosen row; an empty text when nothing is chosen.
QVariant boundValue(const QComboBox* combo);
// Chooses the row whose bound value equals value; nothing for an empty value or no such row.
void setBoundValue(QComboBox* combo, const QVariant& value);

// Saves an entry window's text boxes as one row (see saveFormRecord). Each
// control carries its tag in the dynamic property "Tag" and its value in
// its "text" property; a new identifier is written into control 0.
Result<Recordset> saveFormControls(const QString& tableName, const QList<QWidget*>& controls, int lastField,
                                   const Connection& db);

} // namespace vendrel
