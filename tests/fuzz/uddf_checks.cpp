/*
 * Scans a UDDF document once, front to back, and stops the process through check() at the first
 * rule it breaks. A stack of open element names proves the nesting and tells which element a text
 * belongs to. Ids and references are collected on the way and matched after the scan, so a
 * reference may come before its id. Validation by xmllint runs last, on a document that has passed
 * everything else.
 */
#include "uddf_checks.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "logbook/uddf_writer.h"

namespace bx::fuzz {
namespace {

// Looked up by the innermost open element when its closing tag is reached.
const std::set<std::string, std::less<>> kNumbers = {
    "depth", "divetime", "temperature", "tankpressure", "cns", "otu", "o2", "n2", "surfacepressure",
    "greatestdepth", "averagedepth", "diveduration", "lowesttemperature", "tankpressurebegin", "tankpressureend"};

bool digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Digits are needed on both sides of a point: "-1.5" passes, while ".5", "5.", "+1" and "1e3"
// fail.
bool decimal(std::string_view s) {
  if (s.starts_with('-')) s.remove_prefix(1);
  const size_t point = s.find('.');
  if (point == std::string_view::npos) return digits(s);
  return digits(s.substr(0, point)) && digits(s.substr(point + 1));
}

// xs:dateTime as we write it: 2023-05-15T05:30:00, optionally Z.
bool dateTime(std::string_view s) {
  // Z goes first so that the length is 19 with or without it; an offset such as +09:00 fails on
  // length.
  if (s.ends_with('Z')) s.remove_suffix(1);
  // The length test must stay in front: it keeps every index and substr below in range.
  return s.size() == 19 && digits(s.substr(0, 4)) && s[4] == '-' && digits(s.substr(5, 2)) && s[7] == '-' &&
         digits(s.substr(8, 2)) && s[10] == 'T' && digits(s.substr(11, 2)) && s[13] == ':' && digits(s.substr(14, 2)) &&
         s[16] == ':' && digits(s.substr(17, 2));
}

// Text between markup: '&' only as one of the five entities, no '<'.
bool escapedText(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '<') return false;
    if (s[i] != '&') continue;
    // Only the '&' is judged, so "&amp;lt;" passes: after the entity, "lt;" is plain text.
    const std::string_view rest = s.substr(i);
    if (!(rest.starts_with("&amp;") || rest.starts_with("&lt;") || rest.starts_with("&gt;") ||
          rest.starts_with("&quot;") || rest.starts_with("&apos;"))) {
      return false;
    }
  }
  return true;
}

// Any other character ends the name, so a capital or a colon fails later, as a closing tag with
// more than its name or as attributes not separated.
bool nameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

void validate(const std::string& document) {
  const char* schema = std::getenv("BX_FUZZ_SCHEMA");
  if (!schema || !*schema) return;
  const std::string path = Scratch::instance().path() + "/check.uddf";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // xmllint opens it.
  std::ofstream(path, std::ios::binary) << document;
  const std::string command = "xmllint --noout --schema '" + std::string(schema) + "' '" + path + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  check(pipe != nullptr, "xmllint did not run");
  std::string output;
  char buffer[4096];
  // Read to the end before pclose(), which closes the pipe and waits for the command; the text
  // also goes into the failure message.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  // A shell that cannot find xmllint also exits with a nonzero status, so a missing tool fails
  // here instead of passing unnoticed.
  check(::pclose(pipe) == 0, "not valid by the schema:\n" + output);
}

}  // namespace

// Goes line by line because '\n' is itself a control character that printable() refuses.
void checkPrintableLines(const std::string& text, const char* what) {
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    check(printable(text.substr(start, end - start)), std::string(what) + ": a control character in a line");
  }
  check(printable(text.substr(start)), std::string(what) + ": a control character in the last line");
}

void checkUddfDocument(const std::string& document) {
  check(XmlCharacters(document) == document, "a character XML 1.0 does not allow");
  constexpr std::string_view kProlog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  check(std::string_view(document).starts_with(kProlog), "no XML declaration");
  std::vector<std::string> open;
  std::set<std::string> ids;
  std::vector<std::string> refs;
  bool rootSeen = false;
  size_t at = kProlog.size();
  while (at < document.size()) {
    const size_t lt = document.find('<', at);
    const std::string_view text(document.data() + at, (lt == std::string::npos ? document.size() : lt) - at);
    check(escapedText(text), "unescaped text: " + std::string(text.substr(0, 80)));
    // The text is judged only when a closing tag follows it. Indexing lt + 1 is fine even for a
    // '<' at the very end, where a std::string gives '\0'.
    if (!open.empty() && kNumbers.count(open.back()) && lt != std::string::npos && document[lt + 1] == '/') {
      check(decimal(text), "<" + open.back() + "> is no number: " + std::string(text.substr(0, 40)));
    }
    if (!open.empty() && open.back() == "datetime" && lt != std::string::npos && document[lt + 1] == '/') {
      check(dateTime(text), "<datetime> is no xs:dateTime: " + std::string(text.substr(0, 40)));
    }
    if (lt == std::string::npos) {
      check(text.find_first_not_of(" \n") == std::string_view::npos, "text after the root");
      break;
    }
    // A raw '>' in an attribute value would end the tag here, and the value then fails for want of
    // its closing quote.
    const size_t gt = document.find('>', lt);
    check(gt != std::string::npos, "a tag that does not end");
    std::string_view tag(document.data() + lt + 1, gt - lt - 1);
    const bool closing = tag.starts_with('/');
    const bool empty = tag.ends_with('/');
    if (closing) tag.remove_prefix(1);
    if (empty) tag.remove_suffix(1);
    size_t n = 0;
    while (n < tag.size() && nameChar(tag[n])) ++n;
    const std::string name(tag.substr(0, n));
    // Comments, CDATA and processing instructions after the prolog fail here, since '!' and '?'
    // are not name characters.
    check(!name.empty(), "a tag without a name");
    if (closing) {
      check(n == tag.size(), "a closing tag with more than its name");
      check(!open.empty() && open.back() == name, "</" + name + "> closes nothing open");
      open.pop_back();
    } else {
      // An empty stack is allowed only before the first element.
      check(!open.empty() || !rootSeen, "a second root");
      rootSeen = true;
      // Attributes: name="value", value escaped.
      std::string_view rest = tag.substr(n);
      while (!rest.empty()) {
        check(rest.starts_with(' '), "attributes not separated");
        rest.remove_prefix(1);
        // For ref="a", eq is 3 and close is 6, so the value is the one character at 5 and 7
        // characters are dropped.
        const size_t eq = rest.find("=\"");
        check(eq != std::string_view::npos, "an attribute without a quoted value");
        const std::string attribute(rest.substr(0, eq));
        const size_t close = rest.find('"', eq + 2);
        check(close != std::string_view::npos, "an attribute value that does not end");
        const std::string_view value = rest.substr(eq + 2, close - eq - 2);
        check(escapedText(value), "an unescaped attribute value");
        if (attribute == "id") check(ids.insert(std::string(value)).second, "id given twice: " + std::string(value));
        if (attribute == "ref") refs.emplace_back(value);
        rest.remove_prefix(close + 1);
      }
      // A self-closing element has no closing tag to pop it, so it is never pushed.
      if (!empty) open.push_back(name);
    }
    at = gt + 1;
  }
  // rootSeen also catches a document that is nothing but the prolog.
  check(rootSeen && open.empty(), "elements left open");
  for (const auto& ref : refs) check(ids.count(ref) == 1, "a reference to no id: " + ref);
  validate(document);
}

}  // namespace bx::fuzz
