#include "platform/qtdialogs/waylanddialog.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <cstring>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

namespace tavrel {

namespace {

// GNOME's private protocol, as far as the program speaks it (version 1): gtk_shell1 makes a
// gtk_surface1 for a surface, whose set_modal makes the compositor take its toplevel for a modal
// dialog of its parent. The messages are listed in the protocol's order, events included, so that
// what the compositor sends is read right even though nobody listens.
const wl_interface* kNoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_message kSurfaceRequests[] = {
    {"set_dbus_properties", "?s?s?s?s?s?s", kNoTypes},
    {"set_modal", "", kNoTypes},
    {"unset_modal", "", kNoTypes},
};
const wl_message kSurfaceEvents[] = {{"configure", "a", kNoTypes}};
const wl_interface kGtkSurface = {"gtk_surface1", 1, 3, kSurfaceRequests, 1, kSurfaceEvents};
constexpr std::uint32_t kSetModal = 1;

const wl_interface* kGetSurfaceTypes[] = {&kGtkSurface, &wl_surface_interface};
const wl_message kShellRequests[] = {{"get_gtk_surface", "no", kGetSurfaceTypes}};
const wl_message kShellEvents[] = {{"capabilities", "u", kNoTypes}};
const wl_interface kGtkShell = {"gtk_shell1", 1, 1, kShellRequests, 1, kShellEvents};
constexpr std::uint32_t kGetGtkSurface = 0;

// The compositor's gtk_shell1, bound once on a queue of the program's own, so that binding it
// dispatches none of Qt's events.
struct Shell {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    wl_proxy* shell = nullptr;
};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* shell = static_cast<Shell*>(data);
    if (!shell->shell && std::strcmp(interface, kGtkShell.name) == 0)
        shell->shell = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kGtkShell, 1));
}
void GlobalRemoved(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemoved};

Shell* TheShell() {
    static Shell* shell = [] {
        auto* found = new Shell;
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        found->display = native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
        if (!found->display) return found;
        found->queue = wl_display_create_queue(found->display);
        auto* display = static_cast<wl_display*>(wl_proxy_create_wrapper(found->display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(display), found->queue);
        wl_registry* registry = wl_display_get_registry(display);
        wl_proxy_wrapper_destroy(display);
        wl_registry_add_listener(registry, &kRegistryListener, found);
        wl_display_roundtrip_queue(found->display, found->queue);
        wl_registry_destroy(registry);
        return found;
    }();
    return shell;
}

void MarkModal(QWindow* window) {
    Shell* shell = TheShell();
    if (!shell->shell) return;  // not GNOME's compositor: the parent alone places the box
    auto* surface = static_cast<wl_surface*>(
        QGuiApplication::platformNativeInterface()->nativeResourceForWindow("surface", window));
    if (!surface) return;
    wl_proxy* gtkSurface =
        wl_proxy_marshal_flags(shell->shell, kGetGtkSurface, &kGtkSurface, wl_proxy_get_version(shell->shell), 0,
                               nullptr, surface);
    if (!gtkSurface) return;
    wl_proxy_marshal_flags(gtkSurface, kSetModal, nullptr, wl_proxy_get_version(gtkSurface), 0);
    wl_display_flush(shell->display);
    // Version 1 has no request that ends the object: the proxy goes with the window.
    QObject::connect(window, &QObject::destroyed, [gtkSurface] { wl_proxy_destroy(gtkSurface); });
    // What the compositor sent on the program's queue (its capabilities, the surface's states).
    wl_display_dispatch_queue_pending(shell->display, shell->queue);
}

// Marks its window at the first exposure: by then the toplevel exists, with its parent (Qt makes
// it after the window says it is visible), and its first picture, which mutter places, is drawn
// right after, in the window's own handling of the exposure.
class MarkAtFirstExposure : public QObject {
public:
    explicit MarkAtFirstExposure(QWindow* window) : QObject(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose) {
            auto* window = static_cast<QWindow*>(watched);
            if (window->isExposed()) {
                window->removeEventFilter(this);
                MarkModal(window);
                deleteLater();
            }
        }
        return false;
    }
};

}  // namespace

void MarkModalOnWayland(QWidget* dialog) {
    if (!dialog || !QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
    dialog->winId();
    if (QWindow* window = dialog->windowHandle()) new MarkAtFirstExposure(window);
}

}  // namespace tavrel
