#pragma once

#include "core/MessageBox.h"

namespace vendrel {

// Shows messages in a QMessageBox with the requested buttons, icon, default
// button and captions, owned by the active window (or the owner a box names).
class WidgetMessagePresenter : public ExtendedMessagePresenter
{
public:
    MessageAnswer presentExtended(const MessageRequest& request, const MessageBoxExtras& extras) override;
};

} // namespace vendrel
