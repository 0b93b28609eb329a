#pragma once
// What the simulated instrument holds: its voice memory (recordings in a ring
// of blocks, with generated audio) and its dive logs (encoded 4096-byte
// blocks). Pure functions over values; the pty side lives in instrument.h.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bx::sim {

// A calendar date (Gregorian). Plain arithmetic, no time zone.
struct Date {
  int year = 2024;
  int month = 1;
  int day = 1;

  static Date today();  // local calendar date of this machine
  Date plusDays(int days) const;
  friend bool operator==(const Date&, const Date&) = default;
};

// ---- Voice memory ---------------------------------------------------------

inline constexpr int64_t kVoiceBlockBytes = 130560;
inline constexpr int kFirstEmptyBlock = 1000;  // blocks 1000..1023 hold no data
inline constexpr int kEmptyBlockCount = 24;
inline constexpr size_t kAckChunkBytes = 2040;  // one "vx" per chunk

struct VoiceRing {
  int first = 2;
  int last = 1959;
};

// One recording: when it started (local instrument time) and its blocks.
// A recording with endBlock < startBlock wraps from ring.last to ring.first.
struct VoiceClip {
  Date date;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int startBlock = 0;
  int endBlock = 0;
};

// Bytes the instrument sends for the clip. The host computes the same count
// from the index entry, so this follows its rule exactly (signed 32-bit
// arithmetic, the 24 empty blocks taken off as the host does). Never negative.
int64_t voiceClipSize(const VoiceClip& clip, const VoiceRing& ring);

// "YYMMDD_HHMMSS-SSS-EEE" (blocks in upper-case hexadecimal, 3 digits).
std::string voiceIndexEntry(const VoiceClip& clip);

// The whole "vi" reply: "NNNN(FFF-LLL)" header, one element per clip, all
// joined by ",", ending with ",\r\n" (the final element is never a clip).
std::string voiceIndexText(const std::vector<VoiceClip>& clips, const VoiceRing& ring);

// A handful of recordings dated over the last few years before `reference`:
// one wrapped across the ring's end, one across the empty blocks 1000..1023,
// one shorter than 8 blocks.
std::vector<VoiceClip> defaultVoiceClips(Date reference);

// The audio of recording number k: 16-bit little-endian mono PCM at 8000 Hz,
// a short melody at a per-recording pitch that repeats. A function of
// (k, byte offset) only; the repeating cycle is computed once, so any range
// of a clip of any length is produced by copying.
class ClipAudio {
 public:
  explicit ClipAudio(int recording);
  void read(uint64_t offset, uint8_t* out, size_t n) const;
  std::vector<uint8_t> bytes(uint64_t offset, size_t n) const;
  size_t cycleBytes() const { return cycle_.size(); }

 private:
  std::vector<uint8_t> cycle_;
};

// ---- Dive logs ------------------------------------------------------------

inline constexpr size_t kDiveBlockBytes = 4096;
using DiveBlock = std::array<uint8_t, kDiveBlockBytes>;
using HistoryRecord = std::array<uint8_t, 32>;

// Warning bits set on one profile record.
struct SampleFlag {
  int sample = 0;
  uint8_t flags = 0;
};

// A dive as the instrument measured it. The profile (descent, bottom with a
// gentle swell, ascent with a safety stop below 10 m) is generated from it.
struct Dive {
  int logNumber = 0;
  Date date;                    // entry date, UTC
  int entryHour = 0;            // UTC; 15:00 or later is the next day in JST
  int entryMinute = 0;
  int diveTimeMinutes = 45;     // exit time = entry + dive time
  int sampling = 20;            // seconds between profile records
  int maxDepthCm = 1834;        // hundredths of a metre
  int surfaceTemperatureTenths = 253;
  int bottomTemperatureTenths = 221;  // may be negative
  int startGasPressure = 200;
  int endGasPressure = 70;
  int o2per = 21;               // per-record o2per byte
  uint8_t warning = 0;          // header flags
  uint8_t information = 0;
  uint8_t dayCount = 1;
  uint8_t cns = 3;
  uint8_t safeFactor = 2;
  uint8_t pressureOnEntry = 198;  // x 5.12 hPa
  uint8_t o2Percent = 21;         // header o2_per
  std::array<uint8_t, 16> bodyNitrogen{};
  uint16_t otu = 5;
  std::vector<SampleFlag> sampleFlags;
};

// Number of profile records the block of `dive` carries (at most 504).
int profileRecordCount(const Dive& dive);

// The 4096-byte block of the dive. profileSizeField >= 0 replaces only the
// header's profile_size (a fault: the profile itself is not changed).
DiveBlock encodeDiveBlock(const Dive& dive, int profileSizeField = -1);

// `count` dives, log numbers 0..count-1, the newest a few days before
// `reference`, spread over the last years; the variants include a night dive
// entering after 15:00 UTC, an ice dive below 0 degrees, a deep dive with
// warnings and a long shallow one.
std::vector<Dive> generateDives(Date reference, int count);
std::vector<Dive> defaultDives(Date reference);  // generateDives(reference, 5)

// ---- A dive trip -----------------------------------------------------------
//
// A week of diving as an instrument holds it afterwards: 40 dives on the 7
// days ending two days before `reference` (five or six a day from early
// morning to a night dive, surface intervals of an hour and more), and 25
// voice clips, 18 of them recorded during a dive and 7 on the boat or ashore.
// Deterministic: the same reference date gives the same trip.
//
// The two lists show time on one clock. A dive block keeps UTC and the dive
// log list shows it in JST (UTC+9, no daylight saving time). A voice index
// entry is shown as it stands, without conversion: the instrument stamps
// clips with its own clock, which is the JST the dive list shows. So a clip
// recorded during a dive carries a time between that dive's entry and exit
// in JST, while the dive's block says the same moment in UTC (an 07:30 dive
// is 22:30 UTC of the day before). Clips "inside" a dive start at least two
// minutes after entry and end before exit; the others start at least ten
// minutes away from every dive, so minute-precision list texts agree.
struct Trip {
  std::vector<Dive> dives;       // log numbers 0..39, oldest first
  std::vector<VoiceClip> clips;  // oldest first, each long enough to be listed
  int clipsInsideDives = 0;
};
Trip tripContent(Date reference);

// "lh" record: u16 No. at 0, u16 number of logs at 16, u32 highest log
// number plus one at 24, little-endian, the rest zero.
HistoryRecord historyRecord(uint16_t recordNo, uint16_t numberOfLogs, uint32_t highestPlusOne);

}  // namespace bx::sim
