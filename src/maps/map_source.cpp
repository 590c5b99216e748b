#include "maps/map_source.h"

#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace map_format {

namespace {

// Titles are drawn from column 11 of the top frame line followed by a blank;
// past 54 characters they would cover the frame's " H = Help ".
constexpr std::size_t kMaxTitle = 54;
constexpr int kMaxCritterRows = 3;
constexpr int kMaxCritterWidth = 12;
constexpr int kMaxHitPoints = 99;

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

bool IsBlank(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < s.size()) {
    while (at < s.size() && IsBlank(s[at])) ++at;
    const std::size_t start = at;
    while (at < s.size() && !IsBlank(s[at])) ++at;
    if (at > start) words.push_back(s.substr(start, at - start));
  }
  return words;
}

std::optional<int> Number(const std::string& s) {
  if (s.empty() || s.size() > 6) return std::nullopt;
  std::size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (i == s.size()) return std::nullopt;
  int v = 0;
  for (std::size_t j = i; j < s.size(); ++j) {
    if (s[j] < '0' || s[j] > '9') return std::nullopt;
    v = v * 10 + (s[j] - '0');
  }
  return s[0] == '-' ? -v : v;
}

std::string Position(int column, int row) {
  return "(" + std::to_string(column) + ", " + std::to_string(row) + ")";
}

}  // namespace

std::optional<uint8_t> CellOfCharacter(char ch) {
  switch (ch) {
    case ' ': return CellEmpty;
    case '=': return CellWallDouble;
    case '-': return CellThinFloor;
    case '#': return CellPillar;
    case '|': return CellThinWall;
    case '%': return uint8_t{5};  // invisible and occupied
    case '[': return CellLadderLeft;
    case ':': return CellLadderMiddle;
    case ']': return CellLadderRight;
    case '^': return CellSpikes;
    case '+': return CellHealth;
    case '*': return CellAmmo;
    case 'G': return CellGoal;
    case '$': return CellBonus;
    case '1': return CellPortal1;
    case '2': return CellPortal2;
    case '3': return CellPortal3;
    case '4': return CellPortal4;
    case '5': return CellPortal5;
    default: return std::nullopt;
  }
}

