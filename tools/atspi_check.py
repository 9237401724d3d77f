#!/usr/bin/python3
"""Checks the tool as a screen reader meets it: through AT-SPI, on the real binary.

Runs qx-zenk-rx under Xvfb in a private D-Bus session with the Linux accessibility bridge on,
against qx-zenk-sim on a pseudo-terminal, and checks with the accessibility tree alone:

  - on each page, every shown list, button, text box, option button and check box has a
    non-empty name that no other such control on that page has, also once the lists show
    values read back from the receiver;
  - the page titles are option buttons, only the shown page's one checked;
  - the page keys Ctrl+1/2/3 switch pages and focus the page's title, and a receiver option
    can be chosen with Tab and the arrow keys alone (the simulator receives the command);
  - a read-back value (firmware version) and a failure notice reach the screen reader as events;
  - every shown list tells its entry (or that nothing is selected) as its text and marks that
    entry in its drop-down; a list keeps the focus once its choice was sent;
  - the simulator stopped and started again at the same linked path: the port going away and
    its return are announced as alerts, and a Read works afterwards.
  - Ctrl+Shift+P and the Ports button open the Ports dialog; a device path typed into the field
    named COM2 and OK make the COM2 link; each row's field tells what its port leads to;
    Cancel writes nothing.

Usage: atspi_check.py <qx-zenk-rx> <qx-zenk-sim>
Exit status 0 when every check holds, 1 when one fails, 77 when AT-SPI, Xvfb or D-Bus are not
available here (the test is then skipped).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import warnings

from headless_session import HeadlessSession, skip

PAGES = [("1", "Projector page", "Projector Command Settings"),
         ("2", "ZENK Receiver page", "ZENK Receiver Controls"),
         ("3", "Control Panel page", "Menu key")]
INTERACTIVE = {"push button", "combo box", "text", "entry", "radio button", "check box",
               "toggle button", "spin button", "password text"}
# X keysyms of the keys the check presses.
# What the window says when its port goes away and when it takes it back.
LOST = "COM1 went away. It is connected again when it comes back."
BACK = "COM1 connected again."
KEYSYM = {"1": 0x31, "2": 0x32, "3": 0x33, "Tab": 0xFF09, "Down": 0xFF54, "P": 0x50}
SHIFT_MASK = 1 << 0
CONTROL_MASK = 1 << 2


def load_atspi():
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, GLib
        return Atspi, GLib
    except (ImportError, ValueError) as e:
        skip(f"python3-gi with gir1.2-atspi-2.0 is needed ({e})")


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    load_atspi()
    for tool in ("Xvfb", "dbus-run-session", "dbus-update-activation-environment"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed")
    dirs = os.environ.get("XDG_DATA_DIRS", "/usr/local/share:/usr/share").split(":")
    if not any(os.path.exists(os.path.join(d, "dbus-1/services/org.a11y.Bus.service"))
               for d in dirs):
        skip("the accessibility bus (at-spi2-core) is not installed")
    if os.environ.get("QX_ATSPI_SESSION") != "1":
        # A private session bus: the accessibility bus is started on it on demand.
        env = dict(os.environ, QX_ATSPI_SESSION="1")
        return subprocess.call(["dbus-run-session", "--", sys.executable, *sys.argv], env=env)
    return Session(sys.argv[1], sys.argv[2]).run()


class Session(HeadlessSession):
    def __init__(self, app, sim):
        super().__init__(app, sim)
        self.Atspi, self.GLib = load_atspi()
        self.events = []

    # ---- processes

    def prepare(self, tmp):
        # The projector port settings are never answered, so reading them ends in a failure
        # notice.
        app = self.start_program(tmp, ["--silent-word", "DisplaySet"])
        # The accessibility bus and its registry start on demand from the session bus; they need
        # the display to synthesise key presses.
        self.start_display()
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        self.app = self.start([app], env=env, stderr=subprocess.DEVNULL)

    # ---- waiting: the GLib loop delivers AT-SPI events while it sleeps

    def wait_until(self, done, bound=10.0):
        """Runs the event loop until done() holds; the bound only keeps a broken tool from
        hanging the check."""
        ctx = self.GLib.MainContext.default()
        timer = self.GLib.timeout_add(50, lambda: True)
        end = time.monotonic() + bound
        try:
            while True:
                result = done()
                if result or time.monotonic() > end:
                    return result
                ctx.iteration(True)
        finally:
            self.GLib.source_remove(timer)

    # ---- the tree

    def application(self):
        desktop = self.Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            a = desktop.get_child_at_index(i)
            if a is not None and a.get_name() == "QX-ZENK-RX":
                return a
        return None

    def showing(self, node):
        return node.get_state_set().contains(self.Atspi.StateType.SHOWING)

    def shown_nodes(self, node, out=None):
        """Every shown node below node; nothing below a node that is not shown."""
        out = [] if out is None else out
        for i in range(node.get_child_count()):
            c = node.get_child_at_index(i)
            if c is None or not self.showing(c):
                continue
            out.append(c)
            self.shown_nodes(c, out)
        return out

    def find(self, role, name):
        for n in self.shown_nodes(self.app_node):
            if n.get_role_name() == role and n.get_name() == name:
                return n
        return None

    def focused(self):
        for n in self.shown_nodes(self.app_node):
            if n.get_state_set().contains(self.Atspi.StateType.FOCUSED):
                return n
        return None

    def press_action(self, node):
        Action = self.Atspi.Action
        for i in range(Action.get_n_actions(node)):
            with warnings.catch_warnings():  # its successor clashes with Accessible.get_name
                warnings.simplefilter("ignore", DeprecationWarning)
                name = Action.get_action_name(node, i)
            if name.lower() in ("press", "click"):
                return Action.do_action(node, i)
        return False

    # ---- the keyboard (XTest through the accessibility registry)

    def key(self, name, ctrl=False, shift=False):
        A = self.Atspi
        mask = (CONTROL_MASK if ctrl else 0) | (SHIFT_MASK if shift else 0)
        if mask:
            A.generate_keyboard_event(mask, None, A.KeySynthType.LOCKMODIFIERS)
        A.generate_keyboard_event(KEYSYM[name], None, A.KeySynthType.SYM)
        if mask:
            A.generate_keyboard_event(mask, None, A.KeySynthType.UNLOCKMODIFIERS)
        self.wait_until(lambda: False, 0.3)  # let the tool take the key

    def wait_for_focus(self, good, bound=5):
        """Waits until the control with the focus is one good() accepts, and returns it (or, when
        none came within bound, the one with the focus then)."""
        return self.wait_until(lambda: (n := self.focused()) is not None and good(n) and n,
                               bound) or self.focused()

    def tab_to(self, name, presses=30):
        """Presses Tab until the control called name has the focus. Each press waits until the
        focus has moved on, so that a busy machine cannot make one press overtake the last."""
        def seen(f):
            return (f.get_role_name(), f.get_name()) if f is not None else None
        f = self.focused()
        for _ in range(presses):
            if f is not None and f.get_name() == name:
                break
            before = seen(f)
            self.key("Tab")
            f = self.wait_for_focus(lambda n: seen(n) != before)
            if seen(f) == before:
                break  # Tab moves the focus no further
        return f

    # ---- checks

    def entry_text(self, node):
        """A list's text: its current entry, as a screen reader reads it."""
        text = node.get_text_iface() if hasattr(node, "get_text_iface") else None
        if text is None:
            return None
        return self.Atspi.Text.get_text(node, 0, self.Atspi.Text.get_character_count(node))

    def marked_entries(self, node):
        """The names of the entries the list's drop-down marks as selected."""
        marked = []
        for i in range(node.get_child_count()):
            view = node.get_child_at_index(i)
            for j in range(view.get_child_count() if view else 0):
                item = view.get_child_at_index(j)
                if item and item.get_state_set().contains(self.Atspi.StateType.SELECTED):
                    marked.append(item.get_name())
        return marked

    def check_entries(self, page):
        """Every shown list tells its entry (or that nothing is selected) as its text."""
        bad = []
        lists = [n for n in self.shown_nodes(self.app_node) if n.get_role_name() == "combo box"]
        for n in lists:
            entry = self.entry_text(n)
            if not entry:
                bad.append(f"{n.get_name()!r} tells no entry")
            elif entry != "nothing selected" and self.marked_entries(n) != [entry]:
                bad.append(f"{n.get_name()!r} shows {entry!r} and marks {self.marked_entries(n)}")
        self.check(lists and not bad, f"{page}: {len(lists)} lists tell their entry"
                   + "".join("\n     " + b for b in bad))

    def check_names(self, page):
        seen = {}
        bad = []
        for n in self.shown_nodes(self.app_node):
            role = n.get_role_name()
            if role not in INTERACTIVE:
                continue
            name = (n.get_name() or "").strip()
            if not name:
                bad.append(f"a {role} without a name")
            elif name in seen:
                bad.append(f"a {role} and a {seen[name]} both called {name!r}")
            seen.setdefault(name, role)
        self.check(seen and not bad,
                   f"{page}: {len(seen)} controls, each with a name of its own"
                   + "".join("\n     " + b for b in bad))

    def run(self):
        A = self.Atspi
        tmp = tempfile.mkdtemp(prefix="qx-atspi-")
        try:
            self.prepare(tmp)
            self.app_node = self.wait_until(self.application, 20)
            if not self.app_node:
                self.check(False, "the tool shows up on the accessibility bus")
                return 1
            listener = A.EventListener.new(self.on_event)
            for ev in ("object:property-change:accessible-name", "object:state-changed:showing"):
                listener.register(ev)
            window = self.wait_until(lambda: self.find("radio button", "Projector page"), 10)
            self.check(window is not None, "the window is up")

            # The receiver page.
            self.show_page(*PAGES[1])
            # A read-back value: Get fills the firmware labels, status text whose name changes.
            self.events.clear()
            self.press("Get firmware versions", "WP_BaudrateTx[?]$\r")
            fw = self.wait_until(lambda: any(
                e[0] == "object:property-change:accessible-name" and e[1] == "status bar"
                and e[2].startswith("TX firmware version: ") for e in self.events), 5)
            self.check(fw, "the firmware version is announced as it changes")
            # Every list showing a value read back: lists showing the same entry keep their names.
            self.press("Read receiver settings", "WP_BaudrateTx[?]$\r")
            self.press("Read picture adjustments", "WP_PictureSha[?]$\r")
            self.check_names(PAGES[1][1])
            self.check_entries(PAGES[1][1])
            # A receiver option with the keyboard alone: Tab to Aspect, Down picks an entry.
            f = self.tab_to("Aspect")
            self.check(f is not None and f.get_name() == "Aspect", "Tab reaches the Aspect list")
            before = len(self.received())
            self.key("Down")
            sent = lambda: [l for l in self.received()[before:]
                            if l.startswith("WP_Aspect[") and "?" not in l]
            self.check(self.wait_until(sent, 5), f"Down on Aspect sends the choice ({sent()})")
            # The list keeps the focus once its choice is sent, tells the new entry as its text
            # and marks it in its drop-down.
            aspect = self.find("combo box", "Aspect")
            done = lambda: aspect.get_state_set().contains(self.Atspi.StateType.ENABLED)
            self.check(self.wait_until(done, 5), "Aspect is enabled again")
            f = self.focused()
            self.check(f is not None and f.get_name() == "Aspect",
                       f"the focus stays on Aspect ({f.get_name() if f else None!r})")
            entry = self.entry_text(aspect)
            self.check(entry == "16:9 TV", f"Aspect tells its new entry ({entry!r})")
            marked = self.marked_entries(aspect)
            self.check(marked == ["16:9 TV"], f"its drop-down marks that entry ({marked})")

            # The projector page: its lists hold values read back too.
            self.show_page(*PAGES[0])
            self.check_names(PAGES[0][1])
            self.check_entries(PAGES[0][1])
            # The receiver leaves the projector port query unanswered: the failure notice
            # appears and is announced.
            self.events.clear()
            self.press("Read projector commands", None)
            notice = self.wait_until(lambda: any(
                e[0] == "object:state-changed:showing" and e[1] == "notification" and e[3] == 1
                and e[2] == "Read fail !" for e in self.events), 5)
            self.check(notice, "the failure notice is announced as it appears")

            self.show_page(*PAGES[2])
            self.check_names(PAGES[2][1])

            # The receiver goes away and comes back at the same linked path: both are announced
            # as alerts, and the Read that follows runs whole.
            self.events.clear()
            self.stop_sim()
            self.check(self.wait_until(lambda: self.announced(LOST), 5),
                       "the port going away is announced")
            self.start_sim()
            self.check(self.wait_until(lambda: self.announced(BACK), 5),
                       "the port taken back is announced")
            self.show_page(*PAGES[1])
            self.press("Read receiver settings", "WP_BaudrateTx[?]$\r")
            self.check_ports(tmp)
            listener.deregister("object:property-change:accessible-name")
            listener.deregister("object:state-changed:showing")
        finally:
            self.stop()
            shutil.rmtree(tmp, ignore_errors=True)
        return self.verdict()

    def find_anywhere(self, role, name):
        """A shown node of the tool in any of its windows (the Ports dialog is one of its own)."""
        for i in range(self.app_node.get_child_count()):
            w = self.app_node.get_child_at_index(i)
            if w is None or not self.showing(w):
                continue
            for n in [w, *self.shown_nodes(w)]:
                if n.get_role_name() == role and n.get_name() == name:
                    return n
        return None

    def check_ports(self, tmp):
        A = self.Atspi
        prog = os.path.join(tmp, "prog")
        device = os.readlink(os.path.join(prog, "COM1"))
        field = lambda: self.find_anywhere("combo box", "COM2")
        self.key("P", ctrl=True, shift=True)
        com2 = self.wait_until(field, 5)
        self.check(com2 is not None, "Ctrl+Shift+P opens the Ports dialog with a field named COM2")
        if com2 is None:
            return
        described = com2.get_description() or ""
        self.check(described.startswith("COM2 leads to /dev/ttyS1"),
                   f"the COM2 field tells what the port leads to ({described!r})")
        com1 = self.find_anywhere("combo box", "COM1")
        described = (com1.get_description() or "") if com1 else ""
        self.check(described.startswith("COM1 leads to ") and "per-user link" in described,
                   f"the COM1 field tells its link ({described!r})")
        # Typing into the field: its text part takes the focus, the keys write the path.
        text = None
        for i in range(com2.get_child_count()):
            c = com2.get_child_at_index(i)
            if c is not None and c.get_role_name() in ("text", "entry"):
                text = c
        target = text if text is not None else com2
        A.Component.grab_focus(target)
        self.wait_for_focus(lambda n: n.get_name() == "COM2")
        A.generate_keyboard_event(0, device, A.KeySynthType.STRING)
        self.wait_until(lambda: False, 0.5)
        ok = self.find_anywhere("push button", "OK")
        self.check(ok is not None and self.press_action(ok), "press OK")
        link = os.path.join(prog, "COM2")
        made = self.wait_until(lambda: os.path.islink(link) and os.readlink(link) == device, 5)
        self.check(made, f"OK links COM2 to {device}")
        gone = self.wait_until(lambda: field() is None, 5)
        self.check(gone, "OK closes the dialog")
        # The button opens it too; Cancel writes nothing.
        button = self.find("push button", "Ports\u2026")
        self.check(button is not None and self.press_action(button), "press the Ports button")
        self.check(self.wait_until(field, 5) is not None, "the Ports button opens the dialog")
        before = sorted(os.listdir(prog))
        cancel = self.find_anywhere("push button", "Cancel")
        self.check(cancel is not None and self.press_action(cancel), "press Cancel")
        self.check(self.wait_until(lambda: field() is None, 5), "Cancel closes the dialog")
        self.check(sorted(os.listdir(prog)) == before, "Cancel writes nothing")

    def show_page(self, digit, title, marker):
        self.key(digit, ctrl=True)
        shown = self.wait_until(
            lambda: any(n.get_name() == marker for n in self.shown_nodes(self.app_node)), 5)
        self.check(shown, f"Ctrl+{digit} shows the {title}")
        # The focus follows in the same turn of the tool's event loop; on a busy machine its
        # event may reach the bus a moment after the page's.
        f = self.wait_for_focus(lambda n: n.get_name() == title)
        self.check(f is not None and f.get_name() == title,
                   f"Ctrl+{digit} puts the focus on {title!r} ({f.get_name() if f else None!r})")
        checked = [t for _, t, _ in PAGES if (n := self.find("radio button", t)) is not None
                   and n.get_state_set().contains(self.Atspi.StateType.CHECKED)]
        self.check(checked == [title], f"only {title!r} is checked ({checked})")

    def press(self, name, last_line):
        """Presses a button through its action and, when last_line is given, waits until the
        receiver has got that line once more and the button is enabled again: its work is done.
        (Qt presses a button a moment later, so one press must not overlap the next.)"""
        button = self.find("push button", name)
        before = self.received().count(last_line)
        self.check(button is not None and self.press_action(button), f"press {name!r}")
        if button is None or last_line is None:
            return
        enabled = lambda: button.get_state_set().contains(self.Atspi.StateType.ENABLED)
        self.check(self.wait_until(
            lambda: self.received().count(last_line) > before and enabled(), 15),
            f"{name!r} is done")

    def announced(self, text):
        """Whether an alert with text has appeared since the events were last cleared."""
        return any(e[0] == "object:state-changed:showing" and e[1] == "notification"
                   and e[3] == 1 and e[2] == text for e in self.events)

    def on_event(self, e):
        try:
            src = e.source
            self.events.append((e.type, src.get_role_name(), src.get_name() or "", e.detail1))
        except Exception:  # a source gone meanwhile tells nothing
            pass


if __name__ == "__main__":
    sys.exit(main())
