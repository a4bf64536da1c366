#pragma once
// The readings of a journal line of the older writer, counted from the record's layout alone, apart from the reader:
// the writer puts every text in as it is, so each "," of a text adds a part, and a locale of decimal commas may have
// cut a number in two the same way. A reading shares the line's parts among the 30 values so that each value has a
// form the writer gives it; the line has one reading, several, or none. What the reader must do with the line follows
// from the count: read it where there is one, tell it where there are more.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/vbstring.h"

namespace cfgtest {

namespace readings {

inline bool Digits(std::string_view p) {
  if (p.empty()) return false;
  for (char c : p)
    if (c < '0' || c > '9') return false;
  return true;
}

// A whole number as the writer forms it: an optional minus and digits, no blank.
inline bool Whole(std::string_view p) { return Digits(p.starts_with('-') ? p.substr(1) : p); }

// A number as the writer forms it: an optional minus, digits, at most one point with digits around it.
inline bool Number(std::string_view p) {
  if (p.starts_with('-')) p.remove_prefix(1);
  const std::size_t point = p.find('.');
  if (point == std::string_view::npos) return Digits(p);
  return (point == 0 || Digits(p.substr(0, point))) && Digits(p.substr(point + 1));
}

// The water: temperature "|" pressure.
inline bool Water(std::string_view p) {
  const std::size_t bar = p.find('|');
  return bar != std::string_view::npos && Number(p.substr(0, bar)) && Number(p.substr(bar + 1));
}

// The parts first..last joined by their ",", and by a point (a decimal comma read as the point it stands for).
inline std::string Joined(const std::vector<std::string>& parts, std::size_t first, std::size_t last, char by) {
  std::string out = parts[first];
  for (std::size_t i = first + 1; i <= last; ++i) out += by + parts[i];
  return out;
}

// Whether parts first..last (at least one) can be value `field` as the writer forms it.
inline bool Fits(std::size_t field, const std::vector<std::string>& parts, std::size_t first, std::size_t last) {
  const std::size_t n = last - first + 1;
  const std::string& p = parts[first];
  switch (field) {
    case 0:
      return n == 1 && p.size() == 10 && p[2] == '.' && p[5] == '.';
    case 1:
      return n == 1 && p.size() == 8 && p[2] == ':' && p[5] == ':';
    case 2:  // the texts: any, one that begins with no blank
    case 3:
    case 4:
    case 13:
    case 14:
    case 15:
    case 22:
    case 29:
      return !p.starts_with(' ');
    case 5:  // whole numbers
    case 7:
      return n == 1 && Whole(p);
    case 21:  // the range mode
      return n == 1 && (p == "-1" || p == "0" || p == "1");
    case 16:  // the water, a decimal comma in either number
      return n <= 2 && Water(Joined(parts, first, last, '.')) &&
             (n == 1 || (!parts[first].ends_with('|') && Digits(parts[last].substr(0, 1))));
    case 17:  // the air values, typed: "0.0", "0" and "0.0", a "," in them a decimal comma before one digit
    case 19:
      return !p.starts_with(' ') && (n == 1 || (n == 2 && Whole(p) && parts[last].size() == 1 && Digits(parts[last])));
    case 18:
      return n == 1 && !p.starts_with(' ');
    case 20:
      return n == 1 && (p.empty() || p == "+");
    case 23:  // the bar codes: none, or a pair with its "|"
      if (n == 1 && p.empty()) return true;
      if (p.starts_with(' ')) return false;
      for (std::size_t i = first; i <= last; ++i)
        if (parts[i].find('|') != std::string::npos) return true;
      return false;
    case 27:
      return n == 1 && p.starts_with("#PP");
    default:  // the numbers with decimals, a decimal comma in them
      return n == 1 ? Number(p) : n == 2 && Whole(p) && Digits(parts[last]);
  }
}

}  // namespace readings

// How many readings (0, 1, or 2 for more than one) a line has: 30 values, each followed by the writer's ",".
inline int Readings(std::string_view line) {
  const std::vector<std::string> parts = stx::Split(std::string(line), ",");
  if (parts.size() < 31 || !parts.back().empty()) return 0;
  const std::size_t last = parts.size() - 2;  // the rig code's last part
  // ways[i][j]: the readings of values i.. from part j on (capped at 2)
  std::vector<std::vector<int>> ways(31, std::vector<int>(parts.size() + 1, 0));
  ways[30][last + 1] = 1;
  for (std::size_t i = 30; i-- > 0;) {
    for (std::size_t j = 0; j <= last; ++j) {
      int w = 0;
      for (std::size_t end = j; end <= last && w < 2; ++end)
        if (ways[i + 1][end + 1] > 0 && readings::Fits(i, parts, j, end)) w += ways[i + 1][end + 1];
      ways[i][j] = w > 2 ? 2 : w;
    }
  }
  return ways[0][0];
}

}  // namespace cfgtest