namespace {

// A picture row of the source: "\\" is a backslash, "\xNN" the byte NN, and
// any other backslash stands for itself (figures are full of them).
std::string DecodeRow(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && hex(s[i + 2]) >= 0 &&
               hex(s[i + 3]) >= 0) {
      out += static_cast<char>(hex(s[i + 2]) * 16 + hex(s[i + 3]));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

struct PictureRow {
  std::string text;
  std::string colour;  // SGR parameters, empty for the critter's own
};

struct PendingCritter {
  CritterSource critter;
  std::string colour = "1;37;40";
  std::optional<std::pair<int, int>> size;
  std::vector<PictureRow> rows;
};

bool ValidColour(const std::string& c) {
  if (c.empty()) return false;
  return std::all_of(c.begin(), c.end(), [](char ch) { return (ch >= '0' && ch <= '9') || ch == ';'; });
}

// The picture and blank texts of a critter: each row written in full, then a
// line feed and one backspace per column back to the left edge.
void ComposeTexts(PendingCritter& p) {
  const int width = p.critter.width;
  std::string picture, blank = "\x1B[0m";
  std::string current;
  for (std::size_t i = 0; i < p.rows.size(); ++i) {
    if (i > 0) {
      picture += "\n" + std::string(static_cast<std::size_t>(width), '\b');
      blank += "\n" + std::string(static_cast<std::size_t>(width), '\b');
    }
    const std::string colour = p.rows[i].colour.empty() ? p.colour : p.rows[i].colour;
    if (colour != current) {
      picture += "\x1B[" + colour + "m";
      current = colour;
    }
    std::string row = p.rows[i].text;
    if (static_cast<int>(row.size()) < width) row.append(static_cast<std::size_t>(width) - row.size(), ' ');
    picture += row;
    blank += std::string(static_cast<std::size_t>(width), ' ');
  }
  p.critter.picture = picture;
  p.critter.blank = blank;
}

class Parser {
 public:
  Parser(const std::string& file, std::vector<Diagnostic>& problems, MapOrigin origin)
      : problems_(problems), origin_(origin) {
    map_.file = file;
  }

  MapSource Run(const std::string& text);

 private:
  void Problem(int line, const std::string& message) { problems_.push_back({map_.file, line, message}); }
  void TopLevel(int line, const std::string& raw);
  void GridRow(int line, const std::string& raw);
  void CritterLine(int line, const std::vector<std::string>& words);
  void PortalLine(int line, const std::vector<std::string>& words);
  void PictureLine(int line, const std::string& raw);
  void FinishCritter();
  void CheckStart();
  void CheckCritters();
  void CheckPortalCells();

  MapSource map_;
  std::vector<Diagnostic>& problems_;
  MapOrigin origin_;
  bool inGrid_ = false;
  int gridRows_ = 0;
  bool gridDone_ = false;
  std::optional<PendingCritter> critter_;
  std::vector<PendingCritter> pending_;
  std::map<char, std::vector<std::pair<int, int>>> markers_;  // by letter: (column, row)
  std::vector<std::pair<int, int>> starts_;
};

MapSource Parser::Run(const std::string& text) {
  int line = 0;
  for (std::size_t begin = 0; begin < text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(begin, end - begin);
    begin = end + 1;
    ++line;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (inGrid_) {
      GridRow(line, raw);
      continue;
    }
    if (critter_ && !Trim(raw).empty() && Trim(raw)[0] == '|') {
      PictureLine(line, raw);
      continue;
    }
    FinishCritter();
    TopLevel(line, raw);
  }
  if (inGrid_) Problem(map_.gridLine, "the grid has no \"end\" line");
  FinishCritter();
  if (origin_ == MapOrigin::Store) {
    if (map_.imageLine == 0) Problem(0, "no \"image\" line");
    if (map_.groupLine == 0) Problem(0, "no \"group\" line");
  }
  if (map_.titleLine == 0) Problem(0, "no \"title\" line");
  if (!gridDone_) {
    if (map_.gridLine == 0) Problem(0, "no \"grid\"");
    return map_;
  }
  CheckStart();
  CheckCritters();
  CheckPortalCells();
  return map_;
}

void Parser::TopLevel(int line, const std::string& raw) {
  const std::string text = Trim(raw);
  if (text.empty() || text[0] == '#') return;
  const std::vector<std::string> words = Words(text);
  const std::string& key = words[0];
  if ((key == "image" || key == "group") && origin_ == MapOrigin::DoorDirectory) {
    Problem(line, "a sysop's map is a level of its own, with no place in the store: leave out the \"" + key +
                      "\" line");
  } else if (key == "image") {
    map_.imageLine = line;
    const std::string name = words.size() == 2 ? words[1] : "";
    const auto block = std::find_if(kMapBlocks.begin(), kMapBlocks.end(),
                                    [&](const MapBlock& b) { return !name.empty() && b.name == name[0]; });
    const std::optional<int> n = name.size() >= 2 ? Number(name.substr(1)) : std::nullopt;
    if (block == kMapBlocks.end() || !n || *n < 1 || *n > block->images) {
      Problem(line, "\"" + name + "\" is no image of the store (A1 to A5, B1 to B4, C1 to C5, D1 to D6)");
      return;
    }
    map_.block = block->name;
    map_.imageInBlock = *n;
  } else if (key == "group") {
    map_.groupLine = line;
    const std::optional<int> g = words.size() == 2 ? Number(words[1]) : std::nullopt;
    if (!g || *g < 1 || *g > kMapGroupCount) {
      Problem(line, "the group must be a number from 1 to 6");
      return;
    }
    map_.group = *g;
  } else if (key == "title") {
    map_.titleLine = line;
    map_.title = Trim(text.substr(5));
    if (map_.title.empty()) Problem(line, "the title is empty");
    if (map_.title.size() > kMaxTitle)
      Problem(line, "the title has " + std::to_string(map_.title.size()) + " characters, at most " +
                        std::to_string(kMaxTitle) + " fit the frame line");
    for (char ch : map_.title) {
      if (static_cast<unsigned char>(ch) < 32) {
        Problem(line, "the title holds a control character");
        break;
      }
    }
  } else if (key == "grid") {
    if (map_.gridLine != 0) {
      Problem(line, "a second grid");
      return;
    }
    map_.gridLine = line;
    inGrid_ = true;
  } else if (key == "critter") {
    CritterLine(line, words);
  } else if (key == "portal") {
    PortalLine(line, words);
  } else {
    Problem(line, "unknown line \"" + key + "\"");
  }
}

void Parser::GridRow(int line, const std::string& raw) {
  if (raw == "end") {
    inGrid_ = false;
    gridDone_ = true;
    if (gridRows_ != kMapRows)
      Problem(line, "the grid has " + std::to_string(gridRows_) + " rows, it needs " + std::to_string(kMapRows));
    return;
  }
  ++gridRows_;
  if (gridRows_ > kMapRows) return;  // reported at "end"
  const int row = gridRows_;
  map_.gridLines[row - 1] = line;
  if (raw.size() > static_cast<std::size_t>(kMapColumns)) {
    Problem(line, "grid row " + std::to_string(row) + " has " + std::to_string(raw.size()) +
                      " columns, at most " + std::to_string(kMapColumns));
  }
  for (int column = 1; column <= std::min<int>(kMapColumns, static_cast<int>(raw.size())); ++column) {
    const char ch = raw[static_cast<std::size_t>(column - 1)];
    uint8_t code = CellEmpty;
    if (ch == '@') {
      starts_.push_back({column, row});
      map_.startLine = line;
    } else if (ch >= 'a' && ch <= 'z') {
      markers_[ch].push_back({column, row});
    } else if (const std::optional<uint8_t> c = CellOfCharacter(ch)) {
      code = *c;
      if (code >= CellPortal1 && code <= CellPortal5 && map_.portalCellLine[code - 14] == 0)
        map_.portalCellLine[code - 14] = line;
    } else {
      Problem(line, std::string("unknown cell character '") + ch + "' in column " + std::to_string(column));
    }
    map_.grid[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = code;
  }
}

void Parser::CritterLine(int line, const std::vector<std::string>& words) {
  PendingCritter p;
  p.critter.line = line;
  if (words.size() < 2 || words[1].size() != 1 || words[1][0] < 'a' || words[1][0] > 'z') {
    Problem(line, "a critter needs a marker letter a to z, as in \"critter a kind 1 ...\"");
    return;
  }
  p.critter.marker = words[1][0];
  bool behaviourGiven = false;
  for (std::size_t i = 2; i < words.size(); ++i) {
    const std::string& w = words[i];
    auto value = [&]() -> std::optional<int> {
      if (i + 1 >= words.size()) return std::nullopt;
      return Number(words[++i]);
    };
    if (w == "patrol" || w == "pursue") {
      p.critter.behaviour = w == "pursue" ? 1 : 0;
      behaviourGiven = true;
    } else if (w == "kind" || w == "step" || w == "hits") {
      const std::optional<int> v = value();
      if (!v) {
        Problem(line, "\"" + w + "\" needs a number");
        return;
      }
      (w == "kind" ? p.critter.kind : w == "step" ? p.critter.step : p.critter.hitPoints) = *v;
    } else if (w == "colour") {
      if (i + 1 >= words.size() || !ValidColour(words[i + 1])) {
        Problem(line, "\"colour\" needs SGR parameters such as 1;32;40");
        return;
      }
      p.colour = words[++i];
    } else if (w == "size") {
      const std::optional<int> width = value();
      const std::optional<int> height = value();
      if (!width || !height) {
        Problem(line, "\"size\" needs a width and a height");
        return;
      }
      p.size = {*width, *height};
    } else {
      Problem(line, "unknown critter setting \"" + w + "\"");
      return;
    }
  }
  if (!behaviourGiven) Problem(line, "a critter must \"patrol\" or \"pursue\"");
  if (p.critter.kind < 1 || p.critter.kind > kShownCritterKinds)
    Problem(line, "critter kind must be 1 to " + std::to_string(kShownCritterKinds) + " (the kinds the statistics show)");
  if (p.critter.hitPoints < 1 || p.critter.hitPoints > kMaxHitPoints)
    Problem(line, "critter hits must be 1 to " + std::to_string(kMaxHitPoints));
  if (p.critter.step == 0) Problem(line, "critter step must not be 0");
  critter_ = p;
}

void Parser::PictureLine(int line, const std::string& raw) {
  const std::string text = Trim(raw);
  const std::size_t close = text.rfind('|');
  if (close == 0) {
    Problem(line, "a picture row is written between two bars, as in |/o\\|");
    return;
  }
  PictureRow row;
  row.text = DecodeRow(text.substr(1, close - 1));
  row.colour = Trim(text.substr(close + 1));
  if (!row.colour.empty() && !ValidColour(row.colour)) {
    Problem(line, "the colour after a picture row must be SGR parameters such as 1;32;40");
    return;
  }
  critter_->rows.push_back(row);
}

void Parser::FinishCritter() {
  if (!critter_) return;
  PendingCritter p = *critter_;
  critter_.reset();
  const int line = p.critter.line;
  if (p.rows.empty() || static_cast<int>(p.rows.size()) > kMaxCritterRows) {
    Problem(line, "a critter's picture has 1 to 3 rows, this one has " + std::to_string(p.rows.size()));
    return;
  }
  int width = 0;
  for (const PictureRow& r : p.rows) width = std::max(width, static_cast<int>(r.text.size()));
  int height = static_cast<int>(p.rows.size());
  if (p.size) {
    if (width > p.size->first || height > p.size->second) {
      Problem(line, "the picture (" + std::to_string(width) + " x " + std::to_string(height) +
                        ") does not fit the critter's size " + std::to_string(p.size->first) + " x " +
                        std::to_string(p.size->second));
      return;
    }
    width = p.size->first;
    height = p.size->second;
  }
  if (width < 1 || width > kMaxCritterWidth || height < 1 || height > kMaxCritterRows) {
    Problem(line, "a critter is 1 to " + std::to_string(kMaxCritterWidth) + " columns wide and 1 to 3 rows high");
    return;
  }
  p.critter.width = width;
  p.critter.height = height;
  ComposeTexts(p);
  pending_.push_back(p);
}

void Parser::CheckStart() {
  if (starts_.size() != 1) {
    Problem(starts_.empty() ? map_.gridLine : map_.startLine,
            starts_.empty() ? "the grid has no start marker '@'" : "the grid has more than one start marker '@'");
    return;
  }
  map_.startColumn = starts_[0].first;
  map_.startRow = starts_[0].second;
  const int line = map_.startLine;
  if (map_.startColumn < 2 || map_.startColumn > 78 || map_.startRow < 1 || map_.startRow > 18) {
    Problem(line, "the start " + Position(map_.startColumn, map_.startRow) +
                      " must lie within columns 2 to 78 and rows 1 to 18");
    return;
  }
  for (int y = map_.startRow; y <= map_.startRow + 2; ++y) {
    for (int x = map_.startColumn - 1; x <= map_.startColumn + 1; ++x) {
      if (map_.grid[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)] != CellEmpty) {
        Problem(line, "the figure at the start " + Position(map_.startColumn, map_.startRow) +
                          " overlaps the occupied cell " + Position(x, y));
        return;
      }
    }
  }
}

void Parser::CheckCritters() {
  for (const auto& [letter, places] : markers_) {
    const char marker = letter;  // clang before 16 cannot capture a structured binding
    const bool defined = std::any_of(pending_.begin(), pending_.end(),
                                     [&](const PendingCritter& p) { return p.critter.marker == marker; });
    if (!defined) Problem(map_.gridLine, std::string("the grid's marker '") + letter + "' has no critter line");
  }
  if (pending_.size() > static_cast<std::size_t>(kCritterSlots))
    Problem(pending_[kCritterSlots].critter.line, "a map holds at most 10 critters");
  std::vector<std::vector<int>> owner(kMapRows, std::vector<int>(kMapColumns, -1));
  for (std::size_t i = 0; i < pending_.size() && i < static_cast<std::size_t>(kCritterSlots); ++i) {
    CritterSource c = pending_[i].critter;
    const int line = c.line;
    const auto& places = markers_[c.marker];
    if (places.size() != 1) {
      Problem(line, std::string("critter '") + c.marker + "' needs exactly one marker in the grid, found " +
                        std::to_string(places.size()));
      continue;
    }
    c.column = places[0].first;
    c.row = places[0].second;
    const int right = c.column + c.width - 1, bottom = c.row + c.height - 1;
    const std::string where = std::string("critter '") + c.marker + "' at " + Position(c.column, c.row);
    if (right > 79 || bottom > kMapRows) {
      Problem(line, where + " reaches past column 79 or row 20");
      continue;
    }
    if (std::abs(c.step) > c.width) {
      Problem(line, where + " steps " + std::to_string(std::abs(c.step)) +
                        " columns, more than its width, and would pass through walls");
      continue;
    }
    if (const std::optional<std::string> text = CheckCritterTexts(c)) {
      Problem(line, where + ": " + *text);
      continue;
    }
    bool ok = true;
    for (int y = c.row; y <= bottom && ok; ++y) {
      for (int x = c.column; x <= right && ok; ++x) {
        if (map_.grid[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)] != CellEmpty) {
          Problem(line, where + " overlaps the occupied cell " + Position(x, y));
          ok = false;
        } else if (owner[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)] >= 0) {
          Problem(line, where + " overlaps another critter at " + Position(x, y));
          ok = false;
        } else if (map_.startColumn != 0 && x >= map_.startColumn - 1 && x <= map_.startColumn + 1 &&
                   y >= map_.startRow && y <= map_.startRow + 2) {
          Problem(line, where + " overlaps the figure at the start");
          ok = false;
        }
        if (ok) owner[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)] = static_cast<int>(i);
      }
    }
    // Critters never step off a ledge, so one must stand on ground to move at
    // all; only the bottom row of the map carries it by itself.
    for (int x = c.column; x <= right && ok && bottom < kMapRows; ++x) {
      if (map_.grid[static_cast<std::size_t>(bottom)][static_cast<std::size_t>(x - 1)] == CellEmpty) {
        Problem(line, where + " does not stand on ground: the cell " + Position(x, bottom + 1) + " under it is empty");
        ok = false;
      }
    }
    if (ok) map_.critters.push_back(c);
  }
}

