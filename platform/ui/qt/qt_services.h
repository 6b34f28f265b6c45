// The Qt message box and clipboard. Internal to qbxplatform; this header includes no Qt.
#pragma once

#include <memory>

#include "platform/ui/services.h"

namespace qbx::ui {

std::shared_ptr<MessageBoxService> MakeQtMessageBoxService();
std::shared_ptr<ClipboardService> MakeQtClipboardService();

}  // namespace qbx::ui
