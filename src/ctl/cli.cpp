/*
 * Builds the command line of the control tool. One QCommandLineParser takes the global options and
 * every command's options, and RunCli picks the command from the first positional word. It answers
 * help and version itself, checks --timeout, --pace and the ports, then hands an Invocation to the
 * command's run. Help text is put together from each Command's name, syntax, summary and help and
 * from Qt's own option listing, wrapped to 79 columns. Every refusal goes through UsageError
 * before the stop signals are installed or the command runs.
 */
#include "ctl/cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <iostream>

#include "ctl/command.h"
#include "platform/qt/qt_paths.h"
#include "platform/qt/qt_serial_port.h"
#include "platform/qt/qt_text.h"
#include "ports/com_ports.h"

namespace qx::ctl {

namespace {

const char* kDescription =
    "Reads and sets QX-ZENK-RX receivers over their RS-232 control port, without the window.";

const char* kClosing =
    "With several --port options the command runs on all the ports at once.\n"
    "\n"
    "Exit codes: 0 done (apply/set: verified; check: the receiver matches); 1 verification\n"
    "failed (the receiver reports other values than were sent); 2 usage error or a refused\n"
    "settings file (nothing sent); 3 the port could not be opened or is busy; 4 no reply, a\n"
    "reply for another command, or the port lost; 5 check: the receiver differs; 6 the results\n"
    "could not be written; 130 (143) interrupted by SIGINT (SIGTERM) after the transaction under\n"
    "way. With several ports, the highest code of any port.";

// Width the help text is wrapped to, counting the indent.
constexpr std::size_t kHelpWidth = 79;

// A fresh instance of every command, in the order the general help lists them; the lookup by name
// and the option registration in RunCli walk this same list.
std::vector<std::unique_ptr<Command>> allCommands() {
  std::vector<std::unique_ptr<Command>> out;
  out.push_back(MakePortsCommand());
  out.push_back(MakeInfoCommand());
  out.push_back(MakeReadCommand());
  out.push_back(MakeCheckCommand());
  out.push_back(MakeApplyCommand());
  out.push_back(MakeSetCommand());
  out.push_back(MakeKeyCommand());
  out.push_back(MakeProbeCommand());
  return out;
}

// The options every command takes.
struct GlobalOptions {
  QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                          QStringLiteral("Shows this help.")};
  QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Shows the version.")};
  // Repeatable: parser.values(port) gives every value in order, and the ports of a --ports file
  // are appended after them.
  QCommandLineOption port{
      {QStringLiteral("p"), QStringLiteral("port")},
      QStringLiteral("COMn (looked up as the window does: the per-user folder, the program "
                     "directory, /dev/ttyS<n-1>; a COMn link may hold a network address), a "
                     "device path such as /dev/ttyUSB0 or a /dev/serial/by-id/ name, or a serial "
                     "server's port: tcp://HOST:PORT (raw TCP) or rfc2217://HOST:PORT (Telnet with "
                     "COM port control); tcp+tls:// and rfc2217+tls:// carry the same inside TLS. "
                     "Repeatable. Default COM1."),
      QStringLiteral("P")};
  QCommandLineOption json{QStringLiteral("json"), QStringLiteral("Writes the results as JSON.")};
  QCommandLineOption trace{
      QStringLiteral("trace"),
      QStringLiteral("Writes every line sent (>) and received (<) to standard error, with the "
                     "time. --trace=telnet also writes the Telnet negotiation of rfc2217:// ports "
                     "(telnet > sent, telnet < received), one command a line. On +tls ports both "
                     "write the TLS version, cipher and server certificate once per connection.")};
  QCommandLineOption dry{
      QStringLiteral("dry-run"),
      QStringLiteral("Prints the lines it would send; opens no port and sends nothing.")};
  // The default is kDefaultTimeoutMs as text, so parser.value always has something to convert;
  // RunCli refuses anything that is not a positive integer.
  QCommandLineOption timeout{
      QStringLiteral("timeout"),
      QStringLiteral("How long to wait for each reply, in milliseconds (default 500)."),
      QStringLiteral("MS"), QString::number(kDefaultTimeoutMs)};

