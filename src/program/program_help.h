// What the program says of itself when a sysop asks: `quabbler --help` and
// `quabbler --version`. Answered before anything else runs, so that they
// work anywhere: no terminal, door directory or file is touched.
#pragma once

#include <optional>
#include <string>
#include <vector>

extern const char* const kProgramName;     // "Quabbler", the door's name
extern const char* const kProgramVersion;  // "1.11"

// The text of --help: the options, the drop files read, the line settings
// with an example each, the door directory's files and the exit codes.
std::string HelpText();
// The text of --version.
std::string VersionText();

// The text to print for `arguments` (the program's, after its name) when
// they ask for help or the version, else nothing: the door runs.
std::optional<std::string> IntroductionFor(const std::vector<std::string>& arguments);
