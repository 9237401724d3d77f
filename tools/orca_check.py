#!/usr/bin/python3
"""Checks what a real screen reader says about the tool: Orca against the real binary.

Runs qx-zenk-rx under Xvfb, in a private D-Bus session with its own accessibility bus, against
qx-zenk-sim on a pseudo-terminal, with Orca and speech-dispatcher (espeak-ng, sound sent
nowhere) in a throwaway home. Keys are pressed with xdotool; what Orca speaks is read from its
debug log (the `SPEECH OUTPUT: '...'` lines). The checks:

  (a) focusing a list that shows an entry speaks its label and that entry, and a list showing
      nothing says so;
  (b) Down on a list whose choice the receiver confirms speaks the new entry, and the next Tab
      goes on from that list; Alt+Down opens the list at its entry, and a choice made there is
      sent and spoken once;
  (c) after a Read, a list speaks the value read from the receiver;
  (d) the Projector page's lists and text boxes speak their contents;
  (e) in the Ports dialog (Ctrl+Shift+P) each row's field speaks its COM name and what the port
      leads to;
  and no control's spoken text says its label twice, and the tool reports no sanitizer fault
  (when built with one).

Orca's own code runs from a small launcher in this file (`--orca-launcher`), so the process is
not called "orca": other screen readers on the machine neither stop this one nor get stopped.

Usage: orca_check.py <qx-zenk-rx> <qx-zenk-sim>
With QX_ORCA_KEEP=1 the throwaway home (Orca's full debug log, speech-dispatcher's log) is kept
and its path printed.
Exit status 0 when every check holds, 1 when one fails, 77 when Orca, speech-dispatcher, Xvfb,
xdotool, D-Bus or the accessibility bus are not available here (the test is then skipped).
"""

import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from headless_session import HeadlessSession, skip

# What the simulated receiver holds, and what the tool shows of it.
ASPECT_READ = "4:3 TV"  # the receiver's "4:3"
ASPECT_NEXT = "Keep Ratio"  # the entry below it
ASPECT_NEXT_LINE = "WP_Aspect[Keep]$\r"
ASPECT_READ_LINE = "WP_Aspect[4:3]$\r"
PROJ_BAUD = "19200"
PROJ_ON = "PWR ON"
SIM_VALUES = ["Aspect=4:3", "DisplaySet=19200,8,N,1"]
REPEAT = re.compile(r"\b(\w+(?: \w+)+) \1\b")
AT_SPI_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# "12:00:00.000000 - SPEECH OUTPUT: 'Aspect combo box.'{'established': False}": the utterance,
# then the voice it was given (or a list of voices), if any.
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'(\[?\{[^{}]*\}\]?|\s.*)?$")


# ---- the launcher: Orca's own main loop, with a debug log written line by line


def orca_launcher(log_path, prefs_dir):
    from orca import debug
    debug.debugLevel = debug.LEVEL_ALL
    debug.eventDebugLevel = debug.LEVEL_OFF
    # Line-buffered: every utterance is in the file as soon as it is spoken, also when the
    # process is stopped.
    debug.debugFile = open(log_path, "w", buffering=1)
    from orca import orca
    manager = orca.getSettingsManager()
    manager.activate(prefs_dir, {})
    sys.path.insert(0, manager.getPrefsDir())
    return orca.main()


