#!/usr/bin/python3
"""Checks the qx_zenk_rx Ansible module with ansible-playbook against two simulated receivers.

Starts two qx-zenk-sim processes on pseudo-terminals and, with an inventory of localhost alone
(local connection, no network) and a configuration of its own (no user or system configuration
is read), runs a playbook that gives both receivers the same settings: one task with a settings
mapping (a number among the values, qx-zenk-ctl named by the ctl option), one with a settings
file (qx-zenk-ctl found on PATH). Then checks:

  - --check --diff: both tasks report a change, the diff shows the receivers' and the wanted
    values, and the receivers still hold their old values (qx-zenk-ctl read);
  - the real run: both tasks change, and the receivers hold the wanted values;
  - the same run again: nothing changes; in check mode too;
  - a port that does not exist: the task fails with the tool's message and exit code, and no
    control byte of the port's name reaches the output raw;
  - where ser2net and openssl are installed: a settings file applied over rfc2217+tls:// to a
    ser2net accepter that demands a client certificate, with tls_ca, tls_cert and tls_key
    (certificates made here with openssl, loopback only).

Usage: ansible_check.py <qx-zenk-ctl> <qx-zenk-sim> <folder of the module>
Exit status 0 when every check holds, 1 when one fails, 77 when ansible-playbook is not
installed (the test is then skipped).
"""

import json
import os
import re
import selectors
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unicodedata

SKIP = 77
PLAYBOOK_TIMEOUT = 120  # seconds; a hung run fails the check instead of holding up the suite

WANTED = {"Aspect": "16:9 TV", "Auto Off": 60, "Brightness": 55}
# The names as qx-zenk-ctl read writes them, and the values it reads back.
READ_BACK = {"Aspect": "16:9 TV", "Auto Off (sec.)": "60", "Brightness": "55"}
RECAP = re.compile(r"^localhost\s*:\s*ok=(\d+)\s+changed=(\d+)\s+unreachable=(\d+)\s+"
                   r"failed=(\d+)", re.M)


