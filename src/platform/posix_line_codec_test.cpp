// The caller's bytes on the line: telnet (libtelnet), the caller's character
// set, and the forms of a line's name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/posix_line.h"

namespace {

using platform::LineCodec;
using platform::LineSpec;

// Telnet's bytes, by name.
const std::string IAC = "\xFF", WILL = "\xFB", WONT = "\xFC", DO = "\xFD", DONT = "\xFE", SB = "\xFA", SE = "\xF0";
const std::string NOP = "\xF1", AYT = "\xF6";
// BINARY is option 0. A plain "\0" literal would convert to an empty string, so the byte is given
// by count.
const std::string ECHO_ = "\x01", SGA = "\x03", BINARY = std::string(1, '\0'), NAWS = "\x1F", TTYPE = "\x18";
const std::string LINEMODE = "\x22";

// Text with its length given, for literals that hold a NUL: a string built from the bare pointer
// would stop at the first one.
std::string B(const char* text, std::size_t size) { return std::string(text, size); }

struct Decoded {
  std::string keys;
  std::string out;
};

// Both strings start empty, so the result holds only what this call added, while the codec carries
// its own state on to the next call.
Decoded Decode(LineCodec& codec, const std::string& bytes) {
  Decoded d;
  codec.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), d.keys, d.out);
  return d;
}

// Feeds `bytes` one at a time, as a slow line delivers them.
Decoded DecodeByteByByte(LineCodec& codec, const std::string& bytes) {
  // The joined pieces match a single call only while the codec remembers an unfinished command, CR
  // or UTF-8 character from one call to the next.
  Decoded all;
  for (const char c : bytes) {
    const Decoded d = Decode(codec, std::string(1, c));
    all.keys += d.keys;
    all.out += d.out;
  }
  return all;
}

// The result holds the encoded text alone; what Start offers goes to a string of the test's own.
std::string Encode(LineCodec& codec, const std::string& text) {
  std::string out;
  for (const char c : text) codec.Encode(static_cast<uint8_t>(c), out);
  return out;
}

std::string AllBytes() {
  std::string all;
  // The counter is an int: a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  return all;
}

// --- Without telnet, in code page 437: nothing changes ---------------------------

TEST(LineCodecTest, RawLineChangesNoByteEitherWay) {
  LineCodec codec(LineCodec::Protocol::Plain, LineCodec::Charset::Cp437);
  std::string start;
  codec.Start(start);
  EXPECT_EQ(start, "");
  EXPECT_EQ(Encode(codec, AllBytes()), AllBytes());
  // Without telnet, Decode skips Deliver, the step that drops an LF or NUL after CR, so both pairs
  // at the end come through whole, and FFh is an ordinary byte.
  const Decoded d = Decode(codec, AllBytes() + "\r\n\r" + B("\0", 1));
  EXPECT_EQ(d.keys, AllBytes() + "\r\n\r" + B("\0", 1));
  EXPECT_EQ(d.out, "");
}

// --- Telnet -------------------------------------------------------------------------

TEST(LineCodecTest, TelnetOpensByOfferingEchoGoAheadAndBinary) {
  LineCodec codec(LineCodec::Protocol::Telnet, LineCodec::Charset::Cp437);
  std::string start;
  codec.Start(start);
  // The order is that of the calls in Start. BINARY appears twice because each direction is agreed
  // on separately: WILL for the program's output, DO for the caller's input.
  EXPECT_EQ(start, IAC + WILL + ECHO_ + IAC + WILL + SGA + IAC + WILL + BINARY + IAC + DO + BINARY);
}

