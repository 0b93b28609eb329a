#pragma once
// A private PulseAudio server for playback tests: a null sink whose monitor
// a recorder reads, on its own socket, with its own HOME and runtime folder,
// so a test never touches the user's sound server and needs no sound card.
#include <QProcess>
#include <string>

#include "support/test_env.h"

namespace bx::gui {

class SoundServer {
 public:
  static constexpr const char* kSink = "bx_test_sink";

  // Starts the server and waits until it answers; failure() says why not.
  // Without startNow, only its folder and address are made: start() later.
  explicit SoundServer(bool startNow = true);
  void start();
  // Ends the server as a user stopping it would (SIGTERM); start() brings
  // it back on the same socket.
  void stop();
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  bool running() const { return failure_.empty(); }
  const std::string& failure() const { return failure_; }
  // The PULSE_SERVER value of this server.
  std::string address() const;
  const test::TempDir& folder() const { return dir_; }

 private:
  test::TempDir dir_;
  QProcess server_;
  std::string failure_;
};

// Records the sink's monitor into a WAV file until stop().
class SinkRecorder {
 public:
  SinkRecorder(const SoundServer& server, std::string wavPath);
  ~SinkRecorder();
  bool started() const { return failure_.empty(); }
  const std::string& failure() const { return failure_; }
  // Ends the recording cleanly, so the last buffered audio reaches the file.
  bool stop();

 private:
  QProcess recorder_;
  std::string failure_;
};

// How long the recording is not silent: from the first to the last sound
// above 1% of full scale, as sox measures it. Negative, with error, when sox
// cannot read it.
double audibleSeconds(const std::string& wavPath, std::string* error);

// Environment for a child of the test that talks to server.
QProcessEnvironment soundEnvironment(const SoundServer& server);

}  // namespace bx::gui
