#pragma once

#include "core/MessagePresenter.h"

namespace vendrel {

// Shows messages in a QMessageBox with the requested buttons, icon, default
// button and captions.
class WidgetMessagePresenter : public MessagePresenter
{
public:
    int present(const MessageRequest& request) override;
};

} // namespace vendrel