TEST(LineCodecTest, TelnetAnswersAndStripsNegotiation) {
  struct Case {
    const char* what;
    std::string from;  // what the caller sends after the program's offers
    std::string keys;
    std::string answer;
  };
  // The agreeing answers stay silent only because Start has already made the offers they reply to.
  // TERMINAL-TYPE is refused here since AskCharset was not called and the option is not in the
  // codec's table. In the row with three CRs, each CR is delivered and only the NUL goes, as it
  // follows the last of them.
  const std::vector<Case> cases = {
      {"the agreeing answers need no reply", IAC + DO + ECHO_ + IAC + DO + SGA + IAC + DO + BINARY + IAC + WILL + BINARY,
       "", ""},
      {"the caller's own echo is refused", IAC + WILL + ECHO_, "", IAC + DONT + ECHO_},
      {"the caller may suppress go-ahead", IAC + WILL + SGA, "", IAC + DO + SGA},
      {"an option the program lacks is refused", IAC + WILL + NAWS + IAC + DO + LINEMODE, "",
       IAC + DONT + NAWS + IAC + WONT + LINEMODE},
      {"keys around negotiation", "a" + IAC + WILL + TTYPE + "b", "ab", IAC + DONT + TTYPE},
      {"a subnegotiation vanishes", "x" + IAC + SB + NAWS + B("\0\x50\0\x19", 4) + IAC + SE + "y", "xy", ""},
      {"commands vanish", "1" + IAC + NOP + "2" + IAC + AYT + "3", "123", ""},
      {"a doubled FFh is the byte FFh", "<" + IAC + IAC + ">", "<\xFF>", ""},
      {"CR LF is CR", "q\r\nw", "q\rw", ""},
      {"CR NUL is CR", "q\r" + B("\0", 1) + "w", "q\rw", ""},
      {"a CR alone stays", "\r\r\r" + B("\0", 1), "\r\r\r", ""},
      {"an LF or NUL not after CR stays", "\n" + B("\0", 1) + "\n", "\n" + B("\0", 1) + "\n", ""},
  };
  for (const Case& c : cases) {
    for (const bool byteByByte : {false, true}) {
      // A fresh codec for each run: option states agreed in one run would change which answers the
      // next one gives.
      LineCodec codec(LineCodec::Protocol::Telnet, LineCodec::Charset::Cp437);
      std::string start;
      codec.Start(start);
      const Decoded d = byteByByte ? DecodeByteByByte(codec, c.from) : Decode(codec, c.from);
      EXPECT_EQ(d.keys, c.keys) << c.what << (byteByByte ? ", byte by byte" : "");
      EXPECT_EQ(d.out, c.answer) << c.what << (byteByByte ? ", byte by byte" : "");
    }
  }
}

TEST(LineCodecTest, TelnetDoublesFFhAndChangesNothingElseOnOutput) {
  LineCodec codec(LineCodec::Protocol::Telnet, LineCodec::Charset::Cp437);
  std::string start;
  codec.Start(start);
  std::string expected;
  // FFh is the one byte with a meaning of its own in telnet data, so 00h to FEh pass as they are
  // and the 256 bytes become 257.
  for (const char c : AllBytes()) expected += c == '\xFF' ? IAC + IAC : std::string(1, c);
  EXPECT_EQ(Encode(codec, AllBytes()), expected);
}

TEST(LineCodecTest, AFloodOfNegotiationAndGarbageGivesOnlyTheKeys) {
  LineCodec codec(LineCodec::Protocol::Telnet, LineCodec::Charset::Cp437);
  std::string start;
  codec.Start(start);
  std::string flood;
  std::string keys;
  for (int i = 0; i < 5000; ++i) {
    // The letters repeat every 26 rounds and the kinds of noise every 5, so within 130 rounds each
    // letter has stood before each kind.
    const char key = static_cast<char>('a' + i % 26);
    flood += key;
    keys += key;
    switch (i % 5) {
      case 0: flood += IAC + DO + NAWS; break;
      case 1: flood += IAC + SB + TTYPE + "\x01" + IAC + SE; break;
      case 2: flood += IAC + NOP; break;
      case 3: flood += IAC + WONT + ECHO_; break;
      default: flood += IAC + "\x10"; break;  // not a command at all
    }
  }
  // The whole flood goes through one call, so the keys must be picked out from between commands
  // inside a single buffer.
  const Decoded d = Decode(codec, flood);
  EXPECT_EQ(d.keys, keys);
  // Every refusal is answered, none with a byte the caller could take for
  // the program's output.
  EXPECT_EQ(d.out.find_first_not_of(IAC + WONT + NAWS + DONT + ECHO_ + WILL), std::string::npos);
}

