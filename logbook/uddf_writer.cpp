#include "logbook/uddf_writer.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstring>

#include "logbook/saved_names.h"
#include "logbook/scaled_number.h"
#include "logbook/wall_clock.h"
#include "platform/text.h"

namespace bx {
namespace {

constexpr size_t kFlushBytes = 64 * 1024;
// 0 degrees Celsius in hundredths of a kelvin. A temperature in tenths is multiplied by 10 and
// added: 185 (18.5 degrees) gives 1850 + 27315 = 29165, written 291.65.
constexpr int kKelvinHundredths = 27315;
constexpr const char* kDiveComputerId = "divecomputer";
constexpr const char* kReplacement = "\xEF\xBF\xBD";

void appendXmlText(std::string& out, std::string_view text, bool markup);

// xs:dateTime without a zone: the wall-clock time as the lists show it.
void appendDateTime(std::string& out, const WallClockTime& t, int second) {
  char year[8];
  const auto end = std::to_chars(year, year + sizeof year, t.year).ptr;
  out.append(static_cast<size_t>(std::max<ptrdiff_t>(0, 4 - (end - year))), '0');
  out.append(year, end);
  out += '-';
  AppendTwoDigits(out, t.month);
  out += '-';
  AppendTwoDigits(out, t.day);
  out += 'T';
  AppendTwoDigits(out, t.hour);
  out += ':';
  AppendTwoDigits(out, t.minute);
  out += ':';
  AppendTwoDigits(out, second);
}

std::string dayText(const WallClockTime& t) {
  std::string text;
  appendDateTime(text, t, 0);
  // The first 10 characters are the date, as in 2023-05-15, which relies on the year being padded
  // to four digits.
  return text.substr(0, 10);
}

// <name>text</name>
void element(std::string& out, const char* name, std::string_view text) {
  out += '<';
  out += name;
  out += '>';
  AppendXmlEscaped(out, text);
  out += "</";
  out += name;
  out += ">\n";
}

void numberElement(std::string& out, const char* name, int64_t value, int decimals) {
  out += '<';
  out += name;
  out += '>';
  AppendScaledShortest(out, value, decimals);
  out += "</";
  out += name;
  out += ">\n";
}

void link(std::string& out, std::string_view ref) {
  out += "<link ref=\"";
  AppendXmlEscaped(out, ref);
  out += "\"/>\n";
}

// Characters that may stand in an xs:ID after its first letter.
std::string idPart(std::string_view text) {
  std::string id;
  for (char ch : text) {
    const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                      ch == '-' || ch == '_' || ch == '.';
    // Works byte by byte, so a character of two UTF-8 bytes becomes two underscores. The callers
    // put a prefix that begins with a letter in front, which lets the part itself begin with a
    // digit.
    id += keep ? ch : '_';
  }
  return id;
}

std::string_view withoutSuffix(std::string_view name, std::string_view suffix) {
  if (name.ends_with(suffix)) name.remove_suffix(suffix.size());
  return name;
}

constexpr int64_t kPascalPerBar = 100000;

// A record's O2 percentage that names a mix; 0 (or a byte past 100) names none.
bool isMixPercent(int o2) { return o2 > 0 && o2 <= 100; }

constexpr std::string_view kMixIdPrefix = "mix_o2_";
std::string mixId(int o2) { return std::string(kMixIdPrefix) + std::to_string(o2); }

// One waypoint's text, composed in place: a lifetime's export holds
// millions of them, and a string append per tag was most of its time.
class WaypointText {
 public:
  // The tags of the longest waypoint (four alarms, cns, otu, a mix switch)
  // are under 300 characters, and it holds seven numbers.
  static constexpr size_t kRoom = 300 + 7 * kScaledNumberMaxChars;

  void text(std::string_view piece) {
    assert(static_cast<size_t>(at_ - buffer_) + piece.size() <= kRoom);
    std::memcpy(at_, piece.data(), piece.size());
    at_ += piece.size();
  }
  void number(int64_t units, int decimals) {
    assert(static_cast<size_t>(at_ - buffer_) + kScaledNumberMaxChars <= kRoom);
    at_ = WriteScaledShortest(at_, units, decimals);
  }
  std::string_view view() const { return {buffer_, static_cast<size_t>(at_ - buffer_)}; }

