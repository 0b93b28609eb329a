// bx340-sim: the simulated instrument on a pty, for running the application
// (or a terminal program) against it without the device.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "sim/instrument.h"

namespace {

// Printed with fputs, so a percent sign needs no doubling here while a backslash does. An option
// lives in three places that have to change together: this text, kOptions, and the chain of
// comparisons in main that acts on it.
const char kUsage[] =
    "usage: bx340-sim [options]\n"
    "Answers as a BX340 instrument on a pty; prints the pty's path on the first line\n"
    "and runs until interrupted (SIGINT, SIGTERM), serving one session after another\n"
    "as hosts open and close the pty.\n"
    "\n"
    "  --link PATH                 keep a symlink PATH -> pty (removed on exit)\n"
    "  --model TEXT                model code of the kind reply (default BX340CS)\n"
    "  --firmware V                firmware version field (default V1.180; V1.170: no acks)\n"
    "  --serial S                  serial number (default 00123456)\n"
    "  --rate BYTES_PER_S          throughput limit (default 1000000; 0 = unlimited)\n"
    "  --date YYYY-MM-DD           day the default content is dated back from (default today)\n"
    "  --ring FFF-LLL              voice block ring, hexadecimal (default 002-7A7)\n"
    "  --clip YYMMDD_HHMMSS-SSS-EEE  a recording (repeat; replaces the default ones)\n"
    "  --no-clips                  an empty voice memory\n"
    "  --dives N                   N generated dives (default 5)\n"
    "  --trip                      a week's dive trip: 40 dives on 7 days and 25 clips,\n"
    "                              18 of them recorded during a dive (replaces the defaults)\n"
    "  --no-dives                  an empty dive log\n"
    "  --serve-block LOGNO:FILE    serve the 4096 bytes of FILE for log LOGNO (repeat)\n"
    "  --block-chunk BYTES         write size of a dive log block (default 1024)\n"
    "  --verbose                   trace commands and replies on standard error\n"
    "\n"
    "Faults (texts take \\r \\n \\t \\\\ \\xHH escapes):\n"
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
    "\n"
    "Scripted faults (repeat; all that match a request apply):\n"
    "  --fault CMD[@R[+]]:ACTION   CMD is a command name (#detail, lp, #cdcwait) or a whole\n"
    "                              line (lp000003); @R: only its R-th request since start,\n"
    "                              @R+: the R-th and every later one (default: every one).\n"
    "                              The first #detail is identification's; the closing\n"
    "                              #detail after an index load or transfer is @2+.\n"
    "    silent                    no reply\n"
    "    hang-up                   close the pty when it arrives\n"
    "    reply=BYTES               send BYTES instead of the reply\n"
    "    stall-after=K             send K bytes of the reply (or block, clip), then stop\n"
    "    hang-up-after=K           send K bytes of the reply (or block, clip), then close\n"
    "    append=BYTES              send BYTES right after the reply (an over-long block)\n"
    "    unsolicited=MS:BYTES      send BYTES MS milliseconds after it arrived, unasked\n"
    "  BYTES is text with \\r \\n \\t \\\\ \\xHH escapes, hex:HEXDIGITS, or @FILE.\n"
    "  Examples:\n"
    "    --fault lp000002@2:hang-up-after=3000   hang up inside block 2, second request\n"
    "    --fault '#detail@2+:silent'             no reply to any closing #detail\n"
    "    --fault '#detail:reply=\\x01\\x02\\r\\n'    a detail reply of control characters\n"
    "    --no-dives --fault lh:unsolicited=200:@record.bin   a record after an empty history\n"
    "  --help                      this text\n"
    "  --version                   the program's version\n"
    "An option's value follows it (--rate 9600) or is joined with = (--rate=9600); -- ends the options.\n";

// A usage error: the wording of every program of the project, exit 2.
[[noreturn]] void die(const std::string& message) {
  // std::exit does not unwind main, so this belongs to the time before the instrument is started;
  // the callers all run while options are read and checked.
  std::exit(bx::reportUsageError("bx340-sim", message));
}

// The run itself failed (the pty, the link): exit 1.
[[noreturn]] void failRun(const std::string& message) {
  std::fprintf(stderr, "bx340-sim: %s\n", message.c_str());
  std::exit(1);
}

// Names stand here without the dashes that main compares with. The second field is true for an
// option that takes a value; value() in main dereferences option.value unchecked, so a branch that
// calls it needs true here.
const std::vector<bx::KnownOption> kOptions = {
    {"help", false, 'h'},     {"version", false},         {"link", true},          {"model", true},
    {"firmware", true},       {"serial", true},           {"rate", true},          {"date", true},
    {"ring", true},           {"clip", true},             {"no-clips", false},     {"dives", true},
    {"trip", false},          {"fault", true},            {"no-dives", false},     {"serve-block", true},
    {"block-chunk", true},    {"verbose", false},         {"kind-reply", true},    {"detail-reply", true},
    {"gser-reply", true},     {"silent", true},           {"hang-up-on", true},    {"voice-stall", true},
    {"voice-shortfall", true}, {"voice-hang-up-after", true}, {"voice-extra", true}, {"no-cdcwait-reply", false},
    {"block-extra", true},    {"block-hang-up-after", true}, {"profile-size", true},
};

// One pass from left to right, in which a backslash and the character after it are consumed
// together: an escaped backslash followed by n gives a backslash and an n, not a line feed.
// Unknown escapes come out as they were typed, backslash included.
std::string unescape(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash in last place has nothing to pair with and is copied as it is; the test also
    // keeps s[++i] below inside the text.
    if (s[i] != '\\' || i + 1 == s.size()) {
      r.push_back(s[i]);
      continue;
    }
    switch (s[++i]) {
      case 'r': r.push_back('\r'); break;
      case 'n': r.push_back('\n'); break;
      case 't': r.push_back('\t'); break;
      case '\\': r.push_back('\\'); break;
      case 'x':
        // i stands on the x, so both digits exist when i + 2 is still an index. With fewer than
        // two hex digits the backslash and x are kept and the rest follows as plain text. The
        // casts matter because isxdigit is undefined for a negative char.
        if (i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
          r.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
          i += 2;
        } else {
          r.push_back('\\'), r.push_back('x');
        }
        break;
      default: r.push_back('\\'), r.push_back(s[i]); break;
    }
  }
  return r;
}