TEST(LineCodecTest, AnEndlessSubnegotiationNeverReleasesItsBytesAsKeys) {
  LineCodec codec(LineCodec::Protocol::Telnet, LineCodec::Charset::Cp437);
  std::string start;
  codec.Start(start);
  // This is more than libtelnet keeps of a subnegotiation. Its overflow warning sets
  // inLongSubnegotiation_, and from then on OnTelnetEvent skips the data events that the remaining
  // bytes arrive as.
  Decoded d = Decode(codec, IAC + SB + NAWS + std::string(100000, 'z'));
  EXPECT_EQ(d.keys.find('z'), std::string::npos);
  // The caller's next proper keys still arrive once it ends.
  d = Decode(codec, IAC + SE + "ok");
  // The IAC SE reaches the codec as a plain command, which clears the flag, so "ok" is delivered
  // again. Only the last two keys are compared.
  EXPECT_EQ(d.keys.substr(d.keys.size() - 2), "ok");
  EXPECT_EQ(d.keys.find('z'), std::string::npos);
}

// --- UTF-8 ---------------------------------------------------------------------------

TEST(LineCodecTest, Utf8SendsGlyphsButKeepsTheSequencesControls) {
  LineCodec codec(LineCodec::Protocol::Plain, LineCodec::Charset::Utf8);
  struct Case {
    std::string in;
    std::string out;
  };
  // Only ESC, CR, LF, BS, BEL and 20h to 7Eh stay as they are. A tab (09h) is therefore drawn as
  // its glyph, as is 7Fh, the first byte past the printable range. NUL comes out as a blank and
  // FFh as a no-break space.
  const std::vector<Case> cases = {
      {"\x1B[1;33mHi\r\n", "\x1B[1;33mHi\r\n"},
      {"\b\a", "\b\a"},
      {"\xC4\xB3\xDB", "─│█"},
      {"\x01\x02\x09\x10\x1A", "☺☻○►→"},
      {B("\0", 1), " "},
      {"\x7F\xFF", "⌂\u00A0"},
      {"~ ", "~ "},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(codec, c.in), c.out) << c.in;
}

TEST(LineCodecTest, Utf8OfEveryByteIsTheSharedGlyph) {
  LineCodec codec(LineCodec::Protocol::Plain, LineCodec::Charset::Utf8);
  for (int b = 0; b < 256; ++b) {
    const uint8_t ch = static_cast<uint8_t>(b);
    std::string expected;
    // Printable ASCII is left out of this list on purpose: the codec passes it through untouched
    // while the expected text takes it from the glyph table, so the two must agree from 20h to
    // 7Eh.
    if (ch == 0x1B || ch == '\r' || ch == '\n' || ch == '\b' || ch == '\a')
      expected.push_back(static_cast<char>(ch));
    else
      platform::AppendUtf8(platform::Cp437Glyph(ch), expected);
    std::string out;
    codec.Encode(ch, out);
    EXPECT_EQ(out, expected) << b;
  }
}

TEST(LineCodecTest, Utf8WithTelnetNeverSendsFFh) {
  LineCodec codec(LineCodec::Protocol::Telnet, LineCodec::Charset::Utf8);
  std::string start;
  codec.Start(start);
  // Byte FFh becomes U+00A0, which is C2h A0h, and UTF-8 never uses FFh, so telnet finds nothing
  // to double. The offers in `start` do contain FFh and are not searched.
  const std::string out = Encode(codec, AllBytes());
  EXPECT_EQ(out.find('\xFF'), std::string::npos);
}

TEST(LineCodecTest, Utf8KeysBecomeCodePage437Bytes) {
  struct Case {
    const char* what;
    std::string in;
    std::string keys;
  };
  // For "é" (C3h A9h) the codec joins 3 and 29h into E9h, which is 82h in code page 437. In the
  // broken sequence "b" ends the wait that C3h began and is kept as a key, while the stray A9h
  // cannot begin a character. E0h 80h AFh adds up to 2Fh, below 80h, and is dropped as overlong.
  // The literal is split after C3h because "b" would otherwise be read as another hex digit.
  const std::vector<Case> cases = {
      {"ASCII", "abc\r", "abc\r"},
      {"letters code page 437 has", "é½", "\x82\xAB"},
      {"a character it lacks", "x€y", "xy"},
      {"a broken sequence", "a\xC3" "b\xA9" "c", "abc"},
      {"an overlong form", "\xC0\xAF\xE0\x80\xAF!", "!"},
      {"a four-byte character", "\xF0\x9F\x98\x80.", "."},
  };
  for (const Case& c : cases) {
    for (const bool byteByByte : {false, true}) {
      LineCodec codec(LineCodec::Protocol::Plain, LineCodec::Charset::Utf8);
      const Decoded d = byteByByte ? DecodeByteByByte(codec, c.in) : Decode(codec, c.in);
      EXPECT_EQ(d.keys, c.keys) << c.what;
    }
  }
}

