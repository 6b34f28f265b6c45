// The Qt presenter: one top-level widget per form, one child widget per windowed control, modal
// showing as a nested event loop. Internal to qbxplatform; this header includes no Qt.
#pragma once

#include <memory>

#include "platform/ui/form.h"

namespace qbx::ui {

std::shared_ptr<Presenter> MakeQtPresenter();

}  // namespace qbx::ui
