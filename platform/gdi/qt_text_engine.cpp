// UNFINISHED: the Qt engine is not written yet; MakeQtTextEngine reports it as unavailable.
#include "platform/gdi/qt_text_engine.h"

namespace qbx::gdi {

std::shared_ptr<TextEngine> MakeQtTextEngine() { return nullptr; }

}  // namespace qbx::gdi
