/*
 * Makes up the content of the simulated instrument and encodes it. Dives come from generateDives
 * or tripContent and become blocks in encodeDiveBlock, which samples a DepthProfile; clips become
 * index text, a size in bytes from voiceClipSize and looping audio from ClipAudio. Only
 * Date::today reads the clock: pseudo-random values start from fixed seeds, so the same reference
 * date and arguments give the same content. Dives carry UTC times, while the trip is planned in
 * JST and its clips stay in JST. The functions share no changeable state and need no order of
 * calls.
 */
#include "sim/content.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace bx::sim {

namespace {

// Pads with zeros to width but does not cut: 7 in width 2 gives 07, 123 gives 123. A negative
// value counts as 0. Digits come off the low end first, so they go through buf and are written
// back to front.
void appendDigits(std::string& out, int value, int width) {
  char buf[16];
  int n = 0;
  unsigned v = static_cast<unsigned>(value < 0 ? 0 : value);
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (int i = n; i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(buf[--n]);
}

// Writes exactly width digits, from the top nibble down: 0x2F7 in width 3 takes shifts 8, 4 and 0.
// Higher digits of a larger value are dropped, unlike in appendDigits.
void appendHex(std::string& out, int value, int width) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) {
    out.push_back(kDigits[(static_cast<unsigned>(value) >> shift) & 0xF]);
  }
}

uint8_t bcd(int value) {
  value = std::clamp(value, 0, 99);
  return static_cast<uint8_t>(((value / 10) << 4) | (value % 10));
}

