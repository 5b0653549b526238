#pragma once

#include "datacheck/ValueStoreAccess.h"
#include "platform/Error.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace vendrel {

// What happens to the ticked reads of a record list.
enum class Removal
{
    Delete,  // the read's rows and pictures go
    SetAside // its repeat index rises by 100; everything stays stored
};

// Deletes or sets aside the reads named by record list tags
// ("form;repeat;read;test"), all in one transaction: a statement the store
// refuses changes nothing. A read no longer stored as tagged is left alone.
// Gives the number of reads changed.
Result<int> removeReads(const OpenedValueStore& store, qint64 sheetId, const QStringList& tags,
                        Removal removal);

// What the strip commands take out of the question values.
enum class Strip
{
    Text = 0,      // every occurrence of a text (case-sensitive)
    Digits1234 = 1 // the characters 1, 2, 3 and 4
};

// Strips the question values (not the header blocks; only `block` when
// given) of the tagged reads, in one transaction, telling `keyDone` the
// number of reads handled after each. Gives the number of values changed.
Result<int> stripValues(const OpenedValueStore& store, qint64 sheetId, const QStringList& tags, Strip strip,
                        const QString& text, const QString& block,
                        const std::function<void(int readsDone)>& keyDone = {});

// The value with the strip applied (a Null value stays Null).
QString strippedValue(const QString& value, Strip strip, const QString& text);

} // namespace vendrel
