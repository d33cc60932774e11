// What tests run under tests/support/xsession.sh use to see the real window system: window titles,
// states and stacking as the window manager has them, and pointer input through the X server.
#pragma once

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <functional>
#include <vector>

#include "tests/support/waituntil.h"

namespace tavrel::testing {

// Runs an X tool of the session (xprop, xdotool) and returns what it printed on standard output.
inline QString XTool(const QString& program, const QStringList& arguments) {
    QProcess tool;
    // Titles come back as UTF-8 whatever the test's own locale.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    const bool done = tool.waitForFinished(10000);
    EXPECT_TRUE(done && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0)
        << program.toStdString() << " " << arguments.join(u' ').toStdString() << ": "
        << tool.readAllStandardError().toStdString();
    return QString::fromUtf8(tool.readAllStandardOutput());
}

inline QString WindowId(const QWidget& window) { return QString::number(window.winId()); }

// The title the window manager shows (_NET_WM_NAME), or an empty text.
inline QString WindowTitle(const QWidget& window) {
    const QString line = XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), WindowId(window),
                                                         QStringLiteral("-notype"), QStringLiteral("_NET_WM_NAME")});
    const qsizetype open = line.indexOf(u'"');
    const qsizetype close = line.lastIndexOf(u'"');
    return open >= 0 && close > open ? line.mid(open + 1, close - open - 1) : QString();
}

// The window's _NET_WM_STATE atoms ("_NET_WM_STATE_ABOVE", ...).
inline QStringList WindowStates(const QWidget& window) {
    const QString line = XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), WindowId(window),
                                                         QStringLiteral("-notype"), QStringLiteral("_NET_WM_STATE")});
    const qsizetype equals = line.indexOf(u'=');
    QStringList states;
    if (equals < 0) return states;
    for (const QString& state : line.mid(equals + 1).split(u',', Qt::SkipEmptyParts)) states << state.trimmed();
    return states;
}

// What the window manager lets the user do with the window (_NET_WM_ALLOWED_ACTIONS:
// "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MAXIMIZE_HORZ", ...), the buttons of its frame among them.
inline QStringList WindowAllowedActions(const QWidget& window) {
    const QString line = XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), WindowId(window), QStringLiteral("-notype"),
                                                         QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
    const qsizetype equals = line.indexOf(u'=');
    QStringList actions;
    if (equals < 0) return actions;
    for (const QString& action : line.mid(equals + 1).split(u',', Qt::SkipEmptyParts)) actions << action.trimmed();
    return actions;
}

// The managed windows from the bottom of the stack to the top.
inline std::vector<WId> StackingOrder() {
    const QString line = XTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-notype"),
                                                         QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    std::vector<WId> order;
    const qsizetype hash = line.indexOf(u'#');
    if (hash < 0) return order;
    for (const QString& id : line.mid(hash + 1).split(u',', Qt::SkipEmptyParts))
        order.push_back(WId(id.trimmed().toULongLong(nullptr, 16)));
    return order;
}

// True when `upper` stands above `lower` in the window manager's stack.
inline bool StacksAbove(const QWidget& upper, const QWidget& lower) {
    const std::vector<WId> order = StackingOrder();
    const auto at = [&](WId id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    const auto up = at(upper.winId()), low = at(lower.winId());
    return up < qsizetype(order.size()) && low < qsizetype(order.size()) && up > low;
}

// The first visible window of the process `pid` (its X id), once it has one; empty when none came
// within `milliseconds`.
inline QString VisibleWindowOf(qint64 pid, int milliseconds) {
    QString id;
    WaitUntil(
        [&] {
            QProcess search;
            search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                      QStringLiteral("--pid"), QString::number(pid)});
            search.waitForFinished();
            id = QString::fromUtf8(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).value(0);
            return !id.isEmpty();
        },
        milliseconds);
    return id;
}

// What `read` gives once it has given the same non-empty text for `quietMs` (a window the window
// manager has done framing, placing and sizing); empty when it did not settle within `milliseconds`.
inline QString Settled(const std::function<QString()>& read, int quietMs = 300, int milliseconds = 10000) {
    QString last;
    QDeadlineTimer quiet(quietMs);
    const bool settled = WaitUntil(
        [&] {
            const QString now = read();
            if (now.isEmpty() || now != last) {
                last = now;
                quiet.setRemainingTime(quietMs);
                return false;
            }
            return quiet.hasExpired();
        },
        milliseconds);
    return settled ? last : QString();
}

// Real pointer input, through the X server: what a user's mouse does.
inline void PointerClick(const QPoint& global) {
    XTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(global.x()),
                                      QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
}

inline void PointerDrag(const QPoint& from, const QPoint& to) {
    // Moved in steps, as a hand moves: a widget sees each position on the way.
    QStringList steps = {QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                         QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int i = 1; i <= 4; ++i) {
        const QPoint at = from + (to - from) * i / 4;
        steps << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
              << QString::number(at.x()) << QString::number(at.y());
    }
    steps << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mouseup") << QStringLiteral("1");
    XTool(QStringLiteral("xdotool"), steps);
}

}  // namespace tavrel::testing
