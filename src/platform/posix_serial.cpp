// The caller's line on Linux behind the serial device's operations: a
// terminal device (a real serial port, or the slave side of a pseudo-terminal
// pair through which the board or a test connects the caller), the program's
// standard streams, or a socket (see posix_line.h for the kinds and how a
// port is given one). What the program sends passes through the line's codec
// (telnet, the caller's character set) on its way out, and what the caller
// sends on its way in.
//
// Descriptors never block, so only the two operations that are meant to wait
// (Receive and WaitUntilSent) ever do, and they wait in poll, looking at the
// line again every few hundred milliseconds, so that a caller who has gone
// never leaves them stuck.
//
// Once the line is known to be gone (hang-up, the other side closed, the
// device unplugged, SIGHUP or SIGTERM from the board) the device behaves like
// a modem without carrier: the carrier reads as lost, sends are taken and go
// nowhere, nothing more is read and no wait waits.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "platform/posix_call_slots.h"
#include "platform/posix_line.h"
#include "platform/posix_socket_owner.h"
#include "platform/posix_platform.h"
#include "platform/rlogin_handshake.h"

namespace platform {
namespace {

// The longest a waiting operation sleeps before it looks at the line again.
constexpr int kWaitSliceMs = 200;

constexpr short kLineGoneEvents = POLLHUP | POLLERR | POLLNVAL;

int lineStallLimitMs = kDefaultLineStallMs;

// The program's output the device holds while the line is full.
constexpr std::size_t kGatherLimit = 1024;
// Bytes taken from the line in one read.
constexpr std::size_t kReadChunk = 512;
// The caller's characters held before the program reads them; beyond that
// the line is not read, and the operating system's buffers (and the
// caller's flow control) hold the rest of a flood.
constexpr std::size_t kInputLimit = 4096;
// Replies the protocol owes a caller who does not read them, beyond the
// program's own output held: beyond this the line is not read either, so a
// flood of negotiation cannot grow them.
constexpr std::size_t kOutputLimit = 4096;
// Reads of one look at the line that bring no characters (negotiation only).
constexpr int kReadsPerFill = 8;
// The most a purge reads and throws away at once.
constexpr std::size_t kPurgeLimit = 65536;

std::string ComVariable(int port) { return "QUABBLER_COM" + std::to_string(port); }

// COM port n: the line QUABBLER_COM<n> names, or nothing. There is no
// default: on a machine without modems /dev/ttyS0 is often the kernel's
// console (a virtual machine's), and a board that forgot the variable must
// not put its caller there.
std::optional<std::string> ConfiguredLine(int port) {
  const char* named = std::getenv(ComVariable(port).c_str());
  if (named != nullptr && *named != '\0') return std::string(named);
  return std::nullopt;
}

// What the sysop reads when COM port n has no line.
std::string NoLineProblem(int port) {
  const std::string variable = ComVariable(port);
  return "COM" + std::to_string(port) + " has no line: " + variable + " is not set. Set " + variable +
         "=stdio for a caller on the standard streams (a board's pseudo-terminal), socket:<fd> or " +
         "tcp:<host>:<port> for a socket, or the device, " + variable + "=/dev/ttyS" + std::to_string(port - 1) +
         " for a serial port";
}

class LineSerial final : public PosixSerialDevice {
 public:
  LineSerial() = default;
  LineSerial(const LineSerial&) = delete;
  LineSerial& operator=(const LineSerial&) = delete;
  ~LineSerial() override { Deinitialize(); }