void Parser::CheckPortalCells() {
  std::set<int> defined;
  for (const PortalSource& p : map_.portals) defined.insert(p.number);
  for (int k = 1; k <= kPortalSlots; ++k) {
    if (map_.portalCellLine[k] != 0 && !defined.count(k))
      Problem(map_.portalCellLine[k], "portal cell '" + std::to_string(k) + "' has no \"portal " +
                                          std::to_string(k) + "\" line");
  }
  for (const PortalSource& p : map_.portals) {
    if (map_.portalCellLine[p.number] == 0)
      Problem(p.line, "portal " + std::to_string(p.number) + " has no cell '" + std::to_string(p.number) +
                          "' in the grid");
  }
}

void Parser::PortalLine(int line, const std::vector<std::string>& words) {
  // portal K map I at C R
  std::optional<int> k, index, column, row;
  if (words.size() == 7 && words[2] == "map" && words[4] == "at") {
    k = Number(words[1]);
    index = Number(words[3]);
    column = Number(words[5]);
    row = Number(words[6]);
  }
  if (!k || !index || !column || !row) {
    Problem(line, "a portal line reads \"portal K map I at COLUMN ROW\"");
    return;
  }
  if (*k < 1 || *k > kPortalSlots) {
    Problem(line, "portal numbers are 1 to 5");
    return;
  }
  for (const PortalSource& p : map_.portals) {
    if (p.number == *k) {
      Problem(line, "portal " + std::to_string(*k) + " is defined twice");
      return;
    }
  }
  map_.portals.push_back({line, *k, *index, *column, *row});
}