 private:
  char buffer_[kRoom];
  char* at_ = buffer_;
};

// Record warnings as UDDF alarm values, where one fits; the rest (no alarm
// value fits them) go into the dive's notes as the file's words.
struct AlarmWord {
  int mask;
  const char* alarm;  // nullptr: no UDDF alarm value fits
};
// The bits are tested one by one, so a record with several gets several entries; kDeco and kDepth
// share the value deco.
constexpr AlarmWord kAlarmWords[] = {{record_warning::kSlow, "ascent"}, {record_warning::kDeco, "deco"},
                                     {record_warning::kDepth, "deco"},  {record_warning::kPo2, nullptr},
                                     {record_warning::kO2, nullptr},    {record_warning::kDalm, nullptr},
                                     {record_warning::kOut, "error"}};

constexpr int kMalfunctionBits =
    dive_information::kSensorError | dive_information::kTemperatureError | dive_information::kDeviceError;

}  // namespace

struct UddfStreamWriter::State {
  UddfSink sink;
  std::string out;
  bool ok = true;
  std::string day;                  // the open repetition group's day
  std::vector<std::string> groups;  // every group id given, to keep ids unique
  bool profileOpen = false;
  // Indexed by O2 percentage; isMixPercent keeps the index within 1 to 100.
  bool usedMix[101] = {};

  // After a failure the sink is not called again and later text is thrown away, so the result of
  // the last flush, in finish, covers all earlier ones.
  bool flush() {
    if (out.empty()) return ok;
    ok = ok && sink(out);
    out.clear();
    return ok;
  }
  bool flushIfFull() { return out.size() < kFlushBytes || flush(); }

  void generator(int64_t seconds) {
    out += "<generator>\n";
    element(out, "name", "Bnthvxdl");
    element(out, "type", "converter");
    element(out, "version", BX_VERSION);
    // Rounds down for times before zero as well, so the seconds stay within 0 to 59: -1 gives
    // minute -1 and second 59, where plain division would give minute 0 and second -1.
    const int64_t minutes = seconds >= 0 ? seconds / 60 : -((-seconds + 59) / 60);
    out += "<datetime>";
    appendDateTime(out, WallClockFromMinutes(minutes), static_cast<int>(seconds - minutes * 60));
    out += "Z</datetime>\n</generator>\n";
  }

  void mediadata(const std::vector<UddfClip>& clips) {
    if (clips.empty()) return;
    out += "<mediadata>\n";
    for (const auto& clip : clips) {
      out += "<audio id=\"";
      AppendXmlEscaped(out, clip.id);
      out += "\">\n";
      if (!clip.title.empty()) element(out, "title", clip.title);
      element(out, "objectname", clip.objectName);
      out += "</audio>\n";
      flushIfFull();
    }
    out += "</mediadata>\n";
  }

  // The opening tags wait for the first instrument that is known, so that a list without one
  // writes nothing; the closing tags depend on the same ids list. Of several instruments with the
  // same id the first is written, which includes those without a serial number, as they share one
  // plain id.
  void diver(const std::vector<InstrumentIdentity>& instruments) {
    std::vector<std::string> ids;
    for (const auto& instrument : instruments) {
      if (!instrument.known()) continue;
      const std::string id = UddfDiveComputerId(instrument);
      if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
      if (ids.empty()) {
        // The owner's personal data is required; nothing is known of it, so
        // its names stay empty rather than made up.
        out += "<diver>\n<owner id=\"owner\">\n<personal>\n<firstname></firstname>\n<lastname></lastname>\n"
               "</personal>\n<equipment>\n";
      }
      ids.push_back(id);
      out += "<divecomputer id=\"";
      AppendXmlEscaped(out, id);
      out += "\">\n";
      element(out, "name", instrument.model.empty() ? instrument.serialNumber : instrument.model);
      if (!instrument.model.empty()) element(out, "model", instrument.model);
      if (!instrument.serialNumber.empty()) element(out, "serialnumber", instrument.serialNumber);
      if (!instrument.firmware.empty()) {
        out += "<notes>\n";
        element(out, "para", "firmware " + instrument.firmware);
        out += "</notes>\n";
      }
      out += "</divecomputer>\n";
    }
    if (!ids.empty()) out += "</equipment>\n</owner>\n</diver>\n";
  }

