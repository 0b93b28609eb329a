#include "logbook/uddf_writer.h"

#include <algorithm>
#include <charconv>

#include "logbook/scaled_number.h"
#include "logbook/wall_clock.h"

namespace bx {
namespace {

constexpr size_t kFlushBytes = 64 * 1024;
constexpr int kKelvinHundredths = 27315;
constexpr const char* kDiveComputerId = "divecomputer";
constexpr const char* kReplacement = "\xEF\xBF\xBD";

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
    id += keep ? ch : '_';
  }
  return id;
}

std::string_view withoutSuffix(std::string_view name, std::string_view suffix) {
  if (name.ends_with(suffix)) name.remove_suffix(suffix.size());
  return name;
}

class Writer {
 public:
  Writer(const UddfLogbook& logbook, const UddfSink& sink) : book_(logbook), sink_(sink) {}

  bool run() {
    out_.reserve(kFlushBytes * 2);
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<uddf xmlns=\"http://www.streit.cc/uddf/3.2/\" version=\"3.2.0\">\n";
    generator();
    diver();
    mediadata();
    if (!profiledata()) return false;
    out_ += "</uddf>\n";
    return flush();
  }

 private:
  bool flush() {
    if (out_.empty()) return ok_;
    ok_ = ok_ && sink_(out_);
    out_.clear();
    return ok_;
  }

  bool flushIfFull() { return out_.size() < kFlushBytes || flush(); }

  void generator() {
    out_ += "<generator>\n";
    element(out_, "name", "Bnthvxdl");
    element(out_, "type", "converter");
    element(out_, "version", BX_VERSION);
    const int64_t seconds = book_.exportTimeUtc;
    const int64_t minutes = seconds >= 0 ? seconds / 60 : -((-seconds + 59) / 60);
    out_ += "<datetime>";
    appendDateTime(out_, WallClockFromMinutes(minutes), static_cast<int>(seconds - minutes * 60));
    out_ += "Z</datetime>\n</generator>\n";
  }

  void mediadata() {
    if (book_.clips.empty()) return;
    out_ += "<mediadata>\n";
    for (const auto& clip : book_.clips) {
      out_ += "<audio id=\"";
      AppendXmlEscaped(out_, clip.id);
      out_ += "\">\n";
      if (!clip.title.empty()) element(out_, "title", clip.title);
      element(out_, "objectname", clip.objectName);
      out_ += "</audio>\n";
      flushIfFull();
    }
    out_ += "</mediadata>\n";
  }

  void diver() {
    const auto& instrument = book_.instrument;
    if (!instrument.known()) return;
    // The owner's personal data is required; nothing is known of it, so its
    // names stay empty rather than made up.
    out_ += "<diver>\n<owner id=\"owner\">\n<personal>\n<firstname></firstname>\n<lastname></lastname>\n</personal>\n"
            "<equipment>\n<divecomputer id=\"";
    out_ += kDiveComputerId;
    out_ += "\">\n";
    element(out_, "name", instrument.model.empty() ? instrument.serialNumber : instrument.model);
    if (!instrument.model.empty()) element(out_, "model", instrument.model);
    if (!instrument.serialNumber.empty()) element(out_, "serialnumber", instrument.serialNumber);
    out_ += "</divecomputer>\n</equipment>\n</owner>\n</diver>\n";
  }

