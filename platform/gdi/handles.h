// The process's table of drawing handles: device contexts, brushes, bitmaps and icons. A handle
// is a small number that names one live object of one kind; a stale or foreign handle finds
// nothing, so the calls that take handles can refuse it instead of touching freed memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/gdi/gdi.h"

namespace qbx::gdi {
class Surface;
class Picture;
}  // namespace qbx::gdi

namespace qbx::gdi::handles {

std::uint32_t AddDeviceContext(Surface* surface);
std::uint32_t AddBrush(COLORREF color);
// A picture's handle: kind bitmap or icon by its type.
std::uint32_t AddPicture(const std::shared_ptr<const Picture>& picture, bool icon);
// Frees a handle of any kind; false when it names nothing.
bool Remove(std::uint32_t handle);
// Frees a brush handle only (DeleteObject); false for anything else.
bool RemoveBrush(std::uint32_t handle);

Surface* FindDeviceContext(std::uint32_t handle);
std::optional<COLORREF> FindBrush(std::uint32_t handle);
// The colour a brush paints with: a brush handle, or one of the system colour brushes,
// (HBRUSH)(COLOR_ index + 1); nullopt for anything else.
std::optional<COLORREF> BrushColor(HBRUSH brush);
std::shared_ptr<const Picture> FindBitmap(std::uint32_t handle);
std::shared_ptr<const Picture> FindIcon(std::uint32_t handle);

template <typename H>
std::uint32_t ToId(H handle) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
}
template <typename H>
H FromId(std::uint32_t id) {
    return reinterpret_cast<H>(static_cast<std::uintptr_t>(id));
}

}  // namespace qbx::gdi::handles
