/*
 * Runs a private PulseAudio server for tests, records what its null sink plays, and measures how
 * long that recording is audible. The server's socket, home and runtime folder lie in one
 * temporary folder, and soundEnvironment() points child processes at them. The server has to
 * answer before a recorder is made, and a recording should be stopped before it is measured.
 * Failures are kept as text for the caller to read, not thrown.
 */
#include "sound/sound_server.h"

#include <signal.h>
#include <sys/prctl.h>

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <filesystem>

namespace bx::gui {
namespace {

// Reading drains both buffers, so a later call returns only what the process has written since.
std::string output(QProcess& process) {
  return (process.readAllStandardOutput() + process.readAllStandardError()).trimmed().toStdString();
}

bool runTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
             std::string* out) {
  QProcess tool;
  tool.setProcessEnvironment(env);
  tool.start(program, arguments);
  if (!tool.waitForStarted(5000)) {
    *out = program.toStdString() + " did not start: " + tool.errorString().toStdString();
    return false;
  }
  if (!tool.waitForFinished(30000)) {
    // Waiting after the kill lets QProcess collect the dead child before its destructor runs.
    tool.kill();
    tool.waitForFinished(1000);
    *out = program.toStdString() + " did not finish";
    return false;
  }
  *out = output(tool);
  // A crash is told by exitStatus(); exitCode() means something only after a normal exit, so both
  // are checked.
  return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// The server and the recorder end with the test process, also when it
// crashes or is killed at a timeout.
void endWithParent(QProcess& process) {
  // Must be set before start(): the modifier runs in the child between fork and exec, and the
  // setting survives the exec. Linux sends the signal when the thread that started the child ends,
  // so that thread has to outlive the child's use.
  process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

}  // namespace

// Starts from the test's own environment, so PATH and the locale carry over, and replaces only
// what would lead a child to the user's sound setup or session bus.
QProcessEnvironment soundEnvironment(const SoundServer& server) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const QString home = QString::fromStdString(server.folder().file("home"));
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(server.folder().file("runtime")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
  env.insert(QStringLiteral("PULSE_SERVER"), QString::fromStdString(server.address()));
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  return env;
}

SoundServer::SoundServer(bool startNow) {
  if (startNow) start();
}

void SoundServer::start() {
  failure_.clear();
  const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
  if (program.isEmpty()) {
    failure_ = "pulseaudio is not installed (package pulseaudio)";
    return;
  }
  std::filesystem::create_directories(dir_.file("home"));
  std::filesystem::create_directories(dir_.file("runtime"));
  // Mode 0700, as a runtime folder must be closed to other users.
  std::filesystem::permissions(dir_.file("runtime"), std::filesystem::perms::owner_all);
  const QString socket = QString::fromStdString(dir_.file("native"));
  QProcessEnvironment env = soundEnvironment(*this);
  // PULSE_SERVER tells clients where to connect; this process is the server itself.
  env.remove(QStringLiteral("PULSE_SERVER"));
  server_.setProcessEnvironment(env);
  endWithParent(server_);
  // One merged stream keeps the server's messages in order for the failure texts.
  server_.setProcessChannelMode(QProcess::MergedChannels);
  // -n: none of the user's or system's default modules, only these two.
  server_.start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                          QStringLiteral("--use-pid-file=no"), QStringLiteral("-L"),
                          QStringLiteral("module-null-sink sink_name=%1").arg(QLatin1String(kSink)),
                          QStringLiteral("-L"),
                          QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=%1").arg(socket)});
  if (!server_.waitForStarted(5000)) {
    failure_ = "pulseaudio did not start: " + server_.errorString().toStdString();
    return;
  }
  const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
  if (pactl.isEmpty()) {
    failure_ = "pactl is not installed (package pulseaudio-utils)";
    return;
  }
  std::string answer;
  // A hundred rounds with pauses of 100 ms give about 10 s; time spent in pactl comes on top. The
  // socket file is looked for first, so pactl runs only once there is something to connect to, and
  // its reply proves that the server answers. The last reply stays in answer for the failure text.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (server_.state() != QProcess::Running) {
      failure_ = "pulseaudio ended at start-up: " + output(server_);
      return;
    }
    if (std::filesystem::exists(dir_.file("native")) &&
        runTool(pactl, {QStringLiteral("info")}, soundEnvironment(*this), &answer))
      return;
    QThread::msleep(100);
  }
  failure_ = "pulseaudio did not answer within 10 s: " + answer + " " + output(server_);
}

