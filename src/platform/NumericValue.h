#pragma once

#include <QMetaType>
#include <QVariant>

namespace vendrel {

// True when the value is held as a number: an integer of any width or a
// floating-point value. A bool is not a number here; a caller that treats
// it as one says so.
inline bool isNumericValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

} // namespace vendrel