  bool Initialize(int port) override;
  void SetRate(long baud) override;
  bool TrySend(uint8_t ch) override;
  void WaitUntilSent() override;
  bool WaitUntilSentWithin(uint32_t patienceMs) override;
  bool CharacterWaiting() override;
  uint8_t Receive() override;
  bool Carrier() override;
  void PurgeInput() override;
  void LowerDtr() override;
  void Deinitialize() override;
  // A line that is gone would only ever report its hang-up, and one whose
  // input the device will not read now (its buffers are full) would report
  // that input over and over: an idle loop polling either would spin, so
  // neither is offered.
  int InputDescriptor() const override {
    if (line_ == nullptr || gone_ || LineEndRequested() || !Readable()) return -1;
    return line_->InputFd();
  }
  void SendGathered() override {
    if (line_ != nullptr) Flush();
  }
  int OutputDescriptor() const override {
    if (line_ == nullptr || gone_ || out_.empty()) return -1;
    return line_->OutputFd();
  }
  void NotePoll(bool seen) override {
    platformPolls_ = true;
    if (seen) {
      inputMayWait_ = true;
    } else {
      pollClean_ = true;
    }
  }
  bool WantsInputPoll() const override { return !inputMayWait_; }
  bool SetLineOverride(int port, const std::string& form) override;
  std::string InitializeProblem() const override { return problem_; }
  RefusalNote InitializeRefusal() const override { return refusal_; }
  bool LineOpen() const override { return line_ != nullptr; }
  LineFacts Facts() const override {
    LineFacts facts = facts_;
    if (codec_ != nullptr) {
      if (codec_->SaidCharset() != LineFacts::Charset::Unknown) facts.charset = codec_->SaidCharset();
      facts.askingCharset = codec_->StillNegotiating();
    }
    return facts;
  }
  void AskCallerCharset() override {
    if (codec_ == nullptr || gone_) return;
    codec_->AskCharset(out_);
    Flush();
  }
  void SetCallerUtf8(bool utf8) override {
    if (codec_ != nullptr) codec_->SetUtf8(utf8);
  }
  void ReleaseAtExit() override {
    if (line_ != nullptr) line_->Restore();
  }

 private:
  // Hands pending output to the line, as much as it takes now.
  void Flush();
  enum class Sent { All, Stalled, Gone };
  // Waits until the line has taken all pending output, or has taken nothing
  // for `patienceMs`.
  Sent WaitForRoom(int64_t patienceMs);
  // Reads what the line has (within the limits above) into the input.
  void Fill(std::size_t limit = kInputLimit);
  // Polls `fd` for `events` up to `timeoutMs`; false (and the line marked
  // gone) when it reports a hang-up or an error.
  bool PollLine(int fd, short events, int timeoutMs, short& revents);
  uint8_t TakeInput();
  // True while there is room to take in more of the caller's input.
  bool Readable(std::size_t limit = kInputLimit) const {
    return in_.size() - inRead_ + kReadChunk <= limit && out_.size() <= kGatherLimit + kOutputLimit;
  }

  // Reads the rlogin handshake (within kRloginHandshakeMs) into facts_ and
  // answers it; what the caller sent after it waits in `first`. False, with
  // problem_ saying why, when it did not come whole in time.
  bool ReadRloginHandshake(const std::string& source, std::string& first);

