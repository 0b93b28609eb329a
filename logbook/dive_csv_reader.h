#pragma once
// Reads a dive CSV file as DiveLogCsvSave writes it back into the values of
// the dive: the summary lines and the profile rows. The file may have been
// edited by hand, so every line is checked and a file that does not have the
// writer's shape gives an error text naming the line, never a partial dive.
// A leading byte-order mark and CR LF line ends (what an editor may add) are
// accepted; everything else must read as the writer wrote it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logbook/wall_clock.h"

namespace bx {

// The largest file the reader takes: a summary and 512 rows of every flag are
// about 33 KB; anything far larger is not one of our files.
inline constexpr size_t kDiveCsvMaxBytes = 256 * 1024;
// Rows the writer can give for a profile size beyond the block's room.
inline constexpr int kDiveCsvMaxRows = 512;

// Bit masks as the block holds them (the CSV names each set bit).
namespace dive_warning {
inline constexpr int kSlow = 0x01, kDeco = 0x02, kDecoDepth = 0x04, kPo2 = 0x08, kO2 = 0x10, kMaxDepth = 0x20,
                     kOutOfRange = 0x80;
}
namespace dive_information {
inline constexpr int kSensorError = 0x04, kBatteryLow = 0x08, kTemperatureError = 0x10, kDeviceError = 0x20;
}
namespace record_warning {
inline constexpr int kSlow = 0x01, kDeco = 0x02, kDepth = 0x04, kPo2 = 0x08, kO2 = 0x10, kDalm = 0x20, kOut = 0x80;
}

// One profile row. Numbers keep the file's exact decimals as whole units.
struct DiveProfileRecord {
  int32_t timeSeconds = 0;
  int32_t depthCm = 0;             // depth in m x 100
  int32_t temperatureTenths = 0;   // degrees Celsius x 10
  uint8_t gasPressure = 0;
  uint8_t n2Level = 0;
  uint8_t o2Level = 0;
  uint8_t o2Percent = 0;
  uint8_t warning = 0;             // record_warning bits
};

struct DiveTimeOfDay {
  int hour = 0, minute = 0;
};

// The dive as the file tells it. Dates and times are those the lists show
// (the block's UTC fields in Japan Standard Time); a placeholder
// ("xxxx-xx-xx", "xx:xx") leaves the value empty.
struct DiveCsv {
  std::optional<WallClockTime> entry;  // date line and entry time line
  std::optional<DiveTimeOfDay> exitTime;
  int sampling = 0;
  int dayCount = 0;
  int cns = 0;
  int warning = 0;       // dive_warning bits
  int information = 0;   // dive_information bits
  int safeFactor = 0;
  int pressureOnEntryPa = 0;  // the file's hPa with two decimals, x 100
  int o2Percent = 0;
  int diveTimeMinutes = 0;
  int maxDepthCm = 0;
  int aveDepthCm = 0;
  int temperatureTenths = 0;
  int profileSize = 0;   // as the file states it; may exceed the rows
  int otu = 0;
  std::array<uint8_t, 16> bodyNitrogen{};
  std::vector<DiveProfileRecord> profile;

  // The writer stops at record 512 when the profile size is larger: the
  // file then holds 512 rows and says so by its profile size.
  bool profileCut() const { return profileSize > static_cast<int>(profile.size()); }
};

struct DiveCsvRead {
  DiveCsv dive;
  std::string error;  // empty when the file was read; else "line N: what was wrong"
  bool ok() const { return error.empty(); }
};

DiveCsvRead ReadDiveCsvText(std::string_view text);
// Reads at most kDiveCsvMaxBytes (one more to tell a larger file).
DiveCsvRead ReadDiveCsvFile(const std::string& path);

// The warning words of a bit mask, comma-separated ("SLOW,DECO_DEPTH"); the
// same words the file uses.
std::string DiveWarningWords(int warning);
std::string DiveInformationWords(int information);
std::string RecordWarningWords(int warning);

}  // namespace bx