  // Closes the group before it, or opens profiledata when this is the first; the group opened here
  // stays open until the next call or finish.
  void openGroup(const std::string& thisDay) {
    if (!profileOpen) {
      out += "<profiledata>\n";
      profileOpen = true;
    } else {
      out += "</repetitiongroup>\n";
    }
    day = thisDay;
    std::string id = "day_" + day;
    // A day met again (dives given out of order) gets a group of its own.
    for (int n = 2; std::find(groups.begin(), groups.end(), id) != groups.end(); ++n) {
      id = "day_" + day + "_" + std::to_string(n);
    }
    groups.push_back(id);
    out += "<repetitiongroup id=\"" + id + "\">\n";
  }

  void dive(const UddfDive& d) {
    const DiveCsv& csv = *d.dive;
    out += "<dive id=\"";
    AppendXmlEscaped(out, d.id);
    out += "\">\n<informationbeforedive>\n";
    if (!d.diveComputerId.empty()) link(out, d.diveComputerId);
    for (const auto& clipId : d.clipIds) link(out, clipId);
    out += "<datetime>";
    appendDateTime(out, *csv.entry, 0);
    out += "</datetime>\n";
    numberElement(out, "surfacepressure", csv.pressureOnEntryPa, 0);
    out += "</informationbeforedive>\n";

    const size_t samples = std::min(csv.profile.size(), static_cast<size_t>(kUddfMaxSamples));
    int lowestTenths = csv.temperatureTenths;
    // The mix breathed first: the first record's, else the summary's.
    int mix = samples > 0 && isMixPercent(csv.profile[0].o2Percent) ? csv.profile[0].o2Percent : csv.o2Percent;
    if (!isMixPercent(mix)) mix = 0;
    const int firstMix = mix;
    std::string unmatched;  // "PO2 at 120 s" for warnings with no alarm value
    if (samples > 0) {
      out += "<samples>\n";
      for (size_t i = 0; i < samples; ++i) {
        const auto& r = csv.profile[i];
        WaypointText w;
        w.text("<waypoint>");
        for (const auto& a : kAlarmWords) {
          if (!(r.warning & a.mask)) continue;
          if (a.alarm) {
            w.text("<alarm>");
            w.text(a.alarm);
            w.text("</alarm>");
          } else {
            if (!unmatched.empty()) unmatched += ", ";
            unmatched += RecordWarningWords(a.mask) + " at " + std::to_string(r.timeSeconds) + " s";
          }
        }
        const bool last = i + 1 == samples;
        if (last) {
          w.text("<cns>");
          w.number(csv.cns, 2);  // percent as a fraction
          w.text("</cns>");
        }
        w.text("<depth>");
        w.number(r.depthCm, 2);
        w.text("</depth><divetime>");
        w.number(r.timeSeconds, 0);
        w.text("</divetime>");
        if (last) {
          w.text("<otu>");
          w.number(csv.otu, 0);
          w.text("</otu>");
        }
        if (i > 0 && isMixPercent(r.o2Percent) && r.o2Percent != mix) {
          mix = r.o2Percent;
          usedMix[mix] = true;
          w.text("<switchmix ref=\"");
          w.text(kMixIdPrefix);
          w.number(mix, 0);
          w.text("\"/>");
        }
        w.text("<tankpressure>");
        w.number(r.gasPressure * kPascalPerBar, 0);
        w.text("</tankpressure><temperature>");
        w.number(int64_t{r.temperatureTenths} * 10 + kKelvinHundredths, 2);
        w.text("</temperature></waypoint>\n");
        out += w.view();
        lowestTenths = std::min(lowestTenths, r.temperatureTenths);
      }
      out += "</samples>\n";
      // The tank's first and last pressure; its pressure at the start is
      // required, so a dive without samples has no tank data.
      out += "<tankdata>\n";
      if (firstMix != 0) {
        usedMix[firstMix] = true;
        link(out, mixId(firstMix));
      }
      numberElement(out, "tankpressurebegin", csv.profile[0].gasPressure * kPascalPerBar, 0);
      numberElement(out, "tankpressureend", csv.profile[samples - 1].gasPressure * kPascalPerBar, 0);
      out += "</tankdata>\n";
    }

    out += "<informationafterdive>\n";
    numberElement(out, "greatestdepth", csv.maxDepthCm, 2);
    numberElement(out, "averagedepth", csv.aveDepthCm, 2);
    numberElement(out, "diveduration", int64_t{csv.diveTimeMinutes} * 60, 0);
    numberElement(out, "lowesttemperature", int64_t{lowestTenths} * 10 + kKelvinHundredths, 2);
    if (csv.information & kMalfunctionBits) element(out, "equipmentmalfunction", "dive-computer");
    if (csv.warning || csv.information || !unmatched.empty()) {
      out += "<notes>\n";
      if (csv.warning) element(out, "para", "warning: " + DiveWarningWords(csv.warning));
      if (csv.information) element(out, "para", "information: " + DiveInformationWords(csv.information));
      if (!unmatched.empty()) element(out, "para", "record warnings: " + unmatched);
      out += "</notes>\n";
    }
    out += "</informationafterdive>\n</dive>\n";
  }

