/*
 * Reads League.Ini into a LeagueConfig and gathers what is wrong as pairs of problem and remedy.
 * ParseIni splits the text, then the [League] section is read, and the [Board] sections last,
 * because their checks need this board's address and role. Most problems do not stop the reading,
 * so a sysop sees many at once; a missing or doubled [League], or a mistaken Address=, ends it
 * early. The config is usable only when no problem was recorded.
 */
#include "league/league_config.h"

#include <cerrno>
#include <charconv>

#include "door/clean_name.h"
#include "league/ini_file.h"
#include "util/file_rewrite.h"

namespace league {

const char* const kLeagueIniName = "League.Ini";

namespace {

constexpr std::size_t kIniLimit = 1024 * 1024;

// Wraps the caller's problem list so that the checks below can add to it; it keeps a reference, so
// the list must outlive it.
class Reader {
 public:
  explicit Reader(std::vector<ConfigProblem>& problems) : problems_(problems) {}

  void Problem(const std::string& what, const std::string& fix) { problems_.push_back({what, fix}); }

  // An empty value is treated like a missing line. The empty string returned after a problem lets
  // reading go on, and Address and Key pass over it so that one fault is not reported twice.
  std::string Required(const IniSection& section, const char* key, const std::string& example) {
    const auto value = section.Get(key);
    if (value && !value->empty()) return *value;
    Problem("[" + section.name + "] has no " + key + "=", "add a line such as " + std::string(key) + "=" + example);
    return "";
  }

  FtnAddress Address(const std::string& text, const std::string& where) {
    if (text.empty()) return {};
    // A refused text yields the all-zero address, which no valid text can give because a zone is
    // at least 1.
    if (const auto address = ParseFtnAddress(text)) return *address;
    Problem(where + " \"" + text + "\" is not an FTN address", "write it as zone:net/node or zone:net/node.point");
    return {};
  }

  void Text(const std::string& text, std::size_t limit, const std::string& where) {
    if (text.size() > limit)
      Problem(where + " is longer than " + std::to_string(limit) + " characters", "shorten it");
    // The cast matters where char is signed: a code page 437 letter above 0x7F would otherwise be
    // negative and pass for a control character. One report per text is enough, so the loop
    // returns at the first.
    for (const char c : text)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        Problem(where + " holds a control character", "write it in plain characters");
        return;
      }
  }

  void Key(const std::string& key, const std::string& where) {
    // An empty key is let through here because Required has already reported it.
    if (!key.empty() && key.size() < kMinKeyLength)
      Problem(where + " is " + std::to_string(key.size()) + " characters long",
              "use a secret of at least " + std::to_string(kMinKeyLength) + " characters (no \";\")");
  }

 private:
  std::vector<ConfigProblem>& problems_;
};

// The keys each section takes: a misspelt one would otherwise be a value
// silently missing.
constexpr const char* kLeagueKeys[] = {"Name", "Id", "Address", "Board", "Coordinator", "Key",
                                       "Inbound", "Insecure", "ExpireDays", "Mail", "Host"};
// A key that ReadLink reads must stand here too, or a correct line is reported as unknown.
constexpr const char* kBoardKeys[] = {"Name", "Key", "Outbox", "Flow", "Session", "Host"};

// N is taken from the table itself, so a key added to a table needs no count changed, and the
// remedy's list follows along.
template <std::size_t N>
void UnknownKeys(Reader& reader, const IniSection& section, const char* const (&known)[N]) {
  std::string list;
  for (const char* key : known) list += (list.empty() ? "" : ", ") + std::string(key) + "=";
  for (const auto& [key, value] : section.values) {
    bool found = false;
    for (const char* name : known) found = found || SameWord(key, name);
    if (!found)
      reader.Problem("[" + section.name + "] (line " + std::to_string(section.line) + ") has an unknown key " + key +
                         "=",
                     "correct its spelling or remove it (the section takes " + list + ")");
  }
}

bool IsBoardSection(const IniSection& section) {
  // "Board " is six characters, so asking for more than six promises that substr(6) holds some
  // text for the address parser.
  return section.name.size() > 6 && SameWord(section.name.substr(0, 6), "Board ");
}

int ExpireDays(Reader& reader, const IniSection& section) {
  const auto text = section.Get("ExpireDays");
  // An absent or empty line means the default and is no problem.
  if (!text || text->empty()) return 14;
  int days = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), days);
  // The end test refuses trailing text: "14d" parses as 14 but stops before the "d". 0 and 3651
  // fail the range.
  if (error != std::errc() || end != text->data() + text->size() || days < 1 || days > 3650) {
    reader.Problem("ExpireDays=" + *text + " is not a number of days", "write a number from 1 to 3650, such as 14");
    return 14;
  }
  return days;
}