class Check:
    def __init__(self, ctl, sim, module_dir):
        self.ctl = os.path.abspath(ctl)
        self.sim = os.path.abspath(sim)
        self.module_dir = os.path.abspath(module_dir)
        self.failures = []
        self.sims = []

    def check(self, ok, what, detail=""):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            self.failures.append(what)
            if detail:
                print(detail)

    # ---- processes

    def start_sim(self):
        """Starts a simulator and returns its pseudo-terminal's path (its first line)."""
        p = subprocess.Popen([self.sim, "--quiet"], stdout=subprocess.PIPE, text=True)
        self.sims.append(p)
        with selectors.DefaultSelector() as sel:
            sel.register(p.stdout, selectors.EVENT_READ)
            if not sel.select(10):
                raise RuntimeError("qx-zenk-sim printed no device within 10 s")
        pty = p.stdout.readline().strip()
        if not pty:
            raise RuntimeError("qx-zenk-sim did not start")
        return pty

    def stop_sims(self):
        for p in self.sims:
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()

    def read(self, pty):
        """The receiver's settings, as qx-zenk-ctl read --json gives them."""
        r = subprocess.run([self.ctl, "--port", pty, "--json", "read"], capture_output=True,
                           text=True, timeout=60)
        try:
            return json.loads(r.stdout).get("settings", {})
        except ValueError:
            print(r.stderr)
            return {}

    def env(self, work):
        """Ansible's environment: its own home and configuration, the module's folder, nothing
        of the caller's Ansible settings."""
        env = {k: v for k, v in os.environ.items() if not k.startswith("ANSIBLE_")}
        env.update(HOME=os.path.join(work, "home"),
                   ANSIBLE_CONFIG=os.path.join(work, "ansible.cfg"),
                   ANSIBLE_LIBRARY=self.module_dir,
                   # The second task finds qx-zenk-ctl on PATH.
                   PATH=os.path.dirname(self.ctl) + os.pathsep + os.environ.get("PATH", ""))
        return env

    def playbook(self, work, name, extra_args):
        """Runs ansible-playbook on work/name; returns its exit code and its output."""
        env = self.env(work)
        args = ["ansible-playbook", "-i", os.path.join(work, "inventory"),
                os.path.join(work, name), *extra_args]
        try:
            r = subprocess.run(args, env=env, cwd=work, capture_output=True, text=True,
                               timeout=PLAYBOOK_TIMEOUT)
        except subprocess.TimeoutExpired:
            return None, "ansible-playbook did not end within %d s" % PLAYBOOK_TIMEOUT
        print("$ " + " ".join(args[3:]) + " (exit %d)" % r.returncode)
        return r.returncode, r.stdout + r.stderr

    # ---- the check

    def configure(self, work):
        os.mkdir(os.path.join(work, "home"))
        with open(os.path.join(work, "ansible.cfg"), "w") as f:
            f.write("[defaults]\n"
                    "library = %s\n"
                    "local_tmp = %s\n"
                    "remote_tmp = %s\n"
                    "retry_files_enabled = False\n"
                    "gathering = explicit\n"
                    "nocolor = True\n"
                    "interpreter_python = %s\n"
                    % (self.module_dir, os.path.join(work, "local-tmp"),
                       os.path.join(work, "remote-tmp"), sys.executable))

    def prepare(self, work, ptys):
        with open(os.path.join(work, "inventory"), "w") as f:
            f.write("localhost ansible_connection=local ansible_python_interpreter=%s\n"
                    % sys.executable)
        src = os.path.join(work, "room.txt")
        with open(src, "w") as f:
            f.write("# The meeting room\n")
            f.writelines("%s = %s\n" % (k, v) for k, v in WANTED.items())
        # JSON is YAML: every value reaches Ansible exactly as written here.
        tasks = [{"name": "receiver A", "qx_zenk_rx": {"port": ptys[0], "settings": WANTED,
                                                       "ctl": self.ctl}},
                 {"name": "receiver B", "qx_zenk_rx": {"port": ptys[1], "src": src,
                                                       "timeout": 2000}}]
        self.write_play(work, "room.yml", tasks)
        # A missing port whose name carries an escape sequence and a carriage return.
        self.missing = os.path.join(work, "no-such-dir", "ttyQX0")
        self.write_play(work, "missing.yml", [
            {"name": "missing receiver",
             "qx_zenk_rx": {"port": self.missing + "\x1b[2J\r", "settings": WANTED,
                            "ctl": self.ctl}}])

    @staticmethod
    def write_play(work, name, tasks):
        with open(os.path.join(work, name), "w") as f:
            json.dump([{"hosts": "localhost", "gather_facts": False, "tasks": tasks}], f,
                      indent=2)

    def expect_recap(self, rc, out, changed, what):
        m = RECAP.search(out or "")
        recap = tuple(int(g) for g in m.groups()) if m else None
        self.check(rc == 0 and recap == (2, changed, 0, 0),
                   "%s: ok=2 changed=%d failed=0 (got exit %s, recap %s)"
                   % (what, changed, rc, recap), out)

    def expect_values(self, ptys, values, what):
        for pty in ptys:
            got = self.read(pty)
            held = {k: got.get(k) for k in values}
            self.check(held == values, "%s: %s holds %s" % (what, pty, held))

    def run(self):
        work = tempfile.mkdtemp(prefix="qx-ansible-")
        try:
            self.configure(work)
            # The module's documentation parses (ansible-doc reads the same blocks).
            r = subprocess.run(["ansible-doc", "-t", "module", "qx_zenk_rx"],
                               env=self.env(work), capture_output=True, text=True, timeout=60)
            self.check(r.returncode == 0 and "qx_zenk_rx" in r.stdout and
                       "settings" in r.stdout, "ansible-doc shows the module",
                       r.stdout + r.stderr)

            ptys = [self.start_sim(), self.start_sim()]
            before = self.read(ptys[0])
            old = {k: before.get(k) for k in READ_BACK}
            self.check(all(old[k] != READ_BACK[k] for k in READ_BACK),
                       "the simulators start with other values: %s" % old)
            self.prepare(work, ptys)

            rc, out = self.playbook(work, "room.yml", ["--check", "--diff"])
            self.expect_recap(rc, out, 2, "--check --diff")
            for name in READ_BACK:
                self.check(re.search(r"^-%s = %s$" % (re.escape(name), re.escape(old[name])),
                                     out or "", re.M) is not None and
                           re.search(r"^\+%s = %s$" % (re.escape(name),
                                                        re.escape(READ_BACK[name])),
                                     out or "", re.M) is not None,
                           "--diff shows %s from %s to %s" % (name, old[name], READ_BACK[name]))
            self.expect_values(ptys, old, "after --check")

            rc, out = self.playbook(work, "room.yml", [])
            self.expect_recap(rc, out, 2, "apply")
            self.expect_values(ptys, READ_BACK, "after apply")

            rc, out = self.playbook(work, "room.yml", [])
            self.expect_recap(rc, out, 0, "apply again")
            rc, out = self.playbook(work, "room.yml", ["--check"])
            self.expect_recap(rc, out, 0, "--check once applied")

            self.check_missing_port(work)
            self.check_tls(work)
        finally:
            self.stop_sims()
            shutil.rmtree(work, ignore_errors=True)
        print("FAILED: %d check(s)" % len(self.failures) if self.failures
              else "all checks hold")
        return 1 if self.failures else 0

    def check_missing_port(self, work):
        rc, out = self.playbook(work, "missing.yml", [])
        # The failed task's result follows "FAILED! => " as JSON.
        marker = "FAILED! => "
        try:
            result, _ = json.JSONDecoder().raw_decode(out[out.index(marker) + len(marker):])
        except ValueError:
            self.check(False, "missing port: the task fails with a result", out)
            return
        m = RECAP.search(out)
        failed = int(m.group(4)) if m else None
        msg = result.get("msg", "")
        self.check(rc == 2 and failed == 1 and result.get("rc") == 3,
                   "missing port: the task fails with exit code 3 (playbook exit %s, failed=%s, "
                   "rc %s)" % (rc, failed, result.get("rc")), out)
        self.check(self.missing in msg,
                   "missing port: the message is the tool's, naming the device: %r" % msg)
        # The module's own strings; the invocation echoes the port as given and is no output
        # of the tool.
        raw = [c for field in ("msg", "stderr") for c in result.get(field, "")
               if unicodedata.category(c) == "Cc" and c != "\n"]
        self.check(not raw and "<1B>[2J<CR>" in msg,
                   "missing port: no control byte reaches the output raw (%r)" % raw[:5])


    def openssl(self, work, *args):
        r = subprocess.run(["openssl", *args], cwd=work, capture_output=True, text=True,
                           timeout=60)
        if r.returncode != 0:
            raise RuntimeError("openssl %s: %s" % (args[0], r.stderr))

    def check_tls(self, work):
        ser2net = shutil.which("ser2net") or "/usr/sbin/ser2net"
        if not os.access(ser2net, os.X_OK) or not shutil.which("openssl"):
            print("note: ser2net or openssl missing, the TLS case is left out")
            return
        pki = os.path.join(work, "pki")
        os.mkdir(pki)
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
        self.openssl(pki, "req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days",
                     "30", "-subj", "/CN=ansible-check CA")
        for name, cn, ext in (("server", "serial-server", "subjectAltName=IP:127.0.0.1\n"),
                              ("client", "ansible", "extendedKeyUsage=clientAuth\n")):
            with open(os.path.join(pki, name + ".ext"), "w") as f:
                f.write(ext)
            self.openssl(pki, "req", *ec, "-keyout", name + ".key", "-out", name + ".csr",
                         "-subj", "/CN=" + cn)
            self.openssl(pki, "x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey",
                         "ca.key", "-CAcreateserial", "-days", "30", "-extfile", name + ".ext",
                         "-out", name + ".pem")
            os.chmod(os.path.join(pki, name + ".key"), 0o600)
        allowed = os.path.join(pki, "auth", "ansible", "allowed_certs")
        os.makedirs(allowed)
        shutil.copy(os.path.join(pki, "ca.pem"), allowed)
        self.openssl(pki, "rehash", allowed)

        pty = self.start_sim()
        port = free_port()
        with open(os.path.join(pki, "ser2net.yaml"), "w") as f:
            f.write("%%YAML 1.1\n---\nconnection: &receiver\n"
                    "  accepter: telnet(rfc2217),ssl(key=%s/server.key,cert=%s/server.pem,"
                    "CA=%s/ca.pem,clientauth),tcp,127.0.0.1,%d\n"
                    "  connector: serialdev,%s,9600n81,local\n"
                    "  options:\n    authdir: %s/auth\n" % (pki, pki, pki, port, pty, pki))
        server = subprocess.Popen([ser2net, "-n", "-c", os.path.join(pki, "ser2net.yaml")],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.sims.append(server)
        for _ in range(500):
            if listening(port) or server.poll() is not None:
                break
            time.sleep(0.02)
        self.write_play(work, "tls.yml", [
            {"name": "receiver over TLS",
             "qx_zenk_rx": {"port": "rfc2217+tls://127.0.0.1:%d" % port,
                            "src": os.path.join(work, "room.txt"), "ctl": self.ctl,
                            "tls_ca": os.path.join(pki, "ca.pem"),
                            "tls_cert": os.path.join(pki, "client.pem"),
                            "tls_key": os.path.join(pki, "client.key")}}])
        rc, out = self.playbook(work, "tls.yml", [])
        m = RECAP.search(out or "")
        recap = tuple(int(g) for g in m.groups()) if m else None
        self.check(rc == 0 and recap == (1, 1, 0, 0),
                   "rfc2217+tls: ok=1 changed=1 failed=0 (got exit %s, recap %s)" % (rc, recap),
                   out)
        self.expect_values([pty], READ_BACK, "after apply over rfc2217+tls")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    """Whether something listens on the TCP port, from the kernel's table (a probe connection
    would count as the server's client)."""
    want = ":%04X" % port
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                for row in f.readlines()[1:]:
                    fields = row.split()
                    if fields[3] == "0A" and fields[1].endswith(want):
                        return True
        except OSError:
            pass
    return False


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    if not shutil.which("ansible-playbook"):
        print("SKIP: ansible-playbook is not installed (apt-get install ansible-core)")
        return SKIP
    return Check(*sys.argv[1:]).run()


if __name__ == "__main__":
    sys.exit(main())