  // Has to run after the last dive, since usedMix fills up while dives are written; each mix is
  // defined once however many dives breathed it.
  void gasdefinitions() {
    bool any = false;
    for (int o2 = 1; o2 <= 100; ++o2) {
      if (!usedMix[o2]) continue;
      if (!any) out += "<gasdefinitions>\n";
      any = true;
      out += "<mix id=\"" + mixId(o2) + "\">\n";
      element(out, "name", o2 == 21 ? std::string("air") : "EAN" + std::to_string(o2));
      numberElement(out, "o2", o2, 2);
      // The remainder is written as nitrogen: 32 is named EAN32, with o2 0.32 and n2 0.68.
      numberElement(out, "n2", 100 - o2, 2);
      out += "</mix>\n";
    }
    if (any) out += "</gasdefinitions>\n";
  }
};

UddfStreamWriter::UddfStreamWriter(UddfSink sink) : s_(std::make_unique<State>()) {
  s_->sink = std::move(sink);
  s_->out.reserve(kFlushBytes * 2);
}

UddfStreamWriter::~UddfStreamWriter() = default;

bool UddfStreamWriter::begin(int64_t exportTimeUtc, const std::vector<InstrumentIdentity>& instruments,
                             const std::vector<UddfClip>& clips) {
  s_->out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<uddf xmlns=\"http://www.streit.cc/uddf/3.2/\" version=\"3.2.0\">\n";
  s_->generator(exportTimeUtc);
  s_->diver(instruments);
  s_->mediadata(clips);
  return s_->flushIfFull();
}

bool UddfStreamWriter::dive(const UddfDive& d) {
  // A dive without a usable date is skipped without counting as a failure, as it could be placed
  // in no day group.
  if (!d.dive || !d.dive->entry || !WallClockMinutes(*d.dive->entry)) return s_->ok;
  const std::string thisDay = dayText(*d.dive->entry);
  // Compares with the open group only, so dives should come in time order to keep a day in one
  // group.
  if (!s_->profileOpen || thisDay != s_->day) s_->openGroup(thisDay);
  s_->dive(d);
  return s_->flushIfFull();
}

// Call last and once. The buffer is flushed whatever its size, and the result tells whether every
// piece was accepted.
bool UddfStreamWriter::finish() {
  if (s_->profileOpen) s_->out += "</repetitiongroup>\n</profiledata>\n";
  s_->profileOpen = false;
  s_->gasdefinitions();
  s_->out += "</uddf>\n";
  return s_->flush();
}

namespace {

// What becomes of the character at text[i]: XML 1.0 holds neither
// controls (other than tab and line ends) nor bytes that are not UTF-8,
// which are replaced; a format character (a bidi override, a zero-width
// mark) is allowed by XML but would reorder or hide what a logbook program
// shows around it, so it is left out.
struct XmlCharacter {
  enum Verdict { Keep, Drop, Replace } verdict;
  size_t length;  // bytes it takes
};

// A byte that starts no valid sequence is replaced alone, so reading resumes at the very next
// byte. Tab and line ends are let through before the control test, and 0xFFFE and 0xFFFF are
// singled out because XML 1.0 excludes them although UTF-8 can encode them.
XmlCharacter classify(std::string_view text, size_t i) {
  const size_t length = utf8SequenceLength(text, i);
  if (length == 0) return {XmlCharacter::Replace, 1};
  const uint32_t cp = utf8CodePoint(text, i, length);
  if (cp == '\t' || cp == '\n' || cp == '\r') return {XmlCharacter::Keep, length};
  if (isControlCharacter(cp) || cp == 0xFFFE || cp == 0xFFFF) return {XmlCharacter::Replace, length};
  return {isFormatCharacter(cp) ? XmlCharacter::Drop : XmlCharacter::Keep, length};
}

}  // namespace

bool WriteUddf(const UddfLogbook& book, const UddfSink& sink) {
  struct Entry {
    int64_t at;
    const UddfDive* dive;
  };
  std::vector<Entry> order;
  order.reserve(book.dives.size());
  for (const auto& d : book.dives) {
    if (!d.dive || !d.dive->entry) continue;
    if (const auto at = WallClockMinutes(*d.dive->entry)) order.push_back({*at, &d});
  }
  // Equal times fall back to the id, so dives with different ids come out in the same order
  // however they were given.
  std::sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
    return a.at != b.at ? a.at < b.at : a.dive->id < b.dive->id;
  });
  UddfStreamWriter writer(sink);
  if (!writer.begin(book.exportTimeUtc, book.instruments, book.clips)) return false;
  for (const auto& e : order) {
    if (!writer.dive(*e.dive)) return false;
  }
  return writer.finish();
}

