#include "platform/qtlook/menubar.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyleOptionMenuItem>

namespace tavrel {

namespace {

// Qt's own styles here draw a menu bar's title highlighted only while its menu is open, so a bar
// activated from the keyboard showed nothing. The platform highlights the active title (and the
// one under the pointer) as it does the open menu's. Windows' styles draw it themselves.
class MenuBarStyle : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuBarItem && item && (item->state & State_Selected) && !(item->state & State_Sunken)) {
            QStyleOptionMenuItem shown = *item;
            shown.state |= State_Sunken;
            QProxyStyle::drawControl(element, &shown, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    // One for every menu bar, owned by the application: a style must outlive the widgets using it.
    static QStyle* Instance() {
        static QPointer<QStyle> style;
        if (!style) {
            style = new MenuBarStyle;
            style->setParent(QCoreApplication::instance());
        }
        return style;
    }
};

// F10 takes the path of Alt pressed and let go alone, which the bar itself follows: the bar
// notes an Alt that no shortcut took, and its release activates the bar or leaves it.
void ToggleFromKeyboard(QMenuBar* bar) {
    QWidget* window = bar->window();
    // A key event for the Alt key itself reports Alt among its modifiers once it is down.
    QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(window, &release);
}

}  // namespace

void GivePlatformMenuBarKeys(QMenuBar* bar) {
#ifndef _WIN32
    bar->setStyle(MenuBarStyle::Instance());
#endif
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), bar);
    f10->setContext(Qt::WindowShortcut);
    QObject::connect(f10, &QShortcut::activated, bar, [bar] { ToggleFromKeyboard(bar); });
}

}  // namespace tavrel
