/*
 * Builds what a user reads when a serial port cannot be opened: a one-line headline with the COM
 * number, and a longer detail naming the device, the cause and what to do. PortErrorDetail picks
 * the paragraph by the open result's cause and, where window and command-line users act
 * differently, by the advice kind. Every TLS cause is handed to a local helper that writes its own
 * cause, detail and advice lines. The flood and TLS paths return early with their detail already
 * inside the text; every other cause ends with the system message when one was given.
 */
#include "link/port_error.h"

namespace qx {

namespace {

// What went wrong with TLS, the facts behind it (detail: certificate, names, files), and what
// to do. Nothing was sent to the receiver in any of these cases.
std::string TlsDetail(PortOpenResult::Cause cause, const std::string& detail) {
  using C = PortOpenResult::Cause;
  // Each TLS case fills these two strings and breaks to the shared assembly at the end, which puts
  // the detail on its own line between the cause and the advice.
  std::string cause_text, what;
  switch (cause) {
    // Returns here instead of breaking, because the detail (what is wrong with which file) is
    // already part of the cause sentence and the shared assembly would print it a second time.
    case C::TlsFiles:
      cause_text = "a TLS certificate or key file cannot be used: " + detail;
      what =
          "fix the file named above. The default files are ca.pem, client.pem and client.key "
          "in ~/.config/qx-zenk-rx/tls/ ($XDG_CONFIG_HOME/qx-zenk-rx/tls/); qx-zenk-ctl ports "
          "shows which files a +tls port uses.";
      return "Cause: " + cause_text + "\nWhat to do: " + what +
             "\nNothing was sent to the receiver.";
    case C::TlsUntrusted:
      cause_text =
          "the server's certificate is not trusted: it is not signed by the certificate "
          "authority this tool trusts.";
      what =
          "put the CA that signed the serial server's certificate in ca.pem (qx-zenk-ctl: or "
          "give --tls-ca FILE). If the server should have a certificate from your CA, this may not "
          "be your "
          "server: do not connect until you know why.";
      break;
    case C::TlsNameMismatch:
      cause_text =
          "the server's certificate is not made out for the address used (its subjectAltName "
          "names other hosts).";
      what =
          "connect by a name or address the certificate holds, or issue the serial server a "
          "certificate whose subjectAltName holds this address (DNS:name or IP:address).";
      break;
    case C::TlsExpired:
      cause_text = "the server's certificate is expired or not yet valid.";
      what =
          "issue the serial server a new certificate; if the dates look right, check this "
          "computer's clock.";
      break;
    case C::TlsClientCertMissing:
      cause_text =
          "the server demands a client certificate and none is configured: it closed the "
          "connection without one.";
      what =
          "put your installer certificate and its key in client.pem and client.key (chmod 600) "
          "in ~/.config/qx-zenk-rx/tls/, or give --tls-cert FILE and --tls-key FILE.";
      break;
    case C::TlsClientCertRefused:
      cause_text =
          "the server refused the client certificate sent: it is not signed by a CA the server "
          "allows for that user, or it is expired.";
      what =
          "ask for a certificate signed by the CA the serial server allows (its allowed_certs "
          "for the certificate's common name), and check that client.pem and client.key are "
          "the ones issued to you.";
      break;
    case C::TlsNotSpoken:
      cause_text = "the server does not speak TLS: it answered the handshake in clear text.";
      what =
          "check the port number: it may be a clear port (then use rfc2217:// or tcp://, but "
          "only on a trusted network), or the serial server's accepter lacks ssl(...).";
      break;
    case C::TlsTimedOut:
      cause_text = "the TLS handshake timed out.";
      what =
          "check that the server's port speaks TLS (a clear tcp:// port waits in silence) and "
          "that the server is not overloaded.";
      break;
    // Any non-TLS cause leaves both strings empty, so the result would read "Cause: " and "What to
    // do: " with nothing after them; PortErrorDetail passes only TLS causes here.
    default:
      break;
  }
  std::string d = "Cause: " + cause_text + "\n";
  // An empty detail adds no line, so the text goes straight from the cause line to the advice
  // line.
  if (!detail.empty()) d += detail + "\n";
  return d + "What to do: " + what + "\nNothing was sent to the receiver.";
}

}  // namespace

// The blank keeps the number apart from "COM", and a negative number puts its sign there instead:
// 12 gives "COM 12: !", and -1 gives "COM-1: !".
std::string PortErrorText(int port_number) {
  // The number carries one leading blank, or its minus sign in that place.
  std::string n = port_number < 0 ? std::to_string(port_number) : " " + std::to_string(port_number);
  return "RS-232 port error on COM" + n + ": !";
}

std::string PortErrorDetail(const PortOpenResult& r, int port_number, const std::string& link_dir,
                            PortAdvice advice) {
  // An empty device is shown as "(none)", but the network test below and the Busy text look at
  // r.device itself, so an empty device counts as a local one.
  const std::string device = r.device.empty() ? std::string("(none)") : r.device;
  // Unlike the headline this name has no blank, because it is also the file name appended to
  // link_dir in the suggested link command.
  const std::string com = "COM" + std::to_string(port_number);
  std::string d = "Device: " + device + "\n";
  // tcp://HOST:PORT or rfc2217://HOST:PORT: a serial server's port.
  const bool on_network = r.device.find("://") != std::string::npos;
  switch (r.cause) {
    case PortOpenResult::Cause::Missing:
      d += "Cause: the device does not exist.\n";
      // Window advice points to the Ports dialog and stops there; command-line advice goes on to a
      // link command, so port 3 gives "ln -sf /dev/ttyUSB0 " followed by link_dir and "/COM3".
      if (advice == PortAdvice::Window) {
        d += "What to do: plug in the serial adapter, or choose what " + com +
             " leads to in the Ports dialog (the Ports... button, or Ctrl+Shift+P).";
        break;
      }
      d += "What to do: plug in the serial adapter and link " + com +
           " to it, for example\n"
           "  ln -sf /dev/ttyUSB0 " +
           link_dir + "/" + com +
           "\n"
           "A name from /dev/serial/by-id/ in place of /dev/ttyUSB0 stays right when the "
           "adapter is plugged into another socket.";
      break;
    case PortOpenResult::Cause::PermissionDenied: {
      // Serial devices belong to dialout on Debian; the device's own group where it is known.
      const std::string group = r.group.empty() ? std::string("dialout") : r.group;
      d += "Cause: permission denied: your user may not open " + device + ".\n" +
           "What to do: add your user to the " + group +
           " group, which owns it\n"
           "  sudo usermod -aG " +
           group +
           " $USER\n"
           "then log out and log in again.";
      break;
    }
    case PortOpenResult::Cause::Busy:
      // A network port is held by another client of the serial server, a local one by another
      // program on this computer, so the two texts name different things to close.
      if (on_network)
        d += "Cause: the port is busy: the serial server already serves another client on "
             "it.\n"
             "What to do: close the other connection (another program, or the other window of "
             "this tool) and connect again.";
      else
        d += "Cause: the port is busy: another program holds " + device + " open.\n" +
             "What to do: close that program (or the other window of this tool) and connect "
             "again.";
      break;
    case PortOpenResult::Cause::Refused:
      d += "Cause: the connection was refused: nothing listens at that address and port.\n"
           "What to do: check the address and the port number, and that the serial server is "
           "running and serves that port.";
      break;
    case PortOpenResult::Cause::HostNotFound:
      d += "Cause: the host name is unknown.\n"
           "What to do: check the name, or give the server's address instead (an IPv6 address "
           "in brackets: tcp://[fd00::5]:4001).";
      break;
    case PortOpenResult::Cause::TimedOut:
      d += "Cause: the server did not answer in time.\n"
           "What to do: check that the server is on and reachable from this computer. With "
           "rfc2217:// the server's port must speak Telnet with COM port control (RFC 2217); "
           "for a raw TCP port use tcp://.";
      break;
    case PortOpenResult::Cause::Protocol:
      d += "Cause: the server refused the line settings 115200,8,N,1 or does not offer COM port "
           "control (RFC 2217).\n"
           "What to do: allow the settings on the server (ser2net: accepter "
           "telnet(rfc2217),tcp,PORT), or set its line to 115200,8,N,1 there and use tcp://.";
      break;
    // Returns before the system message line, because the flood detail is already the whole cause
    // sentence and would otherwise appear twice.
    case PortOpenResult::Cause::Flood:
      // The detail is the reason itself, with the count and the time.
      d += "Cause: " + r.detail +
           ".\n"
           "What to do: check the address and the port number; the serial server's port for the "
           "receiver says nothing until it is asked.";
      return d;
    case PortOpenResult::Cause::TlsFiles:
    case PortOpenResult::Cause::TlsUntrusted:
    case PortOpenResult::Cause::TlsNameMismatch:
    case PortOpenResult::Cause::TlsExpired:
    case PortOpenResult::Cause::TlsClientCertMissing:
    case PortOpenResult::Cause::TlsClientCertRefused:
    case PortOpenResult::Cause::TlsNotSpoken:
    case PortOpenResult::Cause::TlsTimedOut:
      // The Device line stays first; the helper adds cause, any detail, advice and the
      // nothing-sent line, and no system message follows.
      return d + TlsDetail(r.cause, r.detail);
    case PortOpenResult::Cause::NoUart:
      d += "Cause: no serial port answers there: the computer has no UART behind " + device +
           ", so nothing sent would reach a receiver.\n";
      // The same split as Missing: the Ports dialog for a window user, a link command and the
      // ports listing for a command-line user.
      d += advice == PortAdvice::Window
               ? "What to do: plug in the serial adapter and choose it for " + com +
                     " in the Ports dialog (the Ports... button, or Ctrl+Shift+P)."
               : "What to do: plug in the serial adapter and link " + com +
                     " to it, for example\n"
                     "  ln -sf /dev/ttyUSB0 " +
                     link_dir + "/" + com + "\nqx-zenk-ctl ports lists the serial devices present.";
      break;
    // Both causes share one generic sentence, so the system message appended below, when present,
    // is the only specific fact shown.
    case PortOpenResult::Cause::Other:
    case PortOpenResult::Cause::None:
      d += "Cause: the port could not be opened.";
      break;
  }
  // Appended without a trailing newline, so the detail always ends on its last line of text.
  if (!r.detail.empty()) d += "\nSystem message: " + r.detail;
  return d;
}

}  // namespace qx
