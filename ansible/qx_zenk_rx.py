#!/usr/bin/python3
# -*- coding: utf-8 -*-
"""Ansible module: brings a QX-ZENK-RX receiver to the wanted settings through qx-zenk-ctl."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: qx_zenk_rx
short_description: Set a QX-ZENK-RX video receiver's settings over its RS-232 control port
description:
  - Brings a QX-ZENK-RX receiver connected to the managed host to the wanted settings, with
    C(qx-zenk-ctl), the command-line tool that comes with the qx-zenk-rx package.
  - The receiver is read first and only the settings that differ are sent, then read back and
    verified; a second run with the same settings sends nothing and reports no change.
  - In check mode the receiver is only read (C(qx-zenk-ctl check)); the task reports whether an
    apply would change something, and with C(--diff) which settings and how. Nothing is sent.
  - Names and values are the ones the tool's window shows and C(qx-zenk-ctl read) writes
    (see C(man qx-zenk-ctl)); they are compared without regard to case.
version_added: "1.0.0"
options:
  port:
    description:
      - The receiver's port on the managed host, as C(qx-zenk-ctl --port) takes it
        (C(COMn), a device path such as C(/dev/ttyUSB0) or a C(/dev/serial/by-id/) name, or a
        C(tcp://) or C(rfc2217://) URL of a serial device server, or their TLS forms
        C(tcp+tls://) and C(rfc2217+tls://)).
    type: str
    required: true
  settings:
    description:
      - The wanted settings, setting name to value, e.g. C(Aspect) to C(16:9 TV).
      - Numbers are written as their text (C(60) for C(Auto Off)).
      - YAML reads an unquoted C(On), C(Off), C(Yes) or C(No) as a boolean; such a value is
        refused, since it cannot be told which word was meant. Quote it.
      - Mutually exclusive with I(src).
    type: dict
  src:
    description:
      - A settings file on the managed host, as C(qx-zenk-ctl read) or C(read --json) writes it
        (one C(Name = Value) per line, C(#) comments; or a JSON object).
      - Mutually exclusive with I(settings).
    type: path
  timeout:
    description:
      - How long to wait for each reply from the receiver, in milliseconds
        (C(qx-zenk-ctl --timeout)). The tool's default when not given.
    type: int
  tls_ca:
    description:
      - For C(+tls) ports, the CA certificate that signed the serial servers, on the managed
        host (C(qx-zenk-ctl --tls-ca)).
      - By default C(~/.config/qx-zenk-rx/tls/ca.pem) of the user the task runs as, else the
        system's trust store.
    type: path
  tls_cert:
    description:
      - For C(+tls) ports, the client certificate sent when the server asks
        (C(qx-zenk-ctl --tls-cert)). By default C(~/.config/qx-zenk-rx/tls/client.pem).
    type: path
  tls_key:
    description:
      - The key of I(tls_cert) (C(qx-zenk-ctl --tls-key)), mode 600 and without a passphrase.
        By default C(~/.config/qx-zenk-rx/tls/client.key).
    type: path
  ctl:
    description:
      - The C(qx-zenk-ctl) executable. By default the one found on C(PATH), else
        C(/usr/lib/qx-zenk-rx/qx-zenk-ctl).
    type: path
requirements:
  - qx-zenk-ctl (the qx-zenk-rx package) on the managed host, with the C(check) command and
    C(apply --json)
notes:
  - The user the task runs as must be allowed to open the port (on Debian, the C(dialout) group).
  - One task drives one receiver; loop over the ports for several.
  - Over C(+tls) ports the server's certificate is always verified; a failed handshake fails the
    task with the reason (untrusted, wrong name, expired, client certificate missing or
    refused, no TLS) and nothing is sent.
seealso:
  - name: qx-zenk-ctl(1)
    description: The command-line tool's manual, C(man qx-zenk-ctl).
author:
  - QX-ZENK-RX tool developers
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
"""