# ---- the session


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--orca-launcher":
        return orca_launcher(sys.argv[2], sys.argv[3])
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if importlib.util.find_spec("orca") is None or importlib.util.find_spec("pyatspi") is None:
        skip("Orca is not installed (Debian package orca)")
    for tool in ("Xvfb", "xdotool", "dbus-run-session", "dbus-update-activation-environment",
                 "speech-dispatcher"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed")
    if not os.access(AT_SPI_LAUNCHER, os.X_OK):
        skip("the accessibility bus (at-spi2-core) is not installed")
    if os.environ.get("QX_ORCA_SESSION") != "1":
        # A throwaway home and a private session bus: fresh settings, nobody else's screen
        # reader, speech server or accessibility bus.
        home = tempfile.mkdtemp(prefix="qx-orca-")
        try:
            runtime = os.path.join(home, "run")
            os.mkdir(runtime, 0o700)
            env = {k: v for k, v in os.environ.items()
                   if not k.startswith(("DBUS_", "AT_SPI", "XDG_", "SPEECHD"))
                   and k not in ("DISPLAY", "WAYLAND_DISPLAY", "NO_AT_BRIDGE")}
            env.update(QX_ORCA_SESSION="1", HOME=home, XDG_RUNTIME_DIR=runtime,
                       XDG_CONFIG_HOME=os.path.join(home, "config"),
                       XDG_DATA_HOME=os.path.join(home, "data"),
                       XDG_CACHE_HOME=os.path.join(home, "cache"),
                       GSETTINGS_BACKEND="memory", LANG="C.UTF-8")
            return subprocess.call(["dbus-run-session", "--", sys.executable, *sys.argv],
                                   env=env)
        finally:
            if os.environ.get("QX_ORCA_KEEP") == "1":
                print("kept:", home)
            else:
                shutil.rmtree(home, ignore_errors=True)
    return Session(sys.argv[1], sys.argv[2]).run()


class Session(HeadlessSession):
    def __init__(self, app, sim):
        super().__init__(app, sim)
        self.home = os.environ["HOME"]
        self.log_path = os.path.join(self.home, "orca-debug.log")
        self.app_log = os.path.join(self.home, "app-stderr.log")
        self.log_pos = 0
        self.spoken = []  # every utterance so far, in order

    # ---- processes

    def start_display(self):
        # Services started from the session bus (the accessibility registry, speech-dispatcher)
        # need the display and the private directories.
        super().start_display("HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                              "XDG_CACHE_HOME", "GSETTINGS_BACKEND")

    def configure_speech(self):
        """speech-dispatcher with its stock modules, its sound sent to libao's null driver:
        with no sound system it would fail and stop answering."""
        conf = os.path.join(os.environ["XDG_CONFIG_HOME"], "speech-dispatcher")
        shutil.copytree("/etc/speech-dispatcher", conf, symlinks=False)
        path = os.path.join(conf, "speechd.conf")
        with open(path) as f:
            text = f.read()
        text = re.sub(r'(?m)^\s*#?\s*AudioOutputMethod\b.*$', "", text)
        text = re.sub(r'(?m)^\s*#?\s*LogDir\b.*$', "", text)
        log_dir = os.path.join(self.home, "speechd-log")
        os.makedirs(log_dir, exist_ok=True)
        text += '\nAudioOutputMethod "libao"\nLogDir "%s"\nDefaultModule espeak-ng\n' % log_dir
        with open(path, "w") as f:
            f.write(text)
        with open(os.path.join(self.home, ".libao"), "w") as f:
            f.write("default_driver=null\n")
        # Started here, in the foreground, rather than spawned by Orca's client: the spawn
        # waits on the daemon's output and can hold Orca up.
        sock = os.path.join(os.environ["XDG_RUNTIME_DIR"], "speech-dispatcher", "speechd.sock")
        with open(os.path.join(self.home, "speechd-stderr.log"), "w") as err:
            self.start(["speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir",
                        conf, "--communication-method", "unix_socket", "--socket-path",
                        "default"], stdout=err, stderr=subprocess.STDOUT)
        end = time.monotonic() + 15
        while not os.path.exists(sock) and time.monotonic() < end:
            time.sleep(0.05)
        if not os.path.exists(sock):
            raise RuntimeError("speech-dispatcher did not start")

    def start_orca(self):
        prefs = os.path.join(os.environ["XDG_DATA_HOME"], "orca")
        os.makedirs(prefs, exist_ok=True)
        err_path = os.path.join(self.home, "orca-stderr.log")
        with open(err_path, "w") as err:
            self.start([sys.executable, os.path.abspath(__file__), "--orca-launcher",
                        self.log_path, prefs], stdout=err, stderr=subprocess.STDOUT)
        if not self.wait_log(lambda line: "ORCA: ATSPI registry initialized" in line, 30):
            for path in (err_path, self.log_path):
                if os.path.exists(path):
                    with open(path, errors="replace") as f:
                        print(f"---- {os.path.basename(path)}:", f.read()[-3000:], sep="\n")
            raise RuntimeError("Orca did not start")

    def prepare(self):
        sim_args = []
        for v in SIM_VALUES:
            sim_args += ["--set", v]
        app = self.start_program(self.home, sim_args)
        self.start_display()
        self.start([AT_SPI_LAUNCHER, "--launch-immediately"], stderr=subprocess.DEVNULL)
        self.configure_speech()
        self.start_orca()
        env = dict(os.environ, QT_QPA_PLATFORM="xcb")
        with open(self.app_log, "w") as err:
            self.start([app], env=env, stdout=subprocess.DEVNULL, stderr=err)
        self.window = None
        end = time.monotonic() + 30
        while self.window is None and time.monotonic() < end:
            out = subprocess.run(["xdotool", "search", "--name", "^QX-ZENK-RX$"],
                                 capture_output=True, text=True).stdout.split()
            if out:
                self.window = out[0]
            else:
                time.sleep(0.2)
        if self.window is None:
            raise RuntimeError("the tool's window did not appear")

    # ---- Orca's log

    def read_log(self):
        """The whole lines added to Orca's log since the last call; utterances are collected."""
        try:
            with open(self.log_path, "rb") as f:
                f.seek(self.log_pos)
                chunk = f.read()
        except OSError:
            return []
        # Only whole lines: the rest is read next time.
        end = chunk.rfind(b"\n") + 1
        self.log_pos += end
        lines = chunk[:end].decode("utf-8", errors="replace").splitlines()
        for line in lines:
            m = SPEECH.search(line)
            if m:
                self.spoken.append(m.group(1))
        return lines

    def wait_log(self, match, bound):
        """Reads the log until a line matches; the bound only keeps a broken run from hanging."""
        end = time.monotonic() + bound
        while time.monotonic() < end:
            for line in self.read_log():
                if match(line):
                    return True
            time.sleep(0.05)
        return False

    def speech_after(self, mark):
        return self.spoken[mark:]

    def key(self, *keys, expect=None, bound=8, window=None):
        """Presses keys in the tool's window (or another of its windows) and returns what Orca
        says after them. With expect, waits until an utterance contains it (else until Orca has
        been quiet for a moment)."""
        self.read_log()
        mark = len(self.spoken)
        for k in keys:
            subprocess.call(["xdotool", "windowfocus", "--sync", window or self.window],
                            stderr=subprocess.DEVNULL)
            subprocess.call(["xdotool", "key", "--clearmodifiers", k])
        end = time.monotonic() + bound
        quiet_since = time.monotonic()
        seen = 0
        while time.monotonic() < end:
            self.read_log()
            said = self.speech_after(mark)
            if len(said) != seen:
                seen = len(said)
                quiet_since = time.monotonic()
            if expect is not None and any(expect in s for s in said):
                # Let the rest of this reaction arrive as well.
                self.settle(0.5)
                break
            if expect is None and said and time.monotonic() - quiet_since > 1.0:
                break
            time.sleep(0.05)
        said = self.speech_after(mark)
        print(f"  [{' '.join(keys)}] -> {said}")
        return said

    def settle(self, quiet):
        """Reads the log until Orca has said nothing new for `quiet` seconds."""
        last = len(self.spoken)
        since = time.monotonic()
        while time.monotonic() - since < quiet:
            self.read_log()
            if len(self.spoken) != last:
                last = len(self.spoken)
                since = time.monotonic()
            time.sleep(0.05)

    # ---- checks

    def tab_to(self, name, key="Tab", limit=40):
        """Presses Tab until Orca names the control; returns what it said about it."""
        for _ in range(limit):
            said = self.key(key)
            if any(name in s for s in said):
                return said
        return []

    def wait_received(self, line, before, bound=20):
        """Waits until the receiver has got line more often than before."""
        end = time.monotonic() + bound
        while time.monotonic() < end:
            if self.received().count(line) > before:
                return True
            time.sleep(0.05)
        return False

    def press_and_wait(self, name, last_line):
        """Tabs to a button, presses it with Space and waits until the receiver has the last
        line of its work; the focus stays on the button meanwhile."""
        said = self.tab_to(name)
        self.check(bool(said), f"Tab reaches {name!r}")
        before = self.received().count(last_line)
        self.key("space")
        self.check(self.wait_received(last_line, before), f"{name!r} reaches the receiver")

    def after_tab(self, limit=10):
        """Tab, again while it is ignored (the control with the focus is still busy): what Orca
        says about the next control."""
        for _ in range(limit):
            said = self.key("Tab")
            if [s for s in said if s.strip() != "tab"]:
                return said
        return []

    def run(self):
        try:
            self.prepare()
            self.settle(1.0)

            # The receiver page.
            said = self.key("ctrl+2", expect="ZENK Receiver page")
            self.check(any("ZENK Receiver page" in s for s in said), "Ctrl+2 names the page")
            # (a) A list that shows nothing says so.
            said = self.tab_to("Input Source")
            self.check(any("nothing selected" in s for s in said),
                       f"a list showing nothing says so ({said})")
            # (c) After a Read, a list speaks the value read; (a) its label and its entry.
            self.press_and_wait("Read receiver settings", "WP_BaudrateTx[?]$\r")
            said = self.tab_to("Aspect")
            self.check(any(s.startswith("Aspect combo box") for s in said)
                       and any(ASPECT_READ in s for s in said),
                       f"focused after the Read, Aspect speaks its label and {ASPECT_READ!r}"
                       f" ({said})")
            # (b) Down speaks the new entry; the receiver gets the choice; the focus stays.
            before = self.received().count(ASPECT_NEXT_LINE)
            said = self.key("Down", expect=ASPECT_NEXT)
            self.check(any(ASPECT_NEXT in s for s in said),
                       f"Down on Aspect speaks {ASPECT_NEXT!r} ({said})")
            self.check(self.wait_received(ASPECT_NEXT_LINE, before),
                       "the receiver gets the choice")
            said = self.after_tab()
            self.check(any(s.startswith("Display HDCP combo box") for s in said)
                       and not any("fail" in s for s in said),
                       f"the next Tab goes on from Aspect to Display HDCP ({said})")
            # The other way round, and a list opened with Alt+Down.
            said = self.key("shift+Tab")
            self.check(any(s.startswith("Aspect combo box") for s in said)
                       and any(ASPECT_NEXT in s for s in said),
                       f"Shift+Tab comes back to Aspect showing {ASPECT_NEXT!r} ({said})")
            said = self.key("alt+Down")
            self.check(any(ASPECT_NEXT in s for s in said),
                       f"Alt+Down opens the list at {ASPECT_NEXT!r} ({said})")
            # In the open list: Up speaks the entry above; Return chooses it, the receiver gets
            # it, and the closed list is spoken with it.
            said = self.key("Up", expect=ASPECT_READ)
            self.check(any(ASPECT_READ in s for s in said),
                       f"Up in the open list speaks {ASPECT_READ!r} ({said})")
            before = self.received().count(ASPECT_READ_LINE)
            said = self.key("Return", expect="Aspect combo box")
            self.check(any(s.startswith("Aspect combo box") for s in said)
                       and len([s for s in said if ASPECT_READ in s]) == 1,
                       f"Return closes the list on Aspect, {ASPECT_READ!r} said once ({said})")
            self.check(self.wait_received(ASPECT_READ_LINE, before),
                       "the receiver gets the choice made in the open list")
            said = self.tab_to("VGA Auto Adjust")
            self.check(any(s.startswith("VGA Auto Adjust Start push button") for s in said),
                       f"the VGA button names its heading once ({said})")

            # (d) The projector page: its lists and text boxes speak their contents.
            self.key("ctrl+1", expect="Projector page")
            self.press_and_wait("Read projector commands", "WP_DisplayOff[?]$\r")
            said = self.after_tab()
            said += self.tab_to("Projector Baud Rate") if not any(
                "Projector Baud Rate" in s for s in said) else []
            self.check(any(PROJ_BAUD in s for s in said),
                       f"Projector Baud Rate speaks {PROJ_BAUD!r} ({said})")
            said = self.tab_to("Display On text")
            self.check(any(PROJ_ON in s for s in said),
                       f"the Display On text box speaks {PROJ_ON!r} ({said})")

            # The control panel page, backwards.
            self.key("ctrl+3", expect="Control Panel page")
            for _ in range(4):
                self.key("shift+Tab")

            # (e) The Ports dialog: its first field has the focus; each field speaks its COM
            # name and what the port leads to.
            said = self.key("ctrl+shift+p", expect="leads to")
            self.check(any("COM1" in s and "COM1 leads to " in s for s in said),
                       f"the COM1 field speaks its name and where it leads ({said})")
            dialog = subprocess.run(["xdotool", "search", "--name", "^Ports$"],
                                    capture_output=True, text=True).stdout.split()
            if dialog:
                said = []
                for _ in range(4):
                    said = self.key("Tab", window=dialog[0])
                    if any("COM2" in s for s in said):
                        break
                self.check(any("COM2 leads to /dev/ttyS1" in s for s in said),
                           f"the COM2 field speaks its name and where it leads ({said})")
                self.key("Escape", window=dialog[0])
            else:
                self.check(False, "the Ports dialog is a window of its own")
        finally:
            self.stop()
        # A sanitizer build reports faults on its error output.
        faults = []
        if os.path.exists(self.app_log):
            with open(self.app_log, errors="replace") as f:
                faults = [l for l in f if "Sanitizer" in l or "runtime error:" in l]
        self.check(not faults, "the tool reports no memory or undefined-behaviour fault"
                   + "".join("\n     " + l.rstrip() for l in faults[:5]))
        # Nothing spoken says the same words twice in a row ("VGA Auto Adjust VGA Auto Adjust").
        repeats = [s for s in self.spoken if REPEAT.search(s)]
        self.check(not repeats, f"no name repeats its label ({repeats})")
        return self.verdict()


if __name__ == "__main__":
    sys.exit(main())
