/*
 * Checks which arguments are answered with a text, and that the help text keeps its entries and
 * its width.
 */
#include "program/program_help.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(ProgramHelpTest, HelpAndVersionAreAskedForByTheirOptions) {
  EXPECT_EQ(IntroductionFor({"--help"}), HelpText());
  EXPECT_EQ(IntroductionFor({"-h"}), HelpText());
  EXPECT_EQ(IntroductionFor({"--version"}), "Quabbler 1.11\n");
  // Anything the board passes runs the door, the usage screen included.
  EXPECT_EQ(IntroductionFor({}), std::nullopt);
  // The name contains "--help" but the argument as a whole is different, so the door runs.
  EXPECT_EQ(IntroductionFor({"/PORT:0", "/F:--help"}), std::nullopt);
  EXPECT_EQ(IntroductionFor({"/?"}), std::nullopt);
}

// The sysop finds in it each thing the door reads, writes and answers.
TEST(ProgramHelpTest, HelpNamesOptionsDropFilesLinesFilesAndExitCodes) {
  const std::string help = HelpText();
  // The exit codes are searched for with the line break and indent before them, so that a digit
  // elsewhere in the text does not count.
  for (const char* wanted :
       {"/PORT:", "/Baud:", "/Min:", "/F:", "/L:", "/DROP:", "/DOR:", "/CHAIN:", "/DOOR32:", "/LINE:", "C_PORT",
        "DOOR.SYS", "DOOR32.SYS", "DORINFO", "CHAIN.TXT", "QUABBLER_COM1=/dev/ttyUSB0", "QUABBLER_COM1=stdio",
        "QUABBLER_COM1=socket:3", "QUABBLER_COM1=telnet:3", "QUABBLER_COM1=tcp:", "QUABBLER_COM1=telnet-tcp:",
        "Quabbler.Lvs", "Quabbler.Usr", "TopTen.Scr", "QW_Scores.Ans", "Quabbler.Log", "UserBase.Lck",
        "Exit codes:", "\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  255 "}) {
    EXPECT_NE(help.find(wanted), std::string::npos) << wanted;
  }
  std::istringstream lines(help);
  // 79 characters fit an 80-column screen without wrapping. The line break is not counted, since
  // getline drops it.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

}  // namespace
