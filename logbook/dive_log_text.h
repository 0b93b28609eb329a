#pragma once
// Texts made from a dive log block: the row of the dive log list, the base
// name and file name of its CSV file, and the locale-independent number
// formatting the CSV writer uses. The row and name functions expect a
// complete block (they read header bytes only).
#include <string>

#include "logbook/block_decoders.h"

namespace bx {

// Shown in place of the date or time of a dive whose date fields are not a
// valid date and time. They keep the shape of the real text so that a list
// row and a CSV line still read as usual, and consist of letters and the
// separator only, so they are safe in a file name (no "/" when the flag is
// not 1, never an empty name).
inline constexpr const char* kDatePlaceholderSlashed = "xxxx/xx/xx";  // flag 1
inline constexpr const char* kDatePlaceholderDashed = "xxxx-xx-xx";   // other flags
inline constexpr const char* kTimePlaceholderColon = "xx:xx";         // flag 1
inline constexpr const char* kTimePlaceholderDashed = "xx-xx";        // other flags

// NSDataToNSDateJST / NSDataToNSTimeJST with the placeholder above for
// invalid fields (and for a null block, after the decoders' log lines).
std::string DiveLogDateText(const DiveLogBlock* block, DateOffsets offsets, int flag);
std::string DiveLogTimeText(const DiveLogBlock* block, DateOffsets offsets, int flag);

// "%@ %@ %dmin": entry date yyyy/MM/dd, entry time HH:mm, dive time. E.g. "2023/05/15 05:30 42min".
std::string DiveLogRowText(const DiveLogBlock& block);
// "%@_%@_%d": entry date yyyy-MM-dd, entry time HH-mm, dive time. E.g. "2023-05-15_05-30_45".
std::string DiveLogBaseName(const DiveLogBlock& block);
// "%@_profile.csv" with the base name.
std::string DiveLogCsvFileName(const DiveLogBlock& block);

// Decimal integer, as "%d" (std::to_chars: no locale involved).
void AppendInt(std::string& out, int value);
// Fixed-point with the given decimals, as "%.Nf" in the C locale, whatever
// the process locale is ("18.34", never "18,34").
void AppendFixed(std::string& out, float value, int decimals);

}  // namespace bx
