"""What the headless checks of the real window share: a private display, the simulator on a
pseudo-terminal, the tool started from a program directory of its own, and the verdict.

Imported by atspi_check.py and orca_check.py, which run from this directory.
"""

import os
import shutil
import signal
import subprocess
import sys

SKIP = 77


def skip(why):
    print("SKIP:", why)
    sys.exit(SKIP)


class HeadlessSession:
    def __init__(self, app, sim):
        self.app_path = os.path.abspath(app)
        self.sim_path = os.path.abspath(sim)
        self.failures = []
        self.procs = []

    # ---- processes

    def start(self, args, **kw):
        p = subprocess.Popen(args, **kw)
        self.procs.append(p)
        return p

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()

    def start_program(self, work, sim_args):
        """Copies the tool into work/prog and starts the simulator linked there as COM1,
        recording what it receives in work/rx.hex; sim_args are its further options. Returns the
        path of the copied tool."""
        # The program directory is the executable's: the binary and its data files side by side.
        prog = os.path.join(work, "prog")
        os.mkdir(prog)
        src = os.path.dirname(self.app_path)
        for f in os.listdir(src):
            if os.path.splitext(f)[1] in (".png", ".gif", ".bmp", ".txt"):
                shutil.copy(os.path.join(src, f), prog)
        shutil.copy(self.app_path, prog)
        self.record = os.path.join(work, "rx.hex")
        self.sim_args = [self.sim_path, "--quiet", "--link", os.path.join(prog, "COM1"),
                         "--record", self.record, *sim_args]
        self.start_sim()
        return os.path.join(prog, os.path.basename(self.app_path))

    def start_sim(self):
        """Starts the simulator (again) at the same linked path, with the same options."""
        self.sim = self.start(self.sim_args, stdout=subprocess.PIPE, text=True)
        if not self.sim.stdout.readline():
            raise RuntimeError("qx-zenk-sim did not start")

    def stop_sim(self):
        """Stops the simulator: its pseudo-terminal and its link go, as an adapter pulled out."""
        self.sim.send_signal(signal.SIGTERM)
        self.sim.wait(5)

    def start_display(self, *activation_vars):
        """Starts Xvfb and sets DISPLAY; services started from the session bus get DISPLAY and
        the other variables named (dbus-update-activation-environment's NAME or NAME=VALUE)."""
        read_fd, write_fd = os.pipe()
        # -noreset: otherwise the server starts afresh each time its last client leaves, and a
        # client that comes and goes just before the tool starts (a service started from the
        # session bus) gets the tool's connection refused while it does.
        self.start(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24",
                    "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,),
                   stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            display = f.readline().strip()
        if not display:
            skip("Xvfb did not start")
        os.environ["DISPLAY"] = ":" + display
        subprocess.call(["dbus-update-activation-environment", "DISPLAY=:" + display,
                         *activation_vars], stderr=subprocess.DEVNULL)

    # ---- checks

    def check(self, ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            self.failures.append(what)

    def received(self):
        """Every line the simulator received so far, in order."""
        try:
            with open(self.record) as f:
                return [bytes.fromhex(line.strip()).decode("latin-1") for line in f if line.strip()]
        except OSError:
            return []

    def verdict(self):
        print("FAILED: %d check(s)" % len(self.failures) if self.failures else "all checks hold")
        return 1 if self.failures else 0