bool AreaFree(const MapSource& map, int column, int row) {
  for (int y = row; y <= row + 2; ++y)
    for (int x = column - 1; x <= column + 1; ++x)
      if (map.grid[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)] != CellEmpty) return false;
  return true;
}

}  // namespace

std::string Diagnostic::Text() const {
  return line > 0 ? file + ":" + std::to_string(line) + ": " + message : file + ": " + message;
}

int MapSource::StorePosition() const {
  for (const MapBlock& b : kMapBlocks)
    if (b.name == block) return b.firstPosition + imageInBlock - 1;
  return 0;
}

std::string MapSource::ImageName() const { return std::string(1, block) + std::to_string(imageInBlock); }

MapSource ParseMapSource(const std::string& file, const std::string& text, std::vector<Diagnostic>& problems,
                         MapOrigin origin) {
  Parser parser(file, problems, origin);
  return parser.Run(text);
}

void CheckSysopMap(const MapSource& map, std::vector<Diagnostic>& problems) {
  for (const PortalSource& p : map.portals) {
    const std::string where = "portal " + std::to_string(p.number) + " to map " + std::to_string(p.mapIndex) +
                              " at " + Position(p.targetColumn, p.targetRow);
    if (p.mapIndex != 1) {
      problems.push_back({map.file, p.line, where + ": a sysop's map is the only map of its level, so its portals "
                                                    "lead to map 1, the map itself"});
    } else if (p.targetColumn < 2 || p.targetColumn > 78 || p.targetRow < 1 || p.targetRow > 18) {
      problems.push_back({map.file, p.line, where + ": the target must lie within columns 2 to 78 and rows 1 to 18"});
    } else if (!AreaFree(map, p.targetColumn, p.targetRow)) {
      problems.push_back({map.file, p.line, where + ": the figure there would overlap occupied cells"});
    }
  }
}