// Reads the whole text as a non-negative number or ends the program; option only serves the
// message. The default base is 10 rather than 0, so that zero-padded date fields such as 08 are
// not taken for octal.
long long number(const std::string& option, const std::string& text, int base = 10) {
  // strtoll sets errno on overflow but does not clear it on success, so a value left from an
  // earlier call would reject a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, base);
  // end stops at the first character that does not belong to the number: for 12x it points at the
  // x and the text is refused.
  if (text.empty() || errno != 0 || *end != '\0' || v < 0) die("bad number for " + option + ": " + text);
  return v;
}

// "BYTES[:M]"
void bytesAndAttempts(const std::string& option, const std::string& text, int64_t& bytes, int& attempts) {
  const size_t colon = text.find(':');
  // Without a colon, find returns npos and substr takes the whole text: 3000 means 3000 bytes on 1
  // attempt, 3000:2 the same on 2. A colon with nothing after it ends in number's error.
  bytes = number(option, text.substr(0, colon));
  attempts = colon == std::string::npos ? 1 : static_cast<int>(number(option, text.substr(colon + 1)));
}

// Takes the 21 characters that voiceIndexEntry writes: 240315_101530-2D0-2F7 is 15 March 2024,
// 10:15:30, blocks 0x2D0 to 0x2F7. The length is tested first, which makes the fixed positions
// valid.
bx::sim::VoiceClip parseClip(const std::string& text) {
  // YYMMDD_HHMMSS-SSS-EEE
  if (text.size() != 21 || text[6] != '_' || text[13] != '-' || text[17] != '-') die("bad --clip: " + text);
  auto two = [&](size_t at) { return static_cast<int>(number("--clip", text.substr(at, 2))); };
  bx::sim::VoiceClip clip;
  clip.date = {2000 + two(0), two(2), two(4)};
  clip.hour = two(7);
  clip.minute = two(9);
  clip.second = two(11);
  // Block numbers are hexadecimal, unlike the date and time. An end below the start is let
  // through: it means a clip that wraps past the end of the ring, which voiceClipSize counts
  // separately.
  clip.startBlock = static_cast<int>(number("--clip", text.substr(14, 3), 16));
  clip.endBlock = static_cast<int>(number("--clip", text.substr(18, 3), 16));
  return clip;
}

bx::sim::Date parseDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') die("bad --date: " + text);
  return {static_cast<int>(number("--date", text.substr(0, 4))), static_cast<int>(number("--date", text.substr(5, 2))),
          static_cast<int>(number("--date", text.substr(8, 2)))};
}

std::vector<char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path + ": " + std::strerror(errno));
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bx::sim::DiveBlock readBlock(const std::string& path) {
  const std::vector<char> bytes = readFile(path);
  // The size has to be checked before the memcpy, which copies a full block whatever the file
  // held.
  if (bytes.size() != bx::sim::kDiveBlockBytes) die(path + " holds " + std::to_string(bytes.size()) + " bytes, not 4096");
  bx::sim::DiveBlock block;
  std::memcpy(block.data(), bytes.data(), block.size());
  return block;
}

