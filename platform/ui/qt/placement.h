// Where a form's window opens: above its owner (the transient parent) and centred as its
// start-up position says. Internal to qbxplatform's Qt back end.
#pragma once

#include <QWidget>

#include "platform/ui/form.h"

namespace qbx::ui {

// Makes `owner` (may be null) the transient parent of `window` and places `window`: centred on
// the owner's frame, or on the screen's available area when there is no visible owner; Manual
// leaves it where it is.
void PlaceWindow(QWidget* window, QWidget* owner, StartUpPosition position);

}  // namespace qbx::ui