// Reads one [Board] section and appends it to the links. It relies on config.address being set and
// on earlier sections being in config.links already.
void ReadLink(Reader& reader, const IniSection& section, bool coordinator, LeagueConfig& config) {
  LeagueLink link;
  const std::string where = "[" + section.name + "]";
  link.address = reader.Address(section.name.substr(6), where);
  link.outbox = section.Get("Outbox").value_or("");
  link.flow = section.Get("Flow").value_or("");
  link.session = section.Get("Session").value_or("");
  link.host = section.Get("Host").value_or("");
  // The two sides are equal both when neither line is given and when both are, so one test catches
  // either mistake.
  if (link.outbox.empty() == link.flow.empty())
    reader.Problem(where + " needs one of Outbox= and Flow=",
                   "name the link's filebox (Outbox=) or the mailer's BSO outbound (Flow=), not both");
  // Name and key of a link are read in the coordinator's file alone; on a member board they stay
  // empty, and the board signs with the Key= in [League].
  if (coordinator) {
    link.name = InCp437(reader.Required(section, "Name", "Second Board"));
    reader.Text(link.name, kMaxNameLength, where + " Name");
    link.key = reader.Required(section, "Key", "<the member's secret>");
    reader.Key(link.key, where + " Key");
  }
  // Only links read before this one are compared, so a clashing pair is reported once, at its
  // later section.
  for (const LeagueLink& other : config.links) {
    if (other.address == link.address) reader.Problem(where + " stands twice", "keep one section per board");
    // Either member could sign as the other.
    if (coordinator && !link.key.empty() && other.key == link.key)
      reader.Problem(where + " has the same Key= as [Board " + AddressText(other.address) + "]",
                     "give each member a secret of its own (quabbler-sysop league add-board makes one)");
  }
  if (link.address == config.address) reader.Problem(where + " is this board's own address", "remove the section");
  // The link is added even after a problem, so that later sections are still compared with it.
  config.links.push_back(link);
}

// A member's file with the coordinator's address in Address=: it has a
// Key= of its own and a coordinator's section without a member's Name= and
// Key=. Read as written, it would be a coordinator linked to itself.
bool MemberWithTheCoordinatorsAddress(const IniFile& ini, const IniSection& main, const LeagueConfig& config) {
  // A Key= with nothing after it does not count as a key here.
  if (!main.Get("Key") || main.Get("Key")->empty()) return false;
  for (const IniSection& section : ini.sections) {
    if (!IsBoardSection(section)) continue;
    const auto address = ParseFtnAddress(section.name.substr(6));
    // All of it must hold: the section names this board's own address and has neither line. A
    // coordinator's section with either one goes on to ReadLink and its checks.
    if (address && *address == config.address && !section.Get("Name") && !section.Get("Key")) return true;
  }
  return false;
}

}  // namespace

// The pointer goes into the links vector and holds only until that vector changes; nullptr means
// no link to that address.
const LeagueLink* LeagueConfig::Link(const FtnAddress& to) const {
  for (const LeagueLink& link : links)
    if (link.address == to) return &link;
  return nullptr;
}