EXAMPLES = r"""
- name: Commission the meeting room receivers
  qx_zenk_rx:
    port: "{{ item }}"
    settings:
      Aspect: "16:9 TV"
      Auto Off: 60
      Overscan Enable: "No"   # quoted: unquoted No is a boolean in YAML
      Input Source: Hdmi1
  loop:
    - /dev/serial/by-id/usb-Serial_Adapter_A1B2C3-if00-port0
    - COM2

- name: Make the receiver equal to a saved one (qx-zenk-ctl read > /etc/qx/room.txt)
  qx_zenk_rx:
    port: COM1
    src: /etc/qx/room.txt
    timeout: 1000

- name: A receiver behind a serial server that demands a client certificate
  qx_zenk_rx:
    port: rfc2217+tls://serialbox.example:4003
    src: /etc/qx/room.txt
    tls_ca: /etc/qx/tls/ca.pem
    tls_cert: /etc/qx/tls/ansible.pem
    tls_key: /etc/qx/tls/ansible.key

- name: Would the lobby receiver change? (reads only)
  qx_zenk_rx:
    port: tcp://192.0.2.10:4001
    settings:
      Brightness: 55
  check_mode: true
  register: lobby
"""

RETURN = r"""
changed:
  description: Whether a setting was sent (in check mode, whether an apply would send one).
  returned: always
  type: bool
diff:
  description:
    - The settings that differ(ed), as C(Name = Value) lines, in the receiver's order;
      shown by C(ansible-playbook --diff).
  returned: always
  type: dict
  contains:
    before:
      description: The receiver's values before.
      type: str
      sample: "Aspect = Full\nAuto Off (sec.) = Off\n"
    after:
      description: The wanted values.
      type: str
      sample: "Aspect = 16:9 TV\nAuto Off (sec.) = 60\n"
settings:
  description:
    - One entry per wanted setting, in the order they are sent.
    - I(state) is C(changed), C(unchanged) (it already held the value, nothing sent),
      C(failed) (sent, but the receiver reports another value), C(not verified) or
      C(not sent) (the receiver stopped answering).
  returned: when not in check mode and the tool got as far as reading the receiver
  type: list
  elements: dict
  sample: [{"name": "Aspect", "wanted": "16:9 TV", "before": "Full", "state": "changed"}]
differences:
  description:
    - In check mode, the settings the receiver holds other values of
      (I(name), I(receiver), I(wanted)); otherwise what still differs after the apply.
  returned: always
  type: list
  elements: dict
  sample: [{"name": "Aspect", "receiver": "Full", "wanted": "16:9 TV"}]
applied:
  description: The names of the settings sent and confirmed.
  returned: when not in check mode
  type: list
  elements: str
not_applied:
  description: The names of the settings that were not sent, when the receiver stopped answering.
  returned: when not in check mode
  type: list
  elements: str
verified:
  description: Whether every wanted setting was read back with its value.
  returned: when not in check mode
  type: bool
device:
  description: The device the port resolved to.
  returned: when the tool got as far as resolving the port
  type: str
  sample: /dev/ttyUSB0
rc:
  description: The exit code of qx-zenk-ctl (0 done; 1 verification failed; 2 usage error or
    a refused settings file; 3 the port could not be opened; 4 no reply or the port lost).
  returned: on failure
  type: int
"""

import json
import os
import tempfile
import unicodedata

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.six import binary_type, integer_types, string_types

DEFAULT_CTL = "/usr/lib/qx-zenk-rx/qx-zenk-ctl"

# The tool's exit codes.
EXIT_OK = 0
EXIT_DIFFERS = 5

# States of a setting after an apply that mean it was sent, so the receiver may have changed.
SENT_STATES = ("changed", "failed", "not verified")

_NAMED = {"\r": "<CR>", "\n": "<LF>", "\t": "<TAB>"}


