/*
 * Gives the harnesses an input reader, a scratch folder, checks that abort at the first broken
 * rule, and one real controller on a pty. Device bytes go straight into a receive loop's dispatch,
 * while the commands the controller writes are read back from the pty master and gathered in
 * written_. Building a rig returns the shared controller to an idle start; the harness then feeds
 * bytes and moves virtual time, and finish() checks commands, log rows and files. The folder, the
 * pty and the controller are function statics that outlive an input, so startAfresh() has to clear
 * what the next one could notice.
 */
#include "fuzz_support.h"

#include "logbook/instrument_store.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include "voice/wav_writer.h"
#include "platform/disk_jobs.h"
#include "platform/log.h"

namespace bx::fuzz {

namespace fs = std::filesystem;

uint8_t FuzzInput::byte() { return at_ < size_ ? data_[at_++] : 0; }

uint16_t FuzzInput::u16() {
  // The low byte is read in its own statement because the operands of | have no fixed order. Bytes
  // 34 12 give 0x1234; a lone last byte 34 gives 0x0034.
  const uint16_t low = byte();
  return static_cast<uint16_t>(low | byte() << 8);
}

std::vector<uint8_t> FuzzInput::bytes(size_t n) {
  // Clamped to what is left, so a length taken from the input may exceed it; at the end the result
  // is empty.
  const size_t taken = n < left() ? n : left();
  std::vector<uint8_t> out(data_ + at_, data_ + at_ + taken);
  at_ += taken;
  return out;
}

std::string FuzzInput::text(size_t n) {
  const auto b = bytes(n);
  return {b.begin(), b.end()};
}

std::vector<uint8_t> FuzzInput::rest() { return bytes(left()); }

void fail(const std::string& what) {
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  std::fflush(stderr);
  // abort() runs no static destructors, so the scratch folder stays on disk as it was when the
  // rule broke.
  std::abort();
}

bool printable(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) return false;
    // U+0080 to U+009F are encoded as c2 80 to c2 9f, so c2 needs a look at the next byte: c2 85
    // fails, c2 a9 passes. Line ends fail above as C0 characters, so callers pass single lines.
    if (c == 0xc2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return false;
    }
  }
  return true;
}

void checkLogLines() {
  // The static's initialiser runs on the first call only, so every harness entry may call this.
  static const bool installed = [] {
    setLogCapture([](const std::string& line) { check(printable(line), "raw control character in a log line"); });
    return true;
  }();
  (void)installed;
}

Scratch& Scratch::instance() {
  static Scratch scratch;
  return scratch;
}

