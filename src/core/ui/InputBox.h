#pragma once

#include "core/AskText.h"

class QWidget;

namespace vendrel {

// The input box shown over owner, with the proposal typed in.
AskText inputBox(QWidget* owner);

} // namespace vendrel