// --- The forms of a line's name ----------------------------------------------------

TEST(LineSpecTest, Forms) {
  using Kind = LineSpec::Kind;
  // `pathOrHost` is the path for a device and the host for the other kinds, empty for stdio and
  // sockets. Where `ok` is false the fields after it are not compared.
  struct Case {
    std::string text;
    bool ok;
    Kind kind;
    std::string pathOrHost;
    int fd;
    std::string service;
    bool telnet;
  };
  // A known prefix with a bad value gives nothing and does not fall back to a device path, as
  // "telnet:stdin" shows. Ports run from 1 to 65535 in digits, so 0, 65536 and "telnet" are
  // refused. An IPv6 host needs its brackets, and a descriptor must be a whole number that is not
  // negative and fits an int.
  const std::vector<Case> cases = {
      {"/dev/ttyS0", true, Kind::Device, "/dev/ttyS0", -1, "", false},
      {"/dev/pts/7", true, Kind::Device, "/dev/pts/7", -1, "", false},
      {"stdio", true, Kind::Stdio, "", -1, "", false},
      {"STDIO", true, Kind::Stdio, "", -1, "", false},
      {"telnet:stdio", true, Kind::Stdio, "", -1, "", true},
      {"Telnet:STDIO", true, Kind::Stdio, "", -1, "", true},
      {"telnet:stdin", false, Kind::Device, "", -1, "", false},
      {"socket:5", true, Kind::Socket, "", 5, "", false},
      {"Socket:0", true, Kind::Socket, "", 0, "", false},
      {"telnet:12", true, Kind::Socket, "", 12, "", true},
      {"tcp:127.0.0.1:2323", true, Kind::Tcp, "127.0.0.1", -1, "2323", false},
      {"tcp:localhost:1", true, Kind::Tcp, "localhost", -1, "1", false},
      {"telnet-tcp:bbs.example.org:65535", true, Kind::Tcp, "bbs.example.org", -1, "65535", true},
      {"tcp:[::1]:23", true, Kind::Tcp, "::1", -1, "23", false},
      {"", false, Kind::Device, "", -1, "", false},
      {"socket:", false, Kind::Device, "", -1, "", false},
      {"socket:-1", false, Kind::Device, "", -1, "", false},
      {"socket:5x", false, Kind::Device, "", -1, "", false},
      {"socket:99999999999", false, Kind::Device, "", -1, "", false},
      {"telnet:abc", false, Kind::Device, "", -1, "", false},
      {"tcp:host", false, Kind::Device, "", -1, "", false},
      {"tcp::23", false, Kind::Device, "", -1, "", false},
      {"tcp:host:0", false, Kind::Device, "", -1, "", false},
      {"tcp:host:65536", false, Kind::Device, "", -1, "", false},
      {"tcp:host:telnet", false, Kind::Device, "", -1, "", false},
      {"tcp:::1:23", false, Kind::Device, "", -1, "", false},
      {"tcp:[::1]23", false, Kind::Device, "", -1, "", false},
  };
  for (const Case& c : cases) {
    const std::optional<LineSpec> form = platform::ParseLineSpec(c.text);
    ASSERT_EQ(form.has_value(), c.ok) << c.text;
    // A text refused as expected has no fields to compare, and reading through the empty optional
    // would be undefined.
    if (!form) continue;
    EXPECT_EQ(form->kind, c.kind) << c.text;
    EXPECT_EQ(c.kind == Kind::Device ? form->path : form->host, c.pathOrHost) << c.text;
    EXPECT_EQ(form->fd, c.fd) << c.text;
    EXPECT_EQ(form->service, c.service) << c.text;
    EXPECT_EQ(form->telnet, c.telnet) << c.text;
  }
}

}  // namespace