def visible(text, keep_newlines=False):
    """text with every control character (and line or paragraph separator, bidirectional
    override and the like) written out as <CR>, <LF> or <NN> in hex, the way the tool's traffic
    view writes them, so that nothing the receiver or the tool sends reaches a terminal raw."""
    out = []
    for ch in text:
        if ch == "\n" and keep_newlines:
            out.append(ch)
        elif ch in _NAMED:
            out.append(_NAMED[ch])
        elif unicodedata.category(ch) in ("Cc", "Cf", "Zl", "Zp", "Cs"):
            code = ord(ch)
            out.append("<%02X>" % code if code < 0x100 else "<U+%04X>" % code)
        else:
            out.append(ch)
    return "".join(out)


def visible_tree(value):
    """visible() applied to every string, key or value, of a parsed JSON document; the tool's
    error message keeps its lines."""
    if isinstance(value, dict):
        return dict((visible(k), visible(v, keep_newlines=True) if k == "error"
                     and isinstance(v, string_types) else visible_tree(v))
                    for k, v in value.items())
    if isinstance(value, list):
        return [visible_tree(v) for v in value]
    if isinstance(value, string_types):
        return visible(value)
    return value


def decode(data):
    if isinstance(data, binary_type):
        return data.decode("utf-8", "backslashreplace")
    return data or ""


def settings_text(module, settings):
    """The settings text for a settings mapping; fails the task on a name or value that the
    text cannot carry as meant."""
    if not settings:
        module.fail_json(msg="settings names no setting")
    lines = ["# Wanted settings, written by the qx_zenk_rx Ansible module"]
    for name, value in settings.items():
        name = str(name)
        shown = visible(name)
        if isinstance(value, bool):
            module.fail_json(
                msg="%s: %s is a boolean, but the receiver's values are words; YAML reads an "
                    "unquoted On, Off, Yes or No as a boolean: quote the value, as in "
                    "'%s: \"On\"'" % (shown, value, shown))
        if isinstance(value, integer_types + (float,)):
            value = str(value)
        elif not isinstance(value, string_types):
            module.fail_json(msg="%s: the value must be a text or a number, not %s"
                                 % (shown, type(value).__name__))
        if not name.strip() or name.lstrip().startswith("#") or "=" in name:
            module.fail_json(msg="%r is not a setting name" % shown)
        for what, text in (("name", name), ("value", value)):
            if any(unicodedata.category(ch) in ("Cc", "Zl", "Zp") for ch in text):
                module.fail_json(msg="%s: the %s holds a control character or a line break: %s"
                                     % (shown, what, visible(text)))
        lines.append("%s = %s" % (name.strip(), value.strip()))
    return "\n".join(lines) + "\n"


def find_ctl(module):
    ctl = module.params["ctl"]
    if ctl:
        if not (os.path.isfile(ctl) and os.access(ctl, os.X_OK)):
            module.fail_json(msg="ctl: %s is not an executable file" % visible(ctl))
        return ctl
    found = module.get_bin_path("qx-zenk-ctl")
    if found:
        return found
    if os.access(DEFAULT_CTL, os.X_OK):
        return DEFAULT_CTL
    module.fail_json(msg="qx-zenk-ctl is neither on PATH nor at %s; install the qx-zenk-rx "
                         "package or give ctl" % DEFAULT_CTL)


def lines_of(entries, value_key):
    return "".join("%s = %s\n" % (e.get("name", ""), e.get(value_key, "")) for e in entries)


def run_tool(module, ctl, command, settings_file):
    """Runs qx-zenk-ctl (an argument list, no shell) and returns its exit code, its JSON
    report (with every string made visible; None when it wrote none) and its standard error."""
    args = [ctl, "--port", module.params["port"], "--json"]
    if module.params["timeout"] is not None:
        args += ["--timeout", str(module.params["timeout"])]
    for option in ("tls_ca", "tls_cert", "tls_key"):
        if module.params[option]:
            args += ["--" + option.replace("_", "-"), module.params[option]]
    args += [command, settings_file]
    # expand_user_and_vars off: the port and the file name go to the tool exactly as given.
    rc, out, err = module.run_command(args, encoding=None, expand_user_and_vars=False)
    out, err = decode(out), decode(err)
    report = None
    try:
        parsed = json.loads(out) if out.strip() else None
    except ValueError:
        parsed = None
    if isinstance(parsed, list) and len(parsed) == 1:
        parsed = parsed[0]
    if isinstance(parsed, dict):
        report = visible_tree(parsed)
    return rc, report, err