  // Its default "0" converts cleanly; RunCli accepts only 0 to 60000.
  QCommandLineOption pace{
      QStringLiteral("pace"),
      QStringLiteral("Waits this many milliseconds before each line it sends, for a receiver that "
                     "needs a gap between commands (default 0: each line goes when the one before "
                     "it was answered)."),
      QStringLiteral("MS"), QStringLiteral("0")};
  QCommandLineOption ports_file{
      QStringLiteral("ports"),
      QStringLiteral("Takes the ports from FILE: one port a line, optionally followed by a label "
                     "that names it in the results (\"COM3 room-2.14\"); # starts a comment."),
      QStringLiteral("FILE")};
  // An option that is not given yields an empty value, which goes into the TLS files unchanged.
  QCommandLineOption tls_ca{
      QStringLiteral("tls-ca"),
      QStringLiteral("+tls ports: the CA certificate that signed the serial servers (default "
                     "~/.config/qx-zenk-rx/tls/ca.pem, when absent the system's trust store)."),
      QStringLiteral("FILE")};
  QCommandLineOption tls_cert{
      QStringLiteral("tls-cert"),
      QStringLiteral("+tls ports: your client certificate, sent when the server asks (default "
                     "~/.config/qx-zenk-rx/tls/client.pem)."),
      QStringLiteral("FILE")};
  QCommandLineOption tls_key{
      QStringLiteral("tls-key"),
      QStringLiteral("+tls ports: the key of the client certificate, readable by you alone and "
                     "without a passphrase (default ~/.config/qx-zenk-rx/tls/client.key)."),
      QStringLiteral("FILE")};
  // This order is the order Qt lists the options in every help text, and the set registered before
  // the commands' own options.
  QList<QCommandLineOption> all() const {
    return {help, version, port, ports_file, json,     trace,
            dry,  timeout, pace, tls_ca,     tls_cert, tls_key};
  }
};

// text broken into lines of at most kHelpWidth characters, each after indent.
std::string wrapped(const std::string& text, const std::string& indent = {}) {
  std::string out, line;
  std::size_t at = 0;
  while (at < text.size()) {
    // find gives npos after the last word, so min makes end the text's length; a run of spaces
    // yields empty words, which still take a separating space, so the spacing is kept.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    // A line is flushed only when it already holds something, so a word longer than the width
    // stands alone on an over-long line instead of being split. Example: with no indent, a
    // 75-character line and a 4-character word give 75 + 1 + 4 = 80 > 79, so the line is written
    // first.
    if (!line.empty() && indent.size() + line.size() + 1 + word.size() > kHelpWidth) {
      out += indent + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // Skips the space after the word; after the last word end + 1 passes the text's size and ends
    // the loop.
    at = end + 1;
  }
  // The last line is always appended, so an empty text yields the indent and a newline.
  return out + indent + line + "\n";
}

// The options part of the help Qt writes for options (from "Options:" on).
std::string optionsHelp(const QList<QCommandLineOption>& options) {
  // A parser of its own, holding only the given options, so Qt's help lists just those; Qt's usage
  // line before "Options:" is dropped, and without that heading the result is empty.
  QCommandLineParser parser;
  parser.addOptions(options);
  const QString text = parser.helpText();
  const qsizetype at = text.indexOf(QStringLiteral("Options:"));
  return at < 0 ? std::string() : text.mid(at).toStdString();
}

std::string generalHelp(const std::string& program, const GlobalOptions& globals,
                        const std::vector<std::unique_ptr<Command>>& commands) {
  std::string text = "Usage: " + program + " [options] command [arguments...]\n" + kDescription +
                     "\n\nCommands:\n";
  for (const auto& c : commands) {
    std::string head = "  " + c->name() + (c->syntax().empty() ? "" : " " + c->syntax());
    // The head is padded to at least 25 columns and always gets at least two spaces before the
    // summary. Example: "  name FILE" (11 characters) is padded to 25; a 24-character head becomes
    // 26.
    head.resize(std::max<std::size_t>(head.size() + 2, 25), ' ');
    text += head + c->summary() + "\n";
  }
  text += "\n" +
          wrapped("\"" + program + " help COMMAND\" or \"" + program +
                  " COMMAND --help\" shows a command's own help and options.") +
          "\n" + kClosing + "\n\n" + optionsHelp(globals.all());
  return text;
}

std::string commandHelp(const std::string& program, const GlobalOptions& globals,
                        const Command& c) {
  // A command's help lists the global options first, then its own.
  QList<QCommandLineOption> options = globals.all();
  options.append(c.options());
  return "Usage: " + program + " [options] " + c.name() +
         (c.syntax().empty() ? "" : " " + c.syntax()) + "\n" + wrapped(c.help()) + "\n" +
         optionsHelp(options);
}

}  // namespace

int RunCli(const QStringList& given) {
  // --trace is a flag to the parser; --trace=telnet is taken here and leaves --trace behind.
  QStringList arguments = given;
  bool trace_telnet = false;
  // Starts at 1 to pass over the program name and stops at "--", so words after it reach the
  // parser untouched as positional arguments.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    QString& a = arguments[i];
    if (a == QStringLiteral("--")) break;
    // The single-dash form is matched too, because the parser below reads single-dash words as
    // long options.
    for (const QString& prefix : {QStringLiteral("--trace="), QStringLiteral("-trace=")}) {
      if (!a.startsWith(prefix)) continue;
      // Any other value, an empty one after "=" included, is refused before the parser runs.
      if (a.mid(prefix.size()) != QStringLiteral("telnet"))
        return UsageError("--trace takes no value, or =telnet (--trace=telnet)");
      trace_telnet = true;
      a = QStringLiteral("--trace");
      break;
    }
  }
  const std::vector<std::unique_ptr<Command>> commands = allCommands();
  // Exact, case-sensitive match on the name; nullptr for a word no command has.
  const auto find = [&commands](const QString& name) -> Command* {
    for (const auto& c : commands)
      if (QString::fromStdString(c->name()) == name) return c.get();
    return nullptr;
  };
  // The program as it was called, for the usage lines.
  std::string program = QFileInfo(arguments.value(0)).fileName().toStdString();
  // An empty file name (no arguments at all, or a path ending in a separator) falls back to the
  // tool's own name.
  if (program.empty()) program = "qx-zenk-ctl";