  std::map<int, std::string> overrides_;
  std::string problem_;
  RefusalNote refusal_;
  // The call's place among the door's network calls, held while it lasts.
  CallSlot slot_;
  LineFacts facts_;
  std::unique_ptr<LineTransport> line_;
  std::unique_ptr<LineCodec> codec_;
  bool gone_ = false;
  // Encoded output not yet taken by the line, the program's characters and
  // the protocol's replies in the order they arose.
  std::string out_;
  // The caller's characters, decoded, not yet read by the program.
  std::string in_;
  std::size_t inRead_ = 0;
  // A poll (the platform's or the device's own) has reported input, or a
  // read may find more: the next look at the line reads it. Cleared by a
  // read that empties what the line held.
  bool inputMayWait_ = true;
  // The platform's last poll of the line reported nothing on it, so the
  // carrier check after it needs no poll of its own.
  bool pollClean_ = false;
  // The platform polls the line in its waits and tells the device: from
  // then on a read waits for a poll's word. Without it (the device used on
  // its own) every look reads.
  bool platformPolls_ = false;
  bool MayRead() const { return inputMayWait_ || !platformPolls_; }
};

bool LineSerial::SetLineOverride(int port, const std::string& form) {
  const std::optional<LineSpec> parsed = ParseLineSpec(form);
  if (port < 1 || !parsed || !LineLooksUsable(*parsed)) return false;
  overrides_[port] = form;
  return true;
}

bool LineSerial::Initialize(int port) {
  Deinitialize();
  problem_.clear();
  refusal_ = RefusalNote();
  if (port < 1) return false;
  const auto chosen = overrides_.find(port);
  const bool overridden = chosen != overrides_.end();
  const std::optional<std::string> text = overridden ? chosen->second : ConfiguredLine(port);
  if (!text) {
    problem_ = NoLineProblem(port);
    return false;
  }
  const std::string source = overridden ? "the line \"" + *text + "\" (from /LINE: or the drop file)"
                                        : ComVariable(port) + "=\"" + *text + "\"";
  const std::optional<LineSpec> form = ParseLineSpec(*text);
  if (!form) {
    problem_ = source + " cannot be understood: a line is stdio, socket:<fd>, telnet:<fd>, " +
               "tcp:<host>:<port>, telnet-tcp:<host>:<port> or a device path";
    return false;
  }
  // The standard streams cannot be the caller's once the operator's console
  // has them.
  if (form->kind == LineSpec::Kind::Stdio && !ClaimStandardStreams(StreamsUser::Line)) {
    problem_ = source + ": the standard streams are already the local console's";
    return false;
  }
  errno = 0;
  line_ = OpenLine(*form);
  // The error of the call that failed; opening sets nothing else on its way
  // out, and a device that opened but is no terminal says ENOTTY.
  if (line_ == nullptr) {
    problem_ = source + " cannot be opened" + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
    return false;
  }
  if (form->kind == LineSpec::Kind::Socket) facts_.peerAddress = PeerAddressOf(line_->InputFd());
  if (form->kind == LineSpec::Kind::Stdio) facts_.peerAddress = StandardStreamsPeerAddress();
  // Before anything is read from the caller: a source that holds too many
  // calls, or a full service, is refused at once.
  if (!facts_.peerAddress.empty() && !slot_.Held() && !slot_.Take(facts_.peerAddress, form->rlogin, problem_)) {
    problem_ = source + ": the call from " + facts_.peerAddress + " " + problem_;
    line_->HangUp();
    line_.reset();
    // After the hang-up: the caller is let go before anything is counted.
    // Slots that could not be used are logged every time, as any fault.
    if (slot_.Refused()) refusal_ = NoteRefusedCall(facts_.peerAddress);
    return false;
  }
  if (form->kind == LineSpec::Kind::Socket && form->rlogin) facts_.peerAccount = PeerAccountOf(line_->InputFd());
  std::string first;
  if (form->rlogin && !ReadRloginHandshake(source, first)) {
    line_->HangUp();
    line_.reset();
    return false;
  }
  codec_ = std::make_unique<LineCodec>(form->telnet ? LineCodec::Protocol::Telnet : LineCodec::Protocol::Plain,
                                       CallerCharsetIsUtf8() ? LineCodec::Charset::Utf8 : LineCodec::Charset::Cp437);
  codec_->Start(out_);
  if (!first.empty()) codec_->Decode(reinterpret_cast<const uint8_t*>(first.data()), first.size(), in_, out_);
  Flush();
  return true;
}

bool LineSerial::ReadRloginHandshake(const std::string& source, std::string& first) {
  const std::string from = facts_.peerAddress.empty() ? std::string() : " from " + facts_.peerAddress;
  RloginHandshake handshake;
  const int handshakeMs = slot_.OthersFromSource() > 0 ? kCrowdedHandshakeMs : kRloginHandshakeMs;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(handshakeMs);
  while (handshake.Current() == RloginHandshake::State::NeedMore) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      problem_ = source + ": no complete rlogin handshake" + from + " within " +
                 std::to_string(handshakeMs / 1000) + " s";
      return false;
    }
    if (LineEndRequested()) {
      problem_ = source + ": ended by the board before the rlogin handshake" + from;
      return false;
    }
    short revents = 0;
    if (!PollLine(line_->InputFd(), POLLIN | line_->ExtraHangUpEvents(), static_cast<int>(std::min<int64_t>(left, kWaitSliceMs)),
                  revents) && (revents & POLLIN) == 0) {
      problem_ = source + ": the caller" + from + " left during the rlogin handshake";
      return false;
    }
    uint8_t buffer[kReadChunk];
    std::size_t got = 0;
    const LineTransport::Io io = line_->Read(buffer, sizeof buffer, got);
    if (io == LineTransport::Io::Gone) {
      problem_ = source + ": the caller" + from + " left during the rlogin handshake";
      return false;
    }
    if (io != LineTransport::Io::Done) continue;
    std::size_t used = 0;
    handshake.Feed(buffer, got, used);
    if (handshake.Current() == RloginHandshake::State::Refused) {
      problem_ = source + ": " + handshake.Problem() + from;
      return false;
    }
    if (handshake.Current() == RloginHandshake::State::Complete) first.assign(buffer + used, buffer + got);
  }
  facts_.rlogin = true;
  facts_.clientUser = handshake.ClientUser();
  facts_.serverUser = handshake.ServerUser();
  facts_.terminal = handshake.Terminal();
  bool known = false;
  const bool utf8 = TerminalTypeIsUtf8(facts_.terminal, known);
  if (known) facts_.charset = utf8 ? LineFacts::Charset::Utf8 : LineFacts::Charset::Cp437;
  // The server's answer: one NUL, before anything of the program's.
  out_.insert(out_.begin(), '\0');
  return true;
}