namespace platform {
namespace {

TEST(LineCodecTest, AskedATelnetClientSaysItsCharacterSetByCharsetOverTerminalType) {
  using Charset = LineFacts::Charset;
  const std::string CHARSET = "\x2A";
  // The two questions the codec may put: SEND once the client says WILL TERMINAL-TYPE, and the
  // list of sets once it says DO CHARSET.
  const std::string send = IAC + SB + TTYPE + "\x01" + IAC + SE;
  const std::string request = IAC + SB + CHARSET + "\x01;UTF-8;IBM437" + IAC + SE;
  // The IS message has the value 0, so it is built with its length given.
  auto is = [&](const std::string& name) { return IAC + SB + TTYPE + B("\0", 1) + name + IAC + SE; };
  auto charset = [&](char verb, const std::string& name) { return IAC + SB + CHARSET + verb + name + IAC + SE; };
  struct Case {
    const char* what;
    std::string from;
    std::string answer;
    Charset said;
    bool stillAsking;
  };
  // In "the character set wins" xterm alone would mean UTF-8, but SaidCharset prefers the CHARSET
  // answer. After a WONT TERMINAL-TYPE the later WILL meets a question already closed, so it gets
  // DONT, and only CHARSET is still awaited. In the client's own request the first character, a
  // comma, is the separator: ISO-8859-1 is passed over, and utf-8 matches without regard to case
  // and is sent back in the client's spelling.
  const Case cases[] = {
      {"both told", IAC + WILL + TTYPE + IAC + DO + CHARSET + is("XTERM-256COLOR") + charset('\x02', "UTF-8"),
       send + request, Charset::Utf8, false},
      {"the character set wins", IAC + WILL + TTYPE + IAC + DO + CHARSET + is("xterm") + charset('\x02', "IBM437"),
       send + request, Charset::Cp437, false},
      {"the terminal type alone", IAC + WILL + TTYPE + IAC + DONT + CHARSET + is("ANSI"), send, Charset::Cp437, false},
      {"a terminal type that tells needs no CHARSET answer", IAC + WILL + TTYPE + is("xterm"), send, Charset::Utf8,
       false},
      {"one that does not waits for it", IAC + WILL + TTYPE + is("vt100"), send, Charset::Unknown, true},
      {"a type never asked for is not taken", is("xterm"), "", Charset::Unknown, true},
      {"a refusal is never asked", IAC + WONT + TTYPE + IAC + WILL + TTYPE, IAC + DONT + TTYPE, Charset::Unknown,
       true},
      {"one agreement, one question", IAC + WILL + TTYPE + IAC + WILL + TTYPE, send, Charset::Unknown, true},
      {"a set rejected", IAC + WONT + TTYPE + IAC + DO + CHARSET + charset('\x03', ""), request, Charset::Unknown,
       false},
      {"the client's own request", IAC + WONT + TTYPE + IAC + DO + CHARSET + charset('\x01', ",ISO-8859-1,utf-8"),
       request + charset('\x02', "utf-8"), Charset::Utf8, false},
      {"nothing told", IAC + WONT + TTYPE + IAC + DONT + CHARSET, "", Charset::Unknown, false},
      {"no answer yet", IAC + WILL + TTYPE, send, Charset::Unknown, true},
  };
  for (const Case& c : cases) {
    LineCodec codec(LineCodec::Protocol::Telnet, LineCodec::Charset::Cp437);
    std::string out;
    codec.Start(out);
    // Start's offers are thrown away so that the next comparison sees only what AskCharset sends.
    out.clear();
    codec.AskCharset(out);
    // No SEND before the client's WILL.
    EXPECT_EQ(out, IAC + DO + TTYPE + IAC + WILL + CHARSET) << c.what;
    EXPECT_TRUE(codec.StillNegotiating()) << c.what;
    // Fed singly, a refusal such as IAC WONT TERMINAL-TYPE is spread over three calls, so
    // WatchForRefusals must keep its place in `scan_` and the verb in `scanVerb_`.
    const Decoded d = DecodeByteByByte(codec, c.from);
    EXPECT_EQ(d.keys, "") << c.what;
    EXPECT_EQ(d.out, c.answer) << c.what;
    EXPECT_EQ(codec.SaidCharset(), c.said) << c.what;
    EXPECT_EQ(codec.StillNegotiating(), c.stillAsking) << c.what;
  }
}

}  // namespace
}  // namespace platform
