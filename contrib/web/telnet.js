// The caller's side of telnet, as much as the door needs: the door's
// commands are taken out of its stream and answered, and the caller's bytes
// go out with IAC doubled. The door offers to echo, to suppress go-ahead
// and to send and receive binary; those are taken. Asked for its terminal
// type, the page says "ansi-bbs": an ANSI terminal that shows code page 437,
// which is what it is, so the door sends its glyphs as they are. Every
// other option is refused, and other subnegotiations are dropped unread.
const IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
const BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24;
const TTYPE_IS = 0, TTYPE_SEND = 1;
export const TERMINAL_TYPE = "ansi-bbs";

// Options the door may do (its WILL is answered DO) and options the page
// does itself (the door's DO is answered WILL).
const THEIRS = new Set([BINARY, ECHO, SGA]);
const OURS = new Set([BINARY, SGA, TTYPE]);

// A subnegotiation longer than this is nonsense from a broken peer: the
// rest of it is dropped without being kept.
const SUBNEGOTIATION_MAX = 512;

export class TelnetFilter {
  // `send(Uint8Array)` carries the page's answers to the door.
  constructor(send) {
    this.send = send;
    this.state = "data";
    this.verb = 0;
    this.sub = [];
    // What the page last said for each option, so that a repeated request
    // is not answered again (no answer loops).
    this.said = new Map();
  }

  // The door's bytes without telnet commands.
  receive(bytes) {
    const plain = [];
    for (const byte of bytes) {
      switch (this.state) {
        case "data":
          if (byte === IAC) this.state = "iac";
          else plain.push(byte);
          break;
        case "iac":
          this.state = "data";
          if (byte === IAC) plain.push(IAC);
          else if (byte >= WILL && byte <= DONT) { this.verb = byte; this.state = "option"; }
          else if (byte === SB) { this.sub = []; this.state = "sub"; }
          break;  // any other command (NOP, GA, ...) means nothing here
        case "option":
          this.state = "data";
          this.answer(this.verb, byte);
          break;
        case "sub":
          if (byte === IAC) this.state = "subiac";
          else this.keepSub(byte);
          break;
        case "subiac":
          if (byte === SE) {
            this.state = "data";
            this.subnegotiation(this.sub);
          } else {
            this.state = "sub";
            if (byte === IAC) this.keepSub(IAC);
          }
          break;
      }
    }
    return Uint8Array.from(plain);
  }

  keepSub(byte) {
    if (this.sub.length < SUBNEGOTIATION_MAX) this.sub.push(byte);
  }

  subnegotiation(sub) {
    if (sub.length === 2 && sub[0] === TTYPE && sub[1] === TTYPE_SEND) {
      const name = Array.from(TERMINAL_TYPE, (c) => c.charCodeAt(0));
      this.send(Uint8Array.from([IAC, SB, TTYPE, TTYPE_IS, ...name, IAC, SE]));
    }
  }

  answer(verb, option) {
    let reply;
    if (verb === WILL) reply = THEIRS.has(option) ? DO : DONT;
    else if (verb === WONT) reply = DONT;
    else if (verb === DO) reply = OURS.has(option) ? WILL : WONT;
    else reply = WONT;
    const key = (verb === WILL || verb === WONT ? "them:" : "us:") + option;
    if (this.said.get(key) === reply) return;
    this.said.set(key, reply);
    this.send(Uint8Array.from([IAC, reply, option]));
  }

  // The caller's bytes as telnet carries them.
  static escape(bytes) {
    const out = [];
    for (const byte of bytes) {
      out.push(byte);
      if (byte === IAC) out.push(IAC);
    }
    return Uint8Array.from(out);
  }
}