std::vector<std::pair<int, int>> CellsWrittenBy(const std::string& text, int column, int row) {
  std::vector<std::pair<int, int>> cells;
  int x = column, y = row;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<unsigned char>(text[i]);
    if (ch == 0x1B) {
      if (i + 1 < text.size() && text[i + 1] == '[') {
        i += 2;
        while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7E)) ++i;
      }
    } else if (ch == '\n') {
      ++y;
    } else if (ch == '\b') {
      if (x > 1) --x;
    } else if (ch == '\r') {
      x = 1;
    } else if (ch == '\a') {
    } else {
      cells.push_back({x, y});
      ++x;
    }
  }
  return cells;
}

std::optional<std::string> CheckCritterTexts(const CritterSource& c) {
  for (const auto* text : {&c.picture, &c.blank}) {
    const char* name = text == &c.picture ? "picture" : "blank";
    if (text->size() > 255) return std::string("the ") + name + " text is longer than 255 characters";
    for (std::size_t i = 0; i < text->size(); ++i) {
      const auto ch = static_cast<unsigned char>((*text)[i]);
      if (ch < 32 && ch != 0x1B && ch != '\n' && ch != '\b') {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02X", ch);
        return std::string("the ") + name + " holds the control byte " + buf;
      }
    }
  }
  const auto inside = [&](const std::pair<int, int>& cell) {
    return cell.first >= c.column && cell.first < c.column + c.width && cell.second >= c.row &&
           cell.second < c.row + c.height;
  };
  const auto picture = CellsWrittenBy(c.picture, c.column, c.row);
  const auto blank = CellsWrittenBy(c.blank, c.column, c.row);
  for (const auto& cell : picture)
    if (!inside(cell))
      return "the picture writes " + Position(cell.first, cell.second) + ", outside its " +
             std::to_string(c.width) + " x " + std::to_string(c.height) + " area";
  for (const auto& cell : blank)
    if (!inside(cell)) return "the blank writes " + Position(cell.first, cell.second) + ", outside its area";
  const std::set<std::pair<int, int>> erased(blank.begin(), blank.end());
  for (const auto& cell : picture)
    if (!erased.count(cell)) return "the blank leaves " + Position(cell.first, cell.second) + " of the picture behind";
  return std::nullopt;
}