std::string UddfDiveComputerId(const InstrumentIdentity& instrument) {
  // From the serial number as the document holds it, so that the next
  // export, reading it back, gives the same id.
  return instrument.serialNumber.empty() ? std::string(kDiveComputerId)
                                         : std::string(kDiveComputerId) + "_" + idPart(XmlCharacters(instrument.serialNumber));
}

std::string UddfDiveId(std::string_view csvFileName) {
  return "dive_" + idPart(withoutSuffix(csvFileName, kDiveFileSuffix));
}

// Only .wav is cut, so the rest of the clip suffix stays: 2023-05-15_05-42_2_voice.wav gives
// clip_2023-05-15_05-42_2_voice.
std::string UddfClipId(std::string_view wavFileName) { return "clip_" + idPart(withoutSuffix(wavFileName, ".wav")); }

void AppendXmlEscaped(std::string& out, std::string_view text) { appendXmlText(out, text, true); }

// Same replacing and dropping as AppendXmlEscaped, but markup characters stay as they are, for
// uses such as an id part that need the plain characters.
std::string XmlCharacters(std::string_view text) {
  std::string out;
  appendXmlText(out, text, false);
  return out;
}

}  // namespace bx

namespace bx {
namespace {

// Defined after its callers, hence the declaration near the top. On each pass i stands at the
// start of a character or a stray byte and moves on by at least one, so the loop ends on malformed
// text too. With markup set, the five characters with a meaning in XML become entities; a
// character to drop adds nothing.
void appendXmlText(std::string& out, std::string_view text, bool markup) {
  for (size_t i = 0; i < text.size();) {
    const char ch = text[i];
    if (markup) switch (ch) {
      case '&': out += "&amp;"; ++i; continue;
      case '<': out += "&lt;"; ++i; continue;
      case '>': out += "&gt;"; ++i; continue;
      case '"': out += "&quot;"; ++i; continue;
      case '\'': out += "&apos;"; ++i; continue;
      default: break;
    }
    const XmlCharacter c = classify(text, i);
    if (c.verdict == XmlCharacter::Replace) out += kReplacement;
    if (c.verdict == XmlCharacter::Keep) out.append(text.substr(i, c.length));
    i += c.length;
  }
}

}  // namespace
}  // namespace bx