void LineSerial::SetRate(long baud) {
  if (line_ != nullptr) line_->SetRate(baud);
}

void LineSerial::Flush() {
  std::size_t sent = 0;
  while (!gone_ && sent < out_.size()) {
    std::size_t written = 0;
    const auto* data = reinterpret_cast<const uint8_t*>(out_.data()) + sent;
    const LineTransport::Io io = line_->Write(data, out_.size() - sent, written);
    if (io == LineTransport::Io::Gone) gone_ = true;
    if (io != LineTransport::Io::Done) break;
    sent += written;
  }
  // Once the line is gone, what it did not take goes nowhere.
  out_.erase(0, gone_ ? out_.size() : sent);
}

bool LineSerial::TrySend(uint8_t ch) {
  // Before the port is opened nothing is taken: the program keeps what it
  // sends then for the line. Once the line is gone, sends go nowhere.
  if (line_ == nullptr) return false;
  if (gone_) return true;
  // Output gathers here and goes in one write when the program is about to
  // sleep (SendGathered), or once the gathering is full (a unix socket
  // charges a whole buffer for every write, however small). While the line
  // takes nothing, nothing more is accepted beyond the limit.
  if (out_.size() >= kGatherLimit) {
    Flush();
    if (out_.size() >= kGatherLimit) return false;
  }
  codec_->Encode(ch, out_);
  return true;
}

LineSerial::Sent LineSerial::WaitForRoom(int64_t patienceMs) {
  // Room in the line first: on a pseudo-terminal or a socket whose reader
  // has stopped this is the only wait there is.
  using Clock = std::chrono::steady_clock;
  std::size_t pending = out_.size();
  Clock::time_point lastProgress = Clock::now();
  for (;;) {
    Flush();
    if (gone_) return Sent::Gone;
    if (out_.size() < pending) lastProgress = Clock::now();
    pending = out_.size();
    const int64_t waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastProgress).count();
    const int slice = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(kWaitSliceMs, patienceMs - waited)));
    short revents = 0;
    if (!PollLine(line_->OutputFd(), POLLOUT, slice, revents)) return Sent::Gone;
    if (out_.empty() && (revents & POLLOUT)) break;
    if (!Carrier()) return Sent::Gone;
    if (!out_.empty() && (revents & POLLOUT)) continue;  // room came: hand it more at once
    if (Clock::now() - lastProgress >= std::chrono::milliseconds(patienceMs)) return Sent::Stalled;
  }
  if (!line_->Drain()) {
    gone_ = true;
    return Sent::Gone;
  }
  return Sent::All;
}

void LineSerial::WaitUntilSent() {
  if (line_ == nullptr || gone_) return;
  // A caller whose terminal stopped reading would otherwise hold the
  // program here for ever: past the stall limit the line counts as gone.
  if (WaitForRoom(lineStallLimitMs) == Sent::Stalled) gone_ = true;
}

bool LineSerial::WaitUntilSentWithin(uint32_t patienceMs) {
  if (line_ == nullptr || gone_) return true;
  return WaitForRoom(patienceMs) != Sent::Stalled;
}