// The order of steps matters: names and addresses first, then the role, then the links. On an
// early return the config is only partly filled, and a problem has been recorded.
LeagueConfig ParseLeagueConfig(const std::string& text, std::vector<ConfigProblem>& problems) {
  Reader reader(problems);
  const IniFile ini = ParseIni(text);
  for (const std::string& problem : ini.problems) reader.Problem(problem, "fix or remove the line");
  LeagueConfig config;
  // Points into ini.sections, which is not changed after parsing, so it stays valid for the whole
  // function.
  const IniSection* main = nullptr;
  for (const IniSection& section : ini.sections) {
    if (SameWord(section.name, "League")) {
      if (main != nullptr) {
        reader.Problem("[League] stands twice (lines " + std::to_string(main->line) + " and " +
                           std::to_string(section.line) + ")",
                       "keep one [League] section and merge the other's lines into it");
        return config;
      }
      main = &section;
    }
  }
  if (main == nullptr) {
    reader.Problem("no [League] section", "add one with Name=, Id=, Address=, Board=, Coordinator=, Key=, Inbound=");
    return config;
  }
  for (const IniSection& section : ini.sections)
    if (!IsBoardSection(section) && &section != main)
      reader.Problem("[" + section.name + "] (line " + std::to_string(section.line) + ") is not a section League.Ini takes",
                     "write [League] or [Board zone:net/node], or remove it");
  UnknownKeys(reader, *main, kLeagueKeys);
  for (const IniSection& section : ini.sections)
    if (IsBoardSection(section)) UnknownKeys(reader, section, kBoardKeys);
  // A name written in UTF-8 ("Köln") is kept in code page 437, so that
  // packets and bulletins carry what callers' screens show.
  config.name = InCp437(reader.Required(*main, "Name", "Quabbler League One"));
  // The limit applies to the converted name: "Köln" is five bytes in UTF-8 but four in code page
  // 437.
  reader.Text(config.name, kMaxNameLength, "Name");
  config.id = reader.Required(*main, "Id", "QL1");
  reader.Text(config.id, kMaxIdLength, "Id");
  config.address = reader.Address(reader.Required(*main, "Address", "777:1/2"), "Address");
  config.board = InCp437(reader.Required(*main, "Board", "Second Board"));
  reader.Text(config.board, kMaxNameLength, "Board");
  config.coordinator = reader.Address(reader.Required(*main, "Coordinator", "777:1/1"), "Coordinator");
  config.inbound = reader.Required(*main, "Inbound", "/bbs/mail/secure-in");
  config.insecure = main->Get("Insecure").value_or("");
  config.mail = main->Get("Mail").value_or("");
  config.host = main->Get("Host").value_or("");
  config.expireDays = ExpireDays(reader, *main);
  // Asked only now, when both addresses are stored.
  const bool coordinator = config.IsCoordinator();
  // Leaving here spares the sysop misleading follow-ups: ReadLink would ask for the member's Name=
  // and Key= and call the coordinator's section this board's own address.
  if (coordinator && MemberWithTheCoordinatorsAddress(ini, *main, config)) {
    reader.Problem("Address= and Coordinator= are both " + AddressText(config.address) +
                       ", and [Board " + AddressText(config.address) + "] is a member's link to the coordinator",
                   "write this board's own address in Address= (Coordinator= stays the coordinator's)");
    return config;
  }
  if (!coordinator) {
    config.key = reader.Required(*main, "Key", "<this board's secret>");
    reader.Key(config.key, "Key");
  }
  // A second walk over the sections, since a [Board] may stand above [League] in the file.
  for (const IniSection& section : ini.sections)
    if (IsBoardSection(section)) ReadLink(reader, section, coordinator, config);
  // Without a Coordinator= the missing line is the problem, not its section.
  if (!coordinator && config.coordinator != FtnAddress{} && config.Link(config.coordinator) == nullptr)
    reader.Problem("no [Board " + AddressText(config.coordinator) + "] section for the coordinator",
                   "add it with Outbox= or Flow=");
  if (!coordinator && config.links.size() > 1)
    reader.Problem("a member board links to the coordinator alone", "keep only the coordinator's [Board] section");
  return config;
}

// A missing file is a result of its own and adds no problem. The list should come in empty,
// because an entry already in it makes a good file count as broken.
ConfigRead ReadLeagueConfig(LeagueConfig& config, std::vector<ConfigProblem>& problems) {
  std::string text;
  FileFailure failure;
  switch (ReadWholeFile(kLeagueIniName, kIniLimit, text, failure)) {
    case WholeRead::Missing: return ConfigRead::Missing;
    case WholeRead::Failed: problems.push_back({failure.Text(), "make the file readable by the door's user"}); return ConfigRead::Broken;
    case WholeRead::Read: break;
  }
  // The config is replaced even when problems were found, so the return value decides whether to
  // use it.
  config = ParseLeagueConfig(text, problems);
  return problems.empty() ? ConfigRead::Read : ConfigRead::Broken;
}

}  // namespace league
