#!/usr/bin/python3
# What a screen reader reads of a running program, through AT-SPI (pyatspi, the client library
# Orca uses): the test names the program by its process id, then asks one question a line on
# standard input and gets one JSON line back for each. The program answers over the accessibility
# bus only while its event loop runs, so the asking test keeps it running while it waits.
#
#   table NAME            the table of that name: role, rows, columns, the headings and their actions
#   cell NAME ROW COLUMN  a cell as the table gives it: text, role, its row, column and heading
#   focused NAME          the cell that has the focus, the same way; {} when none
#   press NAME COLUMN     performs the heading's first action
#   tree NAME             the rows of the tree: text, description, states; the rows selected
#   unnamed               the objects shown whose role needs a name and that have none
import json
import sys
import time

import pyatspi

STATES = {
    pyatspi.STATE_FOCUSED: "focused",
    pyatspi.STATE_SELECTED: "selected",
    pyatspi.STATE_EXPANDABLE: "expandable",
    pyatspi.STATE_EXPANDED: "expanded",
    pyatspi.STATE_COLLAPSED: "collapsed",
    pyatspi.STATE_SHOWING: "showing",
}


def states(obj):
    held = obj.getState()
    return sorted(name for state, name in STATES.items() if held.contains(state))


def application(pid):
    for _ in range(300):
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:
                pass
        time.sleep(0.1)
    return None


def find(obj, test, depth=0):
    if obj is None or depth > 12:
        return None
    if test(obj):
        return obj
    role = obj.getRole()
    if role in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_MENU):
        return None
    for i in range(obj.childCount):
        found = find(obj.getChildAtIndex(i), test, depth + 1)
        if found is not None:
            return found
    return None


def named(app, name):
    return find(app, lambda o: o.name == name and o.getRole() in
                (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE))


def describe_cell(table, cell):
    grid = table.queryTable()
    index = cell.getIndexInParent()
    column = grid.getColumnAtIndex(index)
    heading = grid.getColumnHeader(column) if column >= 0 else None
    return {"text": cell.name, "role": cell.getRoleName(), "index": index,
            "row": grid.getRowAtIndex(index), "column": column,
            "heading": heading.name if heading is not None else None, "states": states(cell)}


def answer(app, words):
    what = words[0]
    if what == "table":
        table = named(app, words[1])
        grid = table.queryTable()
        headings, actions = [], []
        for c in range(grid.nColumns):
            heading = table.getChildAtIndex(c)
            headings.append({"text": heading.name, "role": heading.getRoleName()})
            try:
                act = heading.queryAction()
                actions.append([act.getName(i) for i in range(act.nActions)])
            except NotImplementedError:
                actions.append([])
        return {"role": table.getRoleName(), "rows": grid.nRows, "columns": grid.nColumns,
                "headings": headings, "actions": actions, "states": states(table)}
    if what == "cell":
        table = named(app, words[1])
        cell = table.queryTable().getAccessibleAt(int(words[2]), int(words[3]))
        return describe_cell(table, cell)
    if what == "focused":
        table = named(app, words[1])
        for i in range(table.childCount):
            cell = table.getChildAtIndex(i)
            if cell is not None and cell.getState().contains(pyatspi.STATE_FOCUSED):
                return describe_cell(table, cell)
        return {}
    if what == "press":
        table = named(app, words[1])
        heading = table.getChildAtIndex(int(words[2]))
        return {"done": bool(heading.queryAction().doAction(0))}
    if what == "tree":
        tree = named(app, words[1])
        grid = tree.queryTable()
        rows = []
        for r in range(grid.nRows):
            item = grid.getAccessibleAt(r, 0)
            rows.append({"text": item.name, "description": item.description, "states": states(item),
                         "row": grid.getRowAtIndex(item.getIndexInParent())})
        return {"role": tree.getRoleName(), "rows": rows, "selected": list(grid.getSelectedRows())}
    if what == "unnamed":
        needs = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_TOGGLE_BUTTON,
                 pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_TEXT, pyatspi.ROLE_TOOL_BAR,
                 pyatspi.ROLE_STATUS_BAR, pyatspi.ROLE_MENU_BAR, pyatspi.ROLE_SEPARATOR}
        found = []

        def walk(obj, depth):
            if obj is None or depth > 12:
                return
            role = obj.getRole()
            if role == pyatspi.ROLE_UNKNOWN or (role in needs and not obj.name):
                found.append({"role": obj.getRoleName(), "parent": obj.parent.getRoleName(),
                              "parentName": obj.parent.name})
            if role in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_MENU_BAR):
                return
            for i in range(obj.childCount):
                walk(obj.getChildAtIndex(i), depth + 1)

        walk(app, 0)
        return {"unnamed": found}
    return {"error": "unknown question " + what}


def main():
    app = application(int(sys.argv[1]))
    print(json.dumps({"ready": app is not None}), flush=True)
    if app is None:
        return 1
    for line in sys.stdin:
        words = line.split("\t") if "\t" in line else line.split()
        words = [w.strip() for w in words]
        if not words or not words[0]:
            continue
        try:
            reply = answer(app, words)
        except Exception as error:  # the test reads the failure from the answer
            reply = {"error": "%s: %s" % (type(error).__name__, error)}
        print(json.dumps(reply, ensure_ascii=False), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
