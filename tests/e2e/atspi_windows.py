"""The windows as a screen reader meets them: over AT-SPI, on a virtual X server of their own,
inside the D-Bus session that atspi_windows.sh started.

The C host shows the encoder window, then the settings dialog, then the about box. For each the
accessible tree is walked: every control that takes the focus has its role and a name, its
states are what the window shows, and the press action works the control as Space does (the
encode button encodes, the insert button inserts, the close picture closes, the check box
toggles, "Отмена" closes).

Then Quillbox with two files in tabs, driven by real keys: its window, the find bar with its
replace part, Go to Line, the encoding list (File > Reopen with Encoding), the question about a
file another program changed, the "Save changes?" of Ctrl+W, the recovery question at the start
after a kill, and the encoder window it shows. In every window, everything a reader can focus or
work (press, toggle, scroll) has a name and a role that says what it is; each question's text is
read from a label, its buttons offer their access keys (which answer it), and the focus is on its
default. Keys go to a dialog by its title: without a window manager the X focus stays where
xdotool put it.

    atspi_windows.py HOST MODULE QUILLBOX
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

HOST, MODULE, QUILLBOX = sys.argv[1], sys.argv[2], sys.argv[3]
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


def check_every_control_named(win, roles):
    """A screen reader names everything the user can reach or work: each node that takes the
    focus or offers an action (shown now or not) has a name and one of `roles`."""
    for node in descendants(win):
        got = states(node)
        offered = actions(node)
        if "focusable" not in got and not offered:
            continue
        role = node.getRoleName()
        what = "focusable" if "focusable" in got else "actionable " + "/".join(sorted(offered))
        check(role in roles, f"a {what} {role} '{node.name}' in '{win.name}'")
        check(node.name != "", f"a {what} {role} without a name in '{win.name}'")


def host_said(out, line):
    def find():
        with open(out, encoding="ascii", errors="replace") as f:
            return line in f.read().splitlines()
    wait_for(f"the host to print '{line}'", find)


def application_named(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


def top_level(app_name, role, name):
    """The showing top-level window of application `app_name` with that role and name."""
    def find():
        app = application_named(app_name)
        for w in app if app is not None else []:
            if w is not None and w.getRoleName() == role and w.name == name and \
                    "showing" in states(w):
                return w
        return None
    return wait_for(f"the {role} '{name}' of {app_name}", find)


def keys(*names, window_name=None):
    """Real keys through the X server, to the window of that title when given (there is no
    window manager to give it the focus)."""
    if window_name is not None:
        subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", window_name,
                        "windowfocus", "--sync"], env=env, check=True, timeout=STEP_SECONDS,
                       stdout=subprocess.DEVNULL)
    subprocess.run(["xdotool", "key", "--delay", "50", *names], env=env, check=True,
                   timeout=STEP_SECONDS)


def labelled(win, text):
    """The labels of `win` whose name or description holds `text` (what a reader reads out)."""
    return [n for n in descendants(win) if n.getRoleName() == "label" and
            (text in n.name or text in n.description)]


def question(role, recognise):
    """The showing top-level window of Quillbox with that role, titled "Quillbox", that
    `recognise` accepts (several questions share the title)."""
    def find():
        app = application_named("Quillbox")
        for w in app if app is not None else []:
            if w is not None and w.getRoleName() == role and w.name == "Quillbox" and \
                    "showing" in states(w) and recognise(w):
                return w
        return None
    try:
        return wait_for(f"a {role} of Quillbox", find)
    except SystemExit:
        app = application_named("Quillbox")
        print("Quillbox shows:", [(w.getRoleName(), w.name, [n.name for n in descendants(w) if n.getRoleName() == "label"],
                                   sorted(states(w)))
                                  for w in (app if app is not None else []) if w is not None])
        raise


def key_binding(node):
    found = actions(node)
    return node.queryAction().getKeyBinding(found["Press"]) if "Press" in found else None


def check_question(win, text, buttons, default, focus=None, roles=frozenset({"push button", "label"})):
    """A question as a reader meets it: its text read from a label; each of `buttons` (name: the
    access key its press offers) named, `default` the only default one; the focus on the
    default, or on `focus` (role, name) where the answer is chosen in a control."""
    check(labelled(win, text), f"no label reads '{text}': " +
          str([(n.getRoleName(), n.name, n.description) for n in descendants(win)]))
    for name, key in buttons.items():
        node = control(win, "push button", name)
        if node is None:
            continue
        check(key_binding(node) == key, f"'{name}' offers the key {key_binding(node)!r}, not {key!r}")
        check(("is default" in states(node)) == (name == default),
              f"'{name}' is {'' if name == default else 'not '}the default: {sorted(states(node))}")
    role, name = focus or ("push button", default)
    focused = [(n.getRoleName(), n.name) for n in descendants(win) if {"focused", "focusable"} <= states(n)]
    check(focused == [(role, name)], f"the focus in '{text}' is on {focused}, not the {role} '{name}'")
    check_every_control_named(win, roles)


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
host = subprocess.Popen([HOST, module, "plugin=<a href='mailto:a@b'>x</a>", "plugin=", "config", "about"],
                        env=env, stdout=open(out, "w"), stderr=open(os.path.join(work, "err"), "w"))

finished = False
quillbox = None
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
    check_every_control_named(decode, {"text", "push button", "check box", "scroll bar"})
    check_controls(decode, [("push button", "Закрыть окно", FOCUS, set(), "Press")])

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

    # Shown again: the close picture's press closes it as a click does, nothing inserted.
    decode = window("dialog", "Glyphveil")
    press(control(decode, "push button", "Закрыть окно"), "Press")
    host_said(out, "DoModule=0")

    # ---- the settings dialog ------------------------------------------------------------------
    config = window("dialog", "Настройки плагина Glyphveil ver 1.0.32")
    check_controls(config, [
        ("check box", "Градиентная заливка окна плагина", FOCUS | {"checked", "focused"}, set(), "Toggle"),
        ("check box", "Запоминать последнее введеное значение", FOCUS | {"checked"}, set(), "Toggle"),
        ("push button", "Отмена", FOCUS, set(), "Press"),
        ("push button", "OK", FOCUS, set(), "Press"),
        ("push button", "О плагине", FOCUS, set(), "Press"),
    ])
    check_every_control_named(config, {"check box", "push button"})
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
    check_every_control_named(about, {"push button", "label"})
    check(control(about, "push button", "ОК") is not None, "the about box has no 'ОК'")
    press(control(about, "push button", "Отмена"), "Press")
    host_said(out, "About")
    host.wait(timeout=STEP_SECONDS)
    check(host.returncode == 0, f"the host ended with {host.returncode}")
    with open(os.path.join(work, "Plugins.ini"), encoding="cp1251") as f:
        check("Options=+FILL,+ADR=mailto:a@b" in f.read().splitlines(),
              "the settings dialog's Отмена wrote the record")

    # ---- Quillbox: its window, find bar, Go to Line and the encoder window it shows ------------
    plugins = os.path.join(work, "plugins")
    os.mkdir(plugins)
    shutil.copy(MODULE, plugins)
    with open(os.path.join(work, "a.html"), "w") as f:
        f.write("<p><a href='mailto:a@b'>x</a></p>\n")
    with open(os.path.join(work, "b.html"), "w") as f:
        f.write("second\n")
    quillbox_env = dict(env, QUILLBOX_PLUGIN_PATH=plugins, LANG="C.UTF-8", LANGUAGE="",
                        QBX_REGISTRY=os.path.join(work, "quillbox.sqlite"),
                        **{v: os.path.join(work, v.lower()) for v in
                           ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME")})
    quillbox = subprocess.Popen([QUILLBOX, os.path.join(work, "a.html"), os.path.join(work, "b.html")],
                                env=quillbox_env, stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(work, "quillbox-err"), "w"))
    QUILLBOX_ROLES = {"text", "page tab list", "page tab", "push button", "check box", "menu item",
                      "scroll bar"}
    main = top_level("Quillbox", "frame", "b.html — Quillbox")
    check_controls(main, [
        ("page tab", "a.html", {"focusable"}, set(), "Press"),
        ("page tab", "b.html", {"focusable"}, set(), "Press"),
        ("text", "b.html", FOCUS | {"editable", "multi line", "showing"}, set(), None),
        ("text", "a.html", {"focusable", "editable"}, {"showing"}, None),
        ("scroll bar", "b.html", set(), set(), None),
    ])
    check_every_control_named(main, QUILLBOX_ROLES)

    keys("ctrl+h", window_name="b.html — Quillbox")  # the find bar with its replace row
    wait_for("the find bar and its replace row", lambda: {
        n.name for n in main if n is not None and n.getRoleName() == "tool bar" and "showing" in states(n)
    } == {"Find", "Replace"})
    check_controls(main, [
        ("text", "Find", FOCUS | {"editable", "focused"}, set(), None),
        ("text", "Replace with", FOCUS | {"editable", "showing"}, set(), None),
        ("push button", "Clear", set(), set(), "Press"),
        ("check box", "Match case", FOCUS | {"showing"}, set(), "Toggle"),
    ])
    check_every_control_named(main, QUILLBOX_ROLES)
    keys("Escape")

    keys("ctrl+g", window_name="b.html — Quillbox")
    go_to = top_level("Quillbox", "dialog", "Go to Line")
    check_controls(go_to, [("spin button", "Line (1 to 2):", FOCUS | {"focused"}, set(), None)])
    check_question(go_to, "Line (1 to 2):", {"OK": "Alt+O", "Cancel": "Alt+C"}, "OK",
                   focus=("spin button", "Line (1 to 2):"), roles={"spin button", "push button", "label"})
    keys("alt+c", window_name="^Go to Line$")
    wait_for("Go to Line closed by its Cancel", lambda: "showing" not in states(go_to))

    keys("ctrl+Tab", window_name="b.html — Quillbox")
    top_level("Quillbox", "frame", "a.html — Quillbox")
    # ---- Quillbox's questions, each brought up by real keys -----------------------------------
    # The encoding list (File > Reopen with Encoding): the list is named by the question.
    keys("alt+f", "e", window_name="a.html — Quillbox")
    encodings = question("dialog", lambda w: any(n.getRoleName() == "combo box" for n in descendants(w)))
    check_question(encodings, "Reopen a.html in:", {"OK": "Alt+O", "Cancel": "Alt+C"}, "OK",
                   focus=("combo box", "Reopen a.html in:"), roles={"combo box", "push button", "list", "list item"})
    keys("Escape", window_name="^Quillbox$")
    wait_for("the encoding list closed", lambda: "showing" not in states(encodings))

    # Typed text, then the file changed by another program: keep mine or reload.
    keys("ctrl+End", window_name="a.html — Quillbox")
    subprocess.run(["xdotool", "type", "--delay", "20", "typed"], env=env, check=True, timeout=STEP_SECONDS)
    top_level("Quillbox", "frame", "a.html* — Quillbox")
    with open(os.path.join(work, "a.html"), "w") as f:
        f.write("changed elsewhere\n")
    changed = question("alert", lambda w: labelled(w, "a.html was changed by another program"))
    check_question(changed, "a.html was changed by another program", {"Reload": "Alt+R", "Keep Mine": "Alt+K"},
                   "Keep Mine")
    keys("alt+k", window_name="^Quillbox$")
    wait_for("the question answered", lambda: "showing" not in states(changed))
    top_level("Quillbox", "frame", "a.html* — Quillbox")

    # Ctrl+W on the changed tab: save, discard or cancel.
    keys("ctrl+w", window_name=r"a\.html\* — Quillbox")
    save = question("alert", lambda w: labelled(w, "Save changes to a.html?"))
    check_question(save, "Save changes to a.html?", {"Save": "Alt+S", "Discard": "Alt+D", "Cancel": "Alt+C"},
                   "Save")
    keys("alt+c", window_name="^Quillbox$")
    wait_for("the question answered", lambda: "showing" not in states(save))
    top_level("Quillbox", "frame", "a.html* — Quillbox")

    # Killed with the typed text unsaved: the next start offers its recovery copy.
    recovery = os.path.join(work, "xdg_state_home", "quillbox", "recovery")
    wait_for("the recovery copy", lambda: any(
        name.endswith(".qbxr") and "typed" in open(os.path.join(recovery, name), errors="replace").read()
        for name in os.listdir(recovery)))
    quillbox.kill()
    quillbox.wait(timeout=STEP_SECONDS)
    with open(os.path.join(work, "a.html"), "w") as f:
        f.write("<p><a href='mailto:a@b'>x</a></p>\n")
    quillbox = subprocess.Popen([QUILLBOX, os.path.join(work, "a.html")], env=quillbox_env,
                                stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "quillbox-err"), "a"))
    recover = question("alert", lambda w: labelled(w, "Quillbox ended without saving the changes to"))
    check_question(recover, "Quillbox ended without saving the changes to " + os.path.join(work, "a.html"),
                   {"Recover": "Alt+R", "Discard": "Alt+D", "Later": "Alt+L"}, "Recover")
    keys("alt+d", window_name="^Quillbox$")
    wait_for("the question answered", lambda: "showing" not in states(recover))
    top_level("Quillbox", "frame", "a.html — Quillbox")
    check(not [n for n in os.listdir(recovery) if n.endswith(".qbxr")], "Discard left the recovery copy")

    # The encoder window from the Plugins menu (Alt+P, its first entry), on the first tab's link.
    keys("ctrl+a", "alt+p", window_name="a.html — Quillbox")
    wait_for("the Plugins menu open", lambda: next(
        (n for n in descendants(application_named("Quillbox")) if n.getRoleName() == "menu item"
         and n.name == "Glyphveil" and "showing" in states(n)), None))
    keys("Return")
    decode = top_level("Quillbox", "dialog", "Glyphveil")
    check_controls(decode, [
        ("text", "E-mail", FOCUS | {"focused"}, set(), None),
        ("push button", "Закрыть окно", FOCUS, set(), "Press"),
    ])
    check(text_of(control(decode, "text", "E-mail")) == "mailto:a@b", "the encoder window has not the tab's link")
    check_every_control_named(decode, {"text", "push button", "check box", "scroll bar"})
    press(control(decode, "push button", "Закрыть окно"), "Press")
    wait_for("the encoder window closed", lambda: "showing" not in states(decode))
    top_level("Quillbox", "frame", "a.html — Quillbox")  # the document as it was, unchanged

    quillbox.terminate()
    quillbox.wait(timeout=STEP_SECONDS)
    finished = True
finally:
    if host.poll() is None:
        host.kill()
    if quillbox is not None and quillbox.poll() is None:
        quillbox.kill()
    xvfb.kill()
    if failures or not finished:
        for name in ("err", "quillbox-err"):
            if os.path.exists(os.path.join(work, name)):
                with open(os.path.join(work, name), errors="replace") as f:
                    print(name + ":", f.read())
    shutil.rmtree(work, ignore_errors=True)

if failures:
    sys.exit(1)
print("ok")