std::optional<std::string> KindDifference(const CritterSource& a, const CritterSource& b) {
  if (a.picture != b.picture || a.blank != b.blank || a.width != b.width || a.height != b.height)
    return "picture";
  if (a.behaviour != b.behaviour) return "patrol or pursue";
  if (std::abs(a.step) != std::abs(b.step)) return "step";
  if (a.hitPoints != b.hitPoints) return "hits";
  return std::nullopt;
}

namespace {

void CheckCritterKinds(const std::vector<MapSource>& maps, std::vector<Diagnostic>& problems) {
  std::map<int, std::pair<const MapSource*, const CritterSource*>> firstOfKind;
  for (const MapSource& m : maps)
    for (const CritterSource& c : m.critters) {
      const auto [it, added] = firstOfKind.try_emplace(c.kind, &m, &c);
      if (added) continue;
      if (const std::optional<std::string> what = KindDifference(*it->second.second, c))
        problems.push_back({m.file, c.line, "critter '" + std::string(1, c.marker) + "' of kind " +
                                                std::to_string(c.kind) + " differs in its " + *what +
                                                " from the kind's critter at " + it->second.first->file + ":" +
                                                std::to_string(it->second.second->line) +
                                                "; a kind is one creature on every map"});
    }
}

}  // namespace