Scratch::Scratch() {
  // mkdtemp writes the chosen name over the six X's, so it needs a string it can modify.
  std::string pattern = (fs::temp_directory_path() / "bnthvxdl-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) fail("no scratch folder");
  path_ = pattern;
}

Scratch::~Scratch() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void Scratch::reset() {
  std::error_code ignored;
  // Only the entries go: the folder itself must stay, since path_ keeps naming it for the whole
  // process.
  for (const auto& entry : fs::directory_iterator(path_, ignored)) fs::remove_all(entry.path(), ignored);
}

// Date and time may each be digits or x's independently, as in 2023-05-01_xx-xx_45_profile.csv.
// Digits are not checked for range, so month 99 matches too.
bool csvFileName(const std::string& name) {
  static const std::regex pattern(
      R"(^([0-9]{4}-[0-9]{2}-[0-9]{2}|xxxx-xx-xx)_([0-9]{2}-[0-9]{2}|xx-xx)_[0-9]{1,5}_profile\.csv$)");
  return std::regex_match(name, pattern);
}

bool wavFileName(const std::string& name) {
  // Minutes come out negative for ring bounds that contradict the entry.
  static const std::regex pattern(R"(^20[0-9]{2}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}_-?[0-9]+_voice\.wav$)");
  return std::regex_match(name, pattern);
}

namespace {

uint32_t le32(const uint8_t* p) {
  // Each byte is widened before its shift, because p[3] << 24 as an int could reach the sign bit.
  // Bytes 40 1f 00 00 give 8000.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

void checkWavFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t h[44] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  // This must come before the size checks: with 44 bytes present, size - 8 and size - 44 cannot
  // wrap. A file of 1044 bytes has to say 1036 and 1000.
  check(in.gcount() == 44, "WAV shorter than its header: " + path);
  const auto size = fs::file_size(path);
  check(std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WAVEfmt ", 8) == 0 && std::memcmp(h + 36, "data", 4) == 0,
        "WAV chunk names");
  check(le32(h + 4) == size - 8, "RIFF size is not the file size less 8");
  check(le32(h + 16) == 16 && le16(h + 20) == 1 && le16(h + 22) == 1, "WAV format: PCM mono");
  // The fields depend on each other: 8000 samples of 2 bytes make 16000 bytes a second.
  check(le32(h + 24) == 8000 && le32(h + 28) == 16000 && le16(h + 32) == 2 && le16(h + 34) == 16,
        "WAV format: 8000 Hz 16-bit");
  check(le32(h + 40) == size - 44, "data size is not the file size less the header");
}

void checkDownloads(const std::string& downloads) {
  std::error_code ignored;
  const fs::path root = fs::path(downloads) / "Bnthvxdl";
  for (auto it = fs::recursive_directory_iterator(downloads, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    const fs::path& p = it->path();
    if (it->is_directory()) {
      // Folders are judged too, so a stray empty one is caught as well as a stray file.
      check(p == root || p == root / "log" || p == root / "voice", "unexpected folder " + p.string());
      continue;
    }
    const std::string name = p.filename().string();
    if (p == root / "tempVoiceData.bin") continue;
    // The instruments met and the dives they saved (logbook/instrument_store.h).
    if (p == root / kInstrumentsFileName || p == root / kDiveInstrumentsFileName) continue;
    if (p.parent_path() == root / "log") {
      check(csvFileName(name), "CSV name outside its pattern: " + name);
    } else if (p.parent_path() == root / "voice") {
      check(wavFileName(name), "WAV name outside its pattern: " + name);
      checkWavFile(p.string());
    } else {
      fail("file outside the log and voice folders: " + p.string());
    }
  }
}

std::vector<std::string> checkCommands(const std::string& written) {
  static const std::regex known(R"(^(#kind|#detail|#gser|vi|lh|vx|lp[0-9]{6}|v[hr][0-9]{2,}|#cdcwait [0-9]+)$)");
  std::vector<std::string> commands;
  size_t from = 0;
  // from moves past each CR LF: "lh\r\nvx\r\n" takes it through 0, 4 and 8, the full size.
  // Anything after the last CR LF leaves it short, and the check below the loop fails.
  for (size_t end; (end = written.find("\r\n", from)) != std::string::npos; from = end + 2) {
    commands.push_back(written.substr(from, end - from));
    // The acknowledgement, hundreds per clip, spares the pattern its time.
    if (commands.back() == "vx") continue;
    check(std::regex_match(commands.back(), known), "a command the instrument cannot mean: " + commands.back());
  }
  check(from == written.size(), "a command without its CR LF");
  return commands;
}

std::set<int> logRequests(const std::vector<std::string>& commands) {
  std::set<int> numbers;
  for (const auto& c : commands) {
    // Repeats of a number merge in the set, and leading zeros drop: "lp000012" gives 12.
    if (c.rfind("lp", 0) == 0) numbers.insert(std::atoi(c.c_str() + 2));
  }
  return numbers;
}

namespace {

// The far end of the controller's port: held for the whole process, with its
// own slave descriptor so that the master never sees a hang-up between
// controllers.
struct PtyPair {
  PtyPair() {
    // Non-blocking, so that the read loop in drainCommands() stops once the pty is empty instead
    // of hanging.
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) fail("no pty");
    slavePath = ::ptsname(master);
    slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    // Raw mode turns off output translation, which could turn a command's CR LF into CR CR LF and
    // fail checkCommands().
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
  }
  int master = -1;
  int slave = -1;
  std::string slavePath;
};

PtyPair& pty() {
  static PtyPair pair;
  return pair;
}

}  // namespace

ControllerRig::Shared::Shared() {
  // Comes before the controller is built, so that its first log lines are checked too.
  checkLogLines();
  ControllerOptions options;
  // A fixed day keeps a replayed input from depending on the clock.
  options.today = [] { return CalendarDay{2026, 12, 18}; };
  options.downloadsFolder = [] { return Scratch::instance().path(); };
  controller = std::make_unique<ViewController>(window, loop, options);
  controller->viewDidLoad();
  controller->deviceExist.store(1);
  if (!controller->openSerialPort(pty().slavePath, 9600).empty()) fail("the pty did not open");
  // Built on the controller's own payload expectation and sink, so bytes dispatched here act on
  // its engine.
  receiveLoop = std::make_unique<ReceiveLoop>(unopened, controller->engine().payloadExpectation(),
                                              controller->receiveSink());
}

ControllerRig::Shared& ControllerRig::shared() {
  static Shared rig;
  return rig;
}

ControllerRig::ControllerRig() { startAfresh(); }

// The order matters: work still running is ended before the lists, window and folder are emptied,
// or it could fill them again.
void ControllerRig::startAfresh() {
  ViewController& c = controller();
  // A clip being finished ends first, then the batch and the engine start
  // afresh (the actions an earlier input queued are dropped with it).
  WaitForDiskJobs();
  loop().drain();
  c.stopBatch();
  c.engine().reset();
  loop().drain();
  // An input that lost the link (a reply that never came) closed the port.
  if (!c.portReady() && !c.openSerialPort(pty().slavePath, 9600).empty()) fail("the pty did not open again");
  c.deviceExist.store(1);
  c.engine().reset();
  // Set after the port is open and the engine reset, so that each input starts from the same
  // resting state.
  c.engine().placeAt(CONNECTED_IDLE);
  c.items_voice_index.clear();
  c.items_voice_index_number.clear();
  c.items_log_index.clear();
  c.items_log_index_number.clear();
  // The identity labels follow the controller's snapshot: they are not
  // cleared behind its back (it would not set them again).
  window().messages.clear();
  window().progressValues.clear();
  window().marksChanged.clear();
  window().markedRows.clear();
  Scratch::instance().reset();
  if (!c.CreateFolder()) fail("the folders could not be made");
  // What an earlier input left half-read (a block, a reply) is gone too.
  shared().receiveLoop =
      std::make_unique<ReceiveLoop>(shared().unopened, c.engine().payloadExpectation(), c.receiveSink());
  loop().drain();
  // The output is dropped, so commands left from an earlier input do not count in this one's
  // checks.
  drainCommands();
}

void ControllerRig::receive(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return;  // a read gives at least one byte
  shared().receiveLoop->dispatch(bytes.data(), bytes.size());
  // Runs what the dispatch queued before the commands are collected, so those it causes are
  // gathered too.
  loop().drain();
  written_ += drainCommands();
}

std::string ControllerRig::drainCommands() {
  // Commands are written by the port's receive thread: let it finish.
  if (shared().controller) shared().controller->port().waitForQueuedWrites(std::chrono::seconds(5));
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pty().master, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  return out;
}

std::vector<std::string> ControllerRig::finish() {
  // A clip being finished ends first, as it would before the program did.
  WaitForDiskJobs();
  loop().drain();
  written_ += drainCommands();
  const auto commands = checkCommands(written_);
  const auto asked = logRequests(commands);
  // Compares by number, while the count below includes repeats: two requests for log 3 allow two
  // rows numbered 3, but not three.
  for (int number : controller().items_log_index_number) {
    check(asked.count(number) == 1, "a log row no walk asked for: " + std::to_string(number));
  }
  // A walk sends one "lp" per block it takes, so no more rows than requests.
  const auto requests = static_cast<size_t>(std::count_if(
      commands.begin(), commands.end(), [](const std::string& command) { return command.rfind("lp", 0) == 0; }));
  check(controller().items_log_index.size() <= requests, "more log rows than blocks asked for");
  checkDownloads(Scratch::instance().path());
  return commands;
}

bool ControllerRig::transferInFlight() {
  ViewController& c = controller();
  const LinkEngine& s = c.engine();
  const int status = s.status();
  const bool resting = status == CONNECTED_IDLE || status == SERIAL_DISCONNECTED || status == SERIAL_PORT_INITIAL;
  // A resting status is not enough: a timer, a clip or a dive download can still be pending under
  // it.
  return !resting || c.isTimer1Running() || s.clip().active() || s.diveDownloadInFlight();
}

void ControllerRig::checkTransferEnds(bool streaming, uint8_t fill) {
  const std::vector<uint8_t> window(2040, fill);
  // 1500 ticks of 100 ms make 150 s of virtual time. The state is tested before each tick, so a
  // transfer already over returns at once.
  for (int tick = 0; tick < kEndTicks; ++tick) {
    loop().drain();
    if (!transferInFlight()) return;
    if (streaming) receive(window);
    loop().advance(100);
  }
  const LinkEngine& s = controller().engine();
  fail(std::string(streaming ? "an endless stream" : "silence") + " left a transfer running after " +
       std::to_string(kEndTicks) + " ticks: status " + std::to_string(s.status()) + ", payload " +
       std::to_string(s.payloadExpectation().type()) + ", clip timer " +
       (controller().isTimer1Running() ? "on" : "off") + ", clip " + std::to_string(s.clip().active()) +
       ", log mode " + std::to_string(s.logTransferMode()) + ", received " +
       std::to_string(s.clip().bytesReceived()) + " of " + std::to_string(s.clip().bytesExpected()));
}

int protocolStateFrom(uint8_t pick) {
  static constexpr int kStates[] = {SERIAL_PORT_INITIAL,   TRY_CONNECT_RX_KIND, TRY_CONNECT_KIND_OK, TRY_CONNECT_TX_DETAIL,
                                    TRY_CONNECT_RX_DETAIL, TRY_CONNECT_DETAIL_OK, TRY_CONNECT_TX_GSER,
                                    TRY_CONNECT_RX_GSER,   CONNECTED_IDLE,      TRY_RX_VOICE_WAIT,   TX_VOICE_DOWNLOAD,
                                    TX_VOICE_INDEX,        RX_VOICE_INDEX,      TX_LOG_HISTORY,      RX_LOG_HISTORY,
                                    SERIAL_DISCONNECTED};
  // The remainder keeps any byte in range: 24 % 16 is 8, CONNECTED_IDLE. Reordering the table
  // changes what saved inputs mean.
  return kStates[pick % std::size(kStates)];
}

int payloadTypeFrom(uint8_t pick) {
  static constexpr int kTypes[] = {eSERIAL_RX_RESPONSE, eSERIAL_RX_VOICE_INDEX, eSERIAL_RX_VOICE_DATA,
                                   eSERIAL_RX_LOG_HISTORY, eSERIAL_RX_LOG_DATA};
  // As above with five entries: 7 picks index 2, eSERIAL_RX_VOICE_DATA.
  return kTypes[pick % std::size(kTypes)];
}

}  // namespace bx::fuzz
