// bx340-sim: the simulated instrument on a pty, for running the application
// (or a terminal program) against it without the device.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/instrument.h"

namespace {

const char kUsage[] =
    "usage: bx340-sim [options]\n"
    "Answers as a BX340 instrument on a pty; prints the pty's path on the first line\n"
    "and runs until interrupted (SIGINT, SIGTERM).\n"
    "\n"
    "  --link PATH                 keep a symlink PATH -> pty (removed on exit)\n"
    "  --model TEXT                model code of the kind reply (default BX340CS)\n"
    "  --version V                 firmware version field (default V1.180; V1.170: no acks)\n"
    "  --serial S                  serial number (default 00123456)\n"
    "  --rate BYTES_PER_S          throughput limit (default 1000000; 0 = unlimited)\n"
    "  --date YYYY-MM-DD           day the default content is dated back from (default today)\n"
    "  --ring FFF-LLL              voice block ring, hexadecimal (default 002-7A7)\n"
    "  --clip YYMMDD_HHMMSS-SSS-EEE  a recording (repeat; replaces the default ones)\n"
    "  --no-clips                  an empty voice memory\n"
    "  --dives N                   N generated dives (default 5)\n"
    "  --no-dives                  an empty dive log\n"
    "  --serve-block LOGNO:FILE    serve the 4096 bytes of FILE for log LOGNO (repeat)\n"
    "  --block-chunk BYTES         write size of a dive log block (default 1024)\n"
    "  --verbose                   trace commands and replies on standard error\n"
    "\n"
    "Faults (texts take \\r \\n \\t \\\\ escapes):\n"
    "  --kind-reply TEXT           reply to #kind (default \"OK BX340CS\\r\\n\")\n"
    "  --detail-reply TEXT         reply to #detail\n"
    "  --gser-reply TEXT           reply to #gser\n"
    "  --silent CMD                never answer CMD (#kind, vi, vh, lp, lp000003, ...; repeat)\n"
    "  --hang-up-on CMD            close the pty when CMD arrives (repeat)\n"
    "  --voice-stall BYTES[:M]     stop sending a clip after BYTES, first M attempts (default 1)\n"
    "  --voice-shortfall BYTES[:M] send BYTES fewer of a clip, first M attempts (default 1)\n"
    "  --voice-extra BYTES         append BYTES to every clip\n"
    "  --voice-hang-up-after BYTES close the pty after BYTES of a clip\n"
    "  --no-cdcwait-reply          never answer #cdcwait\n"
    "  --block-extra BYTES         send BYTES more after a dive log block\n"
    "  --block-hang-up-after BYTES close the pty after BYTES of a dive log block\n"
    "  --profile-size N            header profile_size of every block (e.g. 505, 513)\n"
    "  --help                      this text\n";

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "bx340-sim: %s\n", message.c_str());
  std::exit(2);
}

std::string unescape(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      r.push_back(s[i]);
      continue;
    }
    switch (s[++i]) {
      case 'r': r.push_back('\r'); break;
      case 'n': r.push_back('\n'); break;
      case 't': r.push_back('\t'); break;
      case '\\': r.push_back('\\'); break;
      default: r.push_back('\\'), r.push_back(s[i]); break;
    }
  }
  return r;
}

long long number(const std::string& option, const std::string& text, int base = 10) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, base);
  if (text.empty() || errno != 0 || *end != '\0' || v < 0) die("bad number for " + option + ": " + text);
  return v;
}

// "BYTES[:M]"
void bytesAndAttempts(const std::string& option, const std::string& text, int64_t& bytes, int& attempts) {
  const size_t colon = text.find(':');
  bytes = number(option, text.substr(0, colon));
  attempts = colon == std::string::npos ? 1 : static_cast<int>(number(option, text.substr(colon + 1)));
}

bx::sim::VoiceClip parseClip(const std::string& text) {
  // YYMMDD_HHMMSS-SSS-EEE
  if (text.size() != 21 || text[6] != '_' || text[13] != '-' || text[17] != '-') die("bad --clip: " + text);
  auto two = [&](size_t at) { return static_cast<int>(number("--clip", text.substr(at, 2))); };
  bx::sim::VoiceClip clip;
  clip.date = {2000 + two(0), two(2), two(4)};
  clip.hour = two(7);
  clip.minute = two(9);
  clip.second = two(11);
  clip.startBlock = static_cast<int>(number("--clip", text.substr(14, 3), 16));
  clip.endBlock = static_cast<int>(number("--clip", text.substr(18, 3), 16));
  return clip;
}

bx::sim::Date parseDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') die("bad --date: " + text);
  return {static_cast<int>(number("--date", text.substr(0, 4))), static_cast<int>(number("--date", text.substr(5, 2))),
          static_cast<int>(number("--date", text.substr(8, 2)))};
}

