/*
 * Keeps one mutex-guarded map from numbers to surfaces, brush colours and pictures, and hands out
 * the numbers that the drawing calls use as handles. The type held in each entry is also its kind,
 * so a lookup for one kind finds nothing when the number belongs to another. Surfaces are held as
 * plain pointers and pictures as weak references, so the table keeps neither alive and owners must
 * remove their entries.
 */
#include "platform/gdi/handles.h"

#include <mutex>
#include <unordered_map>
#include <variant>

#include "platform/gdi/syscolor.h"

namespace qbx::gdi::handles {
namespace {

// Bitmaps and icons wrap the same pointer type in separate structs so that the variant can tell
// them apart.
struct BitmapRef {
    std::weak_ptr<const Picture> picture;
};
struct IconRef {
    std::weak_ptr<const Picture> picture;
};
using Entry = std::variant<Surface*, COLORREF, BitmapRef, IconRef>;

struct Table {
    std::mutex mutex;
    std::unordered_map<std::uint32_t, Entry> entries;
    std::uint32_t next = 0x100;  // small numbers stay free so that 0 and typos never match

    std::uint32_t Add(Entry entry) {
        std::lock_guard lock(mutex);
        // Skip 0 and numbers still in use after the counter wraps.
        do {
            // Counting up before use makes 0x101 the first handle, and a freed number is not given
            // out again until the counter wraps, so a stale handle finds nothing meanwhile.
            ++next;
        } while (next == 0 || entries.count(next) != 0);
        entries.emplace(next, std::move(entry));
        return next;
    }
};

Table& table() {
    static Table* t = new Table;  // outlives every static object that may still free handles
    return *t;
}

// The result points into the map, so callers hold the mutex and copy the value out before
// releasing it.
template <typename T>
const T* Lookup(std::uint32_t handle, std::unordered_map<std::uint32_t, Entry>& entries) {
    auto it = entries.find(handle);
    if (it == entries.end()) return nullptr;
    return std::get_if<T>(&it->second);
}

}  // namespace

std::uint32_t AddDeviceContext(Surface* surface) { return table().Add(surface); }
std::uint32_t AddBrush(COLORREF color) { return table().Add(color); }
std::uint32_t AddPicture(const std::shared_ptr<const Picture>& picture, bool icon) {
    if (icon) return table().Add(IconRef{picture});
    return table().Add(BitmapRef{picture});
}

bool Remove(std::uint32_t handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return t.entries.erase(handle) != 0;
}

bool RemoveBrush(std::uint32_t handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.entries.find(handle);
    if (it == t.entries.end() || !std::holds_alternative<COLORREF>(it->second)) return false;
    t.entries.erase(it);
    return true;
}

// The lock covers the lookup only; the caller relies on the surface staying alive while it uses
// the pointer.
Surface* FindDeviceContext(std::uint32_t handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto* s = Lookup<Surface*>(handle, t.entries);
    return s ? *s : nullptr;
}

std::optional<COLORREF> FindBrush(std::uint32_t handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto* c = Lookup<COLORREF>(handle, t.entries);
    if (!c) return std::nullopt;
    return *c;
}

std::optional<COLORREF> BrushColor(HBRUSH brush) {
    const std::uint32_t id = ToId(brush);
    // Id 1 gives system colour 0, since the index is stored plus one to keep 0 free for the null
    // brush.
    if (id >= 1 && id <= COLOR_MENUBAR + 1) return GetSysColor(static_cast<int>(id - 1));
    return FindBrush(id);
}

std::shared_ptr<const Picture> FindBitmap(std::uint32_t handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto* b = Lookup<BitmapRef>(handle, t.entries);
    // lock() gives null once the last owner has let go, even if the entry has not been removed
    // yet.
    return b ? b->picture.lock() : nullptr;
}

std::shared_ptr<const Picture> FindIcon(std::uint32_t handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto* i = Lookup<IconRef>(handle, t.entries);
    return i ? i->picture.lock() : nullptr;
}

}  // namespace qbx::gdi::handles