  // One parser takes the global options and those of every command, wherever they stand; a
  // command's own options are then refused for the others.
  const GlobalOptions globals;
  QCommandLineParser parser;
  // Single-dash words are read as long option names, so -port works like --port and -p still
  // matches its one-letter alias.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.addOptions(globals.all());
  // Commands may share an option (apply's and set's --all): it is added once.
  QStringList added;
  // An option is identified by its last name; when a second command offers the same name it is not
  // added again, so the parser keeps the first command's description of it.
  for (const auto& c : commands)
    for (const QCommandLineOption& o : c->options())
      if (!added.contains(o.names().constLast())) {
        parser.addOption(o);
        added << o.names().constLast();
      }
  // Fails on an unknown option or a missing value; at this point nothing has been sent.
  if (!parser.parse(arguments)) return UsageError(parser.errorText().toStdString());

  const QStringList pos = parser.positionalArguments();
  Command* command = pos.isEmpty() ? nullptr : find(pos.front());
  // "help COMMAND" is recognised by its word here, not by find.
  const bool help_command = !pos.isEmpty() && pos.front() == QStringLiteral("help");
  // Help is answered before the number checks and the foreign-option check, so it works even with
  // a bad --timeout; an unknown or absent command gives the general help.
  if (parser.isSet(globals.help) || help_command) {
    if (help_command && pos.size() > 1) {
      Command* about = find(pos[1]);
      if (!about) return UsageError("unknown command \"" + pos[1].toStdString() + "\"");
      // Only a failed write to standard output changes the exit code of a help request.
      if (!WriteOut(commandHelp(program, globals, *about))) return kExitOutput;
    } else if (command) {
      if (!WriteOut(commandHelp(program, globals, *command))) return kExitOutput;
    } else {
      if (!WriteOut(generalHelp(program, globals, commands))) return kExitOutput;
    }
    return kExitOk;
  }
  if (parser.isSet(globals.version))
    return WriteOut(std::string("qx-zenk-ctl ") + QX_VERSION + "\n") ? kExitOk : kExitOutput;
  if (pos.isEmpty()) return UsageError("no command given");