void CheckMapSet(const std::vector<MapSource>& maps, std::vector<Diagnostic>& problems) {
  std::map<int, const MapSource*> byPosition;
  for (const MapSource& m : maps) {
    const int position = m.StorePosition();
    if (position == 0) continue;  // already reported
    if (byPosition.count(position)) {
      problems.push_back({m.file, m.imageLine, "image " + m.ImageName() + " is also given by " +
                                                   byPosition[position]->file});
      continue;
    }
    byPosition[position] = &m;
  }
  for (const MapBlock& b : kMapBlocks)
    for (int n = 1; n <= b.images; ++n)
      if (!byPosition.count(b.firstPosition + n - 1))
        problems.push_back({"maps", 0, "no map source gives image " + std::string(1, b.name) + std::to_string(n)});

  for (const MapSource& m : maps) {
    const int position = m.StorePosition();
    if (position == 0 || m.group == 0) continue;
    const int first = kMapGroupFirstPosition[m.group];
    const int size = MapGroupSize(m.group);
    if (position < first || position >= first + size) {
      problems.push_back({m.file, m.groupLine, "image " + m.ImageName() + " is not one of group " +
                                                   std::to_string(m.group) + "'s images"});
      continue;
    }
    for (const PortalSource& p : m.portals) {
      // A map may be reached through several overlapping groups; its portals
      // must stay inside the block whichever of them is played.
      bool inBlock = p.mapIndex >= 1;
      for (int g = 1; g <= kMapGroupCount && inBlock; ++g) {
        const int gf = kMapGroupFirstPosition[g];
        if (position >= gf && position < gf + MapGroupSize(g) && p.mapIndex > MapGroupSize(g)) inBlock = false;
      }
      if (!inBlock) {
        problems.push_back({m.file, p.line, "portal " + std::to_string(p.number) + " leads to map " +
                                                std::to_string(p.mapIndex) + ", outside the images of its block"});
        continue;
      }
      const int target = MapGroupPosition(m.group, p.mapIndex);
      if (!byPosition.count(target)) continue;
      const MapSource& t = *byPosition[target];
      const std::string where = "portal " + std::to_string(p.number) + " to map " + std::to_string(p.mapIndex) +
                                " (" + t.ImageName() + ") at " + Position(p.targetColumn, p.targetRow);
      if (t.group != m.group) {
        problems.push_back({m.file, p.line, where + ": that map counts its portals in group " +
                                                std::to_string(t.group) + ", not " + std::to_string(m.group)});
      } else if (p.targetColumn < 2 || p.targetColumn > 78 || p.targetRow < 1 || p.targetRow > 18) {
        problems.push_back({m.file, p.line, where + ": the target must lie within columns 2 to 78 and rows 1 to 18"});
      } else if (!AreaFree(t, p.targetColumn, p.targetRow)) {
        problems.push_back({m.file, p.line, where + ": the figure there would overlap occupied cells"});
      }
    }
  }
  CheckCritterKinds(maps, problems);
}