bx::sim::DiveBlock readBlock(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() != bx::sim::kDiveBlockBytes) die(path + " holds " + std::to_string(bytes.size()) + " bytes, not 4096");
  bx::sim::DiveBlock block;
  std::memcpy(block.data(), bytes.data(), block.size());
  return block;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string link;
  bool verbose = false;
  bool haveDate = false, noClips = false, noDives = false;
  bx::sim::Date date = bx::sim::Date::today();
  int diveCount = 5;
  std::vector<bx::sim::VoiceClip> clips;
  bx::sim::Config c;

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) die(a + " needs a value");
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--link") {
      link = value();
    } else if (a == "--model") {
      c.kindReply = "OK " + value() + "\r\n";
    } else if (a == "--version") {
      c.firmwareVersion = value();
    } else if (a == "--serial") {
      c.serialNumber = value();
    } else if (a == "--rate") {
      c.bytesPerSecond = number(a, value());
    } else if (a == "--date") {
      date = parseDate(value());
      haveDate = true;
    } else if (a == "--ring") {
      const std::string v = value();
      const size_t dash = v.find('-');
      if (dash == std::string::npos) die("bad --ring: " + v);
      c.ring.first = static_cast<int>(number(a, v.substr(0, dash), 16));
      c.ring.last = static_cast<int>(number(a, v.substr(dash + 1), 16));
    } else if (a == "--clip") {
      clips.push_back(parseClip(value()));
    } else if (a == "--no-clips") {
      noClips = true;
    } else if (a == "--dives") {
      diveCount = static_cast<int>(number(a, value()));
    } else if (a == "--no-dives") {
      noDives = true;
    } else if (a == "--serve-block") {
      const std::string v = value();
      const size_t colon = v.find(':');
      if (colon == std::string::npos) die("--serve-block needs LOGNO:FILE");
      c.rawBlocks[static_cast<int>(number(a, v.substr(0, colon)))] = readBlock(v.substr(colon + 1));
    } else if (a == "--block-chunk") {
      c.blockChunkBytes = static_cast<size_t>(std::max(1LL, number(a, value())));
    } else if (a == "--verbose") {
      verbose = true;
    } else if (a == "--kind-reply") {
      c.kindReply = unescape(value());
    } else if (a == "--detail-reply") {
      c.detailReply = unescape(value());
    } else if (a == "--gser-reply") {
      c.gserReply = unescape(value());
    } else if (a == "--silent") {
      c.silentCommands.insert(value());
    } else if (a == "--hang-up-on") {
      c.hangUpOn.insert(value());
    } else if (a == "--voice-stall") {
      bytesAndAttempts(a, value(), c.voice.stallAfterBytes, c.voice.stallAttempts);
    } else if (a == "--voice-shortfall") {
      bytesAndAttempts(a, value(), c.voice.shortfallBytes, c.voice.shortfallAttempts);
    } else if (a == "--voice-extra") {
      c.voice.extraBytes = number(a, value());
    } else if (a == "--voice-hang-up-after") {
      c.voice.hangUpAfterBytes = number(a, value());
    } else if (a == "--no-cdcwait-reply") {
      c.voice.ignoreCdcwait = true;
    } else if (a == "--block-extra") {
      c.dive.extraBytes = number(a, value());
    } else if (a == "--block-hang-up-after") {
      c.dive.hangUpAfterBytes = number(a, value());
    } else if (a == "--profile-size") {
      c.dive.profileSizeField = static_cast<int>(number(a, value()));
    } else {
      die("unknown option " + a + " (see --help)");
    }
  }
  if (haveDate) c.referenceDate = date;
  c.clips = noClips ? std::vector<bx::sim::VoiceClip>{} : !clips.empty() ? clips : bx::sim::defaultVoiceClips(date);
  c.dives = noDives ? std::vector<bx::sim::Dive>{} : bx::sim::generateDives(date, diveCount);

  // Block the signals before any thread starts, then wait for them here.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  bx::sim::Instrument instrument(c);
  if (verbose) instrument.setTrace([](const std::string& line) { std::fprintf(stderr, "bx340-sim: %s\n", line.c_str()); });
  std::string error;
  if (!instrument.start(error)) die(error);

  if (!link.empty()) {
    struct stat st{};
    if (::lstat(link.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) die(link + " exists and is not a symlink");
      ::unlink(link.c_str());
    }
    if (::symlink(instrument.slavePath().c_str(), link.c_str()) != 0) {
      die("symlink " + link + ": " + std::strerror(errno));
    }
  }
  std::printf("%s\n", instrument.slavePath().c_str());
  std::fflush(stdout);

  int signo = 0;
  sigwait(&stopSignals, &signo);
  instrument.stop();
  if (!link.empty()) ::unlink(link.c_str());
  return 0;
}
