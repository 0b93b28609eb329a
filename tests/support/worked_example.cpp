/*
 * Holds both ends of one conversion: a raw dive block, filled field by field, and the CSV text
 * expected from it. Profile records of 8 bytes start at offset 0, and the dive's summary sits at
 * the end of the block from 4032 on. The two must be changed together, since each CSV value comes
 * from a byte set here.
 */
#include "support/worked_example.h"

#include <cstddef>

namespace bx::test {
namespace {

// Low byte first: 0xFFEC is stored as EC, FF.
void putU16(std::vector<uint8_t>& block, int offset, int value) {
  block[static_cast<size_t>(offset)] = static_cast<uint8_t>(value & 0xFF);
  block[static_cast<size_t>(offset) + 1] = static_cast<uint8_t>(value >> 8);
}

void putRecord(std::vector<uint8_t>& block, int index, int depth, int temperature, int gas, int levels, int o2per,
               int flags) {
  const int at = index * 8;
  putU16(block, at, depth);
  putU16(block, at + 2, temperature);
  block[static_cast<size_t>(at) + 4] = static_cast<uint8_t>(gas);
  block[static_cast<size_t>(at) + 5] = static_cast<uint8_t>(levels);
  block[static_cast<size_t>(at) + 6] = static_cast<uint8_t>(o2per);
  block[static_cast<size_t>(at) + 7] = static_cast<uint8_t>(flags);
}

}  // namespace

std::vector<uint8_t> workedExampleBlock() {
  std::vector<uint8_t> b(4096, 0);
  // Date and time are written as decimal digits in hex, so 0x23 is 23, not 35. The CSV is nine
  // hours ahead of these UTC values: 20:30 on the 14th becomes 05:30 on the 15th.
  b[4038] = 0x23;  // year
  b[4037] = 0x05;  // month
  b[4036] = 0x14;  // day
  b[4033] = 0x20;  // entry hour (UTC)
  b[4032] = 0x30;  // entry minute
  b[4035] = 0x21;  // exit hour
  b[4034] = 0x15;  // exit minute
  b[4039] = 20;    // sampling
  b[4040] = 1;     // day count
  b[4041] = 3;     // cns
  b[4042] = 0x05;  // warning
  b[4043] = 0x08;  // information
  b[4044] = 2;     // safe factor
  // The CSV shows this in steps of 5.12 hPa: 198 * 5.12 = 1013.76.
  b[4045] = 198;   // pressure on entry
  b[4046] = 21;    // o2 percent
  for (int i = 0; i < 16; ++i) b[4048 + static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
  putU16(b, 4064, 45);
  // Depths are in hundredths, so 1834 reads as 18.34.
  putU16(b, 4066, 1834);
  putU16(b, 4068, 1021);
  // A signed 16-bit value in tenths: 0xFFEC is -20, shown as -2.0.
  putU16(b, 4070, 0xFFEC);
  // The number of profile records, matching the two written below.
  putU16(b, 4072, 2);
  putU16(b, 4074, 5);
  putRecord(b, 0, 0, 253, 200, 0x21, 21, 0);
  // Depth 150 gives 1.50 and 0xFFF6, or -10, gives -1.0. The byte 0x30 splits into n2 3 and o2 0,
  // and flags 0x21 print as SLOW and DALM. The time column is the index times the sampling, 1 *
  // 20.
  putRecord(b, 1, 150, 0xFFF6, 198, 0x30, 21, 0x21);
  return b;
}

const char* const kWorkedExampleFileName = "2023-05-15_05-30_45_profile.csv";

const char* const kWorkedExampleCsv =
    "date,2023-05-15\n"
    "entry time,05:30\n"
    "exit time,06:15\n"
    "sampling,20\n"
    "day_count,1\n"
    "cns,3\n"
    "warning,SLOW,DECO_DEPTH,\n"
    "infomation,BATTERY_LOW,\n"
    "safe facter,2\n"
    "pressure on entry,1013.76,hPa\n"
    "o2_per,21\n"
    "dive time,45\n"
    "max depth,18.34\n"
    "ave depth,10.21\n"
    "temperature,-2.0\n"
    "profile size,2\n"
    "otu,5\n"
    "body nitrogen,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,\n"
    "\n"
    "profile\n"
    "time,depth,temperature,gas pressure,n2,o2,o2per,warning\n"
    "0,0.00,25.3,200,2,1,21,\n"
    "20,1.50,-1.0,198,3,0,21,SLOW,DALM,\n";

}  // namespace bx::test