void SoundServer::stop() {
  // Makes a repeated stop() do nothing, as when the destructor follows an explicit call.
  if (server_.state() == QProcess::NotRunning) return;
  server_.terminate();
  if (!server_.waitForFinished(5000)) {
    server_.kill();
    server_.waitForFinished(2000);
  }
  // A server killed outright leaves its socket behind.
  std::error_code ignored;
  // The error_code overload does not throw on a filesystem error, which matters because the
  // destructor comes through here. With the file gone, the next start() cannot mistake an old
  // socket for a new one.
  std::filesystem::remove(dir_.file("native"), ignored);
}

// Runs while dir_ still exists; the members are destroyed only after this body.
SoundServer::~SoundServer() { stop(); }

// The file name must match the one start() gives the protocol module and stop() removes.
std::string SoundServer::address() const { return "unix:" + dir_.file("native"); }

SinkRecorder::SinkRecorder(const SoundServer& server, std::string wavPath) {
  const QString parec = QStandardPaths::findExecutable(QStringLiteral("parec"));
  if (parec.isEmpty()) {
    failure_ = "parec is not installed (package pulseaudio-utils)";
    return;
  }
  recorder_.setProcessEnvironment(soundEnvironment(server));
  endWithParent(recorder_);
  // A short latency: the recorder then holds little audio of its own when
  // it is stopped.
  recorder_.start(parec, {QStringLiteral("--device=%1.monitor").arg(QLatin1String(SoundServer::kSink)),
                          QStringLiteral("--latency-msec=20"), QStringLiteral("--file-format=wav"),
                          QString::fromStdString(wavPath)});
  if (!recorder_.waitForStarted(5000)) {
    failure_ = "parec did not start: " + recorder_.errorString().toStdString();
    return;
  }
  // Connected once the stream exists; give it a moment before anything plays.
  QThread::msleep(300);
  if (recorder_.state() != QProcess::Running) failure_ = "parec ended at once: " + output(recorder_);
}

// Killing gives parec no chance to finish the WAV file, so call stop() first when the recording
// matters.
SinkRecorder::~SinkRecorder() {
  if (recorder_.state() != QProcess::NotRunning) {
    recorder_.kill();
    recorder_.waitForFinished(2000);
  }
}

bool SinkRecorder::stop() {
  // processId() is 0 when nothing runs, and kill() with pid 0 would signal the test's whole
  // process group.
  if (recorder_.state() != QProcess::Running) return false;
  ::kill(static_cast<pid_t>(recorder_.processId()), SIGINT);
  if (recorder_.waitForFinished(5000)) return true;
  failure_ = "parec did not stop on SIGINT";
  return false;
}

// Sound shorter than 0.02 s at either end counts as silence, while pauses between sounds are
// counted in. For example, 1 s of silence, a 2 s tone and 0.5 s of silence make 3.5 s; the first
// trim leaves 2.5 s, the trim after reversing leaves 2 s, and that is returned. On failure the
// result is -1 and error is set; on success error is left untouched.
double audibleSeconds(const std::string& wavPath, std::string* error) {
  const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
  if (sox.isEmpty()) {
    *error = "sox is not installed (package sox)";
    return -1;
  }
  // Leading silence trimmed, reversed, trailing silence trimmed: what is
  // left runs from the first sound to the last.
  const QStringList arguments{QString::fromStdString(wavPath),
                              QStringLiteral("-n"),
                              QStringLiteral("silence"),
                              QStringLiteral("1"),
                              QStringLiteral("0.02"),
                              QStringLiteral("1%"),
                              QStringLiteral("reverse"),
                              QStringLiteral("silence"),
                              QStringLiteral("1"),
                              QStringLiteral("0.02"),
                              QStringLiteral("1%"),
                              QStringLiteral("stat")};
  std::string out;
  if (!runTool(sox, arguments, QProcessEnvironment::systemEnvironment(), &out)) {
    *error = "sox failed: " + out;
    return -1;
  }
  // Matches the line of sox's stat report that gives the length, such as "Length (seconds):
  // 2.000000", and captures the number alone. The report goes to standard error, which runTool()
  // collects too.
  const QRegularExpression length(QStringLiteral("Length \\(seconds\\):\\s*([0-9.]+)"));
  const auto match = length.match(QString::fromStdString(out));
  if (!match.hasMatch()) {
    *error = "no length in sox output: " + out;
    return -1;
  }
  return match.captured(1).toDouble();
}

}  // namespace bx::gui