void LineSerial::Fill(std::size_t limit) {
  if (line_ == nullptr || !MayRead()) return;
  // Replies held back by a caller who did not read them go first: the
  // input is read only while they stay few.
  Flush();
  in_.erase(0, inRead_);
  inRead_ = 0;
  // A line that is gone may still be read: bytes it delivered before the
  // hang-up are the caller's too. The loop ends with the first read that
  // brings characters, and after a few that bring only negotiation.
  uint8_t buffer[kReadChunk];
  for (int reads = 0; reads < kReadsPerFill && MayRead() && Readable(limit); ++reads) {
    std::size_t got = 0;
    const LineTransport::Io io = line_->Read(buffer, sizeof buffer, got);
    if (io == LineTransport::Io::Gone) gone_ = true;
    // A read that did not fill the buffer took all the line held: the next
    // read waits for a poll to report more.
    if (io != LineTransport::Io::Done || got < sizeof buffer) inputMayWait_ = false;
    if (io != LineTransport::Io::Done) break;
    const std::size_t before = in_.size();
    const std::size_t replies = out_.size();
    codec_->Decode(buffer, got, in_, out_);
    if (out_.size() > replies) Flush();  // the protocol's answers go at once
    if (in_.size() > before) break;  // the caller's characters: enough for now
  }
}

uint8_t LineSerial::TakeInput() { return static_cast<uint8_t>(in_[inRead_++]); }

bool LineSerial::CharacterWaiting() {
  if (inRead_ < in_.size()) return true;
  Fill();
  return inRead_ < in_.size();
}

uint8_t LineSerial::Receive() {
  if (inRead_ < in_.size()) return TakeInput();
  if (line_ == nullptr) return 0;
  for (;;) {
    Fill();
    if (inRead_ < in_.size()) return TakeInput();
    if (gone_) return 0;
    short revents = 0;
    if (!PollLine(line_->InputFd(), POLLIN | line_->ExtraHangUpEvents(), kWaitSliceMs, revents)) {
      // Whatever arrived before the hang-up is still the caller's.
      inputMayWait_ = true;
      Fill();
      return inRead_ < in_.size() ? TakeInput() : 0;
    }
    if (revents != 0) inputMayWait_ = true;
    if (revents == 0 && !Carrier()) return 0;
  }
}

bool LineSerial::PollLine(int fd, short events, int timeoutMs, short& revents) {
  pollfd line{fd, events, 0};
  const int ready = poll(&line, 1, timeoutMs);
  revents = 0;
  if (ready < 0) return true;  // a signal: looked at again by the caller's loop
  revents = line.revents;
  if (revents & (kLineGoneEvents | (events & POLLRDHUP))) {
    gone_ = true;
    return false;
  }
  return true;
}

bool LineSerial::Carrier() {
  if (line_ == nullptr || gone_ || LineEndRequested()) return false;
  // Right after the platform's poll found the line quiet, a hang-up would
  // have shown there; otherwise the line is asked now.
  const bool polled = pollClean_;
  pollClean_ = false;
  short revents = 0;
  if (!polled && !PollLine(line_->InputFd(), line_->ExtraHangUpEvents(), 0, revents)) return false;
  if (!polled && line_->OutputFd() != line_->InputFd() && !PollLine(line_->OutputFd(), 0, 0, revents)) return false;
  const bool present = line_->CarrierDetect(gone_);
  return present && !gone_;
}

void LineSerial::PurgeInput() {
  in_.clear();
  inRead_ = 0;
  if (line_ == nullptr) return;
  line_->DiscardInput();
  inputMayWait_ = true;
  // What the operating system could not throw away is read and dropped here,
  // its negotiation still answered.
  for (std::size_t dropped = 0; dropped < kPurgeLimit; dropped += kReadChunk) {
    Fill(kReadChunk);
    const bool more = !in_.empty();
    in_.clear();
    inRead_ = 0;
    if (!more) break;
  }
}

void LineSerial::LowerDtr() {
  if (line_ == nullptr) return;
  Flush();  // what was gathered before the hang-up is still the caller's
  line_->HangUp();
}

void LineSerial::Deinitialize() {
  if (line_ != nullptr) line_->Restore();
  line_.reset();
  codec_.reset();
  gone_ = false;
  out_.clear();
  in_.clear();
  inRead_ = 0;
  inputMayWait_ = true;
  pollClean_ = false;
  facts_ = LineFacts();
}

}  // namespace

std::unique_ptr<PosixSerialDevice> MakeSerialDevice() { return std::make_unique<LineSerial>(); }

void SetLineStallLimitMs(int ms) { lineStallLimitMs = ms; }

}  // namespace platform