def fail(module, command, rc, report, err, **result):
    message = report.get("error") if report else None
    if not message:
        message = visible(err.strip(), keep_newlines=True)
    if not message:
        message = "qx-zenk-ctl %s ended with exit code %d and no message" % (command, rc)
    if report:
        for key in ("device", "settings", "differences", "applied", "not_applied", "verified"):
            if key in report:
                result[key] = report[key]
    result.setdefault("changed", False)
    module.fail_json(msg=message, rc=report.get("exit", rc) if report else rc,
                     stderr=visible(err, keep_newlines=True), **result)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            port=dict(type="str", required=True),
            settings=dict(type="dict"),
            src=dict(type="path"),
            timeout=dict(type="int"),
            tls_ca=dict(type="path"),
            tls_cert=dict(type="path"),
            tls_key=dict(type="path"),
            ctl=dict(type="path"),
        ),
        mutually_exclusive=[("settings", "src")],
        required_one_of=[("settings", "src")],
        supports_check_mode=True,
    )
    if not module.params["port"].strip():
        module.fail_json(msg="port is empty")
    if module.params["timeout"] is not None and module.params["timeout"] <= 0:
        module.fail_json(msg="timeout takes a number of milliseconds above 0")
    ctl = find_ctl(module)
    command = "check" if module.check_mode else "apply"

    temp_path = None
    try:
        if module.params["settings"] is not None:
            text = settings_text(module, module.params["settings"])
            # mkstemp creates the file readable and writable by its owner only.
            fd, temp_path = tempfile.mkstemp(prefix="qx-zenk-rx-", suffix=".txt",
                                             dir=module.tmpdir)
            with os.fdopen(fd, "w", encoding="utf-8") as f:
                f.write(text)
            settings_file = temp_path
        else:
            settings_file = module.params["src"]
        rc, report, err = run_tool(module, ctl, command, settings_file)
    finally:
        if temp_path:
            try:
                os.unlink(temp_path)
            except OSError:
                pass

    exit_code = report.get("exit", rc) if report else rc
    if report is None or exit_code != rc:
        # No report, or one that contradicts the process: the tool does not speak this
        # module's language (an older qx-zenk-ctl), or it broke.
        fail(module, command, rc, report, err)

    if command == "check":
        if rc not in (EXIT_OK, EXIT_DIFFERS):
            fail(module, command, rc, report, err)
        differences = report.get("differences", [])
        module.exit_json(
            changed=rc == EXIT_DIFFERS,
            differences=differences,
            device=report.get("device", ""),
            diff=dict(before=lines_of(differences, "receiver"),
                      after=lines_of(differences, "wanted"),
                      before_header="%s (receiver)" % visible(module.params["port"]),
                      after_header="wanted"))

    settings = report.get("settings", [])
    concerned = [s for s in settings if s.get("state") in SENT_STATES]
    diff = dict(before=lines_of(concerned, "before"), after=lines_of(concerned, "wanted"),
                before_header="%s (before)" % visible(module.params["port"]),
                after_header="wanted")
    sent = bool(concerned or report.get("applied"))
    if rc != EXIT_OK:
        # Whatever was sent before the failure may have changed the receiver.
        fail(module, command, rc, report, err, diff=diff, changed=sent)
    if "changed" not in report:
        # A qx-zenk-ctl whose apply sends every setting without comparing first: whatever it
        # sent counts as a change, never a silent "ok".
        module.warn("qx-zenk-ctl's report does not tell whether the receiver changed (a version "
                    "without check); every setting sent is counted as a change")
    module.exit_json(
        changed=bool(report.get("changed", sent)),
        diff=diff,
        settings=settings,
        differences=report.get("differences", []),
        applied=report.get("applied", []),
        not_applied=report.get("not_applied", []),
        verified=bool(report.get("verified", False)),
        device=report.get("device", ""))


if __name__ == "__main__":
    main()
