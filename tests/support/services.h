// Changing a layer's services in a test.
//
// ChangeServices<lang::Services>([](lang::Services& s) { s.field_read = ...; })
// installs a copy of the services in force with the change applied. The
// runtime reset at the start and end of every fixture removes them again.
#pragma once

#include "data/services.h"
#include "db/services.h"
#include "lang/services.h"
#include "output/services.h"
#include "shell/wiring.h"
#include "transfer/services.h"
#include "ui/services.h"

namespace mq::test {

namespace detail {
template <typename S>
struct Layer;
template <>
struct Layer<lang::Services> {
    static const lang::Services& Get() { return lang::InstalledServices(); }
    static void Set(const lang::Services& s) { lang::InstallServices(s); }
};
template <>
struct Layer<data::Services> {
    static const data::Services& Get() { return data::InstalledServices(); }
    static void Set(const data::Services& s) { data::InstallServices(s); }
};
template <>
struct Layer<db::Services> {
    static const db::Services& Get() { return db::InstalledServices(); }
    static void Set(const db::Services& s) { db::InstallServices(s); }
};
template <>
struct Layer<output::Services> {
    static const output::Services& Get() { return output::InstalledServices(); }
    static void Set(const output::Services& s) { output::InstallServices(s); }
};
template <>
struct Layer<ui::Services> {
    static const ui::Services& Get() { return ui::InstalledServices(); }
    static void Set(const ui::Services& s) { ui::InstallServices(s); }
};
template <>
struct Layer<transfer::Services> {
    static const transfer::Services& Get() { return transfer::InstalledServices(); }
    static void Set(const transfer::Services& s) { transfer::InstallServices(s); }
};
template <>
struct Layer<shell::Services> {
    static const shell::Services& Get() { return shell::InstalledServices(); }
    static void Set(const shell::Services& s) { shell::InstallServices(s); }
};
}  // namespace detail

template <typename S, typename Change>
void ChangeServices(Change change) {
    S services = detail::Layer<S>::Get();
    change(services);
    detail::Layer<S>::Set(services);
}

}  // namespace mq::test