  bool profiledata() {
    struct Entry {
      int64_t at;
      const UddfDive* dive;
    };
    std::vector<Entry> order;
    order.reserve(book_.dives.size());
    for (const auto& d : book_.dives) {
      if (!d.dive || !d.dive->entry) continue;
      if (const auto at = WallClockMinutes(*d.dive->entry)) order.push_back({*at, &d});
    }
    if (order.empty()) return flush();
    std::sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
      return a.at != b.at ? a.at < b.at : a.dive->id < b.dive->id;
    });
    out_ += "<profiledata>\n";
    std::string day;
    for (const auto& e : order) {
      const std::string thisDay = dayText(*e.dive->dive->entry);
      if (thisDay != day) {
        if (!day.empty()) out_ += "</repetitiongroup>\n";
        day = thisDay;
        out_ += "<repetitiongroup id=\"day_" + day + "\">\n";
      }
      dive(*e.dive);
      if (!flushIfFull()) return false;
    }
    out_ += "</repetitiongroup>\n</profiledata>\n";
    return flush();
  }

  void dive(const UddfDive& d) {
    const DiveCsv& csv = *d.dive;
    out_ += "<dive id=\"";
    AppendXmlEscaped(out_, d.id);
    out_ += "\">\n<informationbeforedive>\n";
    if (book_.instrument.known()) link(out_, kDiveComputerId);
    for (const auto& clipId : d.clipIds) link(out_, clipId);
    out_ += "<datetime>";
    appendDateTime(out_, *csv.entry, 0);
    out_ += "</datetime>\n";
    numberElement(out_, "surfacepressure", csv.pressureOnEntryPa, 0);
    out_ += "</informationbeforedive>\n";

    const size_t samples = std::min(csv.profile.size(), static_cast<size_t>(kUddfMaxSamples));
    int lowestTenths = csv.temperatureTenths;
    if (samples > 0) {
      out_ += "<samples>\n";
      for (size_t i = 0; i < samples; ++i) {
        const auto& r = csv.profile[i];
        out_ += "<waypoint><depth>";
        AppendScaledShortest(out_, r.depthCm, 2);
        out_ += "</depth><divetime>";
        AppendScaledShortest(out_, r.timeSeconds, 0);
        out_ += "</divetime><temperature>";
        AppendScaledShortest(out_, int64_t{r.temperatureTenths} * 10 + kKelvinHundredths, 2);
        out_ += "</temperature></waypoint>\n";
        lowestTenths = std::min(lowestTenths, r.temperatureTenths);
      }
      out_ += "</samples>\n";
    }

    out_ += "<informationafterdive>\n";
    numberElement(out_, "greatestdepth", csv.maxDepthCm, 2);
    numberElement(out_, "averagedepth", csv.aveDepthCm, 2);
    numberElement(out_, "diveduration", int64_t{csv.diveTimeMinutes} * 60, 0);
    numberElement(out_, "lowesttemperature", int64_t{lowestTenths} * 10 + kKelvinHundredths, 2);
    out_ += "</informationafterdive>\n</dive>\n";
  }

  const UddfLogbook& book_;
  const UddfSink& sink_;
  std::string out_;
  bool ok_ = true;
};

// Length of the UTF-8 sequence at text[i] that XML 1.0 allows, or 0.
size_t allowedSequence(std::string_view text, size_t i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) return b0 >= 0x20 || b0 == '\t' || b0 == '\n' || b0 == '\r' ? 1 : 0;
  size_t length;
  uint32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  if (overlong || surrogate || cp > 0x10FFFF || cp == 0xFFFE || cp == 0xFFFF) return 0;
  return length;
}

}  // namespace

bool WriteUddf(const UddfLogbook& logbook, const UddfSink& sink) { return Writer(logbook, sink).run(); }

std::string UddfDiveId(std::string_view csvFileName) {
  return "dive_" + idPart(withoutSuffix(csvFileName, "_profile.csv"));
}

std::string UddfClipId(std::string_view wavFileName) { return "clip_" + idPart(withoutSuffix(wavFileName, ".wav")); }

void AppendXmlEscaped(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const char ch = text[i];
    switch (ch) {
      case '&': out += "&amp;"; ++i; continue;
      case '<': out += "&lt;"; ++i; continue;
      case '>': out += "&gt;"; ++i; continue;
      case '"': out += "&quot;"; ++i; continue;
      case '\'': out += "&apos;"; ++i; continue;
      default: break;
    }
    const size_t n = allowedSequence(text, i);
    if (n == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
}

}  // namespace bx