// Low byte first: 1834 (0x072A) is stored as 2A 07. Higher bits than the low 16 are lost.
void putU16(DiveBlock& block, size_t offset, unsigned value) {
  block[offset] = static_cast<uint8_t>(value & 0xFF);
  block[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

Date Date::today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// Goes either way: -3 from 1 March 2024 sets day -2, which becomes 27 February. Converting there
// and back in UTC keeps the local time zone and daylight saving out of it.
Date Date::plusDays(int days) const {
  // timegm normalises an out-of-range day of month; noon keeps clear of any
  // leap-second edge.
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day + days;
  t.tm_hour = 12;
  const std::time_t when = timegm(&t);
  std::tm out{};
  gmtime_r(&when, &out);
  return Date{out.tm_year + 1900, out.tm_mon + 1, out.tm_mday};
}

// ---- Voice memory ---------------------------------------------------------

int64_t voiceClipSize(const VoiceClip& clip, const VoiceRing& ring) {
  // Both ends of a clip count, hence the + 1 below. Empty blocks inside its span hold no audio and
  // are taken off: 0x3E0 to 0x410 is 992 to 1040, 49 blocks less the 24 from 1000 to 1023, leaving
  // 25.
  const int64_t start = clip.startBlock;
  const int64_t end = clip.endBlock;
  int64_t size = 0;
  if (end >= start) {
    size = (end - start + 1) * kVoiceBlockBytes;
    if (start < kFirstEmptyBlock && end >= kFirstEmptyBlock + kEmptyBlockCount) {
      size -= kEmptyBlockCount * kVoiceBlockBytes;
    }
  } else {
    // Wrapped: the blocks from start to ring.last plus those from ring.first to end, two inclusive
    // counts and so + 2. With ring 002-7A7, 0x79C to 0x005 gives 12 + 4 = 16.
    size = (end - start + ring.last - ring.first + 2) * kVoiceBlockBytes;
    // A wrapped clip passes the empty blocks if it starts before them or ends behind them.
    if (start < kFirstEmptyBlock || end >= kFirstEmptyBlock + kEmptyBlockCount) {
      size -= kEmptyBlockCount * kVoiceBlockBytes;
    }
  }
  // With a small ring the empty blocks can outnumber those counted, so the size stops at 0.
  return std::max<int64_t>(size, 0);
}

std::string voiceIndexEntry(const VoiceClip& clip) {
  std::string s;
  s.reserve(21);
  appendDigits(s, clip.date.year % 100, 2);
  appendDigits(s, clip.date.month, 2);
  appendDigits(s, clip.date.day, 2);
  s.push_back('_');
  appendDigits(s, clip.hour, 2);
  appendDigits(s, clip.minute, 2);
  appendDigits(s, clip.second, 2);
  s.push_back('-');
  appendHex(s, clip.startBlock, 3);
  s.push_back('-');
  appendHex(s, clip.endBlock, 3);
  return s;
}

std::string voiceIndexText(const std::vector<VoiceClip>& clips, const VoiceRing& ring) {
  std::string s;
  // The fixed part is 16 characters: the count in 4, the ring in 9 and the closing 3; an entry
  // takes 22 with its comma.
  s.reserve(16 + clips.size() * 22);
  // The count is hexadecimal too: 25 clips are written as 0019.
  appendHex(s, static_cast<int>(clips.size()), 4);
  s.push_back('(');
  appendHex(s, ring.first, 3);
  s.push_back('-');
  appendHex(s, ring.last, 3);
  s.push_back(')');
  for (const VoiceClip& clip : clips) {
    s.push_back(',');
    s += voiceIndexEntry(clip);
  }
  s += ",\r\n";
  return s;
}

std::vector<VoiceClip> defaultVoiceClips(Date reference) {
  // Oldest first, as the instrument lists them.
  return {
      {reference.plusDays(-900), 10, 15, 30, 0x2D0, 0x2F7},  // 40 blocks
      {reference.plusDays(-400), 14, 2, 11, 0x2F8, 0x307},   // 16 blocks
      {reference.plusDays(-150), 9, 41, 5, 0x3E0, 0x410},    // across 1000..1023: 25 of 49
      {reference.plusDays(-60), 11, 20, 45, 0x411, 0x415},   // 5 blocks: too short to list
      {reference.plusDays(-20), 16, 5, 0, 0x79C, 0x005},     // wrapped: 12 + 4 blocks
      {reference.plusDays(-2), 8, 30, 0, 0x006, 0x015},      // 16 blocks
  };
}

// Renders one cycle of 80000 samples, 160000 bytes, up front, so read only has to copy. The same
// recording number gives the same bytes again.
ClipAudio::ClipAudio(int recording) {
  // Four phrases of eight quarter-second notes and a half-second rest: ten
  // seconds that repeat. Notes walk a major pentatonic scale from a root that
  // differs per recording; each phrase comes home to the root.
  constexpr int kRate = 8000;
  constexpr int kNote = kRate / 4;
  constexpr int kPhraseNotes = 8;
  constexpr int kRestNotes = 2;
  constexpr int kPhrases = 4;
  constexpr int kSamples = kPhrases * (kPhraseNotes + kRestNotes) * kNote;
  static const double kRoots[] = {261.63, 293.66, 329.63, 349.23, 392.00, 440.00, 220.00, 246.94};
  static const int kScale[] = {0, 2, 4, 7, 9, 12, 14, 16};
  const int k = recording < 0 ? -recording : recording;
  const double root = kRoots[k % 8];
  const double pi = std::acos(-1.0);

  uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(k + 1);
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // The high half is used because the low bits of such a generator repeat after short periods.
    return seed >> 16;
  };

  // Starts out silent: the loops below write only the eight notes of a phrase, so the two note
  // lengths after them stay as the rest.
  cycle_.assign(static_cast<size_t>(kSamples) * 2, 0);
  int degree = 0;
  for (int phrase = 0; phrase < kPhrases; ++phrase) {
    for (int note = 0; note < kPhraseNotes; ++note) {
      if (note == kPhraseNotes - 1) {
        degree = 0;
      } else {
        // A step of -2 to 2 along the scale, held to the eight entries of kScale. As the last note
        // resets degree, the next phrase also sets out from the root.
        degree = std::clamp(degree + static_cast<int>(next() % 5) - 2, 0, 7);
      }
      const double freq = root * std::pow(2.0, kScale[degree] / 12.0);
      const int base = (phrase * (kPhraseNotes + kRestNotes) + note) * kNote;
      for (int i = 0; i < kNote; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The level rises over 80 samples (10 ms) and falls to exactly 0 over the last 200 (25
        // ms), so notes join without a click.
        const double attack = std::min(1.0, i / 80.0);
        const double release = std::min(1.0, (kNote - 1 - i) / 200.0);
        const double env = attack * release * std::exp(-t / 0.15);
        const double w = 2.0 * pi * freq * t;
        const double v = std::sin(w) + 0.35 * std::sin(2 * w) + 0.15 * std::sin(3 * w);
        // The three partials add up to at most 1.5, so the peak stays within 10500 and fits
        // int16_t without clamping.
        const auto s = static_cast<int16_t>(std::lround(7000.0 * env * v));
        const size_t at = static_cast<size_t>(base + i) * 2;
        cycle_[at] = static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF);
        cycle_[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
      }
    }
  }
}

// Nothing is remembered between calls, so offsets can be read in any order. Offset 159990 with n
// 20 copies the last 10 bytes of the cycle, then 10 from its start; only the first piece can begin
// inside the cycle. out must have room for n bytes.
void ClipAudio::read(uint64_t offset, uint8_t* out, size_t n) const {
  size_t pos = static_cast<size_t>(offset % cycle_.size());
  while (n > 0) {
    const size_t take = std::min(n, cycle_.size() - pos);
    std::memcpy(out, cycle_.data() + pos, take);
    out += take;
    n -= take;
    pos = 0;
  }
}

std::vector<uint8_t> ClipAudio::bytes(uint64_t offset, size_t n) const {
  std::vector<uint8_t> v(n);
  read(offset, v.data(), n);
  return v;
}

// ---- Dive logs ------------------------------------------------------------

int profileRecordCount(const Dive& dive) {
  const int sampling = std::max(1, dive.sampling);
  // One record at the start and one per interval: 50 minutes at 20 s is 3000 / 20 + 1 = 151.
  const int64_t records = static_cast<int64_t>(std::max(0, dive.diveTimeMinutes)) * 60 / sampling + 1;
  // 504 records of 8 bytes end at 4032, where the header of the block begins. A longer dive is
  // squeezed into that time, as encodeDiveBlock takes its length from this count.
  return static_cast<int>(std::min<int64_t>(records, 504));
}

namespace {

// Depth in cm at `t` seconds of a dive of `total` seconds.
struct DepthProfile {
  // Times in seconds bound the phases: descent, bottom, ascent to the stop, stop, final ascent.
  // They are laid out backwards from total, and the bottom phase gets what is left.
  double maxCm = 0, total = 0, descent = 0, bottomEnd = 0, stopStart = 0, stopEnd = 0;
  double stopCm = 0;

  DepthProfile(const Dive& dive, double totalSeconds) : maxCm(std::max(0, dive.maxDepthCm)), total(totalSeconds) {
    // Dives deeper than 10 m get a stop of 180 s at 5 m; for others stopCm, hold and last are 0
    // and the ascent ends at the surface at total.
    const bool stop = maxCm > 1000;
    stopCm = stop ? 500 : 0;
    double down = maxCm / 30.0;                                   // 18 m/min
    double up = (maxCm - stopCm) / 15.0;                          // 9 m/min
    double hold = stop ? 180.0 : 0.0;
    double last = stopCm / 15.0;
    const double needed = down + up + hold + last;
    // A dive too short for its phases has them shrunk by one factor, which leaves no bottom time
    // but still ends at total.
    if (needed > total && needed > 0) {
      const double scale = total / needed;
      down *= scale, up *= scale, hold *= scale, last *= scale;
    }
    descent = down;
    stopEnd = total - last;
    stopStart = stopEnd - hold;
    bottomEnd = stopStart - up;
  }

  double bottom(double t) const {
    const double pi = std::acos(-1.0);
    // Swings between maxCm and 92 percent of it every 300 s, and gives maxCm at t = descent, so it
    // joins the descent without a jump.
    return maxCm * (1.0 - 0.04 * (1.0 - std::cos(2 * pi * (t - descent) / 300.0)));
  }

  double at(double t) const {
    if (t <= 0 || total <= 0) return 0;
    // The comparisons run in time order, so a division is reached only inside its own phase, whose
    // length is then above 0.
    if (t < descent) return maxCm * t / descent;
    if (t < bottomEnd) return bottom(t);
    if (t < stopStart) {
      // A shrunk dive has no bottom phase, so its ascent starts from maxCm; otherwise it starts
      // where the swing of bottom() has got to.
      const double from = bottomEnd > descent ? bottom(bottomEnd) : maxCm;
      return from + (stopCm - from) * (t - bottomEnd) / (stopStart - bottomEnd);
    }
    if (t < stopEnd) return stopCm;
    if (t >= total) return 0;
    return stopCm * (total - t) / (total - stopEnd);
  }
};

}  // namespace

// Writes up to 504 records from offset 0 and a header from 4032, whose maximum, mean and minimum
// are gathered in the record loop, so it has to be filled afterwards. Bytes not written stay 0. A
// negative profileSizeField means the true record count.
DiveBlock encodeDiveBlock(const Dive& dive, int profileSizeField) {
  DiveBlock block{};
  const int records = profileRecordCount(dive);
  const int sampling = std::max(1, dive.sampling);
  const double total = static_cast<double>(records - 1) * sampling;
  const DepthProfile profile(dive, total);

  int maxDepth = 0;
  int64_t depthSum = 0;
  int minTemperature = 32767;
  double loading = 0;
  for (int i = 0; i < records; ++i) {
    const double t = static_cast<double>(i) * sampling;
    const int depth = std::clamp(static_cast<int>(std::lround(profile.at(t))), 0, 65535);
    // Temperature follows depth: from 253 at the surface to 221 at maxCm, half the depth gives
    // 237.
    const double ratio = profile.maxCm > 0 ? depth / profile.maxCm : 0.0;
    const int temperature = std::clamp(
        static_cast<int>(std::lround(dive.surfaceTemperatureTenths +
                                     (dive.bottomTemperatureTenths - dive.surfaceTemperatureTenths) * ratio)),
        -32768, 32767);
    const int gas = std::clamp(
        static_cast<int>(std::lround(dive.startGasPressure +
                                     (dive.endGasPressure - dive.startGasPressure) * (total > 0 ? t / total : 0))),
        0, 255);
    // Grows with depth and time and never falls: 18 m for 750 s adds up to 15, the most the nibble
    // holds.
    loading += depth / 100.0 * sampling / 900.0;
    const int n2 = std::clamp(static_cast<int>(loading), 0, 15);
    const int o2 = std::clamp(depth / 400, 0, 15);
    uint8_t flags = 0;
    for (const SampleFlag& f : dive.sampleFlags) {
      if (f.sample == i) flags |= f.flags;
    }
    const size_t at = static_cast<size_t>(i) * 8;
    putU16(block, at, static_cast<unsigned>(depth));
    // Two's complement: -18 is stored as 0xFFEE, bytes EE FF.
    putU16(block, at + 2, static_cast<uint16_t>(static_cast<int16_t>(temperature)));
    block[at + 4] = static_cast<uint8_t>(gas);
    block[at + 5] = static_cast<uint8_t>((n2 << 4) | o2);
    block[at + 6] = static_cast<uint8_t>(std::clamp(dive.o2per, 0, 255));
    block[at + 7] = flags;
    maxDepth = std::max(maxDepth, depth);
    depthSum += depth;
    minTemperature = std::min(minTemperature, temperature);
  }

  // May run past midnight: 23:40 plus 52 minutes is 1472, stored as 00:32, while the date remains
  // that of entry.
  const int exit = dive.entryHour * 60 + dive.entryMinute + std::max(0, dive.diveTimeMinutes);
  block[4032] = bcd(dive.entryMinute);
  block[4033] = bcd(dive.entryHour);
  block[4034] = bcd(exit % 60);
  block[4035] = bcd((exit / 60) % 24);
  block[4036] = bcd(dive.date.day);
  block[4037] = bcd(dive.date.month);
  block[4038] = bcd(dive.date.year % 100);
  block[4039] = static_cast<uint8_t>(std::clamp(dive.sampling, 0, 255));
  block[4040] = dive.dayCount;
  block[4041] = dive.cns;
  block[4042] = dive.warning;
  block[4043] = dive.information;
  block[4044] = dive.safeFactor;
  block[4045] = dive.pressureOnEntry;
  block[4046] = dive.o2Percent;
  // Has to end before 4064, where the dive time is written next.
  std::copy(dive.bodyNitrogen.begin(), dive.bodyNitrogen.end(), block.begin() + 4048);
  putU16(block, 4064, static_cast<unsigned>(std::clamp(dive.diveTimeMinutes, 0, 65535)));
  putU16(block, 4066, static_cast<unsigned>(maxDepth));
  putU16(block, 4068, static_cast<unsigned>(records > 0 ? std::lround(static_cast<double>(depthSum) / records) : 0));
  putU16(block, 4070, static_cast<uint16_t>(static_cast<int16_t>(records > 0 ? minTemperature : 0)));
  putU16(block, 4072, static_cast<unsigned>(profileSizeField >= 0 ? std::min(profileSizeField, 65535) : records));
  putU16(block, 4074, dive.otu);
  return block;
}

std::vector<Dive> generateDives(Date reference, int count) {
  std::vector<Dive> dives;
  if (count <= 0) return dives;
  dives.reserve(static_cast<size_t>(count));
  constexpr int kSpanDays = 1000;
  for (int i = 0; i < count; ++i) {
    const int age = count - 1 - i;  // 0 for the newest
    Dive d;
    d.logNumber = i;
    // Spreads the dives evenly: five fall 1003, 753, 503, 253 and 3 days before reference. A
    // single dive takes 3 days, without dividing by 0.
    d.date = reference.plusDays(-3 - (count > 1 ? age * kSpanDays / (count - 1) : 0));
    d.dayCount = static_cast<uint8_t>(1 + i % 3);
    // Chosen by age, so the newest dive is the reef dive whatever the count, and five dives show
    // each kind once.
    switch (age % 5) {
      case 0:  // reef dive in the morning
        d.entryHour = 0, d.entryMinute = 30, d.diveTimeMinutes = 45, d.maxDepthCm = 1834;
        d.surfaceTemperatureTenths = 253, d.bottomTemperatureTenths = 221;
        break;
      case 1:  // night dive: 15:20 UTC is 00:20 of the next day in JST
        d.entryHour = 15, d.entryMinute = 20, d.diveTimeMinutes = 38, d.maxDepthCm = 1200;
        d.surfaceTemperatureTenths = 270, d.bottomTemperatureTenths = 262;
        d.information = 0x08;  // battery low
        break;
      case 2:  // under ice, below zero
        d.entryHour = 2, d.entryMinute = 10, d.diveTimeMinutes = 30, d.maxDepthCm = 950, d.sampling = 10;
        d.surfaceTemperatureTenths = 5, d.bottomTemperatureTenths = -18;
        d.startGasPressure = 210, d.endGasPressure = 110;
        break;
      case 3:  // deep nitrox dive, past midnight UTC, with warnings on the way up
        d.entryHour = 23, d.entryMinute = 40, d.diveTimeMinutes = 52, d.maxDepthCm = 3250;
        d.surfaceTemperatureTenths = 241, d.bottomTemperatureTenths = 168;
        d.o2per = 32, d.o2Percent = 32, d.cns = 18, d.otu = 25, d.safeFactor = 1;
        d.warning = 0x07, d.endGasPressure = 45;
        d.sampleFlags = {{100, 0x02}, {101, 0x02}, {138, 0x01}, {140, 0x21}};
        break;
      default:  // long and shallow
        d.entryHour = 5, d.entryMinute = 0, d.diveTimeMinutes = 95, d.maxDepthCm = 620, d.sampling = 30;
        d.surfaceTemperatureTenths = 285, d.bottomTemperatureTenths = 279;
        d.pressureOnEntry = 196;
        break;
    }
    for (size_t c = 0; c < d.bodyNitrogen.size(); ++c) {
      d.bodyNitrogen[c] = static_cast<uint8_t>(
          std::min<int>(255, static_cast<int>(c) * 3 + d.maxDepthCm / 200 + d.diveTimeMinutes / 10));
    }
    dives.push_back(std::move(d));
  }
  return dives;
}

std::vector<Dive> defaultDives(Date reference) { return generateDives(reference, 5); }

namespace {

// Minutes since midnight JST of trip day `day`, and the clock parts of it.
struct JstMoment {
  Date date;
  int minutes = 0;  // 0..1439
};

// Brings minutes before 0 or past 1439 back into one day and moves the date along. Division rounds
// towards 0, so negatives are handled apart: -100 gives -(1539 / 1440) = -1, thus minute 1340 of
// the day before.
JstMoment jstAt(Date day, int minutes) {
  const int dayShift = minutes >= 0 ? minutes / 1440 : -((1439 - minutes) / 1440);
  return {day.plusDays(dayShift), minutes - dayShift * 1440};
}

// Small deterministic generator (a linear congruential one), so the trip
// does not depend on the standard library's distributions.
class TripRandom {
 public:
  explicit TripRandom(uint32_t seed) : state_(seed) {}
  // low must not exceed high. A call moves the state on, so adding, dropping or reordering a draw
  // in tripContent changes what is drawn after it.
  int between(int low, int high) {  // inclusive
    state_ = state_ * 1664525u + 1013904223u;
    return low + static_cast<int>((state_ >> 8) % static_cast<uint32_t>(high - low + 1));
  }

 private:
  uint32_t state_;
};

// Rounded up, so clip lengths computed from it are never too short.
constexpr int kVoiceSecondsPerBlock = 9;  // 130560 bytes of 8 kHz 16-bit audio: 8.16 s

}  // namespace

Trip tripContent(Date reference) {
  Trip trip;
  TripRandom random(0x7B1Du);
  const Date firstDay = reference.plusDays(-8);
  static const int kDivesPerDay[7] = {5, 6, 6, 6, 6, 6, 5};  // 40

  struct Span {
    Date day;
    int entry = 0, exit = 0;  // minutes since midnight JST of `day`
  };
  std::vector<Span> spans;
  for (int d = 0; d < 7; ++d) {
    const Date day = firstDay.plusDays(d);
    int entry = 7 * 60 + random.between(0, 40);  // the first boat leaves early
    for (int n = 0; n < kDivesPerDay[d]; ++n) {
      // Only the last dive of a six-dive day; it waits until at least 18:30.
      const bool night = n == kDivesPerDay[d] - 1 && kDivesPerDay[d] == 6;
      if (night) entry = std::max(entry, 18 * 60 + 30 + random.between(0, 30));
      Dive dive;
      dive.logNumber = static_cast<int>(trip.dives.size());
      dive.dayCount = static_cast<uint8_t>(n + 1);
      dive.sampling = 20;
      dive.diveTimeMinutes = night ? random.between(40, 50) : random.between(38, 62) - n * 2;
      // Deepest first, shallower through the day (a common dive plan).
      dive.maxDepthCm = night ? random.between(900, 1400) : std::max(800, random.between(2400, 3200) - n * 350);
      dive.surfaceTemperatureTenths = night ? random.between(265, 275) : random.between(272, 290);
      dive.bottomTemperatureTenths = dive.surfaceTemperatureTenths - dive.maxDepthCm / 100 - random.between(0, 8);
      dive.startGasPressure = random.between(195, 210);
      dive.endGasPressure = random.between(50, 90);
      dive.o2Percent = static_cast<uint8_t>(n % 2 == 0 ? 32 : 21);  // nitrox on alternate dives
      dive.o2per = dive.o2Percent;
      dive.cns = static_cast<uint8_t>(4 + n * 3);
      dive.otu = static_cast<uint16_t>(6 + n * 4);
      dive.pressureOnEntry = 198;
      if (night) dive.information = 0x08;  // torch-lit, battery low by day's end
      if (dive.maxDepthCm > 3000) dive.warning = 0x02;  // ascent too fast near the end
      for (size_t c = 0; c < dive.bodyNitrogen.size(); ++c) {
        dive.bodyNitrogen[c] = static_cast<uint8_t>(std::min<int>(255, static_cast<int>(c) * 3 + n * 10 + dive.maxDepthCm / 200));
      }
      // The block keeps UTC: nine hours earlier, which for a morning dive is
      // the day before.
      const JstMoment utc = jstAt(day, entry - 9 * 60);
      // An entry at 07:20 JST is minute 440; less 540 that is -100, so it is stored as 22:20 on
      // the day before.
      dive.date = utc.date;
      dive.entryHour = utc.minutes / 60;
      dive.entryMinute = utc.minutes % 60;
      // Keeps the local day and times for placing clips, and has to read dive before it is moved
      // into trip.dives.
      spans.push_back({day, entry, entry + dive.diveTimeMinutes});
      entry += dive.diveTimeMinutes + random.between(70, 120);  // surface interval
      trip.dives.push_back(std::move(dive));
    }
  }

  // Clips: during 18 dives spread over the week, and one a day outside every
  // dive: in the surface interval after the first dive on even days, ashore
  // in the evening on odd ones. Blocks follow one another through the ring,
  // around the empty blocks 1000..1023.
  constexpr int kInside = 18;
  int nextBlock = 0x010;
  // Gives a clip the next free blocks, both ends included; one that would reach into the empty
  // blocks starts at 1024 instead. No wrap is handled: 18 clips of at most 20 blocks and 7 of at
  // most 14 take 458, from block 16 on. Times stay in JST, unlike those of the dives.
  auto addClip = [&](Date day, int minutes, int blocks) {
    if (nextBlock < kFirstEmptyBlock && nextBlock + blocks > kFirstEmptyBlock) nextBlock = kFirstEmptyBlock + kEmptyBlockCount;
    const JstMoment at = jstAt(day, minutes);
    trip.clips.push_back({at.date, at.minutes / 60, at.minutes % 60, random.between(0, 59), nextBlock, nextBlock + blocks - 1});
    nextBlock += blocks;
  };
  const int count = static_cast<int>(spans.size());
  for (int i = 0, dayIndex = 0; i < count; ++i) {
    const Span& span = spans[static_cast<size_t>(i)];
    // True for exactly 18 of the 40 values of i, evenly spread: i * 18 / 40 in whole numbers first
    // steps up at i = 2, from 0 to 1.
    if ((i + 1) * kInside / count > i * kInside / count) {
      const int blocks = random.between(8, 20);
      // The latest start that keeps the clip inside the dive: 20 blocks are 180 s, or 3 minutes,
      // so 5 before exit. The 2 spare minutes take up the random seconds addClip adds.
      const int latest = span.exit - 2 - (blocks * kVoiceSecondsPerBlock + 59) / 60;
      addClip(span.day, std::min(latest, span.entry + random.between(2, 25)), blocks);
      ++trip.clipsInsideDives;
    }
    const bool firstOfDay = i == 0 || !(spans[static_cast<size_t>(i - 1)].day == span.day);
    const bool lastOfDay = i + 1 == count || !(spans[static_cast<size_t>(i + 1)].day == span.day);
    // Drawn for each dive even when neither branch uses it; drawing it inside them would shift the
    // random values that follow.
    const int blocks = random.between(8, 14);  // at most 126 s
    if (dayIndex % 2 == 0 && firstOfDay) {
      // The shortest surface interval is 70 minutes: 10 after exit, and the
      // clip over at least 15 before the next entry.
      addClip(span.day, span.exit + 10 + random.between(0, 40), blocks);
    } else if (dayIndex % 2 == 1 && lastOfDay) {
      addClip(span.day, span.exit + 30 + random.between(0, 60), blocks);  // may be past midnight
    }
    if (lastOfDay) ++dayIndex;
  }
  return trip;
}

// Little-endian fields at offsets 0, 16 and 24, the last one 4 bytes wide; the other bytes stay 0.
HistoryRecord historyRecord(uint16_t recordNo, uint16_t numberOfLogs, uint32_t highestPlusOne) {
  HistoryRecord r{};
  r[0] = static_cast<uint8_t>(recordNo & 0xFF);
  r[1] = static_cast<uint8_t>(recordNo >> 8);
  r[16] = static_cast<uint8_t>(numberOfLogs & 0xFF);
  r[17] = static_cast<uint8_t>(numberOfLogs >> 8);
  for (int i = 0; i < 4; ++i) r[24 + i] = static_cast<uint8_t>((highestPlusOne >> (8 * i)) & 0xFF);
  return r;
}

}  // namespace bx::sim