  Globals g;
  bool number_ok = false;
  // toInt also fails on an empty or non-numeric value; zero and below are refused too, so each
  // reply wait is at least 1 ms.
  g.timeout_ms = parser.value(globals.timeout).toInt(&number_ok);
  if (!number_ok || g.timeout_ms <= 0)
    return UsageError("--timeout takes a number of milliseconds");
  g.pace_ms = parser.value(globals.pace).toInt(&number_ok);
  if (!number_ok || g.pace_ms < 0 || g.pace_ms > 60000)
    return UsageError("--pace takes a number of milliseconds, 0 to 60000");
  // Checked after help, version and the numbers; the name is escaped because it comes straight
  // from the command line and may hold control bytes.
  if (!command) return UsageError("unknown command \"" + Escaped(pos.front().toStdString()) + "\"");
  // The parser accepts every command's options for any command, so an option set on the command
  // line that belongs to another command and not to this one is refused here. Example: an option
  // that both apply and set offer is in own for either, so neither refuses it.
  QStringList own;
  for (const QCommandLineOption& o : command->options()) own << o.names().constLast();
  for (const auto& c : commands)
    if (c.get() != command)
      for (const QCommandLineOption& o : c->options())
        if (!own.contains(o.names().constLast()) && parser.isSet(o.names().constLast()))
          return UsageError("--" + o.names().constLast().toStdString() + " is an option of " +
                            c->name() + ", not of " + command->name());

  g.json = parser.isSet(globals.json);
  g.dry = parser.isSet(globals.dry);
  g.trace = parser.isSet(globals.trace);
  g.trace_telnet = trace_telnet;
  g.ports = parser.values(globals.port);
  // labels runs in step with ports: one empty label for each --port value, then the file's labels
  // for the file's ports.
  g.labels.assign(static_cast<std::size_t>(g.ports.size()), std::string());
  if (parser.isSet(globals.ports_file)) {
    const QString file = parser.value(globals.ports_file);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
      return UsageError("cannot read " + qtc::pathBytes(file) + ": " +
                        f.errorString().toStdString());
    // At most 1 MiB (1 << 20 bytes) is read, so a longer file is parsed from its first 1 MiB only.
    const QByteArray data = f.read(1 << 20);
    const PortList list =
        ParsePortList(std::string(data.constData(), static_cast<std::size_t>(data.size())));
    if (!list.problem.empty()) return UsageError(qtc::pathBytes(file) + ": " + list.problem);
    g.ports << list.ports;
    g.labels.insert(g.labels.end(), list.labels.begin(), list.labels.end());
  }
  // Records whether any port was named, before COM1 is added as the default.
  g.ports_given = !g.ports.isEmpty();
  if (g.ports.isEmpty()) {
    g.ports << QStringLiteral("COM1");
    g.labels.emplace_back();
  }
  // The state and program directories give the folders where COMn links are searched (link_dirs);
  // the state directory also goes into the error text of a port that cannot be opened.
  g.program_dir = qtc::pathBytes(QCoreApplication::applicationDirPath());
  g.state_dir = ChooseStateDir(g.program_dir);
  g.link_dirs = ComLinkDirs(g.state_dir, g.program_dir);
  g.tls.ca = qtc::pathBytes(parser.value(globals.tls_ca));
  g.tls.cert = qtc::pathBytes(parser.value(globals.tls_cert));
  g.tls.key = qtc::pathBytes(parser.value(globals.tls_key));

  // The positional words after the command name become its arguments, converted with the local
  // 8-bit encoding.
  Invocation call{parser, {}, std::move(g)};
  for (qsizetype i = 1; i < pos.size(); ++i)
    call.args.push_back(pos[i].toLocal8Bit().toStdString());
  // A command without an argument syntax takes none.
  if (command->syntax().empty() && !call.args.empty())
    return UsageError(command->name() + " takes no arguments");
  // The handlers go in only now, so an interrupt during parsing still ends the process the default
  // way; from here on SIGINT and SIGTERM just set the stop flag.
  InstallStopSignals();
  return command->run(call);
}

}  // namespace qx::ctl