// BYTES of a fault: escaped text, hex:DIGITS or @FILE.
std::vector<uint8_t> faultBytes(const std::string& text) {
  // The two prefixes are tested on the raw text, before escapes are resolved. Bytes that should
  // themselves begin with @ can therefore be written with \x40 first, which unescape turns into
  // the sign after this test.
  if (text.rfind("@", 0) == 0) {
    const std::vector<char> bytes = readFile(text.substr(1));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }
  std::vector<uint8_t> bytes;
  if (text.rfind("hex:", 0) == 0) {
    const std::string digits = text.substr(4);
    // Digits are taken in pairs: hex:0D0A gives 0x0D and 0x0A. A bare hex: is valid and gives no
    // bytes.
    if (digits.size() % 2 != 0) die("odd number of hex digits: " + text);
    for (size_t i = 0; i < digits.size(); i += 2) bytes.push_back(static_cast<uint8_t>(number("--fault", digits.substr(i, 2), 16)));
    return bytes;
  }
  const std::string plain = unescape(text);
  return std::vector<uint8_t>(plain.begin(), plain.end());
}

// CMD[@R[+]]:ACTION[=ARG]
bx::sim::CommandFault parseFault(const std::string& faultText) {
  using A = bx::sim::CommandFault::Action;
  bx::sim::CommandFault f;
  // The first colon ends the command and later ones stay in the action:
  // lh:unsolicited=200:hex:0D0A splits into lh and unsolicited=200:hex:0D0A.
  const size_t colon = faultText.find(':');
  if (colon == std::string::npos || colon == 0) die("bad --fault (CMD[@R[+]]:ACTION): " + faultText);
  std::string target = faultText.substr(0, colon);
  // Only the part before the colon is searched, so the @ of an @FILE argument is not mistaken for
  // a request number. lp000003@2+ becomes command lp000003, request 2, andLater true. Without an
  // @, request keeps the default from CommandFault.
  if (const size_t at = target.find('@'); at != std::string::npos) {
    std::string request = target.substr(at + 1);
    target.resize(at);
    if (!request.empty() && request.back() == '+') {
      f.andLater = true;
      request.pop_back();
    }
    f.request = static_cast<int>(number("--fault", request));
    if (f.request < 1) die("--fault counts requests from 1: " + faultText);
  }
  // Needed besides the colon test, once the @ part is cut off: @2:silent has text before its colon
  // but no command.
  if (target.empty()) die("bad --fault, no command: " + faultText);
  f.command = target;
  const std::string action = faultText.substr(colon + 1);
  // The first = separates verb and argument, so an argument may hold more of them: reply=a=b sends
  // a=b.
  const size_t eq = action.find('=');
  const std::string verb = action.substr(0, eq);
  const std::string arg = eq == std::string::npos ? "" : action.substr(eq + 1);
  // Compares whether an = was given, not whether text follows it: silent=1 and a bare reply end
  // the program, while reply= is a valid reply of no bytes.
  auto needs = [&](bool wantsArgument) {
    if (wantsArgument != (eq != std::string::npos)) die("bad --fault action " + action + " (see --help)");
  };
  if (verb == "silent") {
    needs(false), f.action = A::Silence;
  } else if (verb == "hang-up") {
    needs(false), f.action = A::HangUp;
  } else if (verb == "reply") {
    needs(true), f.action = A::Reply, f.bytes = faultBytes(arg);
  } else if (verb == "stall-after") {
    needs(true), f.action = A::StallAfter, f.count = number("--fault", arg);
  } else if (verb == "hang-up-after") {
    needs(true), f.action = A::HangUpAfter, f.count = number("--fault", arg);
  } else if (verb == "append") {
    needs(true), f.action = A::Append, f.bytes = faultBytes(arg);
  } else if (verb == "unsolicited") {
    needs(true);
    // Again the first colon only, so the bytes may use the hex: form. count is milliseconds here,
    // but a number of bytes for the two -after actions.
    const size_t sep = arg.find(':');
    if (sep == std::string::npos) die("unsolicited needs MS:BYTES: " + faultText);
    f.action = A::Unsolicited, f.count = number("--fault", arg.substr(0, sep)), f.bytes = faultBytes(arg.substr(sep + 1));
  } else {
    die("unknown --fault action " + verb + " (see --help)");
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string link;
  bool verbose = false;
  bool haveDate = false, noClips = false, noDives = false, trip = false;
  bx::sim::Date date = bx::sim::Date::today();
  int diveCount = 5;
  std::vector<bx::sim::VoiceClip> clips;
  bx::sim::Config c;

  // read.error is looked at only after the loop, so a --help or --version among the options
  // returned still answers and exits first.
  const bx::ReadOptions read = bx::readOptions(args, kOptions);
  std::set<std::string> given;
  // Where two options set the same field, the one handled last stays, as with --model and
  // --kind-reply; --clip, --fault, --silent and --hang-up-on add up instead.
  for (const bx::GivenOption& option : read.options) {
    const std::string& a = option.name;
    given.insert(a);
    auto value = [&option]() -> std::string { return *option.value; };
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      return bx::outputWritten("bx340-sim") ? 0 : 1;
    } else if (a == "--link") {
      link = value();
    } else if (a == "--model") {
      c.kindReply = "OK " + value() + "\r\n";
    } else if (a == "--version") {
      std::printf("bx340-sim %s\n", BX_VERSION);
      return bx::outputWritten("bx340-sim") ? 0 : 1;
    } else if (a == "--firmware") {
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
      // Both ends are hexadecimal and belong to the ring: 002-7A7 is blocks 2 to 1959.
      c.ring.first = static_cast<int>(number(a, v.substr(0, dash), 16));
      c.ring.last = static_cast<int>(number(a, v.substr(dash + 1), 16));
    } else if (a == "--clip") {
      clips.push_back(parseClip(value()));
    } else if (a == "--no-clips") {
      noClips = true;
    } else if (a == "--dives") {
      diveCount = static_cast<int>(number(a, value()));
    } else if (a == "--trip") {
      trip = true;
    } else if (a == "--fault") {
      c.faults.push_back(parseFault(value()));
    } else if (a == "--no-dives") {
      noDives = true;
    } else if (a == "--serve-block") {
      const std::string v = value();
      const size_t colon = v.find(':');
      if (colon == std::string::npos) die("--serve-block needs LOGNO:FILE");
      c.rawBlocks[static_cast<int>(number(a, v.substr(0, colon)))] = readBlock(v.substr(colon + 1));
    } else if (a == "--block-chunk") {
      // Raises 0 to 1, as a write size of 0 would never get through a block.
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
    }
  }
  if (!read.error.empty()) die(read.error);
  // Content options that the chosen content would silently override.
  for (const auto& [option, over] : {std::pair{"--dives", "--trip"}, std::pair{"--dives", "--no-dives"},
                                     std::pair{"--clip", "--no-clips"}}) {
    // given is complete by now, so the order on the command line does not matter. Other mixes
    // pass: --trip with --no-dives keeps the trip's clips beside an empty dive log, and --trip
    // with --clip keeps its dives beside the clips given.
    if (given.count(option) && given.count(over)) die(std::string(option) + " does not apply with " + over);
  }
  // Without --date the config keeps its own default, while the content below is dated back from
  // today.
  if (haveDate) c.referenceDate = date;
  bx::sim::Trip tripContent;
  if (trip) tripContent = bx::sim::tripContent(date);
  c.clips = noClips ? std::vector<bx::sim::VoiceClip>{}
            : !clips.empty() ? clips
            : trip ? tripContent.clips
                   : bx::sim::defaultVoiceClips(date);
  c.dives = noDives ? std::vector<bx::sim::Dive>{} : trip ? tripContent.dives : bx::sim::generateDives(date, diveCount);

  // Block the signals before any thread starts, then wait for them here.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // A new thread inherits the mask of the one that creates it, so both signals are left to the
  // sigwait below. Unblocked, either of them would end the process at once and leave the symlink
  // behind.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // With SIGPIPE ignored, printing the path into a closed pipe shows up as a failed write, which
  // the outputWritten check handles, instead of killing the process before the link is removed.
  signal(SIGPIPE, SIG_IGN);

  bx::sim::Instrument instrument(c);
  if (verbose) instrument.setTrace([](const std::string& line) { std::fprintf(stderr, "bx340-sim: %s\n", line.c_str()); });
  std::string error;
  if (!instrument.start(error)) failRun(error);

  if (!link.empty()) {
    struct stat st{};
    // lstat looks at the link itself, so one left over from a killed run is found and replaced
    // even when the pty it points to is gone. Anything else at that path is refused rather than
    // deleted.
    if (::lstat(link.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) failRun(link + " exists and is not a symlink");
      ::unlink(link.c_str());
    }
    // symlink does not overwrite, hence the removal above. The link comes before the path is
    // printed, so a program waiting for that line can use it at once.
    if (::symlink(instrument.slavePath().c_str(), link.c_str()) != 0) {
      failRun("symlink " + link + ": " + std::strerror(errno));
    }
  }
  std::printf("%s\n", instrument.slavePath().c_str());
  // Whoever started us reads the path from this line: without it the run is
  // of no use.
  if (!bx::outputWritten("bx340-sim")) {
    if (!link.empty()) ::unlink(link.c_str());
    return 1;
  }

  int signo = 0;
  // Returns at once if a signal arrived during start-up, since a blocked signal stays pending.
  sigwait(&stopSignals, &signo);
  instrument.stop();
  if (!link.empty()) ::unlink(link.c_str());
  return 0;
}
