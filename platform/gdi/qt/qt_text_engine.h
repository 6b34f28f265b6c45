// The text engine that renders real fonts through Qt (QFont, QPainter into a QImage). It needs a
// QGuiApplication (the offscreen platform will do: QT_QPA_PLATFORM=offscreen); this header
// includes no Qt header.
#pragma once

#include <memory>

#include "platform/gdi/text_engine.h"

namespace qbx::gdi {

// The Qt engine, or nullptr while no QGuiApplication exists. The engine renders a Font's face at
// its size in points at 96 pixels to the inch (the default 8 pt is 11 pixels), antialiased.
// "DejaVu Sans" (Debian package fonts-dejavu-core) is the platform's dialog font; a face that is
// not installed falls back to it.
// Should the application go away later, the engine measures and draws as a FixedCellTextEngine
// until a QGuiApplication exists again.
std::shared_ptr<TextEngine> MakeQtTextEngine();

// Whether a QGuiApplication exists, so that Qt text can be drawn.
bool QtTextEngineAvailable();

}  // namespace qbx::gdi
