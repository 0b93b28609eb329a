#pragma once
// Field decoders of the 4096-byte dive log block. The block has no struct laid
// over it: every field is fetched by one call with its byte offset, so that a
// reader can match each call with the block layout.
//
// Layout in short: bytes 0..4031 hold 504 profile records of 8 bytes; bytes
// 4032..4095 hold the dive header (dates as BCD, numbers little-endian).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bx {

using DiveLogBlock = std::vector<uint8_t>;  // 4096 bytes when complete

inline constexpr int kDiveLogBlockSize = 4096;
inline constexpr int kDiveLogRecordSize = 8;

// Header offsets.
inline constexpr int kEntryMinuteOffset = 4032;
inline constexpr int kEntryHourOffset = 4033;
inline constexpr int kExitMinuteOffset = 4034;
inline constexpr int kExitHourOffset = 4035;
inline constexpr int kDayOffset = 4036;
inline constexpr int kMonthOffset = 4037;
inline constexpr int kYearOffset = 4038;
inline constexpr int kSamplingOffset = 4039;
inline constexpr int kDayCountOffset = 4040;
inline constexpr int kCnsOffset = 4041;
inline constexpr int kWarningOffset = 4042;
inline constexpr int kInformationOffset = 4043;
inline constexpr int kSafeFactorOffset = 4044;
inline constexpr int kPressureOnEntryOffset = 4045;
inline constexpr int kO2PerOffset = 4046;
inline constexpr int kBodyNitrogenOffset = 4048;  // 16 bytes
inline constexpr int kBodyNitrogenCount = 16;
inline constexpr int kDiveTimeOffset = 4064;
inline constexpr int kMaxDepthOffset = 4066;
inline constexpr int kAveDepthOffset = 4068;
inline constexpr int kTemperatureOffset = 4070;
inline constexpr int kProfileSizeOffset = 4072;
inline constexpr int kOtuOffset = 4074;

// A null block stands for a buffer that does not exist: the decoder logs
// "<name>:start=%d data is nil!" and returns 0. A byte outside the block throws
// std::out_of_range; only the CSV writer's profile walk can meet that.
int NSDataToInt(const DiveLogBlock* block, int offset);   // byte, 0..255
int NSData2ToInt(const DiveLogBlock* block, int offset);  // u16 LE, 0..65535
int bcd2bin(const DiveLogBlock* block, int offset);       // no digit check: 0..165

struct DateOffsets {
  int year, month, day, hour, minute;
};
inline constexpr DateOffsets kEntryOffsets{kYearOffset, kMonthOffset, kDayOffset, kEntryHourOffset,
                                           kEntryMinuteOffset};
inline constexpr DateOffsets kExitOffsets{kYearOffset, kMonthOffset, kDayOffset, kExitHourOffset,
                                          kExitMinuteOffset};

// The BCD fields are a UTC date and time; these show it in Japan Standard
// Time. Flag 1: "yyyy/MM/dd" and "HH:mm"; any other flag: "yyyy-MM-dd" and
// "HH-mm". No text when the fields are not a valid date and time.
std::optional<std::string> NSDataToNSDateJST(const DiveLogBlock* block, DateOffsets offsets, int flag);
std::optional<std::string> NSDataToNSTimeJST(const DiveLogBlock* block, DateOffsets offsets, int flag);
// yyyymmdd of the JST date; kInvalidDiveDateNumber for invalid fields.
int NSDataToDateIntJST(const DiveLogBlock* block, DateOffsets offsets);

// The date number of a dive whose date fields are not a date: the earliest
// search date, so that such a dive is listed under the widest search range
// (and can still be downloaded) but not under the narrower ones.
inline constexpr int kInvalidDiveDateNumber = 20220101;

// Scaled values, in the single-precision steps the instrument's data is
// defined with. Each one prints as the exact decimal with the number of
// decimals its CSV column uses (2 for depth and pressure, 1 for temperature).
float DiveLogDepth(int raw);                // u16 / 100
float DiveLogHeaderTemperature(int raw);    // s16 / 10, single precision
float DiveLogRecordTemperature(int raw);    // s16 / 10, sign fix-up in double
float DiveLogPressure(int raw);             // byte * 5.12 hPa

}  // namespace bx
