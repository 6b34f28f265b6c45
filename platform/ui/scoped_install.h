// Installs a replaceable piece of the toolkit (the presenter, a desktop service, the message
// pump) for one scope and puts the previous one back after. `Set` installs a value and returns
// the one it replaces.
#pragma once

#include <utility>

namespace qbx::ui {

template <class Value, Value (*Set)(Value)>
class ScopedInstall {
public:
    explicit ScopedInstall(Value value) : previous_(Set(std::move(value))) {}
    ~ScopedInstall() { Set(std::move(previous_)); }
    ScopedInstall(const ScopedInstall&) = delete;
    ScopedInstall& operator=(const ScopedInstall&) = delete;

private:
    Value previous_;
};

}  // namespace qbx::ui
