"""The plug-in's windows as a screen reader meets them: over AT-SPI, on a virtual X server of
their own, inside the D-Bus session that atspi_windows.sh started.

The C host shows the encoder window, then the settings dialog, then the about box. For each the
accessible tree is walked: every control that takes the focus has its role and a name, its
states are what the window shows, and the press action works the control as Space does (the
encode button encodes, the insert button inserts, the check box toggles, "Отмена" closes).

    atspi_windows.py HOST MODULE
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

HOST, MODULE = sys.argv[1], sys.argv[2]
# Each wait is bounded; under a loaded machine (ctest -j) the first window may take seconds to
# reach the registry, since the application joins the accessibility bus as it starts.
STEP_SECONDS = 30

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED:", message)
    return condition


def wait_for(what, probe):
    """Polls `probe` until it gives something true; fails the test after STEP_SECONDS."""
    deadline = time.monotonic() + STEP_SECONDS
    while time.monotonic() < deadline:
        try:
            value = probe()
        except Exception:  # the tree changes under the walk while windows come and go
            value = None
        if value:
            return value
        time.sleep(0.05)
    raise SystemExit("FAILED: timed out waiting for " + what + "\n" + "\n".join(failures))


def states(node):
    return {pyatspi.stateToString(s) if hasattr(pyatspi, "stateToString") else
            str(s).split("ATSPI_STATE_")[-1].split()[0].lower().replace("_", "-")
            for s in node.getState().getStates()}


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "qbxplatform":
            return app
    return None


def window(role, name):
    """The showing top-level window of the host with that role and name."""
    def find():
        app = application()
        if app is None:
            return None
        for w in app:
            if w is not None and w.getRoleName() == role and w.name == name and \
                    "showing" in states(w):
                return w
        return None
    try:
        return wait_for(f"the {role} '{name}'", find)
    except SystemExit:
        seen = [(a.name, [(w.getRoleName(), w.name, sorted(states(w))) for w in a if w is not None])
                for a in pyatspi.Registry.getDesktop(0) if a is not None]
        print("the reader sees:", seen)
        raise


def control(win, role, name):
    for node in descendants(win):
        if node.getRoleName() == role and node.name == name:
            return node
    check(False, f"no {role} '{name}' in '{win.name}'")
    return None


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return {}
    return {action.getName(i): i for i in range(action.nActions)}


def press(node, action_name):
    found = actions(node)
    if check(action_name in found, f"'{node.name}' offers no '{action_name}': {sorted(found)}"):
        node.queryAction().doAction(found[action_name])


def relation_targets(node, kind):
    targets = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == kind:
            targets += [relation.getTarget(i) for i in range(relation.getNTargets())]
    return targets


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def check_controls(win, rows):
    """rows: (role, name, states it has, states it has not, its press action or None)."""
    for role, name, has, has_not, action in rows:
        node = control(win, role, name)
        if node is None:
            continue
        got = states(node)
        check(has <= got, f"'{name}' lacks {sorted(has - got)} (has {sorted(got)})")
        check(not (has_not & got), f"'{name}' is {sorted(has_not & got)}")
        if action is not None:
            check(action in actions(node), f"'{name}' offers no '{action}'")


def check_every_focusable_named(win, roles):
    """A screen reader names every control that the user can reach."""
    for node in descendants(win):
        got = states(node)
        if "focusable" not in got or "showing" not in got:
            continue
        role = node.getRoleName()
        check(role in roles, f"a focusable {role} '{node.name}' in '{win.name}'")
        check(node.name != "", f"a focusable {role} without a name in '{win.name}'")


def host_said(out, line):
    def find():
        with open(out, encoding="ascii", errors="replace") as f:
            return line in f.read().splitlines()
    wait_for(f"the host to print '{line}'", find)


# ---- the virtual X server and the host --------------------------------------------------------

work = tempfile.mkdtemp()
read_end, write_end = os.pipe()
xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                         "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
os.close(write_end)
display = os.read(read_end, 64).decode().strip()
os.close(read_end)
if not display:
    raise SystemExit("FAILED: Xvfb gave no display")

env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb",
           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QBX_REGISTRY=os.path.join(work, "registry.sqlite"))
env.pop("QT_QPA_PLATFORMTHEME", None)
module = os.path.join(work, "glyvel.qbx")
shutil.copy(MODULE, module)
out = os.path.join(work, "out")
# The accessibility bus and its registry come up first (the reader's first call starts them): a
# Qt application started before the bus is there waits for the bus's name to appear, and may miss
# it when it appears while the application is still starting.
pyatspi.Registry.getDesktop(0).childCount
host = subprocess.Popen([HOST, module, "plugin=<a href='mailto:a@b'>x</a>", "config", "about"],
                        env=env, stdout=open(out, "w"), stderr=open(os.path.join(work, "err"), "w"))

finished = False
try:
    # ---- the encoder window -------------------------------------------------------------------
    decode = window("dialog", "Glyphveil")
    FOCUS = {"focusable", "enabled", "sensitive"}
    check_controls(decode, [
        ("text", "E-mail", FOCUS | {"editable", "focused"}, set(), None),
        ("text", "Текст", FOCUS | {"editable"}, {"focused"}, None),
        ("text", "Результат", FOCUS | {"editable", "multi line"}, {"read only"}, None),
        ("push button", "Зашифровать", FOCUS, set(), "Press"),
        ("push button", "Закрыть", FOCUS, set(), "Press"),
        ("push button", "?", FOCUS, set(), "Press"),
        ("push button", "Вставить в Quillbox", {"focusable"}, {"enabled", "sensitive"}, None),
        ("push button", "Копировать в буфер обмена", {"focusable"}, {"enabled", "sensitive"}, None),
    ])
    check(control(decode, "push button", "?").description == "Справка", "'?' is not described")
    for name in ("E-mail", "Текст"):
        box = control(decode, "text", name)
        labels = relation_targets(box, pyatspi.RELATION_LABELLED_BY)
        check([l.name for l in labels] == [name], f"'{name}' is labelled by {[l.name for l in labels]}")
        if labels:
            check(labels[0].getRoleName() == "label", f"the label of '{name}' is a {labels[0].getRoleName()}")
            back = relation_targets(labels[0], pyatspi.RELATION_LABEL_FOR)
            check(len(back) == 1 and back[0].getRoleName() == "text", f"the label '{name}' labels {back}")
    check_every_focusable_named(decode, {"text", "push button", "filler"})

    # The press of the encode button encodes; copy and insert come alive; insert inserts.
    press(control(decode, "push button", "Зашифровать"), "Press")
    result = control(decode, "text", "Результат")
    link = '<A HREF="mailto:&#97;&#64;&#98;">&#120;</A>'
    wait_for("the link in the result box", lambda: text_of(result) == link)
    insert = control(decode, "push button", "Вставить в Quillbox")
    wait_for("the insert button enabled", lambda: "enabled" in states(insert))
    check("enabled" in states(control(decode, "push button", "Копировать в буфер обмена")),
          "the copy button is still disabled after the encode")
    press(insert, "Press")
    host_said(out, "DoModule=4000")
    host_said(out, link)

    # ---- the settings dialog ------------------------------------------------------------------
    config = window("dialog", "Настройки плагина Glyphveil ver 1.0.32")
    check_controls(config, [
        ("check box", "Градиентная заливка окна плагина", FOCUS | {"checked", "focused"}, set(), "Toggle"),
        ("check box", "Запоминать последнее введеное значение", FOCUS | {"checked"}, set(), "Toggle"),
        ("push button", "Отмена", FOCUS, set(), "Press"),
        ("push button", "OK", FOCUS, set(), "Press"),
        ("push button", "О плагине", FOCUS, set(), "Press"),
    ])
    check_every_focusable_named(config, {"check box", "push button"})
    gradient = control(config, "check box", "Градиентная заливка окна плагина")
    press(gradient, "Toggle")
    wait_for("the gradient box cleared", lambda: "checked" not in states(gradient))
    press(control(config, "push button", "Отмена"), "Press")
    host_said(out, "Config=-1")

    # ---- the about box ------------------------------------------------------------------------
    def about_box():
        for w in application():
            if w is not None and w.name == "Glyphveil" and "showing" in states(w) and \
                    any(n.name == "ОК" for n in descendants(w)):
                return w
        return None
    about = wait_for("the about box", about_box)
    check(about.getRoleName() in ("alert", "dialog"), f"the about box is a {about.getRoleName()}")
    check_every_focusable_named(about, {"push button", "label"})
    check(control(about, "push button", "ОК") is not None, "the about box has no 'ОК'")
    press(control(about, "push button", "Отмена"), "Press")
    host_said(out, "About")
    host.wait(timeout=STEP_SECONDS)
    check(host.returncode == 0, f"the host ended with {host.returncode}")
    with open(os.path.join(work, "Plugins.ini"), encoding="cp1251") as f:
        check("Options=+FILL,+ADR=mailto:a@b" in f.read().splitlines(),
              "the settings dialog's Отмена wrote the record")
    finished = True
finally:
    if host.poll() is None:
        host.kill()
    xvfb.kill()
    if failures or not finished:
        with open(os.path.join(work, "err"), errors="replace") as f:
            print("host said:", f.read())
    shutil.rmtree(work, ignore_errors=True)

if failures:
    sys.exit(1)
print("ok")