MapImage BuildImage(const MapSource& map) {
  MapImage image;
  image.SetMapTitle(map.title);
  image.SetStartColumn(static_cast<uint8_t>(map.startColumn));
  image.SetStartRow(static_cast<uint8_t>(map.startRow));
  for (std::size_t i = 0; i < map.critters.size(); ++i) {
    const CritterSource& c = map.critters[i];
    CritterRecord r = image.Critter(static_cast<int>(i) + 1);
    r.SetColumn(static_cast<int16_t>(c.column));
    r.SetRow(static_cast<int16_t>(c.row));
    r.SetKind(static_cast<int16_t>(c.kind));
    r.SetStep(static_cast<int16_t>(c.step));
    r.SetHitPoints(static_cast<int16_t>(c.hitPoints));
    r.SetBehaviour(static_cast<int16_t>(c.behaviour));
    r.SetWidth(static_cast<int16_t>(c.width));
    r.SetHeight(static_cast<int16_t>(c.height));
    r.SetLastMove(0);
    r.SetPicture(c.picture);
    r.SetBlank(c.blank);
  }
  for (const PortalSource& p : map.portals) {
    PortalRecord r = image.Portal(p.number);
    r.SetTargetColumn(static_cast<int16_t>(p.targetColumn));
    r.SetTargetRow(static_cast<int16_t>(p.targetRow));
    r.SetMapIndex(static_cast<int16_t>(p.mapIndex));
  }
  for (int y = 1; y <= kMapRows; ++y)
    for (int x = 1; x <= kMapColumns; ++x)
      image.SetCell(x, y, map.grid[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)]);
  return image;
}

std::string GenerateStoreSource(const std::vector<MapSource>& maps) {
  std::vector<const MapSource*> ordered;
  for (const MapSource& m : maps) ordered.push_back(&m);
  std::sort(ordered.begin(), ordered.end(),
            [](const MapSource* a, const MapSource* b) { return a->StorePosition() < b->StorePosition(); });
  std::string out =
      "// Generated by tools/mapc from the map sources in maps/. Do not edit.\n"
      "#include \"maps/map_store.h\"\n\n"
      "const uint8_t StoredMapImages[kStoredImageCount][kMapImageSize] = {\n";
  char buf[8];
  for (const MapSource* m : ordered) {
    MapImage image = BuildImage(*m);
    ApplyMapKeystream(image.bytes.data());
    out += "    // " + m->ImageName() + " (store position " + std::to_string(m->StorePosition()) + "), " +
           m->file + "\n    {";
    for (std::size_t i = 0; i < kMapImageSize; ++i) {
      if (i % 24 == 0) out += "\n        ";
      std::snprintf(buf, sizeof buf, "%u,", image.bytes[i]);
      out += buf;
    }
    out += "\n    },\n";
  }
  out += "};\n";
  return out;
}

}  // namespace map_format
